// UDP port 80, which the search listens on, needs root or the capability
// cap_net_bind_service.  Neither front end holds a privilege: the one file
// that carries the capability is the small helper norva-bind80 (port80-helper/),
// which binds a socket handed to it and exits.  This is the front ends' side
// of it, and the drop of any privilege they were nevertheless started with.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/port80_protocol.h"

namespace platform {

// Binds FD, an unbound IPv4 UDP socket tied to an interface
// (SO_BINDTOIFINDEX) that shares its port with no one, to UDP port 80 of
// 0.0.0.0: the one form the helper binds.  Binds directly where that is
// allowed (root, or a system whose unprivileged ports start lower);
// otherwise hands the socket to the helper and waits for its answer (at
// most a few seconds).  Returns 0 when FD is bound, else an errno: EACCES
// when the helper has no permission, cannot be found or does not answer,
// EADDRINUSE when another socket holds the port on that interface.
int BindPort80(int fd);

// One request to the port-80 helper at `helper`: the helper started with a
// socket pair as descriptor 3 (nothing else of ours, an empty environment),
// `length` bytes of `request` sent with the descriptors `fds`, its answer
// awaited for a few seconds and the helper reaped (ended when it outstays
// that).  BindPort80 asks it so, with a Port80Request and the one socket.
struct Port80HelperAnswer {
  int startError = 0;  // errno when the helper could not be started
  bool answered = false;
  Port80Answer answer{};
  int exitStatus = -1;  // -1: it did not exit by itself
};
Port80HelperAnswer AskPort80Helper(const std::string& helper, const void* request, size_t length,
                                   const std::vector<int>& fds);

// Sends `length` bytes over the socket `channel` with the descriptors `fds`
// in one SCM_RIGHTS message (none: no control message); true when every
// byte went.  The request to the helper is made so.
bool SendWithDescriptors(int channel, const void* bytes, size_t length, const std::vector<int>& fds);

// Who holds UDP port 80 of this network namespace besides this process, as
// far as an unprivileged process can see: the owner of the socket always
// (/proc/net/udp), the process and its program when it is one this user may
// look into.  `program` and `user` are made printable (any other byte is ?).
struct Port80Holder {
  bool found = false;
  unsigned uid = 0;
  std::string user;  // the owner's name, or its uid when it has none
  int pid = 0;       // 0: not visible to this user
  std::string program;
};
Port80Holder FindPort80Holder();

// The helper this program uses: libexec/norva-search/norva-bind80 in the
// parent of the program's folder (/usr/libexec/... for /usr/bin/norva-search)
// where it is installed, else norva-bind80 beside the program (the build
// folder), as the file itself (links resolved).  When neither exists, the
// installed place.  `programFile` is the running program's file.
std::string Port80HelperPath(const std::string& programFile);

// Why the helper at PATH could not bind: it lacks the capability, or it
// carries it on a file system mounted nosuid, which ignores it.
enum class Port80Refusal { kNoPermission, kNosuidMount };
Port80Refusal WhyPort80Refused(const std::string& path);

// Drops every privilege the kernel started this process with (a file
// capability someone gave the program, set-user-ID or set-group-ID),
// permitted capabilities included, before anything else runs: the program
// loads the desktop's toolkit and the user's settings and needs none.
// Returns true when there was one.  Root is left as it is.
bool DropStartPrivileges();

// The one line a program that DropStartPrivileges found privileged writes
// on standard error.
std::string DroppedPrivilegesLine(const std::string& program);

}  // namespace platform
