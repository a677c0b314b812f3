// The application object and the main dialog, driven offscreen: texts in both
// languages, the layout of the template, tab order, hidden controls, the
// keyboard filter, every way of closing, the password edit, the device list's
// columns and selection, the window menu, and the two sockets-layer failures.
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device_list_view.h"
#include "app/dialog_font.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/static_text.h"
#include "platform/locale_name.h"
#include "support/dialog_fixture.h"

using namespace model;
namespace Control = test_support::Control;

Q_DECLARE_METATYPE(test_support::SocketsLayerFault)

namespace {

using Dialog = MainDialog;

// The texts a control shows: button and radio captions, group titles, the raw
// text of a static control (a carriage return kept as it was given).
QString TextOf(QWidget* w) {
  if (auto* label = qobject_cast<StaticText*>(w)) return QString::fromStdString(label->GetWindowText());
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  return {};
}

// True when the control's text is drawn whole inside the control: the width
// the text needs fits, and a wrapping text's lines fit the height.
bool TextFits(QWidget* w, QString* why) {
  const QFontMetrics fm = w->fontMetrics();
  QSize needed;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    needed = label->wordWrap() ? QSize(w->width(), label->heightForWidth(w->width())) : label->sizeHint();
  } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
    // The indicator, the gap and the text side by side.
    const QStyle* style = w->style();
    needed = QSize(style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w) +
                       style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, w) +
                       fm.horizontalAdvance(radio->text()),
                   std::max(fm.height(), style->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, w)));
  } else if (auto* button = qobject_cast<QPushButton*>(w)) {
    // Text plus the button's frame and margin on each side; the style's
    // minimum width of a push button plays no part in clipping.
    const int margin = w->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, w) +
                       2 * w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    needed = QSize(fm.horizontalAdvance(button->text()) + margin, fm.height() + 4);
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    needed = QSize(fm.horizontalAdvance(group->title()) + 8, fm.height());
  } else {
    return true;
  }
  *why = QString("%1 needs %2x%3, has %4x%5")
             .arg(w->objectName())
             .arg(needed.width())
             .arg(needed.height())
             .arg(w->width())
             .arg(w->height());
  return needed.width() <= w->width() && needed.height() <= w->height();
}

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// Every top-level main dialog currently shown.
std::vector<Dialog*> ShownDialogs() {
  std::vector<Dialog*> shown;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<Dialog*>(w); d && d->isVisible()) shown.push_back(d);
  return shown;
}

// Counts the presses of one key that reach the widgets it watches.
class KeyRecorder : public QObject {
 public:
  explicit KeyRecorder(int key) : key_(key) {}
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key_) ++count;
    return false;
  }

 private:
  int key_;
};

// How a control follows a client area larger than the template's.
enum Anchor { Fixed, RightEdge, Stretch, Bottom };

}  // namespace

class TestMainDialog : public QObject {
  Q_OBJECT

 private:
  std::vector<MessageBoxCall> boxes_;
  // What the next dialog is handed: its message boxes recorded.
  DesktopServices services_;

  std::unique_ptr<Dialog> Open(std::optional<std::string> languageName = std::nullopt) {
    return test_support::OpenDialog(languageName, test_support::Shown::Active, services_);
  }

  static QWidget* Item(Dialog& d, int id) {
    QWidget* w = test_support::ControlOf(d, id);
    if (!w) qWarning("no control %d", id);
    return w;
  }

 private slots:
  void init() {
    boxes_.clear();
    services_ = DesktopServices{};
    services_.showMessageBox = [this](QWidget*, const MessageBoxCall& call) { boxes_.push_back(call); };
  }

  void cleanup() {}

  // --- Texts ---------------------------------------------------------------

