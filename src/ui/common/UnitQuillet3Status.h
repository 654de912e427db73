#pragma once

#include "QuilletSettings.h"

#include <QColor>
#include <QString>
#include <Qt>
#include <array>

// What the windows share besides the main window itself: the held keys of a mouse event, colour
// values as the settings file keeps them, and the status table of the list items.

// The modifier keys and mouse buttons held at a mouse event.
struct TShiftState
{
    Qt::KeyboardModifiers keys;
    Qt::MouseButtons buttons;
    bool isEmpty() const { return keys == Qt::NoModifier && buttons == Qt::NoButton; }
    bool ctrl() const { return keys.testFlag(Qt::ControlModifier); }
    bool shift() const { return keys.testFlag(Qt::ShiftModifier); }
};

// Colour values (TColorValue, clWindow, clAppWorkSpace: QuilletSettings.h) as the screen shows them.
QColor ColorValueToQColor(TColorValue value);

// The status table: name and colour of each of the eight list-item statuses.
inline constexpr int StatusSlotCount = 8;
extern std::array<QString, StatusSlotCount> ListStatusNames;
extern std::array<TColorValue, StatusSlotCount> ListStatusColors;
void ResetStatusTable(); // default names and colours
// The status table in the settings file (sections LISTNAMES and LISTCOLORS); what the file does not
// hold keeps its value.
void ReadStatusTable(const TIniFile &ini);
void WriteStatusTable(TIniFile &ini);
