/*
 * Writes an executable shell script that dumps its arguments to a file, then reads that file back
 * by polling for its existence. The script renames its finished output into place, so the readers
 * need no other sign that the content is complete.
 */
#include "support/recording_browser.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {

namespace {

// `text` as one word of the shell, in single quotes.
std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so each one closes the word, adds an escaped
  // quote and opens it again: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

void WriteRecordingBrowser(const std::string& path, const std::string& out, bool withParentPid) {
  {
    std::ofstream script(path);
    script << "#!/bin/sh\n"
           << "out=" << ShellQuoted(out) << "\n"
           << "{ " << (withParentPid ? "echo \"ppid=$PPID\"; " : "")
           << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
           << "mv \"$out.tmp\" \"$out\"\n";
  }
  // The inner scope has closed the file by now; a script still open for writing can fail to start
  // with ETXTBSY.
  chmod(path.c_str(), 0755);
}

std::string RecordedText(const std::string& out, std::chrono::milliseconds wait) {
  const auto until = std::chrono::steady_clock::now() + wait;
  // A file left by an earlier run ends the wait at once, and its old text is returned.
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ifstream in(out);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> RecordedLines(const std::string& out, std::chrono::milliseconds wait) {
  std::istringstream text(RecordedText(out, wait));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

}  // namespace test_support
