#pragma once

#include <QPixmap>
#include <QString>

class TFormQuillet3;

// What the picture takers share: a failure marks the run failed and goes on with the next picture.
void fail(const QString &what);
// Lets the windows lay themselves out and paint.
void settle(int ms = 300);
// Saves the picture as docs/NAME (the folder given on the command line).
void save(const QPixmap &picture, const QString &name);

// The sync dialog over the window: its file tab after an export and an import, its FTP tab
// connected to a real server on this machine and during a download. work is a scratch folder.
void captureSync(TFormQuillet3 &form, const QString &work);
