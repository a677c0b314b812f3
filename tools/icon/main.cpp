// Renders the program's icon for the desktop from the window's own design:
// PNGs at the sizes given and one scalable SVG, in the folder layout of an
// icon theme.
//
//   norva-icon-render OUT_DIR ICON_NAME SIZE...
//
// writes OUT_DIR/<SIZE>x<SIZE>/apps/ICON_NAME.png for each SIZE and
// OUT_DIR/scalable/apps/ICON_NAME.svg.  Needs no display.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTextStream>
#include <cstdio>

#include "icon/app_icon.h"

namespace {
QString Number(qreal value) { return QString::number(value, 'g', 10); }

QString SvgColor(const QColor& color) { return color.name(QColor::HexRgb); }

// The same shapes as PaintAppIcon, in units: the SVG's view box is the
// design's square, and the outline is centred on each shape's edge with the
// pen's bevelled corners, as QPainter draws it.
QString CameraSvg() {
  QString svg;
  QTextStream out(&svg);
  const QString box = Number(kAppIconUnits);
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << box << "\" height=\"" << box << "\" viewBox=\"0 0 "
      << box << ' ' << box << "\">\n";
  for (const AppIconShape& shape : AppIconShapes()) {
    const std::vector<QPointF>& pt = shape.points;
    QString paint = "fill=\"" + SvgColor(shape.fill) + "\"";
    if (shape.outlined) {
      paint += " stroke=\"" + SvgColor(kAppIconOutline) + "\" stroke-width=\"1\" stroke-linejoin=\"bevel\"";
    }
    switch (shape.kind) {
      case AppIconShape::Kind::kRoundedRect:
        out << "  <rect x=\"" << Number(pt[0].x()) << "\" y=\"" << Number(pt[0].y()) << "\" width=\""
            << Number(pt[1].x()) << "\" height=\"" << Number(pt[1].y()) << "\" rx=\"" << Number(shape.cornerRadius)
            << "\" ry=\"" << Number(shape.cornerRadius) << "\" " << paint << "/>\n";
        break;
      case AppIconShape::Kind::kPolygon: {
        QStringList corners;
        for (const QPointF& corner : pt) corners << Number(corner.x()) + ',' + Number(corner.y());
        out << "  <polygon points=\"" << corners.join(' ') << "\" " << paint << "/>\n";
        break;
      }
      case AppIconShape::Kind::kEllipse:
        out << "  <ellipse cx=\"" << Number(pt[0].x()) << "\" cy=\"" << Number(pt[0].y()) << "\" rx=\""
            << Number(pt[1].x()) << "\" ry=\"" << Number(pt[1].y()) << "\" " << paint << "/>\n";
        break;
    }
  }
  out << "</svg>\n";
  return svg;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size() && file.flush();
}

int Fail(const QString& what) {
  std::fprintf(stderr, "norva-icon-render: %s\n", qPrintable(what));
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: norva-icon-render OUT_DIR ICON_NAME SIZE...\n");
    return 2;
  }
  const QString outDir = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    bool ok = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
    if (!ok || size < 1 || size > 1024) return Fail(QString("not an icon size: %1").arg(argv[i]));
    const QString dir = QString("%1/%2x%2/apps").arg(outDir).arg(size);
    if (!QDir().mkpath(dir)) return Fail("cannot create " + dir);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      PaintAppIcon(painter, size);
    }
    const QString path = dir + '/' + name + ".png";
    if (!image.save(path, "PNG")) return Fail("cannot write " + path);
  }
  const QString dir = outDir + "/scalable/apps";
  if (!QDir().mkpath(dir)) return Fail("cannot create " + dir);
  const QString path = dir + '/' + name + ".svg";
  if (!WriteFile(path, CameraSvg().toUtf8())) return Fail("cannot write " + path);
  return 0;
}
