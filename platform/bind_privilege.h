// The one privilege a search needs: binding UDP port 80.  A copy of the
// program that carries the file capability cap_net_bind_service holds it in
// its permitted set only; it is raised into the effective set of the calling
// thread just around the bind of a search socket and dropped again at once,
// so that nothing else the process does (a Qt plugin listening on a port, a
// started helper) can bind a privileged port.  Root is left as it is.
#pragma once

namespace platform {

// Drops every capability from the effective set of the calling thread (the
// permitted set is kept), unless the process runs as root.  Called at start,
// before any thread is made: threads inherit it.
void DropEffectiveCapabilities();

// True when the calling thread's effective set holds cap_net_bind_service.
bool BindPrivilegeEffective();

// Raises cap_net_bind_service into the calling thread's effective set for its
// lifetime, when the permitted set holds it; drops it again when it ends.
class BindPrivilege {
 public:
  BindPrivilege();
  ~BindPrivilege();
  BindPrivilege(const BindPrivilege&) = delete;
  BindPrivilege& operator=(const BindPrivilege&) = delete;

 private:
  bool raised_ = false;
};

}  // namespace platform
