#!/usr/bin/env bash
# The project on a fresh root of another Debian release (default trixie,
# Debian 13), as a new user would take it there: the sources copied into a
# minimal root made with debootstrap, then inside it
#   1. make test as root (CI=true, every warning an error): everything that
#      make test builds and runs, but the fuzz and sanitizer groups (clang's
#      tooling, run by the machine's own make test) and the package group
#      (step 3 does its part in this root);
#   2. a second make run as an ordinary user without sudo: it installs
#      nothing and asks nothing, builds and says why there is no window;
#   3. make package (lintian and appstream checks), the package installed
#      with apt in that root, the window started from it under Xvfb as an
#      ordinary user, the port-80 helper the only file with a capability;
#   4. the clean-root test of the package on a second fresh root of the
#      same release.
#
#   tests/package/test_release.sh SOURCE_DIR [SUITE]
#
# Needs root and the registry; exits 77 (skipped) when the root cannot be
# made.  The test LAN's network namespaces are made inside the root's own
# mount namespace; nothing here sends outside them.
set -u

source_dir="$(cd "${1:?usage: $0 SOURCE_DIR [SUITE]}" && pwd)"
suite="${2:-trixie}"
user=newcomer

log() { echo "[$suite] $*" >&2; }
skip() {
  log "skipped: $*"
  exit 77
}
. "$source_dir/tests/support/checks.sh"
. "$source_dir/tools/release-root.sh"

[ "$(id -u)" -eq 0 ] || skip "needs root (debootstrap, mounts, chroot)"
command -v debootstrap >/dev/null 2>&1 || skip "no debootstrap (tools/install-deps.sh --with-tests installs it)"

