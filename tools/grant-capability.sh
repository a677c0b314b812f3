#!/usr/bin/env bash
# The search listens on UDP port 80, which needs root or the capability
# cap_net_bind_service.  Only the port-80 helper carries it (the window and
# norva-discover never do): grant it to the built helper when we can;
# otherwise say how.
#
#   tools/grant-capability.sh BUILD_DIR/norva-bind80
helper="$1"
# getcap and setcap live in /usr/sbin, which an ordinary user's PATH lacks.
PATH="$PATH:/usr/sbin:/sbin"
[ "$(id -u)" -eq 0 ] && exit 0   # root binds port 80 anyway
if getcap "$helper" 2>/dev/null | grep -q cap_net_bind_service; then exit 0; fi
if sudo -n true 2>/dev/null; then
  sudo setcap cap_net_bind_service=ep "$helper" && exit 0
fi
echo "note: Search needs UDP port 80. Grant it once, to the port-80 helper, with:"
echo "      sudo setcap cap_net_bind_service=ep $helper"
exit 0
