#include "datagram.h"

#include <sys/socket.h>

#include <cstring>

namespace camsim {

ReceivedDatagram ReceiveDatagram(int fd, char* buffer, size_t capacity, int flags) {
  ReceivedDatagram d;
  char control[256];
  iovec iov{buffer, capacity};
  msghdr msg{};
  msg.msg_name = &d.from;
  msg.msg_namelen = sizeof d.from;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  d.length = recvmsg(fd, &msg, MSG_DONTWAIT | flags);
  if (d.length < 0) return d;
  d.truncated = (msg.msg_flags & MSG_TRUNC) != 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
      in_pktinfo pi;
      std::memcpy(&pi, CMSG_DATA(c), sizeof pi);
      d.to = pi.ipi_addr;
      d.ifIndex = unsigned(pi.ipi_ifindex);
    }
  }
  return d;
}

}  // namespace camsim