work="$(mktemp -d "${TMPDIR:-/var/tmp}/norva-$suite.XXXXXX")"
root="$work/root"
cleanup() {
  # The root's mounts live in the namespaces of release_root_enter and went
  # with them; nothing is mounted below the root now.
  if ! grep -q " $root/" /proc/self/mounts; then rm -rf "$work"; else log "left $work: still mounted"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

started=$SECONDS
log "a fresh $suite root (debootstrap, or its cached tarball)"
release_root_make "$suite" "$root" "$work/debootstrap.log" || {
  tail -5 "$work/debootstrap.log" >&2
  skip "debootstrap could not make a $suite root"
}
in_root() { release_root_enter "$root" "$@"; }
log "root ready after $((SECONDS - started)) s: $(sed -n 's/^PRETTY_NAME=//p' "$root/etc/os-release")"

# The sources as a clone has them (tracked files and new ones not ignored),
# owned by the user, in the user's home (mode 0700, as a home is).
in_root useradd -m -s /bin/bash "$user" || { log "useradd failed"; exit 1; }
chmod 700 "$root/home/$user"
src="/home/$user/norva"
mkdir -p "$root$src"
(cd "$source_dir" && git ls-files -co --exclude-standard -z | tar --null -T - -cf -) | tar -C "$root$src" -xf -
in_root chown -R "$user:$user" "$src"

# A fresh minimal Debian has no make: that is the one package a newcomer
# installs by hand before the README's commands.
in_root apt-get update -qq >"$work/apt.log" 2>&1 &&
  in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends make >>"$work/apt.log" 2>&1 ||
  { tail -5 "$work/apt.log" >&2; skip "the $suite root could not install make"; }

# --- 1. make test as root -----------------------------------------------------
log "make test in $src (CI=true) without the fuzz, sanitize and package groups"
step=$SECONDS
in_root env CI=true NORVA_TEST_EXCLUDE='^(fuzz|sanitize|package)$' make -C "$src" test >"$work/make-test.log" 2>&1
status=$?
log "make test took $((SECONDS - step)) s"
grep -E '^[0-9]+% tests passed|tests failed|\(Failed\)|\(Timeout\)|\(Skipped\)|^Installing|^make' "$work/make-test.log" >&2
# A failed test's own lines, and the whole log kept for a look.
if [ "$status" -ne 0 ]; then
  grep -E 'FAIL|\*\*\*|Error|error:' "$work/make-test.log" | head -80 >&2
  cp "$work/make-test.log" "${TMPDIR:-/var/tmp}/norva-$suite-make-test.log"
  log "the whole make test output: ${TMPDIR:-/var/tmp}/norva-$suite-make-test.log"
fi
check "$suite: make test passes (CI=true: -Werror)" test "$status" -eq 0
check "$suite: make test skipped no test" bash -c "! grep -q '(Skipped)' '$work/make-test.log'"

# --- 2. A second make run as an ordinary user ---------------------------------
# The user's own build folder, as if the user had run the first make test:
# their make run then finds every package installed and the build made.
# (setcap does not survive the change of owner; make run says how to grant
# it again, without asking for sudo.)
in_root chown -R "$user:$user" "$src"
in_root su - "$user" -c "cd $src && make run" >"$work/make-run.log" 2>&1
status=$?
cat "$work/make-run.log" >&2
check "$suite: a second make run as an ordinary user passes" test "$status" -eq 0
check "$suite: a second make run installs nothing and asks for no sudo password" \
  bash -c "! grep -qi '^installing\|\[sudo\]\|password for' '$work/make-run.log'"
check "$suite: make run without a display says why there is no window" \
  grep -q 'the window needs a graphical session' "$work/make-run.log"

# --- 3. make package, the package installed and started in this root ---------
in_root make -C "$src" package >"$work/make-package.log" 2>&1
status=$?
[ "$status" -eq 0 ] || tail -40 "$work/make-package.log" >&2
check "$suite: make package passes its lintian and appstream checks" test "$status" -eq 0
mkdir -p "$work/debs" "$root/opt/debs"
cp "$root$src"/build/norva-search_*.deb "$root$src"/build/norva-camsim_*.deb "$work/debs/" 2>/dev/null
# (The root's /tmp is a tmpfs of its own when entered: the package waits in /opt.)
cp "$work"/debs/norva-search_*.deb "$root/opt/debs/" 2>/dev/null
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq xauth >/dev/null 2>&1
in_root bash -c 'cd /opt/debs && apt-get install -y -qq ./norva-search_*.deb' >"$work/install.log" 2>&1
status=$?
[ "$status" -eq 0 ] || tail -20 "$work/install.log" >&2
check "$suite: the package installs with apt" test "$status" -eq 0
in_root bash -c 'getcap -r /usr 2>/dev/null' >"$work/caps"
cat "$work/caps" >&2
check "$suite: the port-80 helper alone carries a capability" \
  bash -c "[ \"\$(grep -c . '$work/caps')\" = 1 ] && grep -q '^/usr/libexec/norva-search/norva-bind80 cap_net_bind_service=ep' '$work/caps'"
cat >"$root/opt/start-window.sh" <<'SH'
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
chmod 755 "$root/opt/start-window.sh"
window="$(in_root su - "$user" -c 'xvfb-run -a -s "-nolisten tcp" env QT_QPA_PLATFORM=xcb sh /opt/start-window.sh' 2>&1)"
log "window: $window"
check "$suite: the installed norva-search starts under Xvfb as an ordinary user and shows its window" \
  test "$(echo "$window" | tail -1)" = "shown=yes alive=yes"
in_root apt-get purge -y -qq norva-search >>"$work/install.log" 2>&1

# --- 4. The clean-root test of this release's package -------------------------
if [ -f "$(ls "$work"/debs/norva-search_*.deb 2>/dev/null | head -1)" ]; then
  NORVA_CLEAN_ROOT_SUITE="$suite" NORVA_CLEAN_ROOT_DEBS="$work/debs" \
    bash "$source_dir/tests/package/test_clean_root.sh" "$source_dir" "$root$src/build"
  status=$?
  check "$suite: the clean-root test of the package on a fresh $suite root" test "$status" -eq 0
fi
log "all steps took $((SECONDS - started)) s"
checks_result
