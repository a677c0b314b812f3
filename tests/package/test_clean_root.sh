#!/usr/bin/env bash
# The Debian packages on a clean system: a fresh minimal root of the Debian
# release this machine runs (from /etc/os-release), made with debootstrap
# from the package registry this machine uses, the package norva-search
# installed there with apt as an operator would, then checked as an ordinary
# user of that root (the window on an X server and natively on a headless
# Wayland compositor); the simulator's package norva-camsim beside it; then
# both removed.
#
#   test_clean_root.sh SOURCE_DIR BUILD_DIR
#
# Needs root (debootstrap, chroot, mounts) and the registry; exits 77
# (skipped) with the reason when the root cannot be made.  Nothing here
# searches: no probe, broadcast or multicast is sent.  The fresh root's
# tarball is kept between runs (tools/release-root.sh, NORVA_ROOT_CACHE).
# NORVA_CLEAN_ROOT_SUITE names another release, NORVA_CLEAN_ROOT_DEBS a
# folder with packages already built (for that release) to install instead
# of building them from BUILD_DIR.
set -u

source_dir="${1:?usage: $0 SOURCE_DIR BUILD_DIR}"
build="${2:?usage: $0 SOURCE_DIR BUILD_DIR}"
. "$(dirname "$0")/../../tools/release-root.sh"
suite="${NORVA_CLEAN_ROOT_SUITE:-$(release_root_suite)}"
user=camuser

log() { echo "[clean-root] $*" >&2; }
skip() {
  log "skipped: $*"
  exit 77
}
. "$(dirname "$0")/../support/checks.sh"
. "$(dirname "$0")/../support/sway.sh"

[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap, chroot and mounts)"
command -v debootstrap >/dev/null 2>&1 || skip "no debootstrap (tools/install-deps.sh --with-tests installs it)"
[ -n "$suite" ] || skip "this machine's /etc/os-release names no release"
# The packages, built from this build folder.
if [ -n "${NORVA_CLEAN_ROOT_DEBS:-}" ]; then
  debs="$(ls "$NORVA_CLEAN_ROOT_DEBS"/norva-search_*.deb "$NORVA_CLEAN_ROOT_DEBS"/norva-camsim_*.deb 2>/dev/null)"
else
  debs="$(bash "$source_dir/tools/package.sh" "$build" | tail -2)"
fi
deb="$(grep '/norva-search_[^/]*\.deb$' <<<"$debs")"
camsim_deb="$(grep '/norva-camsim_[^/]*\.deb$' <<<"$debs")"
for f in "$deb" "$camsim_deb"; do
  [ -f "$f" ] || { log "tools/package.sh made no norva-search and norva-camsim packages: $debs"; exit 1; }
  log "package: $f ($(stat -c %s "$f") bytes)"
done
# The simulator is a tool of the tests: the operator's package holds nothing
# of it.
check "the norva-search package holds no file of norva-camsim" \
  bash -c "! dpkg-deb -c '$deb' | grep -i camsim"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/norva-clean-root.XXXXXX")"
root="$work/root"
mounts=()
# The processes this script starts in the root and does not wait for itself.
started=()
# root_processes: the pids of every process whose root is the fresh root.
root_processes() {
  local p
  for p in /proc/[0-9]*; do
    [ "$p/root" -ef "$root" ] && echo "${p#/proc/}"
  done
}
cleanup() {
  local m pid
  # A check that failed half-way may leave one of them running.
  for pid in "${started[@]}"; do
    [ "/proc/$pid/root" -ef "$root" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m="${mounts[i]}"
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null
  done
  # Nothing may be mounted below the root when it is deleted.
  if ! grep -q " $root/" /proc/self/mounts; then rm -rf "$work"; else log "left $work: still mounted"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- The fresh root ----------------------------------------------------------
log "a fresh $suite root (debootstrap, or its cached tarball)"
release_root_make "$suite" "$root" "$work/debootstrap.log" || {
  tail -5 "$work/debootstrap.log" >&2
  skip "debootstrap could not make a $suite root"
}
# /dev/shm is a shared-memory folder of the root's own (the bind of /dev does
# not bring the machine's): the Wayland compositor's buffers are made there.
for fs in proc dev dev/shm; do
  case "$fs" in
    proc) mount -t proc proc "$root/proc" ;;
    dev) mount --bind /dev "$root/dev" ;;
    dev/shm) mount -t tmpfs -o mode=1777,nosuid,nodev,size=64m shm "$root/dev/shm" ;;
  esac || skip "cannot mount $fs in the root"
  mounts+=("$root/$fs")
