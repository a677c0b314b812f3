#include "platform/launcher.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

extern char** environ;

namespace platform {
namespace {
std::function<void(const std::vector<std::string>&)>& Hook() {
  static std::function<void(const std::vector<std::string>&)> hook;
  return hook;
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
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OpenUrlInBrowser(const std::string& url) {
  const char* browser = std::getenv("BROWSER");
  const std::string program = browser && *browser ? browser : "xdg-open";
  return LaunchDetached({program, url});
}

bool OpenInTextViewer(const std::string& path) { return LaunchDetached({"xdg-open", path}); }

}  // namespace platform
