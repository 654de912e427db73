/*
 * Holds the status names and colours in two global arrays, moves them to and from the settings,
 * and converts stored colour values for painting. ResetStatusTable has to run before the first
 * ReadStatusTable, because reading uses the present entries as defaults for missing keys.
 */
#include "UnitQuillet3Status.h"

#include "TIniFile.h"

#include <QApplication>
#include <QPalette>

std::array<QString, StatusSlotCount> ListStatusNames;
std::array<TColorValue, StatusSlotCount> ListStatusColors;

namespace {

const QString kListNames = QStringLiteral("LISTNAMES");
const QString kListColors = QStringLiteral("LISTCOLORS");

const std::array<TColorValue, StatusSlotCount> kDefaultStatusColors {
    16777215, 255, 53760, 8454016, 12640484, 4227327, 12632256, 16740464,
};

} // namespace

QColor ColorValueToQColor(TColorValue value)
{
    const auto v = static_cast<quint32>(value);
    // A top byte of 0xFF marks a system colour whose number is in the low byte. It is looked up in
    // the palette at each call, so it follows a palette change.
    if ((v >> 24) == 0xFF) {
        const QPalette palette = QApplication::palette();
        switch (v & 0xFF) {
        case 12:
            return palette.color(QPalette::Dark);
        case 5:
        default:
            return palette.color(QPalette::Base);
        }
    }
    // Red is in the lowest byte: 255 is pure red, and 53760 (0xD200) is green 210.
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

void ResetStatusTable()
{
    for (int s = 0; s < StatusSlotCount; ++s) {
        ListStatusNames[static_cast<size_t>(s)] = QStringLiteral("色の説明") + QString::number(s);
        ListStatusColors[static_cast<size_t>(s)] = kDefaultStatusColors[static_cast<size_t>(s)];
    }
}

void ReadStatusTable(const TIniFile &ini)
{
    for (int s = 0; s < StatusSlotCount; ++s) {
        auto &name = ListStatusNames[static_cast<size_t>(s)];
        name = ini.ReadString(kListNames, QString::number(s), name);
    }
    for (int s = 0; s < StatusSlotCount; ++s) {
        auto &color = ListStatusColors[static_cast<size_t>(s)];
        color = ini.ReadInteger(kListColors, QString::number(s), color);
    }
}

void WriteStatusTable(TIniFile &ini)
{
    for (int s = 0; s < StatusSlotCount; ++s)
        ini.WriteInteger(kListColors, QString::number(s), ListStatusColors[static_cast<size_t>(s)]);
    for (int s = 0; s < StatusSlotCount; ++s)
        ini.WriteString(kListNames, QString::number(s), ListStatusNames[static_cast<size_t>(s)]);
}
