#pragma once

#include <QIcon>

// Quillet's own icon (resources/icons: the SVG it is drawn from and a PNG per size), for the tray,
// every window, the about box and the launcher. Built from the PNGs, so no SVG support is needed.
QIcon QuilletIcon();
