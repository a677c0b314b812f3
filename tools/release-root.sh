# shellcheck shell=bash
# A fresh Debian root of one release, made with debootstrap from the package
# registry this machine uses, and the way into it.  Sourced by the scripts
# that build, test or install in such a root:
#
#   . tools/release-root.sh
#   release_root_make SUITE DIR LOG     # debootstrap --variant=minbase SUITE into DIR
#   release_root_enter DIR CMD...       # CMD as root inside DIR, as a container enters it
#
# release_root_make keeps the fresh root's tarball in NORVA_ROOT_CACHE (a
# folder, default /var/cache/norva-roots) and unpacks it from there the next
# time; a tarball older than a week is made anew.  It returns 1 when the
# registry cannot give the release.
#
# release_root_enter runs CMD in a mount namespace of its own whose root is
# DIR (a mount point, made the root with pivot_root as a container's is),
# with proc, sys, a /dev of the machine's devices, /dev/pts,
# /dev/shm, /run and /tmp as a Debian system mounts them (/tmp a nosuid
# tmpfs, as on Debian 13), so network namespaces (ip netns), an X server and
# file capabilities behave there as on a machine of that release.  Every
# mount goes away with the namespace.  The environment is a clean one.

# release_root_mirror: the Debian registry of this machine's apt sources.
release_root_mirror() {
  local mirror
  mirror="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian\)[[:space:]]*$/\1/p' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)"
  [ -n "$mirror" ] || mirror="$(awk '$1 == "deb" && $2 ~ /\/debian\/?$/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)"
  echo "$mirror"
}

# release_root_suite: the suite of the release this machine runs (bookworm,
# trixie, ...).
release_root_suite() {
  (. /etc/os-release && echo "${VERSION_CODENAME:-}")
}

release_root_make() {
  local suite="$1" dir="$2" log="$3" mirror cache tarball
  mirror="$(release_root_mirror)"
  [ -n "$mirror" ] || { echo "no Debian package registry in this machine's apt sources" >>"$log"; return 1; }
  cache="${NORVA_ROOT_CACHE:-/var/cache/norva-roots}"
  tarball="$cache/$suite-minbase.tar"
  mkdir -p "$dir"
  if [ -f "$tarball" ] && [ -n "$(find "$tarball" -mtime -7 2>/dev/null)" ]; then
    tar -C "$dir" -xf "$tarball" >>"$log" 2>&1 || return 1
  else
    debootstrap --variant=minbase "$suite" "$dir" "$mirror" >>"$log" 2>&1 || return 1
    mkdir -p "$cache" && tar -C "$dir" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  fi
  # The same registry, security updates included, as this machine's sources
  # give them (with the suite's name put in), and name resolution.
  rm -f "$dir/etc/apt/sources.list"
  mkdir -p "$dir/etc/apt/sources.list.d"
  local security
  security="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\/debian-security\)[[:space:]]*$/\1/p' \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1)"
  {
    printf 'Types: deb\nURIs: %s\nSuites: %s %s-updates\nComponents: main\n' "$mirror" "$suite" "$suite"
    printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    if [ -n "$security" ]; then
      printf '\nTypes: deb\nURIs: %s\nSuites: %s-security\nComponents: main\n' "$security" "$suite"
      printf 'Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg\n'
    fi
  } >"$dir/etc/apt/sources.list.d/debian.sources"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null
  # No service starts in the root while packages are installed.
  printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
  chmod 755 "$dir/usr/sbin/policy-rc.d"
  return 0
}

release_root_enter() {
  local dir="$1"
  shift
  unshare --mount --propagation private --fork -- bash -c '
    set -e
    dir="$1"; shift
    mount --bind "$dir" "$dir"
    mount -t proc proc "$dir/proc"
    mount -t sysfs sysfs "$dir/sys"
    mount -t tmpfs -o mode=755,nosuid tmpfs "$dir/dev"
    for d in null zero full random urandom tty; do
      touch "$dir/dev/$d" && mount --bind "/dev/$d" "$dir/dev/$d"
    done
    ln -s /proc/self/fd "$dir/dev/fd"
    ln -s /proc/self/fd/0 "$dir/dev/stdin"; ln -s /proc/self/fd/1 "$dir/dev/stdout"; ln -s /proc/self/fd/2 "$dir/dev/stderr"
    mkdir -p "$dir/dev/pts" "$dir/dev/shm" "$dir/dev/net"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$dir/dev/pts"
    ln -s pts/ptmx "$dir/dev/ptmx"
    [ -e /dev/net/tun ] && touch "$dir/dev/net/tun" && mount --bind /dev/net/tun "$dir/dev/net/tun"
    mount -t tmpfs -o mode=1777,nosuid,nodev shm "$dir/dev/shm"
    mount -t tmpfs -o mode=755,nosuid,nodev run "$dir/run"
    mount -t tmpfs -o mode=1777,nosuid,nodev tmp "$dir/tmp"
    # The root becomes the root of this namespace, as in a container
    # (pivot_root): nothing of the machine tree is left above it, so paths
    # read back from /proc are paths of the root itself.
    cd "$dir"
    mkdir -p .machine-root
    pivot_root . .machine-root
    umount -l /.machine-root
    rmdir /.machine-root
    cd /
    exec env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
      HOME=/root LANG=C.UTF-8 TERM=dumb "$@"
  ' release-root "$dir" "$@"
}
