// Every text of the main window and the About box fits its control, in
// English and in Japanese, at the scale this run was started with (the
// desktop's QT_SCALE_FACTOR or Xft.dpi; text_fit.sh starts it on Xvfb at each
// scale).  A control's room is what its style draws the text into (a
// button's contents, a radio button's text beside its indicator, a label's
// contents, a group box's title up to its right edge, a header section
// inside its margins); the text's size is the larger of what the font's
// metrics say and what the text covers when it is painted unclipped at this
// scale's device pixel ratio, so that a font engine that draws wider at a
// fractional scale than its metrics say is caught too.  A word-wrapped
// label must hold every line its text wraps into.  Every text the status
// line shows is put into it.
//
// With NORVA_LAYOUT_FILE set, the controls' places (each visible control's
// object name and rectangle, unscaled) are written there, so that the runs
// at other scales can be compared with the 1x layout.
#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextStream>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "app/about_box.h"
#include "app/main_dialog.h"
#include "app/static_text.h"
#include "model/ui_text.h"
#include "support/dialog_fixture.h"

using namespace model;
namespace Control = test_support::Control;

namespace {

// One text and the room its control gives it, in the control's unscaled
// pixels.
struct TextInRoom {
  QString control;  // what a failure names: the control's class and object name
  QString text;
  QFont font;
  QRectF room;
  bool wrapped = false;  // word-wrapped into the room's width
  int flags = Qt::TextShowMnemonic;
};

// The area the text covers when painted unclipped at `dpr` device pixels per
// pixel, from the point it is drawn at: its right and bottom ink edges, in
// unscaled pixels.
QSizeF PaintedExtent(const QString& text, const QFont& font, int flags, qreal dpr) {
  const QFontMetricsF metrics(font);
  const QSizeF box = metrics.size(flags, text);
  constexpr int kPad = 8;
  QImage image(((box + QSizeF(2 * kPad, 2 * kPad)) * dpr).toSize() + QSize(2, 2), QImage::Format_RGB32);
  image.setDevicePixelRatio(dpr);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(kPad, kPad, box.width() + kPad, box.height() + kPad), flags | Qt::AlignLeft | Qt::AlignTop,
                     text);
  }
  int right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (qGray(line[x]) < 250) {
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  if (right < 0) return {};
  return {(right + 1) / dpr - kPad, (bottom + 1) / dpr - kPad};
}

QString Describe(const QWidget* w) {
  return QString("%1 %2").arg(w->metaObject()->className(), w->objectName().isEmpty() ? "-" : w->objectName());
}

QString Shown(const QString& text) { return QString(text).replace('\n', "\\n"); }

// The texts of the visible controls of `window` (or of `only`, when set)
// and the room each has.
std::vector<TextInRoom> TextsOf(const QWidget& window, const QWidget* only) {
  std::vector<TextInRoom> texts;
  for (QWidget* w : window.findChildren<QWidget*>()) {
    if (!w->isVisibleTo(&window) || w->window() != &window || (only && w != only)) continue;
    QStyle* style = w->style();
    if (auto* label = qobject_cast<QLabel*>(w)) {
      if (label->text().isEmpty()) continue;
      QRectF room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                   -label->margin());
      if (label->indent() > 0) room.adjust(label->indent(), 0, 0, 0);
      texts.push_back({Describe(w), label->text(), label->font(), room, label->wordWrap(),
                       label->textFormat() == Qt::PlainText ? 0 : Qt::TextShowMnemonic});
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      if (button->text().isEmpty() || qobject_cast<QToolButton*>(w)) continue;
      QRect room;
      if (qobject_cast<QRadioButton*>(w)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        room = style->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
      } else {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.features = QStyleOptionButton::None;
        room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      }
      texts.push_back({Describe(w), button->text(), button->font(), room});
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      if (group->title().isEmpty()) continue;
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.lineWidth = 1;
      option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      option.textAlignment = group->alignment();
      const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      // The title may run to the box's right edge, no further.
      const QRectF room(title.left(), title.top(), group->rect().right() + 1 - title.left(), title.height());
      texts.push_back({Describe(w), group->title(), group->font(), room});
    } else if (auto* header = qobject_cast<QHeaderView*>(w)) {
      for (int i = 0; i < header->count(); ++i) {
        if (header->isSectionHidden(i)) continue;
        QStyleOptionHeader option;
        option.initFrom(header);
        option.section = i;
        option.text = header->model()->headerData(i, header->orientation()).toString();
        option.rect = QRect(header->sectionViewportPosition(i), 0, header->sectionSize(i), header->height());
        const QRect room = style->subElementRect(QStyle::SE_HeaderLabel, &option, header);
        texts.push_back({QString("%1 section %2").arg(Describe(w)).arg(i), option.text, header->font(), room});
      }
    }
  }
  return texts;
}

