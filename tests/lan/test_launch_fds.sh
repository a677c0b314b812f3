#!/usr/bin/env bash
# View Help during a search: the text viewer that the window starts holds
# none of the search's port-80 sockets, nor any other descriptor of the
# program above 2.  The dialog (offscreen) searches in the host namespace,
# a few simulated cameras answer from the camera namespace, and a recording
# xdg-open first in PATH writes what it holds.
. "$(dirname "$0")/lib.sh"

GUI="$NORVA_BUILD_DIR/tests/gui_driver"
[ -x "$GUI" ] || { echo "build gui_driver first"; exit 1; }

lan_setup
scenario="$LAN_DIR/cameras.txt"
echo "range TK-S10,TK-G6,TK-R353N 10.77.1.1/16 6" >"$scenario"
lan_start_camsim "$scenario"

# The window looks for its Readme beside its own program file, under the
# program's name followed by "Readme.txt": the driver runs from a folder of
# its own with gui_driverReadme.txt beside it.
bin="$LAN_DIR/bin"
mkdir -p "$bin"
cp "$GUI" "$bin/gui_driver"
readme="$bin/gui_driverReadme.txt"
echo "NORVA IP Camera Utility help" >"$readme"

# The recording viewer.  It writes its arguments ("arg ..."), the target of
# each of its descriptors ("fd N TARGET") and, to show what there was to
# leak, those of the driver at that moment ("driver-fd N TARGET"); the
# driver's pid is in driver.pid.
fake="$LAN_DIR/fakebin"
mkdir -p "$fake"
cat >"$fake/xdg-open" <<EOF
#!/bin/sh
out='$LAN_DIR/viewer.out'
{
  for a in "\$@"; do echo "arg \$a"; done
  for f in /proc/\$\$/fd/*; do echo "fd \${f##*/} \$(readlink "\$f")"; done
  driver=\$(cat '$LAN_DIR/driver.pid')
  for f in /proc/\$driver/fd/*; do echo "driver-fd \${f##*/} \$(readlink "\$f")"; done
} >"\$out.tmp"
mv "\$out.tmp" "\$out"
EOF
chmod 755 "$fake/xdg-open"

# Besides the search sockets, the driver holds a descriptor it inherited
# without close-on-exec (9: inherited.txt), as a program may.
out="$LAN_DIR/help.out"
inherited="$LAN_DIR/inherited.txt"
: >"$inherited"
lan_host_bg env -u SUDO_UID -u SUDO_GID -u PKEXEC_UID PATH="$fake:$PATH" \
  "$bin/gui_driver" --view-help-after 1000 >"$out" 2>"$LAN_DIR/help.err" </dev/null 9<"$inherited"
driver=$LAN_LAST_PID
echo "$driver" >"$LAN_DIR/driver.pid"
for _ in $(seq 1 300); do
  kill -0 "$driver" 2>/dev/null || break
  sleep 0.1
done
lan_end_pid "$driver"
lan_wait_for "$LAN_DIR/viewer.out" '^arg ' 10

viewer_fds() { awk '$1 == "fd" && $2 > 2 { print $3 }' "$LAN_DIR/viewer.out"; }
driver_fds() { awk '$1 == "driver-fd" && $2 > 2 { print $3 }' "$LAN_DIR/viewer.out"; }
readme_is_the_one_argument() { [ "$(grep '^arg ' "$LAN_DIR/viewer.out")" = "arg $readme" ]; }
driver_held_sockets() { driver_fds | grep -q '^socket:'; }
driver_held_inherited() { driver_fds | grep -qxF "$inherited"; }
viewer_holds_no_socket() { ! awk '$1 == "fd" { print $3 }' "$LAN_DIR/viewer.out" | grep -q '^socket:'; }
viewer_shares_nothing_above_2() { [ -z "$(comm -12 <(viewer_fds | sort -u) <(driver_fds | sort -u))" ]; }

lan_check "View Help ran while the search was running" grep -qx $'view-help\tsearching' "$out"
lan_check "the search went on to its end" grep -qx $'rows\t6' "$out"
lan_check "the viewer was started with the Readme path as its one argument" readme_is_the_one_argument
lan_check "the program held sockets when it started the viewer" driver_held_sockets
lan_check "the program held the inherited descriptor when it started the viewer" driver_held_inherited
lan_check "the viewer holds no socket" viewer_holds_no_socket
lan_check "the viewer holds none of the program's descriptors above 2" viewer_shares_nothing_above_2
if [ "$CHECK_FAILURES" -ne 0 ]; then
  cat "$LAN_DIR/viewer.out" "$LAN_DIR/help.err" >&2
fi
lan_result
