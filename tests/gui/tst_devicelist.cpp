// Acting on the device list of the real dialog, offscreen: header clicks
// sort the cameras, CTRL+C copies the list as CSV, a double click or the
// context menu opens the selected camera's page in the browser.
#include <arpa/inet.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QProxyStyle>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "model/cell_text.h"
#include "model/ui_text.h"
#include "platform/launcher.h"
#include "platform/locale_name.h"
#include "support/device_entries.h"
#include "support/dialog_fixture.h"
#include "support/recording_browser.h"

using namespace model;
namespace Control = test_support::Control;

namespace {

using Dialog = MainDialog;
using Argv = std::vector<std::string>;

struct Camera {
  const char* model;
  const char* address;
  int prefix;
  const char* version;
  const char* sender = nullptr;  // where its reply came from; null: from its address
};

// What a refresh leaves behind: the table, one row per entry, the row count
// and every sort state SortNone.
void Fill(Dialog& d, const std::vector<Camera>& cameras) {
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const Camera& c = cameras[i];
    DeviceEntry e = test_support::Entry(c.model, c.address, c.prefix, c.version);
    in_addr from{};
    if (inet_pton(AF_INET, c.sender ? c.sender : c.address, &from) == 1) e.senderAddress = from.s_addr;
    d.state().m_search.devices.entries[i] = e;
    const int row = d.deviceList().InsertItem(static_cast<int>(i), QString::asprintf("%03d", int(i) + 1));
    d.deviceList().SetItemText(row, 1, QString::fromStdString(FieldText(e.model)));
    d.deviceList().SetItemText(row, 2, QString::fromStdString(FieldText(e.ipAddress)));
    d.deviceList().SetItemText(row, 3, QString::fromStdString(SubnetMaskText(e.prefixLength)));
    d.deviceList().SetItemText(row, 4, QString::fromStdString(VersionCellText(e)));
  }
  d.state().m_rowCount = static_cast<int>(cameras.size());
  MainDialogState& state = d.state();
  state.m_sortModel = state.m_sortAddress = state.m_sortMask = state.m_sortVersion = SortNone;
}

QStringList Column(const Dialog& d, int column) {
  QStringList texts;
  for (int row = 0; row < d.deviceList().GetItemCount(); ++row) texts << test_support::ShownText(d.deviceList(), row, column);
  return texts;
}

QPoint RowCenter(DeviceListView& list, int row) { return list.visualItemRect(list.topLevelItem(row)).center(); }

// A point in the list below the last row.
QPoint BelowRows(DeviceListView& list) { return QPoint(20, list.viewport()->height() - 5); }

void ClickHeader(Dialog& d, int column) {
  QHeaderView* header = d.deviceList().header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

void SelectRow(Dialog& d, int row) {
  QTest::mouseClick(d.deviceList().viewport(), Qt::LeftButton, {}, RowCenter(d.deviceList(), row));
}

// As the window system delivers it: a click, then the second press as a
// double click.
void DoubleClickAt(Dialog& d, QPoint at) {
  QTest::mouseClick(d.deviceList().viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(d.deviceList().viewport(), Qt::LeftButton, {}, at);
}

void DoubleClickRow(Dialog& d, int row) { DoubleClickAt(d, RowCenter(d.deviceList(), row)); }

void SetOpenMode(Dialog& d, int mode) {
  auto* viewer = static_cast<QRadioButton*>(test_support::ControlOf(d, Control::OpenViewer));
  auto* setting = static_cast<QRadioButton*>(test_support::ControlOf(d, Control::OpenSetting));
  QTest::mouseClick(mode == 1 ? setting : viewer, Qt::LeftButton);
}

// Right-clicks the list at `at` (a right press, then the context menu
// request) and, once the popup is up, hands it to `act`, which must close it.
void RightClickWithMenu(Dialog& d, QPoint at, const std::function<void(QMenu*)>& act) {
  QWidget* viewport = d.deviceList().viewport();
  QTest::mousePress(viewport, Qt::RightButton, {}, at);
  QTest::mouseRelease(viewport, Qt::RightButton, {}, at);
  bool acted = false;
  auto* poll = new QTimer(&d);
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [&, poll] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || !menu->isVisible() || acted) return;
    acted = true;
    poll->stop();
    act(menu);
  });
  poll->start();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
  QApplication::sendEvent(viewport, &event);  // returns when the menu has closed
  poll->deleteLater();
  QVERIFY2(acted, "no popup menu was shown");
}

