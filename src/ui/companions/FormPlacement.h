#pragma once

#include <QIcon>
#include <QRect>

class QWidget;

// Places of the companion windows, in outer (frame) rectangles on the screen as the user sees
// them; a docked form has no frame and counts with its place on the screen.
QRect GetFormRect(const QWidget *form);
// Gives a window the outer rectangle: its frame goes inside the rectangle. Until the window is
// on the screen its frame is taken to be that of frameLike.
void SetFormRect(QWidget *window, const QRect &outer, const QWidget *frameLike);

// A picture of the main window's image list, by the index its actions carry.
QIcon OwnerImage(const QWidget *owner, int index);
