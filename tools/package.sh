#!/usr/bin/env bash
# Builds the Debian package norva-search_<version>_<arch>.deb in a build
# folder, checks it with lintian and the desktop's validators, and prints its
# path as the last line (on stdout; everything else goes to stderr).
#
#   tools/package.sh BUILD_DIR
#
# Installs the packaging tools it needs (tools/install-deps.sh
# --with-packaging).  The build folder must be configured; it is brought up
# to date first.
set -euo pipefail

build="${1:?usage: $0 BUILD_DIR}"
source_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { echo "package: $*" >&2; }

bash "$source_dir/tools/install-deps.sh" --with-packaging >&2
[ -f "$build/CPackConfig.cmake" ] || { say "$build is not a configured build folder (no CPackConfig.cmake)"; exit 1; }
build="$(cd "$build" && pwd)"
cmake --build "$build" -j"$(nproc)" >&2

# The package's version is the project's; its changelog must have an entry
# for it.
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
changelog_version="$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)"
if [ "$version" != "$changelog_version" ]; then
  say "packaging/changelog's latest entry is $changelog_version, the project is $version: add an entry"
  exit 1
fi
deb="$build/norva-search_${version}_$(dpkg --print-architecture).deb"

# Files and folders of the package get their modes from the staged install.
umask 022
rm -rf "$build/_CPack_Packages" "$deb"
say "building $(basename "$deb")"
if ! log="$(cd "$build" && cpack -G DEB --config CPackConfig.cmake 2>&1)"; then
  echo "$log" >&2
  say "cpack failed"
  exit 1
fi
[ -f "$deb" ] || { echo "$log" >&2; say "cpack made no $deb"; exit 1; }

# What the desktop reads from the package, as installed.
tree="$(mktemp -d "${TMPDIR:-/tmp}/norva-package.XXXXXX")"
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
status=0
say "desktop-file-validate:"
desktop-file-validate --no-hints "$tree"/usr/share/applications/*.desktop >&2 || status=1
say "appstreamcli validate-tree:"
appstreamcli validate-tree --no-net "$tree/usr" >&2 || status=1
say "lintian:"
lintian --fail-on error "$deb" >&2 || status=1
if [ "$status" -ne 0 ]; then
  say "the package has faults (above): $deb"
  exit 1
fi
say "Depends: $(dpkg-deb -f "$deb" Depends)"
echo "$deb"
