// The other end of platform::SendWithDescriptors, for the tests and their
// fixtures: a socket made in another network namespace comes back to the
// test this way, as it would to anyone who asks the port-80 helper.
#pragma once

#include <sys/socket.h>

#include <cstring>

namespace test_support {

// Receives one message over `channel` and returns the one descriptor it
// carried (close-on-exec), or -1.
inline int ReceiveDescriptor(int channel) {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  if (recvmsg(channel, &message, MSG_CMSG_CLOEXEC) < 0) return -1;
  const cmsghdr* c = CMSG_FIRSTHDR(&message);
  if (c == nullptr || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
  return fd;
}

}  // namespace test_support
