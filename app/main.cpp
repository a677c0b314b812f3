#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRegularExpression>

#include <sys/prctl.h>

#include <cstdio>
#include <string>

#include <QFileInfo>

#include "app/display_check.h"
#include "app/main_dialog.h"
#include "app/startup_checks.h"
#include "platform/port80.h"

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 1;

// The program's own options (--help, --version) and Qt's standard ones
// (-platform, -style and the like), which Qt reads itself.  Returns -1 to
// go on to the window, else the exit status; `platform` and `display` get
// the values of -platform and -display (empty when not given).
int ReadCommandLine(int argc, char** argv, std::string& platform, std::string& display) {
  QCoreApplication reader(argc, argv);
  QCommandLineParser parser;
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  parser.setApplicationDescription(
      "Finds the NORVA IP cameras on the local network and lists them with their model, address, mask and "
      "firmware version (the window; norva-discover searches from a terminal).");
  const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
  const QCommandLineOption version({"V", "version"}, "Show the version and exit.");
  parser.addOption(help);
  parser.addOption(version);
  // Qt's own options, taken by Qt when the window starts.
  const QCommandLineOption platformOption("platform", "The Qt platform plugin (xcb, wayland, ...).", "name");
  parser.addOption(platformOption);
  QCommandLineOption displayOption("display", "", "value");
  displayOption.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(displayOption);
  for (const char* name : {"platformpluginpath", "platformtheme", "plugin", "style", "stylesheet", "qwindowgeometry",
                           "qwindowtitle", "qwindowicon", "geometry", "session"}) {
    QCommandLineOption option(name, "", "value");
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  for (const char* name : {"reverse", "nograb", "dograb", "sync"}) {
    QCommandLineOption option(name);
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  if (!parser.parse(QCoreApplication::arguments())) {
    std::fprintf(stderr, "norva-search: %s (norva-search --help tells more)\n", qPrintable(parser.errorText()));
    return kExitUsage;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr, "norva-search: unexpected argument '%s' (norva-search --help tells more)\n",
                 qPrintable(parser.positionalArguments().first()));
    return kExitUsage;
  }
  if (parser.isSet(help)) {
    QString text = parser.helpText();
    text.replace(QRegularExpression("^Usage: [^\n]* \\[options\\]"), "Usage: norva-search [options]");
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::fputs("norva-search " NORVA_VERSION "\n", stdout);
    return 0;
  }
  platform = parser.value(platformOption).toStdString();
  display = parser.value(displayOption).toStdString();
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  // The window holds the admin password: no core dump of it, and no
  // debugger of the same user attaches to it.
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  // No privilege: the helper binds port 80.  A copy given one by hand drops
  // it before Qt reads anything of the user's.
  if (platform::DropStartPrivileges()) std::fputs(platform::DroppedPrivilegesLine("norva-search").c_str(), stderr);
  std::string platformName;
  std::string displayName;
  if (const int status = ReadCommandLine(argc, argv, platformName, displayName); status >= 0) return status;
  // Without a graphical session, or with one whose display is gone, Qt
  // would abort; say what to do instead.
  const display_check::Session session = display_check::FromEnvironment(platformName, displayName);
  const std::string refusal = display_check::StartRefusal(
      session, [&session](display_check::Display which) { return display_check::OpensForReal(session, which); });
  if (!refusal.empty()) {
    std::fputs(refusal.c_str(), stderr);
    return kExitNoDisplay;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName("norva-search");
  // The desktop entry's name, so that the desktop ties the window to the
  // entry and its icon.
  QGuiApplication::setDesktopFileName(NORVA_APP_ID);
  const DesktopServices services;
  const std::string programName = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
  if (!ProgramMayStart(services.startup, services.showMessageBox, programName)) return 0;
  MainDialog dialog(services);
  dialog.setUp();
  dialog.exec();
  return 0;
}
