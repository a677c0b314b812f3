#include "platform/secure_start.h"

#include <sys/auxv.h>
#include <sys/prctl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

extern char** environ;

namespace platform {
namespace {

// Every variable that makes Qt, or a library that Qt loads for a Widgets
// program, load code from a folder or file the variable names, or pick a
// plugin or module by a name the variable gives.  A trailing '*' stands for
// any rest of the name.
//
// QT_QPA_PLATFORM is kept when it names platforms this program supports
// (IsAcceptedPlatformValue): the program cannot open a window on Wayland or
// offscreen without it.  Also kept: DISPLAY,
// WAYLAND_DISPLAY and XAUTHORITY (where the window goes, no code).  LD_*,
// GCONV_PATH, LOCPATH and NLSPATH are not listed: the dynamic loader and the
// C library already ignore them in a secure execution.
constexpr std::string_view kCodeLoadingVariables[] = {
    // Qt: the folders searched for plugins.
    "QT_PLUGIN_PATH",
    "QT_QPA_PLATFORM_PLUGIN_PATH",
    // Qt: plugins picked by name (platform theme, style, input method,
    // generic input devices, GL, EGL-device and Wayland integrations).
    "QT_QPA_PLATFORMTHEME",
    "QT_STYLE_OVERRIDE",
    "QT_IM_MODULE",
    "QT_IM_MODULES",
    "QT_QPA_GENERIC_PLUGINS",
    "QT_XCB_GL_INTEGRATION",
    "QT_QPA_EGLFS_INTEGRATION",
    "QT_WAYLAND_SHELL_INTEGRATION",
    "QT_WAYLAND_CLIENT_BUFFER_INTEGRATION",
    "QT_WAYLAND_DECORATION",
    // Qt: desktop names from which Qt derives platform theme plugin names
    // (the GTK theme then loads the modules named in the user's GTK settings).
    "XDG_CURRENT_DESKTOP",
    "DESKTOP_SESSION",
    "KDE_FULL_SESSION",
    "GNOME_DESKTOP_SESSION_ID",
    // GTK and GLib (loaded by the GTK platform theme): modules by name or
    // path, module folders, and module caches that list library paths.
    "GTK_MODULES",
    "GTK3_MODULES",
    "GTK_PATH",
    "GTK_EXE_PREFIX",
    "GTK_IM_MODULE",
    "GTK_IM_MODULE_FILE",
    "GDK_PIXBUF_MODULE_FILE",
    "GDK_PIXBUF_MODULEDIR",
    "GIO_EXTRA_MODULES",
    "GIO_MODULE_DIR",
    "GSETTINGS_BACKEND",
    // Mesa, libglvnd, GBM, EGL and Vulkan: driver and vendor libraries by
    // folder, file or name.
    "LIBGL_DRIVERS_PATH",
    "LIBGL_DRIVERS_DIR",
    "MESA_LOADER_DRIVER_OVERRIDE",
    "GBM_BACKENDS_PATH",
    "GBM_BACKEND",
    "EGL_DRIVERS_PATH",
    "__EGL_VENDOR_LIBRARY_DIRS",
    "__EGL_VENDOR_LIBRARY_FILENAMES",
    "__EGL_EXTERNAL_PLATFORM_CONFIG_DIRS",
    "__EGL_EXTERNAL_PLATFORM_CONFIG_FILENAMES",
    "__GLX_VENDOR_LIBRARY_NAME",
    "__GLX_FORCE_VENDOR_LIBRARY_*",
    "VK_ICD_FILENAMES",
    "VK_DRIVER_FILES",
    "VK_ADD_DRIVER_FILES",
    "VK_LAYER_PATH",
    "VK_ADD_LAYER_PATH",
    "VK_INSTANCE_LAYERS",
    "VK_LOADER_LAYERS_ENABLE",
    // Xlib: the locale folder, whose files name the locale and input
    // method modules it loads.
    "XLOCALEDIR",
    // GTK: the theme, by name only (see ThemeNameRule).
    "GTK_THEME",
};

// The variables that name a platform theme, a style or a desktop, kept when
// they do so by bare names: Qt then loads such a plugin only from its own
// root-owned plugin folder (the built-in qt.conf fixes it, and the folder
// variables above are gone), and a GTK theme is style sheets, not code.
// Paths, module lists and options stay out.
enum class NameRule { None, Bare, BareList, BareWithVariant };

NameRule ThemeNameRule(std::string_view name) {
  if (name == "QT_QPA_PLATFORMTHEME" || name == "QT_STYLE_OVERRIDE") return NameRule::Bare;
  if (name == "XDG_CURRENT_DESKTOP") return NameRule::BareList;  // "ubuntu:GNOME"
  if (name == "GTK_THEME") return NameRule::BareWithVariant;     // "Adwaita:dark"
  return NameRule::None;
}

bool IsBareName(std::string_view text) {
  if (text.empty() || text.size() > 64 || text.front() == '.' || text.front() == '-') return false;
  for (const char c : text)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
          c == '.'))
      return false;
  return true;
}

