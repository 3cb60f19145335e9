#include "app_icon.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The SVG is drawn here rather than handed to QIcon by file name: that way
// works only where Qt's SVG icon plugin is installed, and the program would
// lose its icon without a word where it is missing. Linking the SVG library
// also makes it a dependency of the package.
QIcon AppIcon() {
  Q_INIT_RESOURCE(app_icon);  // the resource lives in a static library
  QSvgRenderer renderer(QStringLiteral(":/icons/pellucard.svg"));
  QIcon icon;
  if (!renderer.isValid()) return icon;
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}
