#pragma once

#include <QStringList>

class InstanceGuard;
class QCoreApplication;

// The single-instance guard of the program entry. One copy of the program runs per user and
// executable name; a second start asks the running copy to come to the front and ends.

// True: this process goes on. False: a running copy was asked to come to the front and this
// process must end; also false, after a message, when there is no private folder for the guard.
// "-a" (exactly) as the first argument the user typed skips the guard; after an option of Qt's
// own ("-style fusion -a") it does not.
bool IsFirstInstance(QCoreApplication &application);
// The process's arguments as typed, the program's name first, Qt's own options included.
QStringList TypedArguments();
// Asks the running copy of the named executable to show itself.
void ActivatePrevInstance(const QString &name);
// Gives up this copy's mark, so that a later start is a first start again.
void ClearInstanceMarker(QCoreApplication &application);
// This copy's guard, through which later starts reach it; nullptr when "-a" skipped the guard.
InstanceGuard *CurrentInstanceGuard();
// The instance name: the executable's file name without its folder.
QString InstanceName(QCoreApplication &application);
