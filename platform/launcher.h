// Starting other programs: the browser on a camera's URL and the desktop's
// text viewer on the Readme.  Always an argument vector, never a shell; the
// program is not waited for and leaves no zombie behind.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts argv[0] (looked up in PATH) with the given arguments, detached.
// Returns false when it could not be started.
bool LaunchDetached(const std::vector<std::string>& argv);

// The browser: the program named by $BROWSER when set, else xdg-open, with
// the URL as its one argument.
bool OpenUrlInBrowser(const std::string& url);

// The desktop's text viewer (xdg-open) with the file's path as one argument.
bool OpenInTextViewer(const std::string& path);

// Test seam: with a hook set, LaunchDetached hands the vector to it instead
// of starting anything.
void SetLaunchHookForTests(std::function<void(const std::vector<std::string>&)> hook);

}  // namespace platform
