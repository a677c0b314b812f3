/*
 * Changes to the thread's capabilities are read-modify-write: capget fills the sets, effective
 * bits are edited, and capset writes them back with the permitted words as read.
 * DropEffectiveCapabilities therefore leaves BindPrivilege a permitted bit to raise later. With
 * effective uid 0 neither changes anything.
 */
#include "platform/bind_privilege.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// The raw calls: the capability sets of the calling thread, version 3
// (two 32-bit words per set).
struct CapabilitySets {
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool Read(CapabilitySets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, sets.data) == 0;
}

bool Write(CapabilitySets& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, sets.data) == 0;
}

// Capability 10: word 0, bit 0x400.
constexpr unsigned kBindWord = CAP_NET_BIND_SERVICE / 32;
constexpr unsigned kBindBit = 1u << (CAP_NET_BIND_SERVICE % 32);

}  // namespace

void DropEffectiveCapabilities() {
  if (geteuid() == 0) return;
  CapabilitySets sets;
  if (!Read(sets)) return;
  bool any = false;
  for (auto& word : sets.data) {
    any = any || word.effective != 0;
    word.effective = 0;
  }
  if (any) Write(sets);
}

bool BindPrivilegeEffective() {
  CapabilitySets sets;
  return Read(sets) && (sets.data[kBindWord].effective & kBindBit) != 0;
}

BindPrivilege::BindPrivilege() {
  if (geteuid() == 0) return;
  CapabilitySets sets;
  // A bit already effective leaves raised_ false, so an inner object does not take the privilege
  // from an outer one.
  if (!Read(sets) || (sets.data[kBindWord].permitted & kBindBit) == 0 ||
      (sets.data[kBindWord].effective & kBindBit) != 0)
    return;
  sets.data[kBindWord].effective |= kBindBit;
  raised_ = Write(sets);
}

BindPrivilege::~BindPrivilege() {
  if (!raised_) return;
  CapabilitySets sets;
  // Read afresh, so that other changes made meanwhile are kept.
  if (!Read(sets)) return;
  sets.data[kBindWord].effective &= ~kBindBit;
  Write(sets);
}

}  // namespace platform
