// Starting other programs: the browser on a camera's URL and the desktop's
// text viewer on the Readme.  Always an argument vector, never a shell; the
// program is not waited for and leaves no zombie behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up in PATH) with the given arguments, detached.
// Returns 0 when the program started, else the error (an errno value) that
// kept it from starting.
//
// The program inherits no descriptor of ours but 0, 1 and 2.  When this
// process runs as root on a user's behalf (real uid 0, and SUDO_UID with
// SUDO_GID, or PKEXEC_UID, naming a non-zero uid), the program runs as that
// user: the user's groups, gid and uid, and HOME, USER, LOGNAME,
// XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS of that user (the last two
// only when /run/user/UID and its bus exist); DISPLAY, WAYLAND_DISPLAY and
// XAUTHORITY stay.  A uid that is not a number or has no password entry
// starts nothing.  A real root login (no such variable, or uid 0) starts it
// as is.
int StartDetached(const std::vector<std::string>& argv);

// The URL as the browser is handed it: an "http://" or "https://" URL as it
// is, any other text with "http://" in front.  A camera URL without a scheme
// is an HTTP address, and the scheme keeps a text such as "-x" from being
// taken for an option.
std::string BrowserUrlArgument(const std::string& url);

// The argument vector for one entry of $BROWSER: the entry split at blanks
// into words (no shell: no quoting, no variables, no globbing); every "%s"
// in a word becomes the URL and "%%" a single "%", so the URL stays inside
// its word; an entry without "%s" gets the URL as its last argument.  Empty
// when the entry has no words.
std::vector<std::string> BrowserCommand(const std::string& entry, const std::string& url);

// A program started as StartDetached starts it, whose end is watched for a
// while: `error` is StartDetached's (0: it started), and on `outcomeFd`
// (close-on-exec, -1 when none) one int arrives later: the program's exit
// status when it ended within `graceMs` (0: it did what it was asked), -1
// when it still ran then (taken as working), or end of file without a word
// when nothing can be known.  The caller reads it and closes it.
struct WatchedStart {
  int error = 0;
  int outcomeFd = -1;
};
WatchedStart StartDetachedWatched(const std::vector<std::string>& argv, int graceMs);

// How a program is started: with graceMs < 0 as StartDetached starts it
// (outcomeFd -1), otherwise as StartDetachedWatched does.  The program's own
// is StartProgram; a test hands in a recorder.
using ProgramStarter = std::function<WatchedStart(const std::vector<std::string>& argv, int graceMs)>;

// StartDetached or StartDetachedWatched, as ProgramStarter asks.
WatchedStart StartProgram(const std::vector<std::string>& argv, int graceMs);

// The browser: the entries of $BROWSER in turn (a colon-separated list, as
// sensible-browser reads it) until one starts; when $BROWSER is unset or
// empty, or none of its entries starts, xdg-open.  The URL, with the scheme
// that BrowserUrlArgument gives it, is one argument.  When xdg-open cannot be
// started either, one line on standard error names it and the error.
bool OpenUrlInBrowser(const std::string& url, const ProgramStarter& start);

// The text viewer (xdg-open with the path), watched: xdg-open starts even
// where no viewer is registered, and only its exit status says so.
WatchedStart OpenInTextViewerWatched(const std::string& path, int graceMs, const ProgramStarter& start);

}  // namespace platform
