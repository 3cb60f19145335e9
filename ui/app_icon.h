#pragma once
// The program's icon, the SVG that is also installed for the desktop's
// launcher (packaging/), compiled into the program as a resource.
#include <QIcon>

// The icon drawn at the sizes a desktop asks for, 16 to 256 pixels. Needs a
// QGuiApplication. Null only when the resource cannot be drawn.
QIcon AppIcon();
