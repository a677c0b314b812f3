#include "platform/port80.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/auxv.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "platform/module_path.h"
#include "platform/port80_protocol.h"
#include "platform/trace.h"

namespace platform {

namespace {

// Bounds the wait for the answer alone; Reap can add about another second.
constexpr int kAnswerWaitMs = 5000;
constexpr int kHelperDescriptor = 3;

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

// Waits for the helper to end, ending it once its time is up; its exit
// status, or -1 when it had to be ended.
int Reap(pid_t pid) {
  int status = 0;
  for (int k = 0; k < 100; ++k) {
    if (waitpid(pid, &status, WNOHANG) != 0) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const timespec pause{0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

int AskHelper(int fd) {
  const std::string helper = Port80HelperPath(GetModuleFileName());
  if (!Executable(helper)) {
    Trace("port 80: no helper at %s\n", helper.c_str());
    return EACCES;
  }
  Port80Request request{};
  std::memcpy(request.magic, kPort80Magic, sizeof request.magic);
  request.address = htonl(INADDR_ANY);
  const Port80HelperAnswer asked = AskPort80Helper(helper, &request, sizeof request, {fd});
  if (asked.startError != 0) {
    Trace("port 80: the helper %s could not start (%s)\n", helper.c_str(), std::strerror(asked.startError));
    return EACCES;
  }
  if (!asked.answered) {
    Trace("port 80: the helper %s gave no answer\n", helper.c_str());
    return EACCES;
  }
  Trace("port 80: the helper answered %d (%s)\n", asked.answer.error, asked.answer.text);
  return asked.answer.error;
}

}  // namespace

Port80HelperAnswer AskPort80Helper(const std::string& helper, const void* request, size_t length,
                                   const std::vector<int>& fds) {
  Port80HelperAnswer asked;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
    asked.startError = errno;
    return asked;
  }
  // The helper gets its end of the pair as descriptor 3 and nothing else of
  // ours (every other descriptor is close-on-exec), an empty environment
  // and no arguments.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pair[1], kHelperDescriptor);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  char* const argv[] = {const_cast<char*>(helper.c_str()), nullptr};
  char* const envp[] = {nullptr};
  pid_t pid = -1;
  asked.startError = posix_spawn(&pid, helper.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  close(pair[1]);
  if (asked.startError != 0) {
    close(pair[0]);
    return asked;
  }
  pollfd wait{pair[0], POLLIN, 0};
  if (SendWithDescriptors(pair[0], request, length, fds) && poll(&wait, 1, kAnswerWaitMs) == 1 &&
      recv(pair[0], &asked.answer, sizeof asked.answer, 0) == static_cast<ssize_t>(sizeof asked.answer)) {
    asked.answered = true;
    asked.answer.text[sizeof asked.answer.text - 1] = '\0';
  }
  close(pair[0]);
  asked.exitStatus = Reap(pid);
  return asked;
}

namespace {

// The raw capability calls, version 3 (two 32-bit words per set).
struct CapabilitySets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool ReadCapabilities(CapabilitySets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, sets.data) == 0;
}

}  // namespace

bool SendWithDescriptors(int channel, const void* bytes, size_t length, const std::vector<int>& fds) {
  iovec data{const_cast<void*>(bytes), length};
  std::vector<char> control(CMSG_SPACE(sizeof(int) * fds.size()));
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  if (!fds.empty()) {
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    cmsghdr* c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
    std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
  }
  return sendmsg(channel, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
}

int BindPort80(int fd) {
  sockaddr_in port80{};
  port80.sin_family = AF_INET;
  port80.sin_port = htons(80);
  port80.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd, reinterpret_cast<const sockaddr*>(&port80), sizeof port80) == 0) return 0;
  const int error = errno;
  if ((error != EACCES && error != EPERM) || geteuid() == 0) return error;
  return AskHelper(fd);
}

namespace {

// The inodes of the UDP sockets on local port 80 in /proc/net/udp and udp6
// (a dual-stack socket on [::]:80 holds the IPv4 port too), with their
// owners' uids.
std::vector<std::pair<unsigned long, unsigned>> Port80Sockets() {
  std::vector<std::pair<unsigned long, unsigned>> sockets;
  for (const char* path : {"/proc/net/udp", "/proc/net/udp6"}) {
    std::ifstream table(path);
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits;
      unsigned uid = 0;
      int timeout = 0;
      unsigned long inode = 0;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode))
        continue;
      const size_t colon = local.find(':');
      if (colon != std::string::npos && local.substr(colon + 1) == "0050" && inode != 0)
        sockets.emplace_back(inode, uid);
    }
  }
  return sockets;
}