  void textsInBothLanguages_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("texts");  // id=text pairs
    // clang-format off
    QTest::newRow("English") << "English" << "NORVA SearchTool"
                             << QStringList{
                                    "1000=Search",
                                    "1001=Cancel",
                                    "1025=admin password",
                                    "1026=Open IE",
                                    "1023=Built-in Viewer",
                                    "1024=Setting Page",
                                    "1045=Batch auto focus",
                                    "1018=Please input admin password, and push the search button.",
                                    "1=Close",
                                    "1029=[CTRL+C]: The contents of a list are changed into CSV and it copies to a "
                                    "clipboard.",
                                    "1015=",
                                    "1034=",
                                };
    QTest::newRow("Japanese") << "Japanese" << Utf8("NORVA 検索ツール")
                              << QStringList{
                                     Utf8("1000=検索"),
                                     Utf8("1001=中断"),
                                     "1025=admin password",
                                     Utf8("1026=IE起動"),
                                     Utf8("1023=統合ビューワー"),
                                     Utf8("1024=設定ページ"),
                                     Utf8("1045=一括オートフォーカス"),
                                     Utf8("1018=admin passwordを入力して検索ボタンを押してください。"),
                                     Utf8("1=閉じる"),
                                     Utf8("1029=[CTRL+C]: リストの内容をCSV形式でクリップボードにコピーします。"),
                                     "1015=",
                                     "1034=",
                                 };
    // Any other language, and a locale query that fails, give English.
    QTest::newRow("German") << "German" << "NORVA SearchTool" << QStringList{"1000=Search", "1=Close"};
    QTest::newRow("japanese") << "japanese" << "NORVA SearchTool" << QStringList{"1000=Search", "1=Close"};
    // clang-format on
  }

  void textsInBothLanguages() {
    QFETCH(QString, language);
    QFETCH(QString, caption);
    QFETCH(QStringList, texts);
    auto d = Open(language.toStdString());
    QCOMPARE(d->windowTitle(), caption);
    for (const QString& pair : texts) {
      const int eq = pair.indexOf('=');
      const int id = pair.left(eq).toInt();
      QCOMPARE(TextOf(Item(*d, id)), pair.mid(eq + 1));
    }
    QVERIFY(boxes_.empty());
  }

  // Every text that the window shows fits its control whole, in both
  // languages, the two-sentence status text after a failed version query
  // included.  The template's own texts are checked where they stay: after a
  // sockets failure.
  void textsFitTheirControls_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<test_support::SocketsLayerFault>("fault");
    QTest::newRow("English") << "English" << test_support::SocketsLayerFault::None;
    QTest::newRow("Japanese") << "Japanese" << test_support::SocketsLayerFault::None;
    QTest::newRow("template texts") << "English" << test_support::SocketsLayerFault::StartFails;
  }

  void textsFitTheirControls() {
    QFETCH(QString, language);
    QFETCH(test_support::SocketsLayerFault, fault);
    services_.startup = test_support::StartupWith(fault);
    auto d = Open(language.toStdString());
    const int kTextControls[] = {Control::Search,           Control::Cancel, Control::PasswordLabel,
                                 Control::OpenGroup,    Control::OpenViewer,   Control::OpenSetting,
                                 Control::BatchAutoFocus, Control::Status,   Control::Close,
                                 Control::ClipboardHint};
    auto checkAll = [&] {
      for (int id : kTextControls) {
        QWidget* w = Item(*d, id);
        if (!w->isVisible()) continue;
        QString why;
        if (!TextFits(w, &why)) return why;
      }
      return QString();
    };
    QCOMPARE(checkAll(), QString());
    if (fault != test_support::SocketsLayerFault::None) return;
    // The status line's other texts.
    const UiLanguageIndex lang = language == "Japanese" ? kJapanese : kEnglish;
    for (UiTextId id : {TXT_VERSION_FAILED, TXT_ENTER_PASSWORD}) {
      d->state().windowCalls->SetStatusText(UiText(id, lang));
      QCOMPARE(checkAll(), QString());
    }
    for (int count : {1, 255}) {
      d->state().windowCalls->SetStatusText(FoundDevicesText(count, lang));
      QCOMPARE(checkAll(), QString());
    }
  }

  // --- Layout ----------------------------------------------------------------

  // Template positions and sizes in pixels (x = dlu * 6 / 4, y = dlu * 13 / 8,
  // rounded) at the template's client size of 830 x 440.  The list, the hint
  // line and the right-hand column are placed by the resize rules, whose
  // numbers agree with the template there; where the window system's frame
  // makes the smallest client area larger, they follow its right and bottom
  // edges from those places.
  void controlGeometry_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("anchor");
    const struct {
      const char* name;
      int id;
      QRect rect;
      Anchor anchor;
    } rows[] = {
        {"Control::DeviceList", Control::DeviceList, {20, 29, 612, 392}, Stretch},
        {"Control::Search", Control::Search, {645, 28, 63, 23}, RightEdge},
        {"Control::Cancel", Control::Cancel, {728, 28, 60, 23}, RightEdge},
        {"Control::PasswordLabel", Control::PasswordLabel, {669, 57, 77, 13}, RightEdge},
        {"Control::Password", Control::Password, {668, 76, 93, 23}, RightEdge},  // one pixel left of its label
        {"Control::OpenGroup", Control::OpenGroup, {644, 107, 167, 63}, RightEdge},
        {"Control::OpenViewer", Control::OpenViewer, {669, 125, 120, 16}, RightEdge},
        {"Control::OpenSetting", Control::OpenSetting, {669, 146, 120, 16}, RightEdge},
        {"Control::UpdateGroup", Control::UpdateGroup, {641, 185, 168, 112}, Fixed},
        {"Control::BatchAutoFocus", Control::BatchAutoFocus, {644, 184, 165, 28}, Fixed},
        {"Control::UpdatePath", Control::UpdatePath, {645, 208, 92, 24}, Fixed},
        {"Control::UpdateFolder", Control::UpdateFolder, {743, 210, 39, 23}, Fixed},
        {"Control::UpdateStart", Control::UpdateStart, {648, 244, 68, 21}, Fixed},
        {"Control::UpdateCancel", Control::UpdateCancel, {729, 244, 69, 21}, Fixed},
        {"Control::UpdateProgress", Control::UpdateProgress, {647, 270, 156, 21}, Fixed},
        {"Control::Status", Control::Status, {647, 304, 168, 59}, RightEdge},
        {"Control::Status2", Control::Status2, {647, 369, 170, 28}, Fixed},
        {"Control::Close", Control::Close, {692, 403, 75, 23}, RightEdge},
        {"Control::ClipboardHint", Control::ClipboardHint, {20, 421, 613, 19}, Bottom},  // fills the last 19 rows
    };
    for (const auto& row : rows) QTest::newRow(row.name) << row.id << row.rect << int(row.anchor);
  }

  void controlGeometry() {
    QFETCH(int, id);
    QFETCH(QRect, rect);
    QFETCH(int, anchor);
    auto d = Open();
    // The template's client size, or the smallest the frame allows.
    QVERIFY2(d->width() >= 830 && d->height() >= 440, qPrintable(QString("%1x%2").arg(d->width()).arg(d->height())));
    const int dx = d->width() - 830;
    const int dy = d->height() - 440;
    switch (anchor) {
      case RightEdge:
        rect.translate(dx, 0);
        break;
      case Stretch:
        rect.adjust(0, 0, dx, dy);
        break;
      case Bottom:
        rect.translate(0, dy);
        rect.setWidth(rect.width() + dx);
        break;
      default:
        break;
    }
    QCOMPARE(Item(*d, id)->geometry(), rect);
  }

  // The window menu button sits in the band above the list, clear of it.
  void windowMenuButtonAboveTheList() {
    auto d = Open();
    auto* button = d->findChild<QToolButton*>("systemMenuButton");
    QVERIFY(button);
    QVERIFY(button->isVisible());
    QCOMPARE(button->menu(), d->windowMenu());
    QVERIFY(button->geometry().bottom() < Item(*d, Control::DeviceList)->geometry().top());
    QVERIFY(button->geometry().left() < Item(*d, Control::DeviceList)->geometry().left() + 20);
  }

  // --- What assistive technology sees ---------------------------------------------

  // The controls without a text of their own have names, in the UI language;
  // the password edit is named by its label; the status line is a status bar
  // named by its text.
  void accessibleNamesAndRoles_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("listName");
    QTest::addColumn<QString>("menuName");
    QTest::newRow("English") << "English"
                             << "Cameras found"
                             << "Window menu";
    QTest::newRow("Japanese") << "Japanese" << Utf8("検出したカメラ") << Utf8("ウィンドウメニュー");
  }

  void accessibleNamesAndRoles() {
    QFETCH(QString, language);
    QFETCH(QString, listName);
    QFETCH(QString, menuName);
    auto d = Open(language.toStdString());
    QVERIFY(d);
    const auto name = [](QWidget* w) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      return a != nullptr ? a->text(QAccessible::Name) : QString("(none)");
    };
    const auto role = [](QWidget* w) {
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      return a != nullptr ? a->role() : QAccessible::NoRole;
    };
    QCOMPARE(name(Item(*d, Control::Password)), QString("admin password"));
    QCOMPARE(role(Item(*d, Control::Password)), QAccessible::EditableText);
    QCOMPARE(name(Item(*d, Control::DeviceList)), listName);
    QCOMPARE(name(d->findChild<QToolButton*>("systemMenuButton")), menuName);

    QWidget* status = Item(*d, Control::Status);
    QCOMPARE(role(status), QAccessible::StatusBar);
    QCOMPARE(name(status),
             QString::fromUtf8(UiText(TXT_ENTER_PASSWORD, language == "Japanese" ? kJapanese : kEnglish)));
    // A new status is the status bar's new name.
    static_cast<StaticText*>(status)->SetWindowText("Detected 2 products.");
    QCOMPARE(name(status), QString("Detected 2 products."));
  }

  // --- Controls' states --------------------------------------------------------

  // Tab goes through the controls with a tab stop in template order; hidden
  // and disabled ones are passed over.
  void tabOrderIsTemplateOrder() {
    auto d = Open();
    const QList<int> tabStops = {
        Control::DeviceList, Control::Search,        Control::Cancel, Control::Password, Control::BatchAutoFocus,
        Control::UpdatePath, Control::UpdateFolder, Control::UpdateStart,  Control::UpdateCancel,  Control::Close};
    QList<int> chain;
    QWidget* w = Item(*d, Control::DeviceList);
    for (int guard = 0; guard < 200; ++guard) {
      bool ok = false;
      const int id = w->objectName().toInt(&ok);
      if (ok && (w->focusPolicy() & Qt::TabFocus)) chain << id;
      w = w->nextInFocusChain();
      if (w == Item(*d, Control::DeviceList)) break;
    }
    QCOMPARE(chain, tabStops);

    // What the keyboard reaches: the list has the focus at start; Cancel is
    // disabled and the hidden controls are skipped.
    QTRY_COMPARE(QApplication::focusWidget(), Item(*d, Control::DeviceList));
    const QList<int> reached = {Control::Search, Control::Password, Control::Close, Control::DeviceList};
    for (int id : reached) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), Item(*d, id));
    }
  }

  void hiddenAndDisabledControls() {
    auto d = Open();
    const int neverVisible[] = {Control::BatchAutoFocus, Control::Status2, Control::UpdateGroup,  Control::UpdatePath,
                                Control::UpdateFolder,    Control::UpdateStart, Control::UpdateCancel, Control::UpdateProgress};
    const int enabled[] = {Control::DeviceList, Control::Search, Control::Password, Control::OpenViewer, Control::OpenSetting, Control::Close};
    auto check = [&](const char* when) {
      for (int id : neverVisible)
        if (Item(*d, id)->isVisible()) return QString("%1 visible %2").arg(id).arg(when);
      for (int id : enabled)
        if (!Item(*d, id)->isEnabled()) return QString("%1 disabled %2").arg(id).arg(when);
      if (Item(*d, Control::Cancel)->isEnabled()) return QString("Cancel enabled %1").arg(when);
      return QString();
    };
    QCOMPARE(check("at start"), QString());
    QVERIFY(!Item(*d, Control::UpdateStart)->isEnabled());
    QVERIFY(!Item(*d, Control::UpdateCancel)->isEnabled());
    QVERIFY(Item(*d, Control::OpenViewer)->property("checked").toBool());
    QVERIFY(!Item(*d, Control::OpenSetting)->property("checked").toBool());
    // Resizing and restoring show nothing again.
    d->windowMenuActions().maximize->trigger();
    d->resize(1000, 600);
    d->windowMenuActions().restore->trigger();
    QCOMPARE(check("after resizing"), QString());
  }

  // --- Keyboard filter -----------------------------------------------------------

  void enterAndEscapeAreSwallowed_data() {
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("key");
    const struct {
      const char* name;
      int id;
    } controls[] = {{"password edit", Control::Password},
                    {"device list", Control::DeviceList},
                    {"Search", Control::Search},
                    {"Close", Control::Close},
                    {"radio", Control::OpenSetting}};
    const struct {
      const char* name;
      int key;
    } keys[] = {{"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Escape", Qt::Key_Escape}};
    for (const auto& c : controls)
      for (const auto& k : keys) QTest::newRow(QByteArray(c.name) + " " + k.name) << c.id << k.key;
  }

  void enterAndEscapeAreSwallowed() {
    QFETCH(int, focused);
    QFETCH(int, key);
    auto d = Open();
    QWidget* target = Item(*d, focused);
    target->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Whatever happens, no search may start here: it would send the
    // discovery probe.  Key presses that get past the dialog's filter are
    // counted where they land instead.
    auto* search = static_cast<QPushButton*>(Item(*d, Control::Search));
    search->blockSignals(true);
    KeyRecorder delivered(key);
    for (QWidget* w : d->findChildren<QWidget*>()) w->installEventFilter(&delivered);
    d->installEventFilter(&delivered);
    QSignalSpy closeClicks(static_cast<QPushButton*>(Item(*d, Control::Close)), &QPushButton::clicked);
    QSignalSpy finished(d.get(), &QDialog::finished);

    QTest::keyClick(target, Qt::Key(key));
    QTest::keyClick(target, Qt::Key(key), Qt::ShiftModifier);
    QCoreApplication::processEvents();
    QCOMPARE(delivered.count, 0);
    QVERIFY(!search->isDown());
    QCOMPARE(closeClicks.count(), 0);
    QCOMPARE(finished.count(), 0);
    QVERIFY(d->isVisible());
    QVERIFY(!d->isSearchRunning());
    QVERIFY(search->isEnabled());
    QVERIFY(!Item(*d, Control::Cancel)->isEnabled());
    QCOMPARE(d->state().m_openMode, 0);
  }

  // Other keys still reach the controls.
  void otherKeysReachTheControls() {
    auto d = Open();
    auto* edit = static_cast<QLineEdit*>(Item(*d, Control::Password));
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, "c");
    QCOMPARE(edit->text(), QString("abc"));
    QSignalSpy closeClicks(static_cast<QPushButton*>(Item(*d, Control::Close)), &QPushButton::clicked);
    Item(*d, Control::Close)->setFocus();
    QTest::keyClick(Item(*d, Control::Close), Qt::Key_Space);
    QCOMPARE(closeClicks.count(), 1);
    QVERIFY(!d->isVisible());
  }

  // --- Closing -------------------------------------------------------------------

  void everyWayOfClosingEndsLikeClose_data() {
    QTest::addColumn<int>("way");
    QTest::newRow("Close button") << 0;
    QTest::newRow("close box (close())") << 1;
    QTest::newRow("window menu Close") << 2;
    QTest::newRow("reject()") << 3;
    QTest::newRow("accept()") << 4;
    QTest::newRow("SC_CLOSE command") << 5;
  }

  void everyWayOfClosingEndsLikeClose() {
    QFETCH(int, way);
    auto d = Open();
    // The controls are read into the members on the way out.
    QTest::mouseClick(Item(*d, Control::OpenSetting), Qt::LeftButton, {}, QPoint(6, 8));
    QVERIFY(Item(*d, Control::OpenSetting)->property("checked").toBool());
    QCOMPARE(d->state().m_openMode, 0);
    QSignalSpy finished(d.get(), &QDialog::finished);
    switch (way) {
      case 0:
        QTest::mouseClick(Item(*d, Control::Close), Qt::LeftButton);
        break;
      case 1:
        QVERIFY(d->close());
        break;
      case 2: {
        QAction* close = d->windowMenuActions().close;
        QVERIFY(close);
        QCOMPARE(close->text(), QString("Close"));
        close->trigger();
        break;
      }
      case 3:
        static_cast<QDialog*>(d.get())->reject();
        break;
      case 4:
        static_cast<QDialog*>(d.get())->accept();
        break;
      case 5:
        d->windowMenuActions().close->trigger();
        break;
    }
    QTRY_VERIFY(!d->isVisible());
    QCOMPARE(d->result(), QDialog::Accepted);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), QDialog::Accepted);
    QCOMPARE(d->state().m_openMode, 1);
    QVERIFY(boxes_.empty());
  }

  // The modal run ends accepted however the window is closed.
  void modalRunEndsAccepted() {
    Dialog d(services_);
    d.setUp();
    QTimer::singleShot(0, &d, [&d] { static_cast<QDialog*>(&d)->reject(); });
    QCOMPARE(d.exec(), int(QDialog::Accepted));
  }

  // --- Password edit -------------------------------------------------------------

  void passwordEditFeedsTheMember() {
    auto d = Open();
    auto* edit = static_cast<QLineEdit*>(Item(*d, Control::Password));
    QCOMPARE(d->state().m_adminPassword.Get(), std::string());
    edit->setFocus();
    const struct {
      std::function<void()> act;
      std::string expected;
    } steps[] = {
        {[&] { QTest::keyClicks(edit, "pa"); }, "pa"},
        {[&] { QTest::keyClicks(edit, "s:s w0rd"); }, "pas:s w0rd"},
        {[&] { QTest::keyClick(edit, Qt::Key_Backspace); }, "pas:s w0r"},
        {[&] {
           edit->selectAll();
           QTest::keyClick(edit, Qt::Key_Delete);
         },
         ""},  // the empty text too
        {[&] { QTest::keyClicks(edit, "x"); }, "x"},
        {[&] { QTest::keyClick(edit, Qt::Key_Backspace); }, ""},
        {[&] { edit->setText(Utf8("пароль")); }, "пароль"},
        {[&] { edit->clear(); }, ""},
    };
    for (const auto& step : steps) {
      step.act();
      QCOMPARE(d->state().m_adminPassword.Get(), step.expected);
    }
    // The edit reports what it holds; nothing is enabled or disabled by it.
    QVERIFY(Item(*d, Control::Search)->isEnabled());
    QVERIFY(!Item(*d, Control::Cancel)->isEnabled());
  }

  // Older platforms get "*" in English only; from version 6 on, and always in
  // Japanese, the edit keeps the platform's own masking character.
  void passwordMaskingCharacter_data() {
    QTest::addColumn<bool>("ntFamily");
    QTest::addColumn<int>("major");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("star");
    QTest::newRow("not NT, English") << false << 6 << "English" << true;
    QTest::newRow("NT 5, English") << true << 5 << "English" << true;
    QTest::newRow("NT 6, English") << true << 6 << "English" << false;
    QTest::newRow("NT 10, English") << true << 10 << "English" << false;
    QTest::newRow("not NT, Japanese") << false << 6 << "Japanese" << false;
    QTest::newRow("NT 5, Japanese") << true << 5 << "Japanese" << false;
    QTest::newRow("NT 6, Japanese") << true << 6 << "Japanese" << false;
  }

  void passwordMaskingCharacter() {
    QFETCH(bool, ntFamily);
    QFETCH(int, major);
    QFETCH(QString, language);
    QFETCH(bool, star);
    QLineEdit probe;
    probe.setEchoMode(QLineEdit::Password);
    probe.setText("ab");
    const QString platformMask = probe.displayText();
    QVERIFY2(platformMask != "**", "the platform's own character must differ from * for this test");

    services_.startup.currentPlatform = [ntFamily, major] { return ntFamily && major >= 6; };
    auto d = Open(language.toStdString());
    auto* edit = static_cast<QLineEdit*>(Item(*d, Control::Password));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    edit->setFocus();
    QTest::keyClicks(edit, "ab");
    QCOMPARE(edit->displayText(), star ? QString("**") : platformMask);
    QCOMPARE(d->state().m_adminPassword.Get(), std::string("ab"));
  }

  // --- Device list -----------------------------------------------------------------

  void listColumns_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("English") << "English" << QStringList{"No.", "Model", "IP Address", "Subnet Mask", "  Version"};
    QTest::newRow("Japanese") << "Japanese"
                              << QStringList{"No.", Utf8("機種名"), Utf8("IPアドレス"), Utf8("サブネットマスク"),
                                             Utf8("  バージョン")};
  }

  void listColumns() {
    QFETCH(QString, language);
    QFETCH(QStringList, titles);
    auto d = Open(language.toStdString());
    DeviceListView& list = d->deviceList();
    QCOMPARE(list.columnCount(), 5);
    const int widths[] = {40, 100, 100, 100, 350};
    for (int c = 0; c < 5; ++c) {
      QCOMPARE(list.GetColumnTitle(c), titles[c]);
      QCOMPARE(list.header()->sectionSize(c), widths[c]);
      const Qt::Alignment horizontal = Qt::Alignment(list.headerItem()->textAlignment(c)) & Qt::AlignHorizontal_Mask;
      QCOMPARE(horizontal, c < 4 ? Qt::AlignHCenter : Qt::AlignLeft);
    }
    QCOMPARE(list.GetColumnTitle(5), QString());
    // Cells take their column's alignment.
    list.InsertItem(0, "001");
    for (int c = 0; c < 5; ++c) {
      const Qt::Alignment horizontal = Qt::Alignment(list.topLevelItem(0)->textAlignment(c)) & Qt::AlignHorizontal_Mask;
      QCOMPARE(horizontal, c < 4 ? Qt::AlignHCenter : Qt::AlignLeft);
    }
  }

  // Rows land in ascending order of their column-0 text, whatever the index
  // asked for.
  void rowsKeepAscendingOrder() {
    auto d = Open();
    DeviceListView& list = d->deviceList();
    QCOMPARE(list.InsertItem(0, "003"), 0);
    QCOMPARE(list.InsertItem(1, "001"), 0);
    QCOMPARE(list.InsertItem(2, "002"), 1);
    QCOMPARE(list.GetItemCount(), 3);
    for (int r = 0; r < 3; ++r) QCOMPARE(test_support::ShownText(list, r, 0), QString("%1").arg(r + 1, 3, 10, QChar('0')));
    QCOMPARE(test_support::ShownText(list, 3, 0), QString());
    QCOMPARE(test_support::ShownText(list, 0, 5), QString());
    list.DeleteAllItems();
    QCOMPARE(list.GetItemCount(), 0);
    QCOMPARE(list.columnCount(), 5);  // the columns stay
  }

  // A click anywhere in a row selects the whole row; a click on a second row
  // deselects the first; the selection stays when the list loses the focus.
  void fullRowSingleSelection() {
    auto d = Open();
    DeviceListView& list = d->deviceList();
    for (int r = 0; r < 3; ++r) {
      const int row = list.InsertItem(r, QString("%1").arg(r + 1, 3, 10, QChar('0')));
      for (int c = 1; c < 5; ++c) list.SetItemText(row, c, QString("r%1c%2").arg(r).arg(c));
    }
    QCOMPARE(list.GetNextSelectedItem(-1), -1);
    auto clickCell = [&](int row, int column) {
      const QRect cell = list.visualRect(list.model()->index(row, column));
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
    };
    auto selectedRows = [&] {
      QList<int> rows;
      for (int r = list.GetNextSelectedItem(-1); r >= 0; r = list.GetNextSelectedItem(r)) rows << r;
      return rows;
    };
    clickCell(0, 3);
    QCOMPARE(selectedRows(), QList<int>{0});
    QCOMPARE(list.selectionModel()->selectedIndexes().size(), 5);  // the whole row
    clickCell(2, 1);
    QCOMPARE(selectedRows(), QList<int>{2});
    QCOMPARE(list.selectionModel()->selectedIndexes().size(), 5);
    // Ctrl and Shift do not widen it.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualRect(list.model()->index(1, 2)).center());
    QCOMPARE(selectedRows().size(), 1);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ShiftModifier,
                      list.visualRect(list.model()->index(0, 4)).center());
    QCOMPARE(selectedRows().size(), 1);
    const QList<int> before = selectedRows();
    Item(*d, Control::Password)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), Item(*d, Control::Password));
    QCOMPARE(selectedRows(), before);
    QCOMPARE(list.palette().color(QPalette::Inactive, QPalette::Highlight),
             list.palette().color(QPalette::Active, QPalette::Highlight));
  }

  // Before any search a header click sorts nothing and arms no column.
  void headerClickBeforeAnySearch() {
    auto d = Open();
    DeviceListView& list = d->deviceList();
    QSignalSpy clicks(&list, &DeviceListView::columnClicked);
    for (int c = 0; c < 5; ++c) {
      const int x = list.header()->sectionViewportPosition(c) + 10;
      QTest::mouseClick(list.header()->viewport(), Qt::LeftButton, {}, QPoint(x, list.header()->height() / 2));
    }
    QCOMPARE(clicks.count(), 5);
    QCOMPARE(d->state().m_rowCount, 0);
    QCOMPARE(list.GetItemCount(), 0);
    const MainDialogState& state = d->state();
    for (ColumnSortState s : {state.m_sortModel, state.m_sortAddress, state.m_sortMask, state.m_sortVersion})
      QCOMPARE(s, SortInactive);
    QVERIFY(boxes_.empty());
  }

  // --- Window menu -------------------------------------------------------------------

  // The window menu's items and the password edit's own menu (Qt's texts)
  // in the window's language, both menus in the dialog's font.
  void windowMenu_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("standard");
    QTest::addColumn<QString>("help");
    QTest::addColumn<QString>("about");
    QTest::addColumn<QStringList>("editMenu");
    // clang-format off
    QTest::newRow("English") << "English" << QStringList{"Restore", "Minimize", "Maximize", "Close"}
                             << "View Help" << "About NORVA SearchTool"
                             << QStringList{"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"};
    QTest::newRow("Japanese") << "Japanese"
                              << QStringList{Utf8("元のサイズに戻す"), Utf8("最小化"), Utf8("最大化"), Utf8("閉じる")}
                              << Utf8("ヘルプの表示") << Utf8("NORVA 検索ツール について")
                              << QStringList{Utf8("元に戻す"), Utf8("やり直す"), Utf8("切り取り"), Utf8("コピー"),
                                             Utf8("貼り付け"), Utf8("削除"), Utf8("すべてを選択")};
    // clang-format on
  }

  void windowMenu() {
    QFETCH(QString, language);
    QFETCH(QStringList, standard);
    QFETCH(QString, help);
    QFETCH(QString, about);
    QFETCH(QStringList, editMenu);
    auto d = Open(language.toStdString());
    QStringList items;
    QStringList commands;
    for (QAction* a : d->windowMenu()->actions()) {
      items << (a->isSeparator() ? QString("-") : a->text());
      commands << a->objectName();
    }
    QCOMPARE(items, standard + (QStringList{"-", help, about}));
    QCOMPARE(d->windowMenu()->font().families(), DialogFont().families());
    // The edit's menu as a right click brings it up, its accelerators and
    // shortcuts aside.
    auto* edit = qobject_cast<QLineEdit*>(test_support::ControlOf(*d, Control::Password));
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, edit->rect().center(),
                                 edit->mapToGlobal(edit->rect().center()));
    QApplication::sendEvent(edit, &rightClick);
    QMenu* editMenuShown = nullptr;
    QTRY_VERIFY((editMenuShown = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr);
    QStringList editItems;
    for (QAction* a : editMenuShown->actions())
      if (!a->isSeparator())
        editItems << a->text().section('\t', 0, 0).remove('&').remove(QRegularExpression("\\([A-Z]\\)$"));
    QCOMPARE(editItems, editMenu);
    QCOMPARE(editMenuShown->font().families(), DialogFont().families());
    editMenuShown->close();
    QCOMPARE(commands, (QStringList{"restore", "minimize", "maximize", "close", "", "viewHelp", "about"}));

    // A right click on the dialog's background opens the same menu.
    QVERIFY(!d->windowMenu()->isVisible());
    const QPoint background(400, 12);
    QVERIFY(d->childAt(background) == nullptr);
    QContextMenuEvent event(QContextMenuEvent::Mouse, background, d->mapToGlobal(background));
    QApplication::sendEvent(d.get(), &event);
    QTRY_VERIFY(d->windowMenu()->isVisible());
    d->windowMenu()->hide();
    QVERIFY(d->isVisible());
  }

  // --- Sockets layer failures ------------------------------------------------------------

  // The dialog still opens, as the template made it: English template texts and
  // caption, no list columns, Batch auto focus visible; the language and the
  // window menu items of the steps before are there.
  void socketsFailureInInitDialog_data() {
    QTest::addColumn<test_support::SocketsLayerFault>("fault");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    using F = test_support::SocketsLayerFault;
    // clang-format off
    QTest::newRow("start fails, English") << F::StartFails << "English" << "Can not Initialized WinSock."
                                          << "NORVA SearchTool";
    QTest::newRow("wrong version, English") << F::WrongVersion << "English" << "Can not allowed WinSock Version."
                                            << "NORVA SearchTool";
    QTest::newRow("start fails, Japanese") << F::StartFails << "Japanese" << Utf8("WinSock初期化エラー")
                                           << Utf8("NORVA 検索ツール");
    QTest::newRow("wrong version, Japanese") << F::WrongVersion << "Japanese" << Utf8("WinSockバージョンエラー")
                                             << Utf8("NORVA 検索ツール");
    // clang-format on
  }

  void socketsFailureInInitDialog() {
    QFETCH(test_support::SocketsLayerFault, fault);
    QFETCH(QString, language);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    services_.startup = test_support::StartupWith(fault);
    services_.localeLanguageName = test_support::LocaleNamed(language.toStdString());

    // What the window shows while it runs modally.
    struct Seen {
      bool shown = false;
      QString title;
      QMap<int, QString> texts;
      QList<int> visible;
      int columns = -1;
      QStringList menu;
      bool hasIcon = false;
    } seen;
    Dialog d(services_);
    QTimer::singleShot(0, &d, [&] {
      seen.shown = d.isVisible();
      seen.title = d.windowTitle();
      for (int id : {Control::Search, Control::Cancel, Control::PasswordLabel, Control::OpenGroup, Control::OpenViewer,
                     Control::OpenSetting, Control::BatchAutoFocus, Control::Status, Control::Close, Control::ClipboardHint}) {
        seen.texts[id] = TextOf(test_support::ControlOf(d, id));
        if (test_support::ControlOf(d, id)->isVisible()) seen.visible << id;
      }
      seen.columns = d.deviceList().columnCount();
      for (QAction* a : d.windowMenu()->actions())
        if (!a->isSeparator()) seen.menu << a->text();
      seen.hasIcon = !d.windowIcon().isNull();
      d.close();
    });
    d.setUp();
    QCOMPARE(d.exec(), int(QDialog::Accepted));

    QCOMPARE(int(boxes_.size()), 1);
    QCOMPARE(QString::fromStdString(boxes_[0].text), message);
    QCOMPARE(QString::fromStdString(boxes_[0].caption), caption);
    QCOMPARE(boxes_[0].icon, MessageIcon::Exclamation);

    QVERIFY(seen.shown);
    QCOMPARE(seen.title, QString("NORVA IP Camera Utility"));
    const QMap<int, QString> templateTexts = {
        {Control::Search, "Search"},
        {Control::Cancel, "Cancel"},
        {Control::PasswordLabel, "admin password"},
        {Control::OpenGroup, "IE Open"},
        {Control::OpenViewer, "Built-in viewer"},
        {Control::OpenSetting, "Setting page"},
        {Control::BatchAutoFocus, "Batch auto focus"},
        {Control::Status, ""},
        {Control::Close, "Close"},
        {Control::ClipboardHint, "*[CTRL+C]: Copy the contents of a list to a clipboard by CSV format."},
    };
    QCOMPARE(seen.texts, templateTexts);
    QVERIFY(seen.visible.contains(Control::BatchAutoFocus));
    QCOMPARE(seen.columns, 0);
    QCOMPARE(seen.menu.size(), 6);
    QCOMPARE(seen.menu.mid(4), (QStringList{Utf8(UiText(TXT_VIEW_HELP, language == "Japanese" ? kJapanese : kEnglish)),
                                            Utf8(UiText(TXT_ABOUT, language == "Japanese" ? kJapanese : kEnglish))}));
    QVERIFY(seen.hasIcon);
  }

  // --- The program's start -------------------------------------------------------------

  // Without the sockets layer the program says so under its file's name
  // (the message is English in every locale) and makes no window.
  void programStartFailure() {
    services_.startup = test_support::StartupWith(test_support::SocketsLayerFault::StartFails);
    QVERIFY(!ProgramMayStart(services_.startup, services_.showMessageBox, "norva-search"));
    QCOMPARE(int(boxes_.size()), 1);
    QCOMPARE(boxes_[0].text, std::string("Windows sockets initialization failed."));
    QCOMPARE(boxes_[0].caption, std::string("norva-search"));
    QCOMPARE(boxes_[0].icon, MessageIcon::Exclamation);
    QVERIFY(ShownDialogs().empty());

    boxes_.clear();
    services_.startup = StartupChecks();
    QVERIFY(ProgramMayStart(services_.startup, services_.showMessageBox, "norva-search"));
    QVERIFY(boxes_.empty());
  }
};

QTEST_MAIN(TestMainDialog)
#include "tst_main_dialog.moc"
