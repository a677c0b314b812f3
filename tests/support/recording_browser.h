// A recording stand-in for a browser or text viewer: an executable shell
// script that writes down each start of it.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace test_support {

// Writes the script at `path`.  Each run writes its arguments, one a line
// (preceded by "ppid=N", its parent's process id, when `withParentPid`),
// into `out`: whole, through a temporary file renamed into place, so that a
// reader never sees half of it.
void WriteRecordingBrowser(const std::string& path, const std::string& out, bool withParentPid = false);

// What a run wrote into `out`, waiting up to `wait` for it; empty when
// nothing came.
std::string RecordedText(const std::string& out, std::chrono::milliseconds wait);
// The same, line by line.
std::vector<std::string> RecordedLines(const std::string& out, std::chrono::milliseconds wait);

}  // namespace test_support