done
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }
as_user() {
  chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin HOME="/home/$user" USER="$user" \
    LANG=C.UTF-8 "$@"
}

in_root apt-get update -qq >"$work/apt.log" 2>&1 || {
  tail -5 "$work/apt.log" >&2
  skip "apt-get update in the root failed"
}
in_root useradd -m -s /bin/sh "$user" || { log "useradd failed"; exit 1; }
# What the checks need beside the package: an X server to start the window
# on and a tool that lists its windows; a Wayland compositor (sway, which
# runs headless and takes keys from a virtual keyboard), a tool that types
# through that keyboard and a clipboard reader.
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils sway wtype wl-clipboard \
  >>"$work/apt.log" 2>&1 || {
  tail -5 "$work/apt.log" >&2
  skip "the root could not install xvfb and sway"
}
# The Wayland platform plugin must come with the package, not with the tools.
# shellcheck disable=SC2016 # the format is dpkg-query's
installed() { [ "$(in_root dpkg-query -W -f='${db:Status-Abbrev}' "$1" 2>/dev/null)" = "ii " ]; }
installed qt6-wayland && wayland_before=yes || wayland_before=no
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /dev -o -path /tmp -o -path /var/cache -o -path /var/log \
    -o -path /var/lib/apt -o -path /var/lib/dpkg -o -path "/home/$user" \) -prune -o -print | sort
}
# install_package DEB...: apt install ./DEB... in the root's /tmp.
install_package() { in_root sh -c "cd /tmp && apt-get install -y -qq $(printf './%s ' "$@")"; }

# --- Install, as the README says: apt install ./norva-search_*.deb -----------
cp "$deb" "$camsim_deb" "$root/tmp/"
name="$(basename "$deb")"
camsim_name="$(basename "$camsim_deb")"
if install_package "$name" >"$work/install.log" 2>&1; then
  check "the package installs with apt, its dependencies from the registry" true
else
  tail -20 "$work/install.log"
  check "the package installs with apt, its dependencies from the registry" false
  exit 1
fi
grep -i "setcap\|capabilit" "$work/install.log" >&2
check "apt brings qt6-wayland (the Wayland platform plugin) with the package" \
  test "$wayland_before/$(installed qt6-wayland && echo yes || echo no)" = "no/yes"

as_user norva-discover --help >"$work/help.txt" 2>&1
check "norva-discover --help runs as an ordinary user" test $? -eq 0
check "norva-discover --help says how it is used" grep -q -- "--password-stdin" "$work/help.txt"
check "norva-camsim is not installed with norva-search" test ! -e "$root/usr/bin/norva-camsim"
# The capability is the helper's alone.
chroot "$root" /sbin/getcap -r /usr >"$work/caps" 2>/dev/null
check "getcap: the port-80 helper alone carries a capability, cap_net_bind_service" \
  test "$(cat "$work/caps")" = "/usr/libexec/norva-search/norva-bind80 cap_net_bind_service=ep"
[ "$(cat "$work/caps")" = "/usr/libexec/norva-search/norva-bind80 cap_net_bind_service=ep" ] || cat "$work/caps" >&2
check "the Readme lies where View Help looks (beside norva-search, its name + Readme.txt)" \
  as_user test -r /usr/bin/norva-searchReadme.txt
check "the Japanese Readme lies where View Help looks in Japanese (its name + Readme.ja.txt)" \
  as_user test -r /usr/bin/norva-searchReadme.ja.txt
for guide in Readme.txt Readme.ja.txt; do
  check "/usr/bin/norva-search$guide is res/$guide, byte for byte" \
    cmp -s "$source_dir/res/$guide" "$root/usr/bin/norva-search$guide"
