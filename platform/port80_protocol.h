// What a front end and the port-80 helper (port80-helper/) say to each other
// over their socket pair: one request, with the UDP socket to bind as the
// one descriptor in SCM_RIGHTS, and one answer.  Plain C, no library.
#pragma once

#include <stdint.h>

// The request's first bytes.
inline constexpr char kPort80Magic[4] = {'N', 'B', '8', '0'};

struct Port80Request {
  char magic[4];
  uint32_t address;  // the IPv4 address to bind, in network order (0: any)
};

struct Port80Answer {
  int32_t error;   // 0 when the socket is bound, else an errno
  char text[92];   // one line naming what was done or refused, zero-terminated
};
