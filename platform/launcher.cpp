#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace platform {
namespace {
std::function<void(const std::vector<std::string>&)>& Hook() {
  static std::function<void(const std::vector<std::string>&)> hook;
  return hook;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  std::size_t i = 0;
  for (; prefix[i] != '\0'; ++i) {
    if (i >= text.size()) return false;
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}
}  // namespace

void SetLaunchHookForTests(std::function<void(const std::vector<std::string>&)> hook) { Hook() = std::move(hook); }

bool LaunchDetached(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return false;
  if (Hook()) {
    Hook()(argv);
    return true;
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  // Double fork: the intermediate child starts the program and exits at
  // once, so the program is adopted by init and never becomes our zombie.
  // The intermediate child's exit status tells whether the program started.
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    setsid();
    pid_t grandchild;
    const int rc = posix_spawnp(&grandchild, args[0], nullptr, nullptr, args.data(), environ);
    _exit(rc == 0 ? 0 : 127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return false;  // the child's outcome cannot be known
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string BrowserUrlArgument(const std::string& url) {
  if (StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://")) return url;
  return "http://" + url;
}

std::vector<std::string> BrowserCommand(const std::string& entry, const std::string& url) {
  std::vector<std::string> argv;
  bool placed = false;
  std::size_t i = 0;
  while (i < entry.size()) {
    while (i < entry.size() && (entry[i] == ' ' || entry[i] == '\t')) ++i;
    if (i >= entry.size()) break;
    std::string word;
    while (i < entry.size() && entry[i] != ' ' && entry[i] != '\t') {
      if (entry[i] == '%' && i + 1 < entry.size() && entry[i + 1] == 's') {
        word += url;
        placed = true;
        i += 2;
      } else if (entry[i] == '%' && i + 1 < entry.size() && entry[i + 1] == '%') {
        word += '%';
        i += 2;
      } else {
        word += entry[i++];
      }
    }
    argv.push_back(std::move(word));
  }
  if (argv.empty()) return argv;
  if (!placed) argv.push_back(url);
  return argv;
}

bool OpenUrlInBrowser(const std::string& url) {
  const std::string argument = BrowserUrlArgument(url);
  if (const char* browser = std::getenv("BROWSER"); browser && *browser) {
    const std::string list = browser;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::vector<std::string> argv = BrowserCommand(list.substr(start, end - start), argument);
      if (!argv.empty() && LaunchDetached(argv)) return true;
      start = end + 1;
    }
  }
  return LaunchDetached({"xdg-open", argument});
}

bool OpenInTextViewer(const std::string& path) { return LaunchDetached({"xdg-open", path}); }

}  // namespace platform