done
desktop="$(ls "$root"/usr/share/applications/*.desktop 2>/dev/null | head -1)"
check "a desktop entry is installed" test -n "$desktop"
check "the desktop entry starts norva-search" grep -q '^Exec=norva-search' "${desktop:-/dev/null}"
icon="$(sed -n 's/^Icon=//p' "${desktop:-/dev/null}")"
for size in 16x16 32x32 48x48 256x256; do
  check "icon $size" test -s "$root/usr/share/icons/hicolor/$size/apps/$icon.png"
done
check "icon scalable" test -s "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg"
for program in norva-search norva-discover; do
  check "manual page of $program" test -s "$root/usr/share/man/man1/$program.1.gz"
done
check "no manual page of norva-camsim with norva-search" test ! -e "$root/usr/share/man/man1/norva-camsim.1.gz"
check "metainfo installed" bash -c "ls '$root'/usr/share/metainfo/*.metainfo.xml >/dev/null 2>&1"

# The window starts on an X server as the user, with no privilege: it shows
# its main window and keeps running until it is ended.
cat >"$root/tmp/start-window.sh" <<'SH'
norva-search >/tmp/window.log 2>&1 &
pid=$!
shown=no
for _ in $(seq 100); do
  if xwininfo -root -tree 2>/dev/null | grep -q '"NORVA SearchTool"'; then shown=yes; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
alive=no
kill -0 "$pid" 2>/dev/null && alive=yes
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
echo "shown=$shown alive=$alive"
SH
chmod 755 "$root/tmp/start-window.sh"
window="$(as_user xvfb-run -a -s "-nolisten tcp" env QT_QPA_PLATFORM=xcb sh /tmp/start-window.sh 2>&1)"
log "window: $window"
check "norva-search starts under xvfb-run (QT_QPA_PLATFORM=xcb) and shows its window" \
  test "$(echo "$window" | tail -1)" = "shown=yes alive=yes"
[ -s "$root/tmp/window.log" ] && log "norva-search said: $(head -5 "$root/tmp/window.log")"

# --- The window natively on Wayland ------------------------------------------
# A headless sway as the user's session, without XWayland and without DISPLAY:
# the window can only open through the Wayland platform plugin, and it runs
# with no privilege.  Each case is one
# way a Wayland session chooses the platform:
#   QT_QPA_PLATFORM=wayland    asked for by name
#   XDG_SESSION_TYPE=wayland   the session's own variable, Qt's choice
# The list has the focus when the window opens; CTRL+C there copies the list,
# here only its header line (no search: nothing is sent from the root).
wayland_cases=(QT_QPA_PLATFORM=wayland XDG_SESSION_TYPE=wayland)
app_id="$(basename "${desktop:-none}" .desktop)"
printf '"No.","Model","IP Address","Subnet Mask","  Version"\r\n' >"$work/csv-header"
# The session's private runtime folder (0700, the user's).
wl_dir="$(as_user mktemp -d /tmp/wayland.XXXXXX)"
# The command line that runs a program as the user in the session.
wl_user=(chroot --userspec="$user:$user" "$root" env -i PATH=/usr/bin:/bin HOME="/home/$user" USER="$user"
  LANG=C.UTF-8 XDG_RUNTIME_DIR="$wl_dir")
sway_start "$root$wl_dir" "$wl_dir" "$work/sway.log" "${wl_user[@]}"
sway_started=$?
# shellcheck disable=SC2153 # set by sway_start
sway_pid=$SWAY_PID
started+=("$sway_pid")
check "sway starts headless as the user (its Wayland socket and its IPC socket)" test "$sway_started" -eq 0
[ "$sway_started" -eq 0 ] || tail -5 "$work/sway.log" >&2
wl_user+=(WAYLAND_DISPLAY="$SWAY_DISPLAY" SWAYSOCK="$SWAY_IPC")
# A headless seat has no keyboard until one is made, and a client binds the
# seat's keyboard only when the seat says it has one: a keyboard made just for
# one key press would come too late for it.  As on a desktop, the seat has a
# keyboard before the window starts: a virtual one that stays while the
# window runs (wtype waiting), and a second wtype presses the keys.
"${wl_user[@]}" wtype -s 600000 >"$work/keyboard.log" 2>&1 &
keyboard_pid=$!
started+=("$keyboard_pid")
keyboard=no
for _ in $(seq 100); do
  "${wl_user[@]}" swaymsg -t get_inputs 2>/dev/null | grep -q '"type": "keyboard"' && { keyboard=yes; break; }
  sleep 0.1
