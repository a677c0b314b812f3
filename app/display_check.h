// Whether the window's display is there, asked before Qt is.  When no
// platform plugin can open its display, Qt ends the program with abort()
// and a hint to reinstall it; a DISPLAY left over from an ssh session or a
// WAYLAND_DISPLAY whose compositor has gone is no broken install.  The
// window's start opens the displays that Qt's plugins would open, as they
// open them (the X display through libxcb, a Wayland display's socket), and
// closes them again; when none opens, one line says which could not be
// opened and what to use instead.  No Qt here: it runs before Qt is loaded.
#pragma once

#include <functional>
#include <string>

namespace display_check {

// What the window is started with: Qt's -platform and -display options
// (empty when not given) and the environment that Qt's plugins read.
struct Session {
  std::string platformOption{};  // -platform
  std::string displayOption{};   // -display (the X display)
  std::string qtPlatform{};      // QT_QPA_PLATFORM
  std::string display{};         // DISPLAY
  std::string waylandDisplay{};  // WAYLAND_DISPLAY
  std::string waylandSocket{};   // WAYLAND_SOCKET: a connection the compositor handed over
  std::string runtimeDir{};      // XDG_RUNTIME_DIR, where a Wayland display's socket lies
  std::string sessionType{};     // XDG_SESSION_TYPE
};

// The session from this process's environment and the two options.
Session FromEnvironment(std::string platformOption, std::string displayOption);

// The displays that the platform plugins Qt will try need: the X display
// (xcb), the Wayland display (wayland, wayland-egl, ...), or one that needs
// neither (offscreen, minimal, vnc, eglfs, ...; then nothing is asked).
struct Needed {
  bool x = false;
  bool wayland = false;
  bool other = false;
};
Needed DisplaysNeeded(const Session& session);

// The X display that xcb opens: -display, else DISPLAY.
std::string XDisplayName(const Session& session);
// The socket of the Wayland display, as libwayland finds it: WAYLAND_DISPLAY
// (wayland-0 when unset), an absolute path or a name in XDG_RUNTIME_DIR;
// empty when it cannot be found (a name without a runtime folder).
std::string WaylandSocketPath(const Session& session);

// Opening the displays for real: a connection made and closed again.
bool XDisplayOpens(const std::string& name);
bool WaylandDisplayOpens(const Session& session);

enum class Display { X, Wayland };
using DisplayOpens = std::function<bool(Display)>;
// The real openers above.
bool OpensForReal(const Session& session, Display display);

// The line (with its newline) that ends the program instead of the window,
// or empty when the window may start: no display named at all, or every
// display that the plugins would try failing to open.
std::string StartRefusal(const Session& session, const DisplayOpens& opens);

}  // namespace display_check
