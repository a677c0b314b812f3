// The window door between the search worker and the window, through the real
// dialog and its real worker thread, offscreen and without root: each search
// runs on a scripted search (replies arrive, time passes) and each version
// query on scripted camera exchanges, in place of the sockets and the
// cameras.  Two searches in a row, rows arriving out of order, Cancel, the
// window closed during the bursts, during the version queries and while a
// report box is open, a model that is no valid UTF-8, and a Search click
// right after the previous search gave the controls back.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "app/static_text.h"
#include "camera/connection_report.h"
#include "model/list_columns.h"
#include "platform/locale_name.h"
#include "platform/module_path.h"
#include "support/dialog_fixture.h"
#include "support/scripted_cameras.h"
#include "support/scripted_search.h"

using namespace model;
namespace Control = test_support::Control;
using namespace camera;

namespace {

using Dialog = MainDialog;
using test_support::ScriptedDatagram;
using test_support::SearchScript;

// A camera's reply to the probe, sent from the address it names.
ScriptedDatagram Camera(int at, const std::string& model, const std::string& address, int prefix = 24) {
  return {at, "system.id=" + model + "(" + address + "/" + std::to_string(prefix) + ")&200 OK\r\n", address};
}

QPushButton* Button(Dialog& d, int id) { return static_cast<QPushButton*>(test_support::ControlOf(d, id)); }

std::string StatusText(Dialog& d) { return static_cast<StaticText*>(test_support::ControlOf(d, Control::Status))->GetWindowText(); }

void ClickSearch(Dialog& d) { QTest::mouseClick(Button(d, Control::Search), Qt::LeftButton); }

bool Searching(Dialog& d) {
  return !Button(d, Control::Search)->isEnabled() && Button(d, Control::Cancel)->isEnabled() &&
         !d.deviceList().isEnabled();
}

bool Idle(Dialog& d) {
  return Button(d, Control::Search)->isEnabled() && !Button(d, Control::Cancel)->isEnabled() && d.deviceList().isEnabled();
}

// The controls given back and the worker ended.
bool WaitForIdle(Dialog& d) {
  return test_support::RunUntil([&d] { return Idle(d) && !d.isSearchRunning(); });
}

void TypePassword(Dialog& d, const QString& password) {
  static_cast<QLineEdit*>(test_support::ControlOf(d, Control::Password))->setText(password);
}

// One column as the list shows it, and as its cell copy holds it.
QStringList Column(Dialog& d, int column) {
  QStringList texts;
  for (int row = 0; row < d.deviceList().GetItemCount(); ++row) texts << test_support::ShownText(d.deviceList(), row, column);
  return texts;
}

QStringList CellCopyColumn(Dialog& d, int column) {
  QStringList texts;
  for (int row = 0; row < d.deviceList().GetItemCount(); ++row)
    texts << QString::fromStdString(d.deviceList().CellText(row, column));
  return texts;
}

// True when every cell's copy holds what the list shows, and the copy has no
// row beyond the list's.
bool CellCopyMatchesTheList(Dialog& d) {
  for (int column = 0; column < kListColumnCount; ++column)
    if (CellCopyColumn(d, column) != Column(d, column)) return false;
  return d.deviceList().CellText(d.deviceList().GetItemCount(), kColumnNumber).empty();
}

QByteArray CopiedCsv(Dialog& d) {
  QGuiApplication::clipboard()->clear();
  d.deviceList().setFocus();
  QTest::keyClick(&d.deviceList(), Qt::Key_C, Qt::ControlModifier);
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  return mime ? mime->data("text/plain") : QByteArray();
}

// Closing the window acts at once: close() has returned within a second,
// the window is gone and no worker is left.
bool ClosesAtOnce(Dialog& d) {
  QElapsedTimer closing;
  closing.start();
  const bool accepted = d.close();
  return accepted && closing.elapsed() < 1000 && !d.isVisible() && !d.isSearchRunning();
}

// Calls `act` once, for the first real message box shown, from `watcher`,
// which looks every 10 ms from now on (the box runs its own event loop).
void OnFirstMessageBox(QTimer& watcher, std::function<void(QMessageBox&)> act) {
  watcher.setInterval(10);
  auto acted = std::make_shared<bool>(false);
  QObject::connect(&watcher, &QTimer::timeout, [acted, act = std::move(act)] {
    if (*acted) return;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible()) continue;
      *acted = true;
      act(*box);
      return;
    }
  });
  watcher.start();
}