bool FollowsNameRule(NameRule rule, std::string_view value) {
  const size_t colon = value.find(':');
  switch (rule) {
    case NameRule::None:
      return false;
    case NameRule::Bare:
      return IsBareName(value);
    case NameRule::BareWithVariant:
      return colon == std::string_view::npos
                 ? IsBareName(value)
                 : IsBareName(value.substr(0, colon)) && IsBareName(value.substr(colon + 1));
    case NameRule::BareList:
      for (;;) {
        const size_t end = value.find(':');
        if (!IsBareName(value.substr(0, end))) return false;
        if (end == std::string_view::npos) return true;
        value.remove_prefix(end + 1);
      }
  }
  return false;
}

std::vector<std::string>& Removed() {
  static std::vector<std::string> removed;
  return removed;
}

std::vector<std::string> ProcessEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

}  // namespace

bool IsSecureExecution() { return getauxval(AT_SECURE) != 0; }

bool IsCodeLoadingVariable(std::string_view name) {
  for (std::string_view entry : kCodeLoadingVariables) {
    if (entry.ends_with('*')) {
      entry.remove_suffix(1);
      if (name.starts_with(entry)) return true;
    } else if (name == entry) {
      return true;
    }
  }
  return false;
}

std::vector<std::string> CodeLoadingEntries(const std::vector<std::string>& environment, bool secure) {
  std::vector<std::string> found;
  if (!secure) return found;
  for (const std::string& entry : environment) {
    const std::string_view text = entry;
    const size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    const NameRule rule = ThemeNameRule(name);
    if (rule != NameRule::None) {
      if (!FollowsNameRule(rule, equals == std::string_view::npos ? "" : text.substr(equals + 1)))
        found.push_back(entry);
    } else if (IsCodeLoadingVariable(name)) {
      found.push_back(entry);
    }
  }
  return found;
}

bool IsAcceptedPlatformValue(std::string_view value) {
  if (value.empty()) return false;
  for (;;) {
    const size_t end = value.find(';');
    const std::string_view name = value.substr(0, end);
    if (name != "xcb" && name != "wayland" && name != "offscreen") return false;
    if (end == std::string_view::npos) return true;
    value.remove_prefix(end + 1);
  }
}

int PrepareSecureStart(int argc, bool secure) {
  Removed() = CodeLoadingEntries(ProcessEnvironment(), secure);
  if (!secure) return argc;
  if (const char* platform = std::getenv("QT_QPA_PLATFORM");
      platform != nullptr && !IsAcceptedPlatformValue(platform)) {
    Removed().push_back(std::string("QT_QPA_PLATFORM=") + platform);
    unsetenv("QT_QPA_PLATFORM");
    std::fprintf(stderr,
                 "%s: QT_QPA_PLATFORM is not used: with its port-80 capability the program takes only xcb, wayland "
                 "or offscreen, without options; Qt's default platform is used\n",
                 program_invocation_short_name);
  }
  for (const std::string& entry : Removed()) unsetenv(entry.substr(0, entry.find('=')).c_str());
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  return argc < 1 ? argc : 1;
}

const std::vector<std::string>& RemovedCodeLoadingEntries() { return Removed(); }

}  // namespace platform
