#include "platform/launcher.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>


#ifndef CLOSE_RANGE_CLOEXEC
#define CLOSE_RANGE_CLOEXEC (1U << 2)
#endif

extern char** environ;

namespace platform {
namespace {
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

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// A user or group id as sudo and pkexec write it: decimal digits only,
// and not the value (uid_t)-1 that stands for "no id".
bool ParseId(const char* text, unsigned long* id) {
  if (!text || !*text) return false;
  unsigned long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    value = value * 10 + static_cast<unsigned long>(*p - '0');
    if (value >= static_cast<unsigned long>(static_cast<uid_t>(-1))) return false;
  }
  *id = value;
  return true;
}

// Whom the started program runs as.
struct Identity {
  enum class Kind { AsIs, AsUser, Refused };
  Kind kind = Kind::AsIs;
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
  std::string name;
  std::string home;
};

// Root on a user's behalf: sudo leaves SUDO_UID and SUDO_GID, pkexec
// PKEXEC_UID.  Every lookup happens here, before the fork.
Identity LaunchIdentity() {
  Identity identity;
  if (getuid() != 0) return identity;
  const char* uidText = std::getenv("SUDO_UID");
  const char* gidText = nullptr;
  if (uidText && *uidText)
    gidText = std::getenv("SUDO_GID");
  else
    uidText = std::getenv("PKEXEC_UID");
  if (!uidText || !*uidText) return identity;  // a real root login

  identity.kind = Identity::Kind::Refused;
  unsigned long uid = 0;
  if (!ParseId(uidText, &uid)) return identity;
  if (uid == 0) {
    identity.kind = Identity::Kind::AsIs;
    return identity;
  }
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(1024);
  while (getpwuid_r(static_cast<uid_t>(uid), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  if (!found) return identity;

  unsigned long gid = entry.pw_gid;
  if (gidText && *gidText && !ParseId(gidText, &gid)) return identity;
  std::vector<gid_t> groups(32);
  for (;;) {
    int count = static_cast<int>(groups.size());
    if (getgrouplist(entry.pw_name, static_cast<gid_t>(gid), groups.data(), &count) >= 0) {
      groups.resize(static_cast<std::size_t>(count));
      break;
    }
    // count now holds the number needed.
    if (groups.size() >= 65536) return identity;
    groups.resize(std::max(groups.size() * 2, static_cast<std::size_t>(count)));
  }
  identity.kind = Identity::Kind::AsUser;
  identity.uid = static_cast<uid_t>(uid);
  identity.gid = static_cast<gid_t>(gid);
  identity.groups = std::move(groups);
  identity.name = entry.pw_name;
  identity.home = entry.pw_dir;
  return identity;
}

// Variables that describe root's session or the elevation itself; a
// program started as the user gets the user's own instead, or none.
constexpr std::string_view kReplacedForUser[] = {
    "HOME",     "USER",     "LOGNAME",   "XDG_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
    "SUDO_UID", "SUDO_GID", "SUDO_USER", "SUDO_COMMAND",    "PKEXEC_UID",
};

std::vector<std::string> ChildEnvironment(const Identity& identity) {
  const bool asUser = identity.kind == Identity::Kind::AsUser;
  std::vector<std::string> environment;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view name = NameOf(*e);
    bool replaced = false;
    for (std::string_view r : kReplacedForUser) replaced = replaced || (asUser && name == r);
    if (!replaced) environment.emplace_back(*e);
  }
  if (asUser) {
    environment.push_back("HOME=" + identity.home);
    environment.push_back("USER=" + identity.name);
    environment.push_back("LOGNAME=" + identity.name);
    const std::string runtime = "/run/user/" + std::to_string(identity.uid);
    struct stat status {};
    if (stat(runtime.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      environment.push_back("XDG_RUNTIME_DIR=" + runtime);
      if (stat((runtime + "/bus").c_str(), &status) == 0 && S_ISSOCK(status.st_mode))
        environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/bus");
    }
  }
  return environment;
}

// The paths execve tries in turn, as execvp would find the program in PATH.
std::vector<std::string> ProgramCandidates(const std::string& program) {
  if (program.find('/') != std::string::npos) return {program};
  const char* path = std::getenv("PATH");
  const std::string list = path ? path : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    candidates.push_back(folder.empty() ? program : folder + "/" + program);
    start = end + 1;
  }
  return candidates;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& t : texts) pointers.push_back(t.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Everything the children need, prepared before the fork: between fork and
// exec only async-signal-safe calls run, and nothing is allocated.
struct LaunchPlan {
  std::vector<char*> candidates;
  std::vector<char*> argv;
  std::vector<char*> envp;
  bool dropToUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
  const std::vector<gid_t>* groups = nullptr;
  int descriptorLimit = 0;
};

[[noreturn]] void ReportAndExit(int reportFd, int error) {
  ssize_t ignored = write(reportFd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

pid_t ForkInChild() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  return _Fork();  // async-signal-safe, runs no fork handlers
#else
  return fork();
#endif
}

// The started program's own process: drop to the user, let no descriptor
// but 0, 1 and 2 pass exec, and exec the first candidate that runs.
[[noreturn]] void RunProgram(const LaunchPlan& plan, int reportFd) {
  if (plan.dropToUser) {
    if (setgroups(plan.groups->size(), plan.groups->data()) != 0 || setgid(plan.gid) != 0 || setuid(plan.uid) != 0)
      ReportAndExit(reportFd, errno);
    if (getuid() != plan.uid || geteuid() != plan.uid || getgid() != plan.gid || getegid() != plan.gid)
      ReportAndExit(reportFd, EPERM);
  }
  // Marked close-on-exec rather than closed, so that the report descriptor
  // (close-on-exec itself) stays until exec.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0)
    for (int fd = 3; fd < plan.descriptorLimit; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);

  // As execvp: look further while the name is not found or not allowed
  // here; any other failure ends the search.
  int error = ENOENT;
  bool denied = false;
  for (char* const* candidate = plan.candidates.data(); *candidate; ++candidate) {
    execve(*candidate, plan.argv.data(), plan.envp.data());
    error = errno;
    if (error == EACCES)
      denied = true;
    else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT)
      ReportAndExit(reportFd, error);
  }
  ReportAndExit(reportFd, denied ? EACCES : error);
}

}  // namespace

// Starts the program (see StartDetached).  With graceMs >= 0 a watcher
// process between our child and the program waits up to graceMs for the
// program's end and writes what it saw to the outcome pipe.
static WatchedStart Start(const std::vector<std::string>& argv, int graceMs) {
  WatchedStart result;
  const auto failed = [&result](int error) {
    result.error = error;
    return result;
  };
  if (argv.empty() || argv[0].empty()) return failed(ENOENT);
  const Identity identity = LaunchIdentity();
  if (identity.kind == Identity::Kind::Refused) return failed(EPERM);

  std::vector<std::string> candidates = ProgramCandidates(argv[0]);
  std::vector<std::string> arguments = argv;
  std::vector<std::string> environment = ChildEnvironment(identity);
  LaunchPlan plan;
  plan.candidates = Pointers(candidates);
  plan.argv = Pointers(arguments);
  plan.envp = Pointers(environment);
  plan.dropToUser = identity.kind == Identity::Kind::AsUser;
  plan.uid = identity.uid;
  plan.gid = identity.gid;
  plan.groups = &identity.groups;
  rlimit limit{};
  plan.descriptorLimit = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < (1u << 20)
                             ? static_cast<int>(limit.rlim_cur)
                             : (1 << 20);

  // The report pipe: the program's process writes errno when it cannot
  // start; end of file without a word means exec succeeded.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return failed(errno);
  // The outcome pipe of a watched start: the watcher writes what it saw.
  int outcome[2] = {-1, -1};
  if (graceMs >= 0 && pipe2(outcome, O_CLOEXEC) != 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    return failed(error);
  }
  const auto closeOutcome = [&outcome] {
    for (int& fd : outcome)
      if (fd >= 0) close(fd), fd = -1;
  };

  // Double fork: the intermediate child starts the program and exits at
  // once, so the program is adopted by init and never becomes our zombie.
  // A watched start puts a watcher between them, which waits for the
  // program's end (at most graceMs) holding nothing of ours but the outcome
  // pipe, and then exits too.
  const pid_t child = fork();
  if (child < 0) {
    const int error = errno;
    close(report[0]);
    close(report[1]);
    closeOutcome();
    return failed(error);
  }
  if (child == 0) {
    close(report[0]);
    if (outcome[0] >= 0) close(outcome[0]);
    setsid();
    const pid_t grandchild = ForkInChild();
    if (grandchild < 0) ReportAndExit(report[1], errno);
    if (grandchild == 0) {
      if (graceMs < 0) RunProgram(plan, report[1]);
      const pid_t program = ForkInChild();
      if (program < 0) ReportAndExit(report[1], errno);
      if (program == 0) RunProgram(plan, report[1]);
      close(report[1]);
      if (outcome[1] != 3) dup2(outcome[1], 3);
      close_range(4, ~0U, 0);
      int seen = -1;
      timespec now{};
      clock_gettime(CLOCK_MONOTONIC, &now);
      const long long deadline = now.tv_sec * 1000LL + now.tv_nsec / 1000000 + graceMs;
      for (;;) {
        int status = 0;
        const pid_t ended = waitpid(program, &status, WNOHANG);
        if (ended == program) {
          seen = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
          break;
        }
        if (ended < 0 && errno != EINTR) _exit(0);  // nothing can be known: no word
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (now.tv_sec * 1000LL + now.tv_nsec / 1000000 >= deadline) break;
        const timespec pause{0, 20 * 1000 * 1000};
        nanosleep(&pause, nullptr);
      }
      ssize_t ignored = write(3, &seen, sizeof seen);
      (void)ignored;
      _exit(0);
    }
    _exit(0);
  }
  close(report[1]);
  if (outcome[1] >= 0) close(outcome[1]), outcome[1] = -1;
  int status = 0;
  bool reaped = true;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      reaped = false;  // the child's outcome cannot be known
      break;
    }
  }
  int error = 0;
  ssize_t n;
  do n = read(report[0], &error, sizeof error);
  while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) result.error = error != 0 ? error : ECHILD;
  else if (!(reaped && WIFEXITED(status) && WEXITSTATUS(status) == 0)) result.error = ECHILD;
  if (result.error != 0) closeOutcome();
  result.outcomeFd = outcome[0];
  return result;
}