done
check "the session's seat has a keyboard" test "$keyboard" = yes

for case in "${wayland_cases[@]}"; do
  "${wl_user[@]}" "$case" norva-search >"$work/wayland-window.log" 2>&1 &
  pid=$!
  started+=("$pid")
  window="$(sway_wait_window "$pid" "${wl_user[@]}")"
  log "$case: window $window"
  check "norva-search ($case) shows its window natively: a Wayland (xdg_shell) window titled NORVA SearchTool with the desktop entry's app_id" \
    test "$window" = "NORVA SearchTool|$app_id|xdg_shell|True"
  "${wl_user[@]}" wl-paste -n >"$work/clipboard" 2>/dev/null
  check "($case) the clipboard is empty before CTRL+C" test ! -s "$work/clipboard"
  "${wl_user[@]}" wtype -M ctrl c -m ctrl
  for _ in $(seq 50); do
    "${wl_user[@]}" wl-paste -n >"$work/clipboard" 2>/dev/null && [ -s "$work/clipboard" ] && break
    sleep 0.1
  done
  check "($case) CTRL+C in the list puts the CSV header line, CR LF, on the Wayland clipboard" \
    cmp -s "$work/clipboard" "$work/csv-header"
  cmp -s "$work/clipboard" "$work/csv-header" ||
    log "$case: the clipboard held: $(od -An -c "$work/clipboard" | tr -s ' \n' ' ')"
  alive=no
  kill -0 "$pid" 2>/dev/null && alive=yes
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?
  check "norva-search ($case) runs until it is ended (no abort): ended by our SIGTERM" \
    test "$alive/$status" = "yes/143"
  [ -s "$work/wayland-window.log" ] && log "$case: norva-search said: $(head -5 "$work/wayland-window.log")"
done
kill "$keyboard_pid" "$sway_pid" 2>/dev/null
wait "$keyboard_pid" "$sway_pid" 2>/dev/null
for _ in $(seq 20); do
  [ -z "$(root_processes)" ] && break
  sleep 0.1
done
[ -n "$(root_processes)" ] && ps -o pid,user,args -p "$(root_processes | paste -sd,)" >&2
check "no process started in the root is left running (the X server, sway, wtype, the windows)" \
  test -z "$(root_processes)"
rm -rf "${root:?}$wl_dir"

# --- The simulator's package beside it ---------------------------------------
if install_package "$camsim_name" >>"$work/install.log" 2>&1; then
  check "the norva-camsim package installs with apt" true
else
  tail -20 "$work/install.log"
  check "the norva-camsim package installs with apt" false
fi
printf 'camera TK-S10 10.77.1.1/16\n' >"$root/tmp/scenario.txt"
chmod 644 "$root/tmp/scenario.txt"
# camsim_says TEXT ARGS...: norva-camsim ARGS, run as the user, prints a line
# that holds TEXT.
camsim_says() {
  local text="$1"
  shift
  as_user norva-camsim "$@" 2>&1 | grep -qF -- "$text"
}
check "norva-camsim reads a scenario as an ordinary user" camsim_says "cameras=1" check /tmp/scenario.txt
# It refuses before it opens a socket: nothing is sent.
check "norva-camsim run refuses the root's own network" \
  camsim_says "runs only inside a network namespace" run /tmp/scenario.txt
check "manual page of norva-camsim" test -s "$root/usr/share/man/man1/norva-camsim.1.gz"
check "norva-camsim's copyright" test -s "$root/usr/share/doc/norva-camsim/copyright"

