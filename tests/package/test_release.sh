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
#   3. make package (lintian and appstream checks);
#   4. the clean-root test of that package on a second fresh root of the
#      same release: installed with apt, the port-80 helper the only file
#      with a capability, the window started under Xvfb and on Wayland as an
#      ordinary user, an upgrade from 1.0.0, the removal.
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

# --- 3. make package ------------------------------------------------------------
in_root make -C "$src" package >"$work/make-package.log" 2>&1
status=$?
[ "$status" -eq 0 ] || tail -40 "$work/make-package.log" >&2
check "$suite: make package passes its lintian and appstream checks" test "$status" -eq 0
mkdir -p "$work/debs"
cp "$root$src"/build/norva-search_*.deb "$root$src"/build/norva-camsim_*.deb "$work/debs/" 2>/dev/null

# --- 4. The package on a fresh root of the release --------------------------------
# The clean-root test: apt installs it there, the port-80 helper alone
# carries the capability, the window shows under Xvfb and natively on
# Wayland as an ordinary user, an upgrade from 1.0.0 and the removal.
if [ -f "$(ls "$work"/debs/norva-search_*.deb 2>/dev/null | head -1)" ]; then
  NORVA_CLEAN_ROOT_SUITE="$suite" NORVA_CLEAN_ROOT_DEBS="$work/debs" \
    bash "$source_dir/tests/package/test_clean_root.sh" "$source_dir" "$root$src/build"
  status=$?
  check "$suite: the clean-root test of the package on a fresh $suite root" test "$status" -eq 0
else
  check "$suite: make package left the two packages to install" false
fi
log "all steps took $((SECONDS - started)) s"
checks_result