// What is wrong with one text in its room at `dpr`, empty when it fits.
QString Misfit(const TextInRoom& t, qreal dpr) {
  const QFontMetricsF metrics(t.font);
  if (t.wrapped) {
    const QRectF needed =
        metrics.boundingRect(QRectF(0, 0, t.room.width(), 1e6), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, t.text);
    if (needed.height() <= t.room.height()) return {};
    return QString("'%1' wraps into %2 pixels of height, the control has %3 (%4 wide)")
        .arg(Shown(t.text))
        .arg(needed.height(), 0, 'f', 1)
        .arg(t.room.height(), 0, 'f', 1)
        .arg(t.room.width(), 0, 'f', 1);
  }
  const QSizeF measured = metrics.size(t.flags, t.text);
  const QSizeF painted = PaintedExtent(t.text, t.font, t.flags, dpr);
  const QSizeF needed(std::max(measured.width(), painted.width()), std::max(measured.height(), painted.height()));
  if (needed.width() <= t.room.width() && needed.height() <= t.room.height()) return {};
  return QString("'%1' needs %2 x %3 pixels (painted at %4x: %5 x %6), the control has %7 x %8")
      .arg(Shown(t.text))
      .arg(needed.width(), 0, 'f', 1)
      .arg(needed.height(), 0, 'f', 1)
      .arg(dpr)
      .arg(painted.width(), 0, 'f', 1)
      .arg(painted.height(), 0, 'f', 1)
      .arg(t.room.width(), 0, 'f', 1)
      .arg(t.room.height(), 0, 'f', 1);
}

}  // namespace

class TestTextFit : public QObject {
  Q_OBJECT

 private:
  // The texts of `window` (only those of `only` when set) that do not fit,
  // each with what it needs and what it has, added to `misfits`.
  static void AddMisfits(const QWidget& window, const QString& what, QStringList& misfits,
                         const QWidget* only = nullptr) {
    const qreal dpr = window.devicePixelRatio();
    const std::vector<TextInRoom> texts = TextsOf(window, only);
    if (texts.empty()) misfits << what + ": no texts found";
    for (const TextInRoom& t : texts) {
      const QSizeF measured = QFontMetricsF(t.font).size(t.flags, t.text);
      qInfo("%s at %gx, %s: '%s' %.1f x %.1f in %.1f x %.1f%s", qPrintable(what), dpr, qPrintable(t.control),
            qPrintable(Shown(t.text)), measured.width(), measured.height(), t.room.width(), t.room.height(),
            t.wrapped ? " (wrapped)" : "");
      const QString misfit = Misfit(t, dpr);
      if (!misfit.isEmpty()) misfits << QString("%1 at %2x, %3: %4").arg(what).arg(dpr).arg(t.control, misfit);
    }
  }

  void WriteLayout(const QWidget& window, const QString& what) {
    const QString path = qEnvironmentVariable("NORVA_LAYOUT_FILE");
    if (path.isEmpty()) return;
    QFile file(path);
    QVERIFY(file.open(QIODevice::Append | QIODevice::Text));
    QTextStream out(&file);
    for (QWidget* w : window.findChildren<QWidget*>()) {
      if (!w->isVisibleTo(&window) || w->window() != &window || w->objectName().isEmpty()) continue;
      const QRect r(w->mapTo(&window, QPoint(0, 0)), w->size());
      out << what << ' ' << w->objectName() << ' ' << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height()
          << '\n';
    }
    out << what << " window " << window.width() << ' ' << window.height() << '\n';
  }

 private slots:
  void mainWindow_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("Japanese") << "Japanese";
  }

  void mainWindow() {
    QFETCH(QString, language);
    auto dialog = test_support::OpenDialog(language.toStdString(), test_support::Shown::Exposed);
    QVERIFY(dialog);
    WriteLayout(*dialog, "main-" + language);
    QStringList misfits;
    AddMisfits(*dialog, language + " main window", misfits);
    // Every text the status line shows: the prompt it starts with, and the
    // count of found cameras up to the list's 255.
    auto* status = qobject_cast<StaticText*>(test_support::ControlOf(*dialog, Control::Status));
    QVERIFY(status);
    const UiLanguageIndex index = language == "Japanese" ? kJapanese : kEnglish;
    for (const std::string& text : {FoundDevicesText(0, index), FoundDevicesText(1, index),
                                    FoundDevicesText(255, index)}) {
      status->SetWindowText(text);
      AddMisfits(*dialog, language + " main window's status line", misfits, status);
    }
    QVERIFY2(misfits.isEmpty(), qPrintable("\n  " + misfits.join("\n  ")));
  }

  void aboutBox_data() { mainWindow_data(); }

  void aboutBox() {
    QFETCH(QString, language);
    auto dialog = test_support::OpenDialog(language.toStdString(), test_support::Shown::Exposed);
    QVERIFY(dialog);
    AboutBox box(dialog.get(), test_support::LocaleNamed(language.toStdString()));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    WriteLayout(box, "about-" + language);
    QStringList misfits;
    AddMisfits(box, language + " About box", misfits);
    QVERIFY2(misfits.isEmpty(), qPrintable("\n  " + misfits.join("\n  ")));
  }
};

QTEST_MAIN(TestTextFit)
#include "tst_text_fit.moc"
