// The start of a privileged execution: which variables go, which stay, and
// what it does to the real process (environment, argument count, dumpable).
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/secure_start.h"

namespace {

// With the port-80 capability only the platforms this program supports may
// be named; a platform plugin that serves the window on a port, or any
// option after a colon, may not.
TEST(SecureStart, PlatformValuesAcceptedInASecureExecution) {
  const struct {
    const char* value;
    bool accepted;
  } cases[] = {
      {"xcb", true},
      {"wayland", true},
      {"offscreen", true},
      {"wayland;xcb", true},
      {"vnc:port=443", false},
      {"vnc", false},
      {"xcb:", false},
      {"wayland:nolibinput", false},
      {"offscreen:size=1x1", false},
      {"wayland;vnc", false},
      {"xcb;", false},
      {"", false},
      {"XCB", false},
      {"linuxfb:fb=/dev/fb0", false},
      {"eglfs", false},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::IsAcceptedPlatformValue(c.value), c.accepted) << c.value;
}

TEST(SecureStart, CodeLoadingVariablesGoOnlyWhenSecure) {
  const struct {
    const char* entry;
    bool removed;  // when secure
  } cases[] = {
      {"QT_PLUGIN_PATH=/home/u/plugins", true},
      {"QT_QPA_PLATFORM_PLUGIN_PATH=/home/u/p", true},
      // The desktop's theme by bare names stays; paths, lists and options go.
      {"QT_STYLE_OVERRIDE=Fusion", false},
      {"QT_STYLE_OVERRIDE=/home/u/evil.so", true},
      {"QT_STYLE_OVERRIDE=", true},
      {"QT_QPA_PLATFORMTHEME=gtk3", false},
      {"QT_QPA_PLATFORMTHEME=qt5ct", false},
      {"QT_QPA_PLATFORMTHEME=gtk3:opt", true},
      {"QT_QPA_PLATFORMTHEME=../../tmp/x", true},
      {"QT_QPA_PLATFORMTHEME=gtk3;xdgdesktopportal", true},
      {"XDG_CURRENT_DESKTOP=GNOME", false},
      {"XDG_CURRENT_DESKTOP=ubuntu:GNOME", false},
      {"XDG_CURRENT_DESKTOP=GNOME:/tmp/x", true},
      {"XDG_CURRENT_DESKTOP=:", true},
      {"GTK_THEME=Adwaita:dark", false},
      {"GTK_THEME=Adwaita", false},
      {"GTK_THEME=/home/u/theme", true},
      {"GTK_THEME=Adwaita:dark:x", true},
      {"QT_QPA_GENERIC_PLUGINS=evdevmouse", true},
      {"QT_IM_MODULE=ibus", true},
      {"QT_IM_MODULES=ibus;compose", true},
      {"QT_XCB_GL_INTEGRATION=xcb_egl", true},
      {"QT_WAYLAND_SHELL_INTEGRATION=x", true},
      {"DESKTOP_SESSION=gnome", true},
      {"GTK_MODULES=/home/u/m.so", true},
      {"GTK3_MODULES=m", true},
      {"GTK_PATH=/home/u", true},
      {"GTK_IM_MODULE_FILE=/home/u/cache", true},
      {"GDK_PIXBUF_MODULE_FILE=/home/u/loaders.cache", true},
      {"GIO_EXTRA_MODULES=/home/u", true},
      {"LIBGL_DRIVERS_PATH=/home/u", true},
      {"__EGL_VENDOR_LIBRARY_DIRS=/home/u", true},
      {"__GLX_VENDOR_LIBRARY_NAME=../../home/u/x", true},
      {"__GLX_FORCE_VENDOR_LIBRARY_0=x", true},
      {"VK_ICD_FILENAMES=/home/u/icd.json", true},
      {"XLOCALEDIR=/home/u/locale", true},
      {"QT_PLUGIN_PATH=a=b", true},
      {"QT_PLUGIN_PATH", true},
      {"QT_PLUGIN_PATH=", true},
      // Where the window goes and what the user reads: no code.
      {"QT_QPA_PLATFORM=offscreen", false},
      {"DISPLAY=:0", false},
      {"WAYLAND_DISPLAY=wayland-0", false},
      {"XAUTHORITY=/home/u/.Xauthority", false},
      {"PATH=/usr/bin:/bin", false},
      {"HOME=/home/u", false},
      {"LANG=ja_JP.UTF-8", false},
      {"QT_LOGGING_RULES=norva.trace.debug=true", false},
      // Names are whole and case-sensitive.
      {"QT_PLUGIN_PATHS=/home/u", false},
      {"XQT_PLUGIN_PATH=/home/u", false},
      {"qt_plugin_path=/home/u", false},
      {"__GLX_FORCE_VENDOR_LIBRARY=x", false},
      {"NAME=QT_PLUGIN_PATH", false},
  };
  std::vector<std::string> environment, removed;
  for (const auto& c : cases) {
    environment.push_back(c.entry);
    if (c.removed) removed.push_back(c.entry);
  }
  EXPECT_EQ(platform::CodeLoadingEntries(environment, true), removed);
  EXPECT_TRUE(platform::CodeLoadingEntries(environment, false).empty());
}

// The real process: its environment, the argument count handed to Qt, and
// whether it may be dumped.  Everything is put back after each case.
class SecureStartProcess : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"QT_PLUGIN_PATH", "QT_STYLE_OVERRIDE", "GTK_MODULES", "QT_QPA_PLATFORM"};
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    dumpable_ = prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
    setenv("QT_PLUGIN_PATH", "/home/u/plugins", 1);
    setenv("QT_STYLE_OVERRIDE", "/home/u/evil", 1);
    setenv("GTK_MODULES", "/home/u/m.so", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  }
  void TearDown() override {
    // Whatever else the secure case took from the test process comes back.
    for (const std::string& entry : taken_) {
      const std::size_t eq = entry.find('=');
      if (eq != std::string::npos) setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    platform::PrepareSecureStart(1, false);
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
    prctl(PR_SET_DUMPABLE, dumpable_, 0, 0, 0);
  }
  // A secure start on the real process; what it takes is put back later.
  int SecureStart(int argc) {
    const int result = platform::PrepareSecureStart(argc, true);
    taken_.insert(taken_.end(), platform::RemovedCodeLoadingEntries().begin(),
                  platform::RemovedCodeLoadingEntries().end());
    return result;
  }
  std::vector<std::optional<std::string>> saved_;
  std::vector<std::string> taken_;
  int dumpable_ = 1;
};

