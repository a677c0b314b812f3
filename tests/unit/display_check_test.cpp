// The window's look at its display before Qt starts: which displays the
// platform plugins that Qt will try need, the line when none of them opens,
// and a Wayland display's socket opened for real (a compositor listening, one
// gone and its socket left behind, none at all).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/display_check.h"

namespace {

using display_check::Display;
using display_check::Session;

const char* const kTail = "; search from a terminal with norva-discover\n";

TEST(DisplayCheck, WhatEachStartSays) {
  const struct {
    const char* what;
    Session session;
    bool xOpens, waylandOpens;
    std::string line;  // "" : the window starts
  } cases[] = {
      {"no display named at all", {}, false, false,
       "norva-search: the window needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); search "
       "from a terminal with norva-discover\n"},
      {"an X display that is there", {.display = ":0"}, true, false, ""},
      {"a stale X display", {.display = ":77"}, false, false,
       std::string("norva-search: the window cannot open the X display :77 (DISPLAY)") + kTail},
      {"a stale X display over ssh", {.display = "localhost:10.0"}, false, false,
       std::string("norva-search: the window cannot open the X display localhost:10.0 (DISPLAY)") + kTail},
      {"a Wayland display that is there", {.waylandDisplay = "wayland-1", .runtimeDir = "/run/user/1000"}, false,
       true, ""},
      {"a dead Wayland display", {.waylandDisplay = "wayland-77", .runtimeDir = "/run/user/1000"}, false, false,
       std::string("norva-search: the window cannot open the Wayland display wayland-77 (WAYLAND_DISPLAY)") + kTail},
      {"a Wayland name without a runtime folder", {.waylandDisplay = "wayland-1"}, false, false,
       std::string("norva-search: the window cannot open the Wayland display wayland-1 (WAYLAND_DISPLAY; "
                   "XDG_RUNTIME_DIR is not set)") +
           kTail},
      {"both named, both gone", {.display = ":77", .waylandDisplay = "wayland-77", .runtimeDir = "/run/user/1000"},
       false, false,
       std::string("norva-search: the window cannot open the X display :77 (DISPLAY) nor the Wayland display "
                   "wayland-77 (WAYLAND_DISPLAY)") +
           kTail},
      {"a dead Wayland display beside a live X display (Qt falls back to xcb)",
       {.display = ":0", .waylandDisplay = "wayland-77", .runtimeDir = "/run/user/1000"}, true, false, ""},
      {"a stale X display beside a live Wayland display",
       {.display = ":77", .waylandDisplay = "wayland-1", .runtimeDir = "/run/user/1000"}, false, true, ""},
      {"a Wayland session without WAYLAND_DISPLAY: Qt tries wayland-0",
       {.display = ":77", .runtimeDir = "/run/user/1000", .sessionType = "wayland"}, false, true, ""},
      {"a Wayland session without WAYLAND_DISPLAY, wayland-0 gone too",
       {.display = ":77", .runtimeDir = "/run/user/1000", .sessionType = "wayland"}, false, false,
       std::string("norva-search: the window cannot open the X display :77 (DISPLAY) nor the Wayland display "
                   "wayland-0 (WAYLAND_DISPLAY is not set)") +
           kTail},
      {"-display names the X display", {.displayOption = ":5"}, true, false, ""},
      {"-display names a stale X display over a live DISPLAY", {.displayOption = ":78", .display = ":0"}, false,
       false, std::string("norva-search: the window cannot open the X display :78 (-display)") + kTail},
      {"QT_QPA_PLATFORM=offscreen needs no display", {.qtPlatform = "offscreen", .display = ":77"}, false, false,
       ""},
      {"-platform offscreen needs no display", {.platformOption = "offscreen"}, false, false, ""},
      {"-platform minimal:enable_fonts", {.platformOption = "minimal:enable_fonts", .display = ":77"}, false, false,
       ""},
      {"QT_QPA_PLATFORM=xcb with a stale DISPLAY", {.qtPlatform = "xcb", .display = ":77"}, false, false,
       std::string("norva-search: the window cannot open the X display :77 (DISPLAY)") + kTail},
      {"QT_QPA_PLATFORM=xcb without DISPLAY", {.qtPlatform = "xcb"}, false, false,
       std::string("norva-search: the window cannot open the X display (DISPLAY is not set)") + kTail},
      {"QT_QPA_PLATFORM=xcb asks the X display only, a live Wayland display is no help",
       {.qtPlatform = "xcb", .display = ":77", .waylandDisplay = "wayland-1", .runtimeDir = "/run/user/1000"},
       false, true, std::string("norva-search: the window cannot open the X display :77 (DISPLAY)") + kTail},
      {"QT_QPA_PLATFORM=wayland, Wayland there", {.qtPlatform = "wayland", .display = ":77"}, false, true, ""},
      {"QT_QPA_PLATFORM=wayland-egl, Wayland gone",
       {.qtPlatform = "wayland-egl", .waylandDisplay = "wayland-77", .runtimeDir = "/run/user/1000"}, true, false,
       std::string("norva-search: the window cannot open the Wayland display wayland-77 (WAYLAND_DISPLAY)") + kTail},
      {"QT_QPA_PLATFORM=wayland;xcb, X there", {.qtPlatform = "wayland;xcb", .display = ":0"}, true, false, ""},
      {"QT_QPA_PLATFORM=xcb;offscreen: the fallback needs none", {.qtPlatform = "xcb;offscreen", .display = ":77"},
       false, false, ""},
      {"-platform wins over QT_QPA_PLATFORM",
       {.platformOption = "xcb", .qtPlatform = "offscreen", .display = ":77"}, false, false,
       std::string("norva-search: the window cannot open the X display :77 (DISPLAY)") + kTail},
      {"plugin names in capitals", {.qtPlatform = "XCB", .display = ":77"}, false, false,
       std::string("norva-search: the window cannot open the X display :77 (DISPLAY)") + kTail},
      {"a connection handed over by the compositor",
       {.waylandDisplay = "wayland-1", .waylandSocket = "3"}, false, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string line = display_check::StartRefusal(c.session, [&](Display which) {
      return which == Display::X ? c.xOpens : c.waylandOpens;
    });
    EXPECT_EQ(line, c.line);
  }
}

TEST(DisplayCheck, OnlyTheDisplaysThePluginsNeedAreOpened) {
  // QT_QPA_PLATFORM=wayland: a live X display is not even asked.
  Session session{.qtPlatform = "wayland", .display = ":0", .waylandDisplay = "wayland-1", .runtimeDir = "/run"};
  bool xAsked = false;
  display_check::StartRefusal(session, [&](Display which) {
    xAsked = xAsked || which == Display::X;
    return true;
  });
  EXPECT_FALSE(xAsked);
  // No plugin needs one: nothing is opened.
  session.qtPlatform = "offscreen";
  bool asked = false;
  display_check::StartRefusal(session, [&](Display) { return asked = true; });
  EXPECT_FALSE(asked);
}

TEST(DisplayCheck, WaylandSocketPathAsLibwaylandFindsIt) {
  const struct {
    Session session;
    const char* path;
  } cases[] = {
      {{.waylandDisplay = "wayland-1", .runtimeDir = "/run/user/1000"}, "/run/user/1000/wayland-1"},
      {{.runtimeDir = "/run/user/1000"}, "/run/user/1000/wayland-0"},
      {{.waylandDisplay = "/tmp/compositor/socket"}, "/tmp/compositor/socket"},
      {{.waylandDisplay = "/tmp/compositor/socket", .runtimeDir = "/run/user/1000"}, "/tmp/compositor/socket"},
      {{.waylandDisplay = "wayland-1"}, ""},
      {{.waylandDisplay = "wayland-1", .runtimeDir = "relative/dir"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(display_check::WaylandSocketPath(c.session), c.path) << c.path;
}

// A Unix stream socket at `path`, listening; -1 when it cannot be made.
int Listen(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  path.copy(address.sun_path, path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(DisplayCheck, WaylandDisplayOpenedForReal) {
  char folder[] = "/tmp/norva-display-check.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir = folder;
  const int listening = Listen(dir + "/wayland-1");
  ASSERT_GE(listening, 0);
  // A compositor that ended without removing its socket.
  const int gone = Listen(dir + "/wayland-2");
  ASSERT_GE(gone, 0);
  close(gone);

  const struct {
    const char* what;
    Session session;
    bool opens;
  } cases[] = {
      {"a compositor listening", {.waylandDisplay = "wayland-1", .runtimeDir = dir}, true},
      {"the same by its absolute path", {.waylandDisplay = dir + "/wayland-1"}, true},
      {"a compositor gone, its socket left", {.waylandDisplay = "wayland-2", .runtimeDir = dir}, false},
      {"no socket at all", {.waylandDisplay = "wayland-77", .runtimeDir = dir}, false},
      {"a name without a runtime folder", {.waylandDisplay = "wayland-1"}, false},
      {"a path longer than a socket address holds",
       {.waylandDisplay = std::string(200, 'w'), .runtimeDir = dir}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(display_check::WaylandDisplayOpens(c.session), c.opens) << c.what;
  close(listening);
  std::filesystem::remove_all(dir);
}

}  // namespace
