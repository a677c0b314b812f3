// The desktop's icons are the window's icon: the PNGs that the build renders
// hold the very pixels the window shows at 16 and 32, and the scalable SVG
// draws the same picture as the PNGs.
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "icon/app_icon.h"

namespace {
QString RenderedPng(int size) {
  return QString("%1/%2x%2/apps/%3.png").arg(NORVA_ICON_DIR).arg(size).arg(NORVA_APP_ID);
}

QImage LoadArgb(const QString& path) {
  QImage image(path);
  return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// Pixels whose colour or opacity differ by more than `tolerance` in any channel.
int DifferingPixels(const QImage& a, const QImage& b, int tolerance) {
  int count = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y);
      const QRgb q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
      if (d > tolerance) ++count;
    }
  }
  return count;
}
}  // namespace

class TestAppIcon : public QObject {
  Q_OBJECT

 private slots:
  void windowIconIsTheRenderedPng_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("16") << 16;
    QTest::newRow("32") << 32;
  }

  void windowIconIsTheRenderedPng() {
    QFETCH(int, size);
    const QIcon icon = LoadAppIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>({QSize(16, 16), QSize(32, 32)}));
    const QImage window = icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage file = LoadArgb(RenderedPng(size));
    QVERIFY2(!file.isNull(), qPrintable("cannot read " + RenderedPng(size)));
    QCOMPARE(window.size(), QSize(size, size));
    QCOMPARE(file.size(), QSize(size, size));
    QCOMPARE(DifferingPixels(window, file, 0), 0);
  }

  // rsvg-convert (librsvg, as the desktop draws SVG icons) renders the SVG at
  // 256 pixels; apart from the rounding of antialiased edges it must be the
  // 256-pixel PNG.  The lamp, the smallest shape, covers about 500 pixels:
  // a shape out of place differs in far more than the edges do.
  void scalableIconDrawsTheSamePicture() {
    const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
    if (rsvg.isEmpty()) QSKIP("rsvg-convert is not installed (package librsvg2-bin)");
    const QString svg = QString("%1/scalable/apps/%2.svg").arg(NORVA_ICON_DIR, NORVA_APP_ID);
    QVERIFY2(QFile::exists(svg), qPrintable("missing " + svg));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath("scalable-256.png");
    QProcess process;
    process.start(rsvg, {"--width=256", "--height=256", "--output", out, svg});
    QVERIFY(process.waitForFinished(30000));
    QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
             process.readAllStandardError().constData());
    const QImage scalable = LoadArgb(out);
    const QImage png = LoadArgb(RenderedPng(256));
    QVERIFY(!scalable.isNull());
    QVERIFY(!png.isNull());
    QCOMPARE(scalable.size(), png.size());
    const int differing = DifferingPixels(scalable, png, 48);
    QVERIFY2(differing < 150, qPrintable(QString("%1 pixels differ").arg(differing)));
  }
};

QTEST_MAIN(TestAppIcon)
#include "tst_app_icon.moc"