// The application's style, passing on every drawing, that notes where the
// headings' sort arrows were drawn.
class ArrowRecordingStyle : public QProxyStyle {
 public:
  ArrowRecordingStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_IndicatorHeaderArrow) arrows.append(option->rect);
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }
  mutable QList<QRect> arrows;
};

// Chooses the menu's item with the keyboard (Down, then Return), as every Qt
// version takes it; a disabled item is skipped by Down and so not chosen.
void ChooseOnlyItem(QMenu* menu) {
  const QList<QAction*> actions = menu->actions();
  QCOMPARE(actions.size(), 1);
  QTest::keyClick(menu, Qt::Key_Down);
  QTest::keyClick(menu, Qt::Key_Return);
}

}  // namespace

class TestDeviceList : public QObject {
  Q_OBJECT

 private:
  // Browsers started are recorded (unless realStart_); a message box is a
  // warning.
  test_support::RecordingStarter starter_;
  bool realStart_ = false;

  std::vector<MessageBoxCall> boxes_;

  std::unique_ptr<Dialog> Open(const char* language = "English") {
    DesktopServices services;
    if (!realStart_) services.startProgram = starter_.Starter();
    services.showMessageBox = [this](QWidget*, const MessageBoxCall& call) { boxes_.push_back(call); };
    return test_support::OpenDialog(std::string(language), test_support::Shown::Active, services);
  }

  std::vector<Argv> Launches() const { return starter_.Launches(); }

 private slots:
  void init() {
    starter_.Clear();
    boxes_.clear();
    realStart_ = false;
    unsetenv("BROWSER");
  }

  void cleanup() { unsetenv("BROWSER"); }

  // --- Sorting -------------------------------------------------------------

