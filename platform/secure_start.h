// Start-up of a program that the kernel started with raised privileges (a
// file capability such as cap_net_bind_service, or set-user-ID): before Qt
// is created, nothing from the user's environment or command line may make
// Qt, or a library Qt loads, load code into the privileged process.
// Qt-free, so that it runs before QApplication and is tested without one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether the kernel marked this execution secure (getauxval(AT_SECURE)):
// the program gained privileges its user does not have.
bool IsSecureExecution();

// Whether NAME is one of the variables that make Qt or a library it loads
// load code from a path or pick a plugin or module by name.
bool IsCodeLoadingVariable(std::string_view name);

// The entries ("NAME=value") of ENVIRONMENT that a secure start removes;
// none when SECURE is false.  QT_QPA_PLATFORMTHEME and QT_STYLE_OVERRIDE
// stay when they hold a bare name, XDG_CURRENT_DESKTOP a ":" list of bare
// names and GTK_THEME a bare name with an optional ":variant": the desktop's
// theme still applies, while paths, lists of modules and options go.
std::vector<std::string> CodeLoadingEntries(const std::vector<std::string>& environment, bool secure);

// Whether a QT_QPA_PLATFORM value may stand in a secure execution: one
// platform this program supports (xcb, wayland or offscreen), or a list of
// them separated by ";", with no options after a colon.  Any other platform
// plugin (a VNC server listening on a port of the user's choice, say) has
// no place in a process that holds a privilege.
bool IsAcceptedPlatformValue(std::string_view value);

// Prepares the process before the QApplication is created.  When SECURE is
// true: removes the code-loading variables from the process environment,
// and QT_QPA_PLATFORM when IsAcceptedPlatformValue refuses it (saying so in
// one line on standard error; Qt's default platform is used then),
// makes the process non-dumpable (no core file, no /proc access by the
// user), and returns 1 (0 when ARGC is 0), so that Qt sees argv[0] alone (Qt's own
// -platformpluginpath, -style and -plugin arguments load code too).  When
// SECURE is false it changes nothing and returns ARGC.  The program reads no
// command line of its own.  Each call replaces the record that
// RemovedCodeLoadingEntries returns.
int PrepareSecureStart(int argc, bool secure);

// The entries the last PrepareSecureStart removed.  The programs the
// utility starts without privileges get them back (launcher.cpp): they are
// the user's own settings, harmless in an unprivileged program, and its
// input method depends on them.
const std::vector<std::string>& RemovedCodeLoadingEntries();

}  // namespace platform