// True when process PID (or "self") holds the socket INODE.
bool HoldsSocket(const std::string& pid, unsigned long inode) {
  const std::string folder = "/proc/" + pid + "/fd";
  DIR* fds = opendir(folder.c_str());
  if (fds == nullptr) return false;
  const std::string wanted = "socket:[" + std::to_string(inode) + "]";
  bool holds = false;
  char target[64];
  while (const dirent* e = readdir(fds)) {
    if (e->d_name[0] == '.') continue;
    const ssize_t n = readlinkat(dirfd(fds), e->d_name, target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == wanted) {
      holds = true;
      break;
    }
  }
  closedir(fds);
  return holds;
}

std::string Printable(const std::string& text) {
  std::string shown;
  for (const char c : text) shown += c > 0x20 && c < 0x7f ? c : '?';
  return shown;
}

}  // namespace

Port80Holder FindPort80Holder() {
  Port80Holder holder;
  // The first socket on the port that is not one of this process's own.
  const auto sockets = Port80Sockets();
  const auto other = std::find_if(sockets.begin(), sockets.end(),
                                  [](const auto& socket) { return !HoldsSocket("self", socket.first); });
  if (other == sockets.end()) return holder;
  const auto& [inode, uid] = *other;
  holder.found = true;
  holder.uid = uid;
  const passwd* owner = getpwuid(uid);
  holder.user = Printable(owner != nullptr ? owner->pw_name : std::to_string(uid));
  // Its process, among those whose descriptors this user may read.
  DIR* processes = opendir("/proc");
  if (processes == nullptr) return holder;
  while (const dirent* e = readdir(processes)) {
    const std::string pid = e->d_name;
    if (pid.find_first_not_of("0123456789") != std::string::npos || !HoldsSocket(pid, inode)) continue;
    holder.pid = std::stoi(pid);
    std::ifstream comm("/proc/" + pid + "/comm");
    std::getline(comm, holder.program);
    holder.program = Printable(holder.program);
    break;
  }
  closedir(processes);
  return holder;
}

std::string Port80HelperPath(const std::string& programFile) {
  const std::string& program = programFile;
  const std::string folder = program.empty() ? std::string("/usr/bin/") : SplitPath(program).directory;
  // The program's folder's parent, as /usr of /usr/bin/.
  std::string prefix = folder.substr(0, folder.find_last_not_of('/') + 1);
  // For /usr/bin/ the line above leaves /usr/bin, and cutting after the last slash leaves /usr/,
  // so the installed path starts with /usr/libexec/.
  prefix = prefix.substr(0, prefix.rfind('/') + 1);
  const std::string installed = prefix + "libexec/norva-search/norva-bind80";
  // The file itself, where the capability is granted (setcap takes no link).
  const auto resolved = [](const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    const std::string file = real ? real : path;
    std::free(real);
    return file;
  };
  if (PathExists(installed)) return resolved(installed);
  const std::string beside = folder + "norva-bind80";
  if (PathExists(beside)) return resolved(beside);
  return installed;
}

Port80Refusal WhyPort80Refused(const std::string& path) {
  struct statvfs mount {};
  const bool capable = getxattr(path.c_str(), "security.capability", nullptr, 0) > 0;
  if (capable && statvfs(path.c_str(), &mount) == 0 && (mount.f_flag & ST_NOSUID) != 0)
    return Port80Refusal::kNosuidMount;
  return Port80Refusal::kNoPermission;
}

bool DropStartPrivileges() {
  if (getauxval(AT_SECURE) == 0) return false;
  bool had = false;
  // Set-user-ID or set-group-ID: back to the user's own ids, for good.
  const uid_t uid = getuid();
  const gid_t gid = getgid();
  if (getegid() != gid) {
    had = true;
    // Setting the saved id as well keeps the old effective id from being taken back later. A
    // failure ends the process, since going on would keep the privilege.
    if (setresgid(gid, gid, gid) != 0) _exit(1);
  }
  if (geteuid() != uid) {
    had = true;
    if (setresuid(uid, uid, uid) != 0) _exit(1);
  }
  if (geteuid() == 0) return had;  // root by its own hand
  CapabilitySets sets;
  if (ReadCapabilities(sets)) {
    // A file capability leaves the user and group ids unchanged, so for such a start this is the
    // step that sets had.
    for (const auto& word : sets.data) had = had || word.permitted != 0 || word.effective != 0 || word.inheritable != 0;
    CapabilitySets none;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capset, &header, none.data) != 0) _exit(1);
  }
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  return had;
}

std::string DroppedPrivilegesLine(const std::string& program) {
  return program + ": this copy was started with a privilege it does not use, dropped now: the helper " +
         Port80HelperPath(GetModuleFileName()) + " binds UDP port 80 (grant the capability to it, not to " + program +
         ")\n";
}

}  // namespace platform