  void headerClicksReorderRows_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<QStringList>("addresses");  // column 2 from the top afterwards
    QTest::newRow("No. header") << QList<int>{0} << QStringList{"192.168.0.10", "10.0.0.5", "192.168.0.9", "10.0.0.7"};
    QTest::newRow("Model") << QList<int>{1} << QStringList{"192.168.0.9", "10.0.0.7", "192.168.0.10", "10.0.0.5"};
    QTest::newRow("Model twice") << QList<int>{1, 1}
                                 << QStringList{"10.0.0.5", "192.168.0.10", "10.0.0.7", "192.168.0.9"};
    QTest::newRow("IP Address") << QList<int>{2} << QStringList{"10.0.0.5", "10.0.0.7", "192.168.0.9", "192.168.0.10"};
    QTest::newRow("IP Address twice") << QList<int>{2, 2}
                                      << QStringList{"192.168.0.10", "192.168.0.9", "10.0.0.7", "10.0.0.5"};
    QTest::newRow("Subnet Mask") << QList<int>{3} << QStringList{"10.0.0.7", "192.168.0.10", "192.168.0.9", "10.0.0.5"};
    QTest::newRow("Subnet Mask twice") << QList<int>{3, 3}
                                       << QStringList{"10.0.0.5", "192.168.0.10", "192.168.0.9", "10.0.0.7"};
    QTest::newRow("Version") << QList<int>{4} << QStringList{"192.168.0.9", "192.168.0.10", "10.0.0.7", "10.0.0.5"};
    QTest::newRow("Model, IP Address, Model")
        << QList<int>{1, 2, 1} << QStringList{"10.0.0.5", "192.168.0.10", "10.0.0.7", "192.168.0.9"};
  }

  void headerClicksReorderRows() {
    QFETCH(QList<int>, clicks);
    QFETCH(QStringList, addresses);
    auto d = Open();
    Fill(*d, {{"TK-S10", "192.168.0.10", 24, "2.00"},
              {"TK-S90", "10.0.0.5", 8, "3.00"},
              {"TK-P47", "192.168.0.9", 24, "1.00"},
              {"TK-R353", "10.0.0.7", 32, "2.50"}});
    for (int column : clicks) ClickHeader(*d, column);
    QCOMPARE(Column(*d, 2), addresses);
    QCOMPARE(Column(*d, 0), (QStringList{"001", "002", "003", "004"}));
    // Every other cell shows the entry now behind its row.
    for (int row = 0; row < 4; ++row) {
      const DeviceEntry& e = d->state().m_search.devices.entries[row];
      QCOMPARE(test_support::ShownText(d->deviceList(), row, 1), QString::fromLatin1(e.model));
      QCOMPARE(test_support::ShownText(d->deviceList(), row, 2), QString::fromLatin1(e.ipAddress));
      QCOMPARE(test_support::ShownText(d->deviceList(), row, 3), QString::fromStdString(SubnetMaskText(e.prefixLength)));
      QCOMPARE(test_support::ShownText(d->deviceList(), row, 4), QString::fromStdString(VersionCellText(e)));
    }
  }

  void headerClicksBeforeAnySearchSortNothing() {
    auto d = Open();
    Fill(*d, {{"TK-S90", "10.0.0.2", 24, ""}, {"TK-S10", "10.0.0.1", 24, ""}});
    MainDialogState& state = d->state();
    state.m_sortModel = state.m_sortAddress = state.m_sortMask = state.m_sortVersion = SortInactive;
    for (int column : {1, 2, 3, 4}) ClickHeader(*d, column);
    QCOMPARE(Column(*d, 2), (QStringList{"10.0.0.2", "10.0.0.1"}));
  }

  // --- CSV copy ------------------------------------------------------------

  void ctrlCCopiesTheWholeList_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("English") << "English"
                             << QByteArray("\"No.\",\"Model\",\"IP Address\",\"Subnet Mask\",\"  Version\"\r\n");
    QTest::newRow("Japanese") << "Japanese"
                              << QByteArray(
                                     "\"No.\",\"機種名\",\"IPアドレス\",\"サブネットマスク\",\"  バージョン\"\r\n");
  }

  void ctrlCCopiesTheWholeList() {
    QFETCH(QString, language);
    QFETCH(QByteArray, header);
    auto d = Open(language.toStdString().c_str());
    QClipboard* clipboard = QGuiApplication::clipboard();

    // An empty list: the header alone.
    clipboard->setText("untouched");
    QTest::keyClick(&d->deviceList(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(clipboard->text().toUtf8(), header);

    Fill(*d, {{"TK-S10", "192.168.0.10", 24, "1.00"}, {"TK-\"Q\"", "192.168.0.9", 16, ""}});
    ClickHeader(*d, 2);  // sorted: the lines follow the rows
    SelectRow(*d, 1);    // every row is copied, not only the selected one
    const QByteArray expected = header + "\"001\",\"TK-\"\"Q\"\"\",\"192.168.0.9\",\"255.255.0.0\",\"\"\r\n" +
                                "\"002\",\"TK-S10\",\"192.168.0.10\",\"255.255.255.0\",\"1.00\"\r\n";
    for (Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier), Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier)}) {
      clipboard->setText("untouched");
      QTest::keyClick(&d->deviceList(), Qt::Key_C, modifiers);
      QCOMPARE(clipboard->text().toUtf8(), expected);
      const QMimeData* mime = clipboard->mimeData();
      QVERIFY(mime && mime->hasText());
      QCOMPARE(mime->data("text/plain"), expected);
    }

    // C alone, CTRL with another letter: nothing is copied.
    const struct {
      Qt::Key key;
      Qt::KeyboardModifiers modifiers;
    } others[] = {{Qt::Key_C, Qt::NoModifier},      {Qt::Key_C, Qt::ShiftModifier},
                  {Qt::Key_C, Qt::AltModifier},     {Qt::Key_X, Qt::ControlModifier},
                  {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Insert, Qt::ControlModifier}};
    for (const auto& k : others) {
      clipboard->setText("untouched");
      QTest::keyClick(&d->deviceList(), k.key, k.modifiers);
      QCOMPARE(clipboard->text(), QString("untouched"));
    }
  }

  // --- Camera pages ---------------------------------------------------------

  void doubleClickOpensTheSelectedCamera_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("argument");  // empty: nothing started
    // clang-format off
    QTest::newRow("viewer") << "TK-P471" << "192.168.0.20" << 0 << "http://192.168.0.20/java.html";
    QTest::newRow("setting") << "TK-P471" << "192.168.0.20" << 1 << "http://192.168.0.20/javaconfig.html";
    QTest::newRow("bare viewer") << "TK-R41" << "10.1.2.3" << 0 << "http://10.1.2.3";
    QTest::newRow("TK-G6 setting") << "TK-G6" << "192.168.100.200" << 1
                                   << "https://192.168.100.200/g6-cgi/g6display.cgi?g6networkbasic.html";
    QTest::newRow("TK-F6") << "TK-F6" << "10.1.2.3" << 0 << "";
    QTest::newRow("TK-F4 setting") << "TK-F4" << "10.1.2.3" << 1 << "";
    // clang-format on
  }

  void doubleClickOpensTheSelectedCamera() {
    QFETCH(QString, model);
    QFETCH(QString, address);
    QFETCH(int, mode);
    QFETCH(QString, argument);
    auto d = Open();
    const std::string m = model.toStdString(), a = address.toStdString();
    Fill(*d, {{"TK-S10", "10.9.9.9", 24, ""}, {m.c_str(), a.c_str(), 24, ""}});
    SetOpenMode(*d, mode);
    DoubleClickRow(*d, 1);
    if (argument.isEmpty()) {
      QVERIFY(Launches().empty());
    } else {
      QCOMPARE(Launches().size(), size_t(1));
      QCOMPARE(Launches()[0], (Argv{"xdg-open", argument.toStdString()}));
    }
  }

  // A page opens only at the address that answered: a reply whose address
  // text is not the very address it came from (another host's, a web host,
  // a user and host, a path) opens nothing, for any model with pages, and
  // says why in a box; the same camera's own reply opens its page.
  void aForgedReplysPageOpensNothing_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("sender");
    QTest::addColumn<int>("mode");
    // clang-format off
    QTest::newRow("another host's address") << "TK-S10" << "203.0.113.7" << "10.77.1.41" << 0;
    QTest::newRow("user and host") << "TK-S10" << "a@x.example" << "10.77.1.41" << 0;
    QTest::newRow("host and fragment") << "TK-R41" << "x.io/#" << "10.77.1.41" << 0;
    QTest::newRow("a web host, setting page") << "TK-S10" << "x.example" << "10.77.1.41" << 1;
    QTest::newRow("TK-G6 https") << "TK-G6" << "x.example" << "10.77.1.41" << 1;
    QTest::newRow("leading zeros") << "TK-P97" << "010.77.1.41" << "10.77.1.41" << 0;
    QTest::newRow("an option") << "TK-S10" << "-x" << "10.77.1.41" << 0;
    // clang-format on
  }

  void aForgedReplysPageOpensNothing() {
    QFETCH(QString, model);
    QFETCH(QString, address);
    QFETCH(QString, sender);
    QFETCH(int, mode);
    for (const char* language : {"English", "Japanese"}) {
      boxes_.clear();
      starter_.Clear();
      auto d = Open(language);
      const std::string m = model.toStdString(), a = address.toStdString(), s = sender.toStdString();
      Fill(*d, {{m.c_str(), a.c_str(), 24, "", s.c_str()}, {"TK-S10", "10.77.1.42", 24, ""}});
      SetOpenMode(*d, mode);
      DoubleClickRow(*d, 0);
      QVERIFY(Launches().empty());
      QCOMPARE(boxes_.size(), size_t(1));
      QCOMPARE(boxes_[0].text, PageNotItsOwnAddressText(std::string(language) == "Japanese" ? kJapanese : kEnglish,
                                                        d->state().m_search.devices.entries[0]));
      QCOMPARE(boxes_[0].icon, MessageIcon::Exclamation);
      QVERIFY(boxes_[0].text.find(s) != std::string::npos);
      // The camera beside it answered from its own address: its page opens.
      DoubleClickRow(*d, 1);
      QCOMPARE(Launches().size(), size_t(1));
      QCOMPARE(boxes_.size(), size_t(1));
    }
  }

  void noSelectionOpensNothing() {
    auto d = Open();
    Fill(*d, {{"TK-S10", "10.9.9.9", 24, ""}});
    SelectRow(*d, 0);
    QVERIFY(d->deviceList().GetNextSelectedItem(-1) == 0);
    // A double click below the rows clears the selection and opens nothing.
    DoubleClickAt(*d, BelowRows(d->deviceList()));
    QCOMPARE(d->deviceList().GetNextSelectedItem(-1), -1);
    // The menu still comes up below the rows, and its item opens nothing.
    RightClickWithMenu(*d, BelowRows(d->deviceList()), ChooseOnlyItem);
    QTest::qWait(50);
    QVERIFY(Launches().empty());
  }

  // A sort keeps the selected camera selected and current in its new row,
  // and the sorted column alone shows the header's sort indicator, in the
  // sort's direction; a click on "No." sorts nothing and moves nothing.
  void sortKeepsTheSelectedCameraAndShowsTheIndicator_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("selectedRow");  // of the camera 192.168.0.10 after the clicks
    QTest::addColumn<int>("indicator");    // the column, -1: none
    QTest::addColumn<bool>("ascending");
    // clang-format off
    QTest::newRow("address, ascending")  << QList<int>{2}       << 2 << 2 << true;
    QTest::newRow("address, descending") << QList<int>{2, 2}    << 0 << 2 << false;
    QTest::newRow("model, then address") << QList<int>{1, 2}    << 2 << 2 << true;
    QTest::newRow("model")               << QList<int>{1}       << 2 << 1 << true;
    QTest::newRow("No. alone")           << QList<int>{0}       << 0 << -1 << true;
    QTest::newRow("address, then No.")   << QList<int>{2, 0}    << 2 << 2 << true;
    // clang-format on
  }
  void sortKeepsTheSelectedCameraAndShowsTheIndicator() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, selectedRow);
    QFETCH(int, indicator);
    QFETCH(bool, ascending);
    auto d = Open();
    Fill(*d,
         {{"TK-S10", "192.168.0.10", 24, ""}, {"TK-P471", "192.168.0.9", 24, ""}, {"TK-G6", "192.168.0.8", 24, ""}});
    SelectRow(*d, 0);
    for (int column : clicks) ClickHeader(*d, column);
    QCOMPARE(d->deviceList().GetNextSelectedItem(-1), selectedRow);
    QCOMPARE(test_support::ShownText(d->deviceList(), selectedRow, 2), QString("192.168.0.10"));
    QCOMPARE(d->deviceList().currentIndex().row(), selectedRow);
    QHeaderView* header = d->deviceList().header();
    QCOMPARE(header->isSortIndicatorShown(), indicator >= 0);
    if (indicator >= 0) {
      QCOMPARE(header->sortIndicatorSection(), indicator);
      QCOMPARE(header->sortIndicatorOrder(), ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
  }

  // The sort arrow is drawn inside the part of the headings the list shows,
  // for every column: the Version section reaches beyond the list's right
  // edge at the window's first size, but its arrow must not.
  void sortArrowIsDrawnWhereTheHeadingsShow_data() {
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("column");
    // clang-format off
    QTest::newRow("Model")                   << QList<int>{1}    << 1;
    QTest::newRow("IP Address")              << QList<int>{2}    << 2;
    QTest::newRow("Subnet Mask, descending") << QList<int>{3, 3} << 3;
    QTest::newRow("Version")                 << QList<int>{4}    << 4;
    QTest::newRow("Version, descending")     << QList<int>{4, 4} << 4;
    // clang-format on
  }
  void sortArrowIsDrawnWhereTheHeadingsShow() {
    QFETCH(QList<int>, clicks);
    QFETCH(int, column);
    auto d = Open();
    Fill(*d, {{"TK-S10", "192.168.0.10", 24, "2.00"}, {"TK-P471", "192.168.0.9", 24, "1.00"}});
    QHeaderView* header = d->deviceList().header();
    auto* style = new ArrowRecordingStyle;
    style->setParent(header);
    header->setStyle(style);
    for (int c : clicks) ClickHeader(*d, c);
    QCOMPARE(header->sortIndicatorSection(), column);
    style->arrows.clear();
    header->grab();
    QCOMPARE(style->arrows.size(), 1);
    const QRect arrow = style->arrows.front();
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    const QRect shown = header->viewport()->rect();
    QVERIFY2(!arrow.isEmpty(), "no arrow");
    QVERIFY2(section.contains(arrow), qPrintable(QString("arrow at %1,%2 %3x%4 outside its section")
                                                     .arg(arrow.x())
                                                     .arg(arrow.y())
                                                     .arg(arrow.width())
                                                     .arg(arrow.height())));
    QVERIFY2(shown.contains(arrow), qPrintable(QString("arrow at x %1..%2, the headings show x 0..%3")
                                                   .arg(arrow.left())
                                                   .arg(arrow.right())
                                                   .arg(shown.right())));
  }

  void afterSortDoubleClickOpensTheCameraNowShown() {
    auto d = Open();
    Fill(*d, {{"TK-S10", "192.168.0.10", 24, ""}, {"TK-P471", "192.168.0.9", 24, ""}});
    SelectRow(*d, 0);
    ClickHeader(*d, 2);
    DoubleClickRow(*d, 0);
    QCOMPARE(Launches().size(), size_t(1));
    QCOMPARE(Launches()[0], (Argv{"xdg-open", "http://192.168.0.9/java.html"}));
  }

  // --- Context menu ------------------------------------------------------------

  void contextMenuItemOpensAfterTheMenuCloses_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("itemText");
    // clang-format off
    QTest::newRow("English") << "English" << "Open IE";
    QTest::newRow("Japanese") << "Japanese" << QString::fromUtf8("IE起動");
    // clang-format on
  }

  void contextMenuItemOpensAfterTheMenuCloses() {
    QFETCH(QString, language);
    QFETCH(QString, itemText);
    auto d = Open(language.toStdString().c_str());
    Fill(*d, {{"TK-S10", "10.0.0.1", 24, ""}, {"TK-P87", "10.0.0.2", 24, ""}});
    SelectRow(*d, 0);
    bool launchedWhileOpen = false;
    RightClickWithMenu(*d, RowCenter(d->deviceList(), 1), [&](QMenu* menu) {
      QCOMPARE(menu->actions().size(), 1);
      QCOMPARE(menu->actions()[0]->text(), itemText);
      // The right click selected the row it was on.
      QCOMPARE(d->deviceList().GetNextSelectedItem(-1), 1);
      ChooseOnlyItem(menu);
      launchedWhileOpen = !Launches().empty();
    });
    QVERIFY(!launchedWhileOpen);
    QVERIFY(Launches().empty());  // posted: it runs once the handler has returned
    QTRY_COMPARE(Launches().size(), size_t(1));
    // The right click selected the row it was on.
    QCOMPARE(Launches()[0], (Argv{"xdg-open", "http://10.0.0.2/java.html"}));
    QVERIFY(!d->findChild<QMenu*>("IDR_POPUP_MENU"));  // destroyed with the click
  }

  // From the keyboard (the Menu key, which the window system turns into a
  // menu request at the pointer, and Shift+F10) the menu opens at the
  // current row wherever the pointer is, with the right click's item, and
  // the item opens that row's page.
  void keyboardOpensTheMenuAtTheCurrentRow_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("Menu key") << "Menu";
    QTest::newRow("Shift+F10") << "Shift+F10";
  }
  void keyboardOpensTheMenuAtTheCurrentRow() {
    QFETCH(QString, key);
    auto d = Open();
    Fill(*d, {{"TK-S10", "10.0.0.1", 24, ""}, {"TK-G6", "10.0.0.2", 24, ""}, {"TK-P87", "10.0.0.3", 24, ""}});
    DeviceListView& list = d->deviceList();
    SelectRow(*d, 0);
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    QCOMPARE(list.currentIndex().row(), 2);
    const QRect row = list.visualItemRect(list.topLevelItem(2));
    const QPoint rowOnScreen = list.viewport()->mapToGlobal(row.topLeft());
    // Where the pointer is: far from the row.
    const QPoint pointer = list.viewport()->mapToGlobal(QPoint(5, 5)) + QPoint(0, 400);

    bool acted = false;
    QPoint menuAt;
    QString itemText;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible() || acted) return;
      acted = true;
      menuAt = menu->geometry().topLeft();
      itemText = menu->actions().value(0) ? menu->actions()[0]->text() : QString();
      ChooseOnlyItem(menu);
    });
    poll.start();
    if (key == "Menu") {
      QContextMenuEvent request(QContextMenuEvent::Keyboard, list.viewport()->mapFromGlobal(pointer), pointer);
      QApplication::sendEvent(list.viewport(), &request);
    } else {
      QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    }
    QVERIFY2(acted, "no popup menu was shown");
    QCOMPARE(itemText, QString("Open IE"));
    QVERIFY2(menuAt.y() >= rowOnScreen.y() && menuAt.y() <= rowOnScreen.y() + row.height() + 2,
             qPrintable(QString("menu at %1,%2, row at %3,%4").arg(menuAt.x()).arg(menuAt.y()).arg(rowOnScreen.x()).arg(rowOnScreen.y())));
    QCOMPARE(list.GetNextSelectedItem(-1), 2);
    QTRY_COMPARE(Launches().size(), size_t(1));
    QCOMPARE(Launches()[0], (Argv{"xdg-open", "http://10.0.0.3/java.html"}));
  }

  void contextMenuClosedWithoutChoosingRunsNothing() {
    auto d = Open();
    Fill(*d, {{"TK-S10", "10.0.0.1", 24, ""}});
    // Escape.
    RightClickWithMenu(*d, RowCenter(d->deviceList(), 0), [](QMenu* menu) { QTest::keyClick(menu, Qt::Key_Escape); });
    // A click elsewhere: outside the menu's own area.
    RightClickWithMenu(*d, RowCenter(d->deviceList(), 0), [](QMenu* menu) {
      const QPoint outside = menu->rect().bottomRight() + QPoint(50, 50);
      QTest::mouseClick(menu, Qt::LeftButton, {}, outside);
    });
    QTest::qWait(50);
    QVERIFY(d->deviceList().GetNextSelectedItem(-1) == 0);
    QVERIFY(Launches().empty());
  }

  // The headings are part of the list, not the window's background: a right
  // click on them shows neither the list's menu nor the window menu.
  void rightClickOnTheHeadingsShowsNoMenu() {
    auto d = Open();
    Fill(*d, {{"TK-S10", "10.0.0.1", 24, ""}});
    QWidget* headings = d->deviceList().header()->viewport();
    const QPoint at(headings->width() / 3, headings->height() / 2);
    // Should a menu open after all, close it so that the test fails instead
    // of waiting in the list's menu.
    QStringList shown;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        shown << menu->objectName();
        menu->close();
      }
    });
    closer.start();
    QTest::mousePress(headings, Qt::RightButton, {}, at);
    QTest::mouseRelease(headings, Qt::RightButton, {}, at);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, headings->mapToGlobal(at));
    QApplication::sendEvent(headings, &event);
    QTest::qWait(50);
    closer.stop();
    QCOMPARE(shown, QStringList());
    QVERIFY(!d->windowMenu()->isVisible());
    QVERIFY(Launches().empty());
  }

  // --- A real browser through $BROWSER -------------------------------------

  void realBrowserGetsOneHarmlessArgument_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("argument");  // empty: the browser is not started
    // clang-format off
    QTest::newRow("viewer") << "10.77.1.5" << 0 << "http://10.77.1.5";
    QTest::newRow("setting") << "10.77.1.5" << 1 << "http://10.77.1.5/cgi-bin/display.cgi?basicmenu1.html";
    QTest::newRow("-x viewer") << "-x" << 0 << "";
    QTest::newRow("a b setting") << "a b" << 1 << "";
    QTest::newRow("$(id) viewer") << "$(id);`id`|x" << 0 << "";
    // clang-format on
  }

  void realBrowserGetsOneHarmlessArgument() {
    QFETCH(QString, address);
    QFETCH(int, mode);
    QFETCH(QString, argument);
    realStart_ = true;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const std::string recorder = QFile::encodeName(dir.filePath("browser")).toStdString();
    const std::string out = QFile::encodeName(dir.filePath("args")).toStdString();
    test_support::WriteRecordingBrowser(recorder, out);
    QVERIFY(QFileInfo(QString::fromStdString(recorder)).isExecutable());
    setenv("BROWSER", recorder.c_str(), 1);

    auto d = Open();
    const std::string a = address.toStdString();
    Fill(*d, {{"TK-X", a.c_str(), 24, "", "10.77.1.5"}});
    SetOpenMode(*d, mode);
    DoubleClickRow(*d, 0);
    if (argument.isEmpty()) {
      QCOMPARE(boxes_.size(), size_t(1));
      QTest::qWait(300);
      QVERIFY(!QFileInfo::exists(QString::fromStdString(out)));
      return;
    }
    QCOMPARE(QString::fromStdString(test_support::RecordedText(out, std::chrono::seconds(10))), argument + "\n");
  }
};

QTEST_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
