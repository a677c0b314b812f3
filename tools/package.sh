#!/usr/bin/env bash
# Builds the Debian packages in a build folder, checks them with lintian and
# the desktop's validators, and prints their paths, one a line, as the last
# two lines (on stdout; everything else goes to stderr):
#
#   norva-search_<version>_<arch>.deb   the window and norva-discover
#   norva-camsim_<version>_<arch>.deb   the camera simulator of the tests
#
#   tools/package.sh BUILD_DIR
#
# Installs the packaging tools it needs (tools/install-deps.sh
# --with-packaging).  The build folder must be configured; it is brought up
# to date first (with CMAKE_BUILD_PARALLEL_LEVEL jobs, else one a processor).
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { echo "package: $*" >&2; }

bash "$source_dir/tools/install-deps.sh" --with-packaging >&2
[ -f "$build/CPackConfig.cmake" ] || { say "$build is not a configured build folder (no CPackConfig.cmake)"; exit 1; }
build="$(cd "$build" && pwd)"
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" >&2

# The packages' version is the project's; their changelog must have an entry
# for it.
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
changelog_version="$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)"
if [ "$version" != "$changelog_version" ]; then
  say "packaging/changelog's latest entry is $changelog_version, the project is $version: add an entry"
  exit 1
fi
arch="$(dpkg --print-architecture)"
search_deb="$build/norva-search_${version}_$arch.deb"
camsim_deb="$build/norva-camsim_${version}_$arch.deb"

# Files and folders of the packages get their modes from the staged install.
umask 022
rm -rf "$build/_CPack_Packages" "$search_deb" "$camsim_deb"
say "building $(basename "$search_deb") and $(basename "$camsim_deb")"
if ! log="$(cd "$build" && cpack -G DEB --config CPackConfig.cmake 2>&1)"; then
  echo "$log" >&2
  say "cpack failed"
  exit 1
fi
for deb in "$search_deb" "$camsim_deb"; do
  [ -f "$deb" ] || { echo "$log" >&2; say "cpack made no $deb"; exit 1; }
done

# What the desktop reads from the window's package, as installed.
tree="$(mktemp -d "${TMPDIR:-/tmp}/norva-package.XXXXXX")"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$search_deb" "$tree"
status=0
say "desktop-file-validate:"
desktop-file-validate --no-hints "$tree"/usr/share/applications/*.desktop >&2 || status=1
say "appstreamcli validate-tree:"
appstreamcli validate-tree --no-net "$tree/usr" >&2 || status=1
# Every tag lintian knows, down to the pedantic ones, is a fault.
for deb in "$search_deb" "$camsim_deb"; do
  say "lintian $(basename "$deb"):"
  lintian -I --pedantic --fail-on error,warning,info,pedantic "$deb" >&2 || status=1
done
if [ "$status" -ne 0 ]; then
  say "the packages have faults (above): $search_deb $camsim_deb"
  exit 1
fi
for deb in "$search_deb" "$camsim_deb"; do
  say "$(dpkg-deb -f "$deb" Package) Depends: $(dpkg-deb -f "$deb" Depends)"
done
echo "$search_deb"
echo "$camsim_deb"
