#include "app/display_check.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace display_check {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// The platform list Qt tries, in its order: -platform, else QT_QPA_PLATFORM
// ("wayland;xcb", each name perhaps followed by ":options"); empty for Qt's
// own choice.
const std::string& NamedPlatforms(const Session& session) {
  return session.platformOption.empty() ? session.qtPlatform : session.platformOption;
}

}  // namespace

Session FromEnvironment(std::string platformOption, std::string displayOption) {
  Session session;
  session.platformOption = std::move(platformOption);
  session.displayOption = std::move(displayOption);
  session.qtPlatform = Variable("QT_QPA_PLATFORM");
  session.display = Variable("DISPLAY");
  session.waylandDisplay = Variable("WAYLAND_DISPLAY");
  session.waylandSocket = Variable("WAYLAND_SOCKET");
  session.runtimeDir = Variable("XDG_RUNTIME_DIR");
  session.sessionType = Variable("XDG_SESSION_TYPE");
  return session;
}

Needed DisplaysNeeded(const Session& session) {
  Needed needed;
  const std::string& named = NamedPlatforms(session);
  if (named.empty()) {
    // Qt's own choice: xcb where an X display is named; the Wayland plugin
    // first where a Wayland display is named or the session says it is one.
    needed.x = !XDisplayName(session).empty();
    needed.wayland = !session.waylandDisplay.empty() || !session.waylandSocket.empty() ||
                     Lower(session.sessionType) == "wayland";
    return needed;
  }
  std::string_view rest = named;
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    const std::string_view entry = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const std::string name = Lower(entry.substr(0, entry.find(':')));
    if (name.empty()) continue;
    if (name == "xcb") {
      needed.x = true;
    } else if (name.rfind("wayland", 0) == 0) {
      needed.wayland = true;
    } else {
      needed.other = true;
    }
  }
  return needed;
}

std::string XDisplayName(const Session& session) {
  return session.displayOption.empty() ? session.display : session.displayOption;
}

std::string WaylandSocketPath(const Session& session) {
  const std::string name = session.waylandDisplay.empty() ? "wayland-0" : session.waylandDisplay;
  if (name.front() == '/') return name;
  // libwayland wants an absolute runtime folder for a name.
  if (session.runtimeDir.empty() || session.runtimeDir.front() != '/') return {};
  return session.runtimeDir + "/" + name;
}

bool XDisplayOpens(const std::string& name) {
  // The connection as Qt's xcb plugin makes it, setup and authorization
  // included: a server that refuses this user is no display either.
  xcb_connection_t* connection = xcb_connect(name.empty() ? nullptr : name.c_str(), nullptr);
  const bool opened = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return opened;
}

bool WaylandDisplayOpens(const Session& session) {
  // A connection handed over by the compositor is there; taking it would
  // leave none for Qt.
  if (!session.waylandSocket.empty()) return true;
  const std::string path = WaylandSocketPath(session);
  sockaddr_un address{};
  if (path.empty() || path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A compositor that is there accepts at once, or has a full backlog
  // (EAGAIN): either way it listens.  Nothing is sent; Wayland has no
  // authorization to pass.
  const bool opened =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 || errno == EAGAIN;
  close(fd);
  return opened;
}

bool OpensForReal(const Session& session, Display display) {
  return display == Display::X ? XDisplayOpens(XDisplayName(session)) : WaylandDisplayOpens(session);
}

std::string StartRefusal(const Session& session, const DisplayOpens& opens) {
  if (NamedPlatforms(session).empty() && XDisplayName(session).empty() && session.waylandDisplay.empty()) {
    return "norva-search: the window needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); "
           "search from a terminal with norva-discover\n";
  }
  const Needed needed = DisplaysNeeded(session);
  if (needed.other) return {};
  if (needed.x && opens(Display::X)) return {};
  if (needed.wayland && opens(Display::Wayland)) return {};
  std::string displays;
  if (needed.x) {
    const std::string name = XDisplayName(session);
    if (name.empty()) {
      displays = "the X display (DISPLAY is not set)";
    } else {
      displays = "the X display " + name + (session.displayOption.empty() ? " (DISPLAY)" : " (-display)");
    }
  }
  if (needed.wayland) {
    if (!displays.empty()) displays += " nor ";
    if (session.waylandDisplay.empty()) {
      displays += "the Wayland display wayland-0 (WAYLAND_DISPLAY is not set)";
    } else if (WaylandSocketPath(session).empty()) {
      displays += "the Wayland display " + session.waylandDisplay + " (WAYLAND_DISPLAY; XDG_RUNTIME_DIR is not set)";
    } else {
      displays += "the Wayland display " + session.waylandDisplay + " (WAYLAND_DISPLAY)";
    }
  }
  if (displays.empty()) return {};
  return "norva-search: the window cannot open " + displays + "; search from a terminal with norva-discover\n";
}

}  // namespace display_check