const QByteArray kCsvHeader = "\"No.\",\"Model\",\"IP Address\",\"Subnet Mask\",\"  Version\"\r\n";

}  // namespace

class TestSearchDoor : public QObject {
  Q_OBJECT

 private:
  SearchScript script_;
  test_support::ScriptedCameras cameras_;
  std::unique_ptr<test_support::MessageBoxRecorder> boxes_;

  // Its searches and its cameras scripted, its message boxes recorded (while
  // boxes_ is there).
  DesktopServices Services() {
    DesktopServices services;
    if (boxes_) services.showMessageBox = boxes_->Shower();  // else the real box
    services.openSearch = script_.Factory();
    services.conversation = cameras_.Conversation();
    return services;
  }

  // The dialog with those services.
  std::unique_ptr<Dialog> Open() {
    return test_support::OpenDialog(std::string("English"), test_support::Shown::Active, Services());
  }

 private slots:
  void init() {
    script_ = SearchScript();
    cameras_ = test_support::ScriptedCameras();
    boxes_ = std::make_unique<test_support::MessageBoxRecorder>();
  }

  void cleanup() { boxes_.reset(); }

  // The second search starts from an empty list: it shows its own cameras
  // and counts them, nothing of the first is left, in the list or its copy.
  void twoSearchesInARow() {
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-G6", "10.0.0.2")}},
                                 {1, {Camera(1500, "TK-P97", "10.0.0.3")}}}});
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-R353", "10.0.1.1")}}, {2, {Camera(2500, "TK-S10", "10.0.1.2")}}}});
    auto d = Open();

    ClickSearch(*d);
    QVERIFY(Searching(*d));
    // The pointer is busy over the window while the search runs.
    QCOMPARE(d->cursor().shape(), Qt::BusyCursor);
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(d->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(Column(*d, kColumnNumber), (QStringList{"001", "002", "003"}));
    // The filled list has its first row current: the Down key goes to 002.
    QCOMPARE(d->deviceList().currentIndex().row(), 0);
    QCOMPARE(d->deviceList().GetNextSelectedItem(-1), 0);
    d->deviceList().setFocus();
    QTest::keyClick(&d->deviceList(), Qt::Key_Down);
    QCOMPARE(d->deviceList().GetNextSelectedItem(-1), 1);
    QCOMPARE(Column(*d, kColumnAddress), (QStringList{"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
    QVERIFY(CellCopyMatchesTheList(*d));
    QCOMPARE(StatusText(*d), std::string("Detected 3 products."));
    QCOMPARE(d->state().m_rowCount, 3);

    ClickSearch(*d);
    // Emptied by the click itself, before the worker's first call.
    QVERIFY(Searching(*d));
    QCOMPARE(d->deviceList().GetItemCount(), 0);
    QCOMPARE(d->deviceList().CellText(0, kColumnNumber), std::string());
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(d->deviceList().GetItemCount(), 2);
    QCOMPARE(Column(*d, kColumnNumber), (QStringList{"001", "002"}));
    QCOMPARE(Column(*d, kColumnModel), (QStringList{"TK-R353", "TK-S10"}));
    QCOMPARE(Column(*d, kColumnAddress), (QStringList{"10.0.1.1", "10.0.1.2"}));
    QVERIFY(CellCopyMatchesTheList(*d));
    QCOMPARE(StatusText(*d), std::string("Detected 2 products."));
    QCOMPARE(d->state().m_rowCount, 2);
    QCOMPARE(script_.SearchesStarted(), 2);
    QVERIFY(boxes_->boxes.empty());
  }

  // UDP port 80 refused: the search still runs on what it could open, and
  // the first such search of the run says why once, in the UI language,
  // with the command that grants the capability to this very program; a
  // search without the refusal says nothing.
  void port80RefusedIsSaidOncePerRun() {
    const struct {
      std::string language;
      std::string notice;
    } cases[] = {
        {"English", "The search cannot receive every camera's reply: this program has no permission for UDP port 80"},
        {"Japanese", "UDPポート80を使う権限がないため"},
    };
    for (const auto& c : cases) {
      cleanup();
      init();
      script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1")}}}});
      script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1")}}}, .receivePortRefused = true});
      script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1")}}}, .receivePortRefused = true});
      DesktopServices services = Services();
      services.programFile = [] { return std::string("/opt/norva tools/bin/norva-search"); };
      auto d = test_support::OpenDialog(c.language, test_support::Shown::Active, services);

      ClickSearch(*d);
      QVERIFY(WaitForIdle(*d));
      QVERIFY(boxes_->boxes.empty());

      ClickSearch(*d);
      QCOMPARE(boxes_->boxes.size(), size_t{1});
      QVERIFY(WaitForIdle(*d));
      QCOMPARE(d->deviceList().GetItemCount(), 1);
      const MessageBoxCall& box = boxes_->boxes[0];
      QVERIFY2(box.text.find(c.notice) != std::string::npos, box.text.c_str());
      QVERIFY2(
          box.text.find("\nsudo setcap cap_net_bind_service=ep '/opt/norva tools/libexec/norva-search/norva-bind80'") !=
              std::string::npos,
          box.text.c_str());
      QCOMPARE(box.caption, std::string(UiText(TXT_TITLE, c.language == "Japanese" ? kJapanese : kEnglish)));
      QCOMPARE(box.icon, MessageIcon::Exclamation);

      ClickSearch(*d);
      QVERIFY(WaitForIdle(*d));
      QCOMPARE(boxes_->boxes.size(), size_t{1});
      QCOMPARE(script_.SearchesStarted(), 3);
      d.reset();
    }
  }

  // Rows written through the door from the worker in any order land at
  // their sorted places, in the list and in its cell copy alike, and a cell
  // written at the index an insert returned is that row's.
  void rowsArrivingOutOfOrderLandAtTheirSortedPlaces() {
    auto d = Open();
    std::vector<int> landed;
    SearchScript::Search search;
    search.actions.push_back({100, [&] {
                                WindowCalls& door = *d->state().windowCalls;
                                for (const std::string number : {"003", "001", "004", "002"}) {
                                  const int row = door.InsertItem(0, number);
                                  landed.push_back(row);
                                  door.SetItemText(row, kColumnModel, "TK-" + number);
                                }
                              }});
    script_.Queue(search);

    ClickSearch(*d);
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(landed, (std::vector<int>{0, 0, 2, 1}));
    const QStringList numbers{"001", "002", "003", "004"};
    QCOMPARE(Column(*d, kColumnNumber), numbers);
    QCOMPARE(Column(*d, kColumnModel), (QStringList{"TK-001", "TK-002", "TK-003", "TK-004"}));
    QCOMPARE(CellCopyColumn(*d, kColumnNumber), numbers);
    QCOMPARE(CellCopyColumn(*d, kColumnModel), (QStringList{"TK-001", "TK-002", "TK-003", "TK-004"}));
    QVERIFY(CellCopyMatchesTheList(*d));
    // The door reads the rows back from the copy, where they stand.
    for (int row = 0; row < 4; ++row)
      QCOMPARE(QString::fromStdString(d->state().windowCalls->GetItemText(row, kColumnNumber)), numbers[row]);
    QByteArray csv = kCsvHeader;
    for (const QString& number : numbers)
      csv += "\"" + number.toUtf8() + "\",\"TK-" + number.toUtf8() + "\",\"\",\"\",\"\"\r\n";
    QCOMPARE(CopiedCsv(*d), csv);
  }

  // Cancel during the bursts: the search ends after that pass, the list
  // keeps what came, and no camera is asked for its version even with a
  // password typed.
  void cancelDuringTheBursts() {
    script_.Queue(
        {.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-S10", "10.0.0.2")}}}, .holdAt = 1500});
    cameras_.Answers("10.0.0.1", "1.00");
    cameras_.Answers("10.0.0.2", "2.00");
    auto d = Open();
    TypePassword(*d, "secret");

    ClickSearch(*d);
    QVERIFY(test_support::RunUntil([&] { return script_.Holding(); }));
    QCOMPARE(script_.Bursts(), 2);
    QVERIFY(Searching(*d));
    QCOMPARE(Column(*d, kColumnAddress), (QStringList{"10.0.0.1", "10.0.0.2"}));

    QTest::mouseClick(Button(*d, Control::Cancel), Qt::LeftButton);
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(script_.Bursts(), 2);
    QVERIFY(script_.SocketsClosed());
    QCOMPARE(cameras_.Asked(), std::vector<std::string>());
    QCOMPARE(Column(*d, kColumnAddress), (QStringList{"10.0.0.1", "10.0.0.2"}));
    QCOMPARE(Column(*d, kColumnVersion), (QStringList{"", ""}));
    QCOMPARE(StatusText(*d), std::string("Detected 2 products."));
    QVERIFY(d->isVisible());
    QVERIFY(boxes_->boxes.empty());
  }

  // Closing during the bursts stops the worker before the window goes.
  void closingDuringTheBursts() {
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1")}}}, .holdAt = 500});
    cameras_.Answers("10.0.0.1", "1.00");
    auto d = Open();
    TypePassword(*d, "secret");

    ClickSearch(*d);
    QVERIFY(test_support::RunUntil([&] { return script_.Holding(); }));
    QVERIFY(ClosesAtOnce(*d));
    QCOMPARE(d->result(), QDialog::Accepted);
    QCOMPARE(script_.Bursts(), 1);
    QVERIFY(script_.SocketsClosed());
    QCOMPARE(cameras_.Asked(), std::vector<std::string>());
    QVERIFY(boxes_->boxes.empty());
  }

  // Closing during the version queries: the exchange in flight ends, no
  // further camera is asked, and a connection that fails once the closing
  // has begun shows no report box: nobody is left to read it.
  void closingDuringTheVersionQueries() {
    script_.Queue({.datagrams = {{0,
                                  {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-S10", "10.0.0.2"),
                                   Camera(5, "TK-S10", "10.0.0.3")}}}});
    cameras_.Answers("10.0.0.1", "1.00");
    cameras_.RefusesOnceClosing("10.0.0.2");
    cameras_.Answers("10.0.0.3", "3.00");
    auto d = Open();
    TypePassword(*d, "secret");

    ClickSearch(*d);
    QVERIFY(test_support::RunUntil([&] { return cameras_.InFlight("10.0.0.2"); }));
    QVERIFY(ClosesAtOnce(*d));
    QCOMPARE(boxes_->boxes.size(), size_t(0));
    QCOMPARE(cameras_.Asked(),
             (std::vector<std::string>{"10.0.0.1 system.software.revision", "10.0.0.2 system.software.revision"}));
    QCOMPARE(cameras_.PasswordsRead(), (std::vector<std::string>{"secret", "secret"}));
    QCOMPARE(test_support::ShownText(d->deviceList(), 0, kColumnVersion), QString("1.00"));
  }

  // The window closed while a report box is open (the close is handled once
  // the box has gone): the window ends, the worker is joined, no other box
  // comes and no further camera is asked.
  void closingWhileAReportBoxIsOpen() {
    script_.Queue(
        {.datagrams = {
             {0, {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-G6", "10.0.0.2"), Camera(5, "TK-S10", "10.0.0.3")}}}});
    cameras_.Refuses("10.0.0.1");
    cameras_.RefusesOnceClosing("10.0.0.2");
    cameras_.Answers("10.0.0.3", "3.00");
    auto d = Open();
    TypePassword(*d, "secret");
    Dialog* dialog = d.get();
    bool searchingWhileShown = false;
    boxes_->whileShown = [&](const MessageBoxCall&) {
      searchingWhileShown = dialog->isSearchRunning();
      QTimer::singleShot(0, dialog, [dialog] { dialog->close(); });
    };

    ClickSearch(*d);
    QVERIFY(test_support::RunUntil([&] { return !d->isVisible(); }));
    QVERIFY(searchingWhileShown);
    QVERIFY(!d->isSearchRunning());
    QCOMPARE(d->result(), QDialog::Accepted);
    QCOMPARE(boxes_->boxes.size(), size_t(1));
    QCOMPARE(boxes_->boxes[0].text, ConnectionReportText(kEnglish, "WSAECONNREFUSED", 0, "TK-S10", "10.0.0.1"));
    QCOMPARE(boxes_->boxes[0].caption, std::string("NORVA SearchTool"));
    QCOMPARE(boxes_->boxes[0].icon, MessageIcon::None);
    for (const std::string& asked : cameras_.Asked()) QVERIFY2(asked.rfind("10.0.0.3 ", 0) != 0, asked.c_str());
  }

  // A broadcast that cannot leave (no default route) is said once per
  // search, in the window's language, while the search goes on and lists
  // the cameras that answer the multicast.
  void broadcastThatCannotLeaveIsSaidOncePerSearch_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("cause");
    QTest::newRow("English") << "English"
                             << "(there is no IPv4 default route)";
    QTest::newRow("Japanese") << "Japanese" << QString::fromUtf8("(IPv4のデフォルトルートがありません)");
  }
  void broadcastThatCannotLeaveIsSaidOncePerSearch() {
    QFETCH(QString, language);
    QFETCH(QString, cause);
    for (int k = 0; k < 2; ++k)
      script_.Queue({.datagrams = {{1, {Camera(5, "TK-S10", "10.0.0.1"), Camera(900, "TK-G6", "10.0.0.2")}}},
                     .broadcastSendError = ENETUNREACH});
    auto d = test_support::OpenDialog(language.toStdString(), test_support::Shown::Active, Services());
    for (int search = 1; search <= 2; ++search) {
      ClickSearch(*d);
      QVERIFY(WaitForIdle(*d));
      QCOMPARE(boxes_->boxes.size(), size_t(search));
      QCOMPARE(d->deviceList().GetItemCount(), 2);
    }
    const MessageBoxCall& box = boxes_->boxes[0];
    const UiLanguageIndex lang = language == "Japanese" ? kJapanese : kEnglish;
    QCOMPARE(box.text, BroadcastFailedText(lang, ENETUNREACH));
    QVERIFY2(box.text.find(cause.toStdString()) != std::string::npos, box.text.c_str());
    QCOMPARE(box.icon, MessageIcon::Exclamation);
    QCOMPARE(box.caption, std::string(UiText(TXT_TITLE, lang)));
  }

  // The window closed while a real report box is up, in the ways that reach
  // it past the box: a screen reader's press on Close (its accessibility
  // action) and the window menu's Close.  The program ends within a second,
  // the box is gone and the worker is joined.
  void closingPastARealReportBox_data() {
    QTest::addColumn<QString>("way");
    QTest::newRow("Close's accessibility action") << "accessible";
    QTest::newRow("the window menu's Close") << "menu";
  }
  void closingPastARealReportBox() {
    QFETCH(QString, way);
    boxes_.reset();  // the real box, with its own event loop
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-S10", "10.0.0.2")}}}});
    cameras_.Refuses("10.0.0.1");
    cameras_.Answers("10.0.0.2", "3.00");
    auto d = Open();
    TypePassword(*d, "secret");
    Dialog* dialog = d.get();
    QElapsedTimer sinceClose;
    QPointer<QMessageBox> shownBox;
    QTimer watcher;
    OnFirstMessageBox(watcher, [&](QMessageBox& box) {
      shownBox = &box;
      sinceClose.start();
      if (way == "accessible") {
        QAccessibleInterface* close = QAccessible::queryAccessibleInterface(test_support::ControlOf(*dialog, Control::Close));
        close->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
      } else {
        dialog->windowMenuActions().close->trigger();
      }
    });
    ClickSearch(*d);
    QVERIFY(test_support::RunUntil([&] { return !dialog->isVisible(); }, 5000));
    QVERIFY2(sinceClose.isValid() && sinceClose.elapsed() < 1000, "the window did not end within a second");
    QVERIFY(shownBox.isNull() || !shownBox->isVisible());
    QVERIFY(!dialog->isSearchRunning());
    QCOMPARE(dialog->result(), QDialog::Accepted);
    for (const std::string& asked : cameras_.Asked()) QVERIFY2(asked.rfind("10.0.0.2 ", 0) != 0, asked.c_str());
  }

  // Every real message box shown from now on, once each, in order; `act`
  // runs for each as it is first seen.
  static void OnEachMessageBox(QTimer& watcher, std::vector<QPointer<QMessageBox>>& seen,
                               std::function<void(QMessageBox&)> act) {
    watcher.setInterval(10);
    QObject::connect(&watcher, &QTimer::timeout, [&seen, act = std::move(act)] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->isVisible() || std::find(seen.begin(), seen.end(), box) != seen.end()) continue;
        seen.push_back(box);
        act(*box);
      }
    });
    watcher.start();
  }

  // Escape on a real report is its OK: each report goes and the next comes,
  // and the search ends as after OK.
  void escapeOnAReportIsItsOk() {
    boxes_.reset();
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-S10", "10.0.0.2")}}}});
    cameras_.Refuses("10.0.0.1");
    cameras_.Refuses("10.0.0.2");
    auto d = Open();
    TypePassword(*d, "secret");
    std::vector<QPointer<QMessageBox>> seen;
    QTimer watcher;
    OnEachMessageBox(watcher, seen, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    ClickSearch(*d);
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(seen.size(), size_t(2));
    QCOMPARE(StatusText(*d), std::string(UiText(TXT_VERSION_FAILED, kEnglish)));
    QVERIFY(d->isVisible());
  }

  // A click on Cancel while a real report is up: that report closes, no
  // further camera is asked, no further report comes, and the controls come
  // back within a second.
  void cancelWhileAReportIsUp() {
    boxes_.reset();
    script_.Queue({.datagrams = {{0,
                                  {Camera(5, "TK-S10", "10.0.0.1"), Camera(5, "TK-S10", "10.0.0.2"),
                                   Camera(5, "TK-S10", "10.0.0.3")}}}});
    for (const char* address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) cameras_.Refuses(address);
    auto d = Open();
    TypePassword(*d, "secret");
    std::vector<QPointer<QMessageBox>> seen;
    QElapsedTimer sinceCancel;
    QTimer watcher;
    OnEachMessageBox(watcher, seen, [&](QMessageBox&) {
      if (sinceCancel.isValid()) return;
      sinceCancel.start();
      QTest::mouseClick(Button(*d, Control::Cancel), Qt::LeftButton);
    });
    ClickSearch(*d);
    QVERIFY(WaitForIdle(*d));
    QVERIFY(sinceCancel.isValid());
    QVERIFY2(sinceCancel.elapsed() < 1000, "the controls did not come back within a second");
    QVERIFY(seen.size() == 1 && (seen[0].isNull() || !seen[0]->isVisible()));
    QTest::qWait(200);
    QCOMPARE(seen.size(), size_t(1));
    for (const std::string& asked : cameras_.Asked()) QVERIFY2(asked.rfind("10.0.0.1 ", 0) == 0, asked.c_str());
    QVERIFY(d->isVisible());
  }

  // While a report box is up, a drop from another program onto the password
  // edit is refused: the next exchange sends the password as it was typed.
  void aDropWhileAReportBoxIsUpChangesNothing() {
    boxes_.reset();
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1")}}}});
    cameras_.Refuses("10.0.0.1");
    auto d = Open();
    TypePassword(*d, "secret");
    auto* edit = static_cast<QLineEdit*>(test_support::ControlOf(*d, Control::Password));
    bool dropTried = false;
    bool dropAccepted = true;
    QTimer watcher;
    OnFirstMessageBox(watcher, [&](QMessageBox& box) {
      dropTried = true;
      QMimeData mime;
      mime.setText("dropped");
      const QPoint at = edit->rect().center();
      QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &enter);
      QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(edit, &drop);
      dropAccepted = enter.isAccepted() || drop.isAccepted();
      box.done(QMessageBox::Ok);
    });
    ClickSearch(*d);
    QVERIFY(WaitForIdle(*d));
    QVERIFY(dropTried);
    QVERIFY(!dropAccepted);
    QCOMPARE(edit->text(), QString("secret"));
  }

  // A model name that is no valid UTF-8 is kept byte for byte: in the table,
  // in the list's cell copy and in what CTRL+C copies.
  void nonUtf8ModelKeptByteForByte() {
    const std::string model = "TK-\xff\xfe\x80S10";
    script_.Queue({.datagrams = {{0, {Camera(5, model, "10.0.0.1")}}}});
    auto d = Open();

    ClickSearch(*d);
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(std::string(d->state().m_search.devices.entries[0].model), model);
    QCOMPARE(d->deviceList().CellText(0, kColumnModel), model);
    QCOMPARE(d->state().windowCalls->GetItemText(0, kColumnModel), model);
    const QByteArray row = QByteArray("\"001\",\"") + model.c_str() + "\",\"10.0.0.1\",\"255.255.255.0\",\"\"\r\n";
    QCOMPARE(CopiedCsv(*d), kCsvHeader + row);
  }

  // Search clicked as soon as the previous search gave the controls back,
  // while its worker has not yet ended: the click joins that worker and
  // starts the next search; it is not lost.
  void searchRightAfterTheControlsCameBack() {
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-S10", "10.0.0.1")}}}, .lingerMs = 1000});
    script_.Queue({.datagrams = {{0, {Camera(5, "TK-G6", "10.0.2.1")}}}});
    auto d = Open();

    ClickSearch(*d);
    QVERIFY(test_support::RunUntil([&] { return Button(*d, Control::Search)->isEnabled(); }));
    QVERIFY(d->isSearchRunning());  // the first worker is still there
    ClickSearch(*d);
    QVERIFY(Searching(*d));
    QCOMPARE(script_.SearchesStarted(), 2);
    QVERIFY(WaitForIdle(*d));
    QCOMPARE(Column(*d, kColumnAddress), QStringList{"10.0.2.1"});
    QCOMPARE(StatusText(*d), std::string("Detected 1 product."));
  }
};

QTEST_MAIN(TestSearchDoor)
#include "tst_search_door.moc"
