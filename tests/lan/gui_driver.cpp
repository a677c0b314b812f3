// Drives the real main dialog (offscreen) through searches, for the test
// LAN and the benchmarks: clicks Search, waits for the controls to come back,
// prints the list in the same lines as norva-search-cli.
//   gui_driver [--repeat N] [--cancel-after MS]
//              [--close-after MS] [--batch-focus ADDRESS] [--quiet]
//              [--view-help-after MS]
// The admin password comes from $NORVA_ADMIN_PASSWORD (never a command line).
// --batch-focus selects the row of ADDRESS after the search and runs the
// Batch auto focus command (its button stays hidden in the window).
// --view-help-after runs the window menu's View Help command MS after the
// Search click and prints "view-help\tsearching" (or "view-help\tidle" when
// the search had already ended by then).
#include <sys/resource.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "app/device_list_view.h"
#include "app/main_dialog.h"
#include "app/message_box.h"
#include "app/static_text.h"
#include "model/list_columns.h"
#include "platform/port80.h"
#include "support/dialog_fixture.h"

using namespace model;

namespace {
// Runs a real event loop, as the program does, until `done` holds.
void WaitUntil(const std::function<bool()>& done) { test_support::RunUntil(done, -1); }

std::string Escaped(const QString& text) {
  std::string out;
  for (char c : text.toStdString()) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}
}  // namespace

int main(int argc, char** argv) {
  // As the program itself: no privilege; the helper binds port 80.
  if (platform::DropStartPrivileges()) std::fputs(platform::DroppedPrivilegesLine("gui_driver").c_str(), stderr);
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString password = qEnvironmentVariable("NORVA_ADMIN_PASSWORD");
  int repeat = 1, cancelAfter = -1, closeAfter = -1, viewHelpAfter = -1;
  QString batchFocusAddress;
  bool quiet = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--repeat" && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
    else if (arg == "--cancel-after" && i + 1 < argc)
      cancelAfter = std::atoi(argv[++i]);
    else if (arg == "--close-after" && i + 1 < argc)
      closeAfter = std::atoi(argv[++i]);
    else if (arg == "--batch-focus" && i + 1 < argc)
      batchFocusAddress = argv[++i];
    else if (arg == "--quiet")
      quiet = true;
    else if (arg == "--view-help-after" && i + 1 < argc)
      viewHelpAfter = std::atoi(argv[++i]);
  }

  DesktopServices services;
  services.showMessageBox = [](QWidget*, const MessageBoxCall& call) {
    std::printf("message\t%s\n", Escaped(QString::fromStdString(call.text)).c_str());
    std::fflush(stdout);
  };
  auto* dialog = new MainDialog(services);
  dialog->setUp();
  dialog->show();
  auto* search = dialog->controls().search;
  auto* cancel = dialog->controls().cancel;
  dialog->controls().password->setText(password);

  for (int run = 0; run < repeat; ++run) {
    QElapsedTimer timer;
    timer.start();
    QTest::mouseClick(search, Qt::LeftButton);
    if (search->isEnabled() || !cancel->isEnabled() || dialog->deviceList().isEnabled()) {
      std::puts("error\tcontrols not in the searching state after the click");
      return 1;
    }
    if (cancelAfter >= 0)
      QTimer::singleShot(cancelAfter, cancel, [cancel] { QTest::mouseClick(cancel, Qt::LeftButton); });
    if (viewHelpAfter >= 0)
      QTimer::singleShot(viewHelpAfter, dialog, [dialog] {
        const bool searching = dialog->isSearchRunning();
        dialog->windowMenuActions().viewHelp->trigger();
        std::printf("view-help\t%s\n", searching ? "searching" : "idle");
        std::fflush(stdout);
      });
    if (closeAfter >= 0) {
      QTimer::singleShot(closeAfter, dialog, [dialog] { dialog->close(); });
      WaitUntil([dialog] { return !dialog->isVisible(); });
      // close() stops the worker before it returns: nothing may be left running.
      std::printf("closed\t%s\nelapsed_ms\t%lld\n", dialog->isSearchRunning() ? "worker still running" : "clean",
                  static_cast<long long>(timer.elapsed()));
      delete dialog;
      return 0;
    }
    WaitUntil([search] { return search->isEnabled(); });
    const qint64 elapsed = timer.elapsed();
    if (!quiet) {
      DeviceListView& list = dialog->deviceList();
      for (int r = 0; r < list.GetItemCount(); ++r) {
        std::printf("row");
        for (int c = 0; c < kListColumnCount; ++c) std::printf("\t%s", Escaped(test_support::ShownText(list, r, c)).c_str());
        std::printf("\n");
      }
      auto* status = dialog->controls().status;
      std::printf("status\t%s\n", Escaped(QString::fromStdString(status->GetWindowText())).c_str());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("max_rss_kb\t%ld\n", usage.ru_maxrss);
    std::printf("rows\t%d\nelapsed_ms\t%lld\ncontrols\t%s\n", dialog->deviceList().GetItemCount(),
                static_cast<long long>(elapsed),
                search->isEnabled() && !cancel->isEnabled() && dialog->deviceList().isEnabled() ? "idle" : "wrong");
    std::fflush(stdout);
  }
  if (!batchFocusAddress.isEmpty()) {
    DeviceListView& list = dialog->deviceList();
    for (int r = 0; r < list.GetItemCount(); ++r)
      if (test_support::ShownText(list, r, kColumnAddress) == batchFocusAddress) list.topLevelItem(r)->setSelected(true);
    dialog->batchAutoFocus();
    std::puts("batch-focus\tdone");
  }
  delete dialog;
  return 0;
}