# --- An upgrade from 1.0.0, whose programs carried the capability -------------
# Version 1.0.0 granted cap_net_bind_service to /usr/bin/norva-search and
# /usr/bin/norva-discover.  A stand-in of it (those two files, its grant)
# is installed, then this package over it: the programs are replaced and
# carry no capability, the helper has it.
in_root apt-get purge -y -qq norva-search >>"$work/install.log" 2>&1
old="$work/old"
mkdir -p "$old/DEBIAN" "$old/usr/bin"
cp "$root/bin/true" "$old/usr/bin/norva-search"
cp "$root/bin/true" "$old/usr/bin/norva-discover"
printf 'Package: norva-search\nVersion: 1.0.0\nArchitecture: %s\nMaintainer: test <test@test.invalid>\nDepends: libcap2-bin\nDescription: norva-search 1.0.0 stand-in\n' \
  "$(dpkg --print-architecture)" >"$old/DEBIAN/control"
printf '#!/bin/sh\nset -e\nif [ "$1" = configure ]; then for p in /usr/bin/norva-search /usr/bin/norva-discover; do setcap cap_net_bind_service=ep "$p"; done; fi\nexit 0\n' \
  >"$old/DEBIAN/postinst"
chmod 755 "$old/DEBIAN/postinst"
dpkg-deb -Zgzip --build "$old" "$root/tmp/norva-search_1.0.0.deb" >/dev/null 2>&1
install_package norva-search_1.0.0.deb >>"$work/install.log" 2>&1
chroot "$root" /sbin/getcap /usr/bin/norva-search /usr/bin/norva-discover >"$work/old-caps" 2>/dev/null
check "the 1.0.0 stand-in gave its programs the capability" test "$(grep -c cap_net_bind_service "$work/old-caps")" -eq 2
install_package "$name" >>"$work/install.log" 2>&1
chroot "$root" /sbin/getcap -r /usr >"$work/caps" 2>/dev/null
check "upgraded from 1.0.0: the programs lost the capability, the helper alone has it" \
  test "$(cat "$work/caps")" = "/usr/libexec/norva-search/norva-bind80 cap_net_bind_service=ep"
check "upgraded from 1.0.0: norva-search is 1.1.0's" \
  test "$(in_root dpkg-query -W -f='${Version}' norva-search)" = "$(dpkg-deb -f "$deb" Version)"
rm -f "$root/tmp/norva-search_1.0.0.deb"

# --- Remove: nothing of the packages is left ---------------------------------
in_root dpkg -L norva-search norva-camsim >"$work/package-files" 2>/dev/null
for package in norva-camsim norva-search; do
  if in_root apt-get purge -y -qq "$package" >>"$work/remove.log" 2>&1; then
    check "the package $package is removed with apt" true
  else
    tail -20 "$work/remove.log"
    check "the package $package is removed with apt" false
  fi
done
rm -f "$root/tmp/start-window.sh" "$root/tmp/window.log" "$root/tmp/scenario.txt"
# Once more on a root that has the dependencies: installing and removing
# both packages again must leave the root exactly as it was.
snapshot >"$work/files-before"
install_package "$name" "$camsim_name" >>"$work/install.log" 2>&1 &&
  in_root apt-get purge -y -qq norva-search norva-camsim >>"$work/remove.log" 2>&1
snapshot >"$work/files-after"
rm -f "$root/tmp/$name" "$root/tmp/$camsim_name"
diff "$work/files-before" "$work/files-after" >"$work/left-over"
check "install and removal leave the root as it was" test ! -s "$work/left-over"
[ -s "$work/left-over" ] && { echo "changed:"; cat "$work/left-over"; }
check "no file of the package remains" bash -c "
  while read -r f; do [ -f '$root'\"\$f\" ] && { echo \"\$f\"; exit 1; }; done <'$work/package-files'; exit 0"
find "$root" -xdev \( -path "$root/proc" -o -path "$root/dev" -o -path "$root/home" \) -prune -o -iname '*norva*' -print \
  >"$work/norva-names"
check "no norva file anywhere in the root" test ! -s "$work/norva-names"
[ -s "$work/norva-names" ] && { echo "found:"; cat "$work/norva-names"; }

checks_result
