/*
 * Draws a small camera from a table of shapes laid out in grid units and scaled to the pixel size
 * asked for. Shapes are painted in table order, so later ones cover earlier ones, and the icon is
 * built from two such drawings on transparent ground.
 */
#include "icon/app_icon.h"

#include <QPixmap>

const std::vector<AppIconShape>& AppIconShapes() {
  using Kind = AppIconShape::Kind;
  // Points depend on the kind: a rectangle has its corner, then width and height; an ellipse its
  // centre, then radii. The body at x 1, 11 wide, ends at 12, where the hood begins.
  static const std::vector<AppIconShape> shapes = {
      // body
      {Kind::kRoundedRect, {{1, 4}, {11, 8}}, 1, QColor(70, 110, 170), true},
      // lens hood
      {Kind::kPolygon, {{12, 6}, {15, 4.5}, {15, 11.5}, {12, 10}}, 0, QColor(40, 70, 120), true},
      // lens
      {Kind::kEllipse, {{5.5, 8}, {2.2, 2.2}}, 0, QColor(200, 230, 255), true},
      // lamp
      {Kind::kEllipse, {{10, 5.8}, {0.8, 0.8}}, 0, QColor(230, 60, 50), false},
  };
  return shapes;
}

void PaintAppIcon(QPainter& p, int size) {
  p.setRenderHint(QPainter::Antialiasing, size > 16);
  // Pixels per grid unit; the cast keeps the fraction that integer division would drop.
  const qreal u = size / qreal(kAppIconUnits);
  for (const AppIconShape& shape : AppIconShapes()) {
    if (shape.outlined) {
      p.setPen(QPen(kAppIconOutline, u));
    } else {
      // The painter keeps its last pen, so the lamp would otherwise inherit the lens's outline.
      p.setPen(Qt::NoPen);
    }
    p.setBrush(shape.fill);
    const std::vector<QPointF>& pt = shape.points;
    switch (shape.kind) {
      case AppIconShape::Kind::kRoundedRect:
        p.drawRoundedRect(QRectF(pt[0].x() * u, pt[0].y() * u, pt[1].x() * u, pt[1].y() * u), shape.cornerRadius * u,
                          shape.cornerRadius * u);
        break;
      case AppIconShape::Kind::kPolygon: {
        QPolygonF polygon;
        for (const QPointF& corner : pt) polygon << QPointF(corner.x() * u, corner.y() * u);
        p.drawPolygon(polygon);
        break;
      }
      case AppIconShape::Kind::kEllipse:
        p.drawEllipse(QPointF(pt[0].x() * u, pt[0].y() * u), pt[1].x() * u, pt[1].y() * u);
        break;
    }
  }
}

namespace {
QPixmap DrawCamera(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  PaintAppIcon(p, size);
  return pixmap;
}
}  // namespace

QIcon LoadAppIcon() {
  QIcon icon;
  icon.addPixmap(DrawCamera(16));
  icon.addPixmap(DrawCamera(32));
  return icon;
}
