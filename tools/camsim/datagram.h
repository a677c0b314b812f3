// One datagram taken off a UDP socket without waiting, with the address it
// was sent to and the interface it came in by (the socket has IP_PKTINFO on).
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>

namespace camsim {

struct ReceivedDatagram {
  ssize_t length = -1;  // < 0: none waited (or the socket failed)
  sockaddr_in from{};
  in_addr to{};
  unsigned ifIndex = 0;
  bool truncated = false;  // longer than the buffer
};

// Into `buffer`; `flags` go to recvmsg besides MSG_DONTWAIT (MSG_TRUNC makes
// `length` the datagram's own length).
ReceivedDatagram ReceiveDatagram(int fd, char* buffer, size_t capacity, int flags = 0);

}  // namespace camsim