int StartDetached(const std::vector<std::string>& argv) { return Start(argv, -1).error; }

WatchedStart StartDetachedWatched(const std::vector<std::string>& argv, int graceMs) {
  return Start(argv, graceMs < 0 ? 0 : graceMs);
}

WatchedStart StartProgram(const std::vector<std::string>& argv, int graceMs) {
  return graceMs < 0 ? Start(argv, -1) : StartDetachedWatched(argv, graceMs);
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

namespace {

// Starts the program, or says on standard error, in one line, which
// program could not be started and why.
bool StartOrSay(const std::vector<std::string>& argv, const char* what, const ProgramStarter& start) {
  const int error = start(argv, -1).error;
  if (error == 0) return true;
  std::fprintf(stderr, "%s: the %s could not be started: %s: %s\n", program_invocation_short_name, what,
               argv.empty() ? "" : argv[0].c_str(), std::strerror(error));
  return false;
}

}  // namespace

bool OpenUrlInBrowser(const std::string& url, const ProgramStarter& startProgram) {
  const std::string argument = BrowserUrlArgument(url);
  if (const char* browser = std::getenv("BROWSER"); browser && *browser) {
    const std::string list = browser;
    std::size_t start = 0;
    while (start <= list.size()) {
      std::size_t end = list.find(':', start);
      if (end == std::string::npos) end = list.size();
      const std::vector<std::string> argv = BrowserCommand(list.substr(start, end - start), argument);
      if (!argv.empty() && startProgram(argv, -1).error == 0) return true;
      start = end + 1;
    }
  }
  return StartOrSay({"xdg-open", argument}, "browser", startProgram);
}

WatchedStart OpenInTextViewerWatched(const std::string& path, int graceMs, const ProgramStarter& start) {
  return start({"xdg-open", path}, graceMs < 0 ? 0 : graceMs);
}

}  // namespace platform
