#pragma once
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPointF>
#include <vector>

// IDR_MAINFRAME: a small camera.  The design is one list of shapes on a
// square of 16 units; the window paints it at 16 and 32 pixels, and the
// build renders the desktop's icons (PNG and SVG) from the same list.
struct AppIconShape {
  enum class Kind { kRoundedRect, kPolygon, kEllipse };
  Kind kind;
  // Rounded rectangle: top-left corner and size.  Ellipse: centre and radii.
  // Polygon: its corners.  In units.
  std::vector<QPointF> points;
  qreal cornerRadius;  // rounded rectangle only, in units
  QColor fill;
  bool outlined;  // drawn with the outline pen (kAppIconOutline, one unit wide)
};

inline constexpr int kAppIconUnits = 16;
inline constexpr QColor kAppIconOutline{20, 40, 80};

// The shapes, back to front.
const std::vector<AppIconShape>& AppIconShapes();

// Paints the camera onto a transparent size x size device (antialiased above
// 16 pixels).
void PaintAppIcon(QPainter& painter, int size);

QIcon LoadAppIcon();
