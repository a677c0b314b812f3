/*
 * Paints the icon in code with one routine, run once per size, and gathers the pixmaps in a QIcon.
 */
#include "app/app_icon.h"

#include <QPainter>
#include <QPixmap>

namespace {
QPixmap DrawCamera(int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, size > 16);
  // Shapes are placed on a 16-unit grid: at size 32, u is 2 and the body's 11 x 8 units become 22
  // x 16 pixels.
  const qreal u = size / 16.0;
  p.setPen(QPen(QColor(20, 40, 80), u));
  p.setBrush(QColor(70, 110, 170));
  p.drawRoundedRect(QRectF(1 * u, 4 * u, 11 * u, 8 * u), u, u);  // body
  p.setBrush(QColor(40, 70, 120));
  p.drawPolygon(QPolygonF({QPointF(12 * u, 6 * u), QPointF(15 * u, 4.5 * u), QPointF(15 * u, 11.5 * u),
                           QPointF(12 * u, 10 * u)}));  // lens hood
  p.setBrush(QColor(200, 230, 255));
  p.drawEllipse(QPointF(5.5 * u, 8 * u), 2.2 * u, 2.2 * u);  // lens
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 60, 50));
  p.drawEllipse(QPointF(10 * u, 5.8 * u), 0.8 * u, 0.8 * u);  // lamp
  return pixmap;
}
}  // namespace

// Needs a running QGuiApplication, since it makes QPixmaps.
QIcon LoadAppIcon() {
  QIcon icon;
  icon.addPixmap(DrawCamera(16));
  icon.addPixmap(DrawCamera(32));
  return icon;
}