TEST_F(SecureStartProcess, SecureStartRemovesArgumentsVariablesAndDumpability) {
  EXPECT_EQ(SecureStart(4), 1);
  EXPECT_EQ(std::getenv("QT_PLUGIN_PATH"), nullptr);
  EXPECT_EQ(std::getenv("QT_STYLE_OVERRIDE"), nullptr);
  EXPECT_EQ(std::getenv("GTK_MODULES"), nullptr);
  ASSERT_NE(std::getenv("QT_QPA_PLATFORM"), nullptr);
  EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "offscreen");
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  const std::vector<std::string>& removed = platform::RemovedCodeLoadingEntries();
  for (const char* entry :
       {"QT_PLUGIN_PATH=/home/u/plugins", "QT_STYLE_OVERRIDE=/home/u/evil", "GTK_MODULES=/home/u/m.so"})
    EXPECT_NE(std::find(removed.begin(), removed.end(), entry), removed.end()) << entry;
  // No argument vector at all stays without one.
  EXPECT_EQ(SecureStart(0), 0);
}

TEST_F(SecureStartProcess, OrdinaryStartChangesNothing) {
  EXPECT_EQ(platform::PrepareSecureStart(4, false), 4);
  EXPECT_STREQ(std::getenv("QT_PLUGIN_PATH"), "/home/u/plugins");
  EXPECT_STREQ(std::getenv("QT_STYLE_OVERRIDE"), "/home/u/evil");
  EXPECT_STREQ(std::getenv("GTK_MODULES"), "/home/u/m.so");
  EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
  EXPECT_TRUE(platform::RemovedCodeLoadingEntries().empty());
}

}  // namespace
