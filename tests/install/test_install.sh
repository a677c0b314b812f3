#!/bin/bash
# What `cmake --install` gives, in a prefix of its own.
#
#   test_install.sh files    BUILD_DIR SOURCE_DIR VERSION
#   test_install.sh validate BUILD_DIR SOURCE_DIR VERSION
#
# files: exactly the expected files with their modes, each in the part of
# the install that its package is made from; the Readme and its Japanese
# translation under the names the program looks for beside it; a desktop
# entry, a metainfo file and an icon of every size that name one another;
# the metainfo's releases, each with its notes, are the changelog's entries,
# its screenshot the window's (docs/screenshot.png) under its home page; a
# changelog whose latest entry is VERSION.
# validate: desktop-file-validate and appstreamcli report nothing on the
# installed tree; exits 77 (skipped) when either is not installed.
set -u

part="${1:?usage: $0 files|validate BUILD_DIR SOURCE_DIR VERSION}"
build="${2:?usage: $0 files|validate BUILD_DIR SOURCE_DIR VERSION}"
source="${3:?usage: $0 files|validate BUILD_DIR SOURCE_DIR VERSION}"
version="${4:?usage: $0 files|validate BUILD_DIR SOURCE_DIR VERSION}"

failures=0
log() { echo "[install] $*" >&2; }
fail() {
  log "FAIL: $*"
  failures=$((failures + 1))
}

if [ "$part" = validate ]; then
  for tool in desktop-file-validate appstreamcli; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      log "skipped: $tool is not installed (tools/install-deps.sh --with-packaging installs it)"
      exit 77
    fi
  done
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/norva-install.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/all"
if ! out="$(cmake --install "$build" --prefix "$prefix" 2>&1)"; then
  echo "$out" >&2
  log "FAIL: cmake --install failed"
  exit 1
fi

app_id=""
for entry in "$prefix"/share/applications/*.desktop; do
  [ -e "$entry" ] || continue
  [ -z "$app_id" ] || fail "more than one desktop entry"
  app_id="$(basename "$entry" .desktop)"
done
if [ -z "$app_id" ]; then
  log "FAIL: no desktop entry in share/applications"
  exit 1
fi

if [ "$part" = validate ]; then
  # Hints are not faults: the two main categories the entry names
  # (Network;Utility;) draw one.
  out="$(desktop-file-validate --no-hints "$prefix/share/applications/$app_id.desktop" 2>&1)" ||
    fail "desktop-file-validate failed"
  [ -z "$out" ] || fail "desktop-file-validate: $out"
  # The metainfo file with the desktop entry and the icons it refers to.
  out="$(appstreamcli validate-tree --no-net --pedantic "$prefix" 2>&1)" || fail "appstreamcli validate-tree failed"
  if [ "$(printf '%s\n' "$out" | grep -cv '^✔ Validation was successful\.$')" -ne 0 ]; then
    fail "appstreamcli validate-tree: $out"
  fi
  [ "$failures" -eq 0 ] || exit 1
  log "desktop-file-validate and appstreamcli validate-tree report nothing"
  exit 0
fi

# Every file, with its mode: nothing missing, nothing more.  The install has
# two parts, one for each package: the unnamed one (CMake's "Unspecified",
# the package norva-search) and camsim (the package norva-camsim).  Each
# part alone gives exactly its files, and the whole install nothing beyond
# them, so that no file lands in the wrong package or in none.
icon_sizes="16 32 48 256"
search_files="$(
  {
    printf '%s\n' "755 bin/norva-search" "755 bin/norva-discover" "755 libexec/norva-search/norva-bind80" \
      "644 bin/norva-searchReadme.txt" "644 bin/norva-searchReadme.ja.txt" \
      "644 share/applications/$app_id.desktop" \
      "644 share/metainfo/$app_id.metainfo.xml" "644 share/icons/hicolor/scalable/apps/$app_id.svg" \
      "644 share/doc/norva-search/copyright" "644 share/doc/norva-search/changelog.gz" \
      "644 share/lintian/overrides/norva-search" "644 share/man/man1/norva-search.1.gz" \
      "644 share/man/man1/norva-discover.1.gz"
    for size in $icon_sizes; do echo "644 share/icons/hicolor/${size}x${size}/apps/$app_id.png"; done
  } | sort
)"
camsim_files="$(
  printf '%s\n' "755 bin/norva-camsim" "644 share/doc/norva-camsim/copyright" \
    "644 share/doc/norva-camsim/changelog.gz" "644 share/man/man1/norva-camsim.1.gz" | sort
)"
files_of() { (cd "$1" && find . -type f -printf '%m %P\n' | sort); }
# same_files WHAT EXPECTED INSTALLED
same_files() {
  [ "$3" = "$2" ] && return 0
  fail "$1: the files differ from the expected ones (< expected, > installed):"
  diff <(echo "$2") <(echo "$3") >&2
}
same_files "the whole install" "$(sort <<<"$search_files"$'\n'"$camsim_files")" "$(files_of "$prefix")"
while read -r component files; do
  if out="$(cmake --install "$build" --prefix "$work/$component" --component "$component" 2>&1)"; then
    same_files "component $component" "${!files}" "$(files_of "$work/$component")"
  else
    echo "$out" >&2
    fail "cmake --install --component $component failed"
  fi
done <<'PARTS'
Unspecified search_files
camsim camsim_files
PARTS
odd_dirs="$(cd "$prefix" && find . -mindepth 1 -type d ! -perm 755 -printf '%m %P\n')"
[ -z "$odd_dirs" ] || fail "folders not 0755: $odd_dirs"
links="$(cd "$prefix" && find . ! -type f ! -type d -printf '%P\n')"
[ -z "$links" ] || fail "neither file nor folder: $links"

# The program opens <its own path>Readme.txt, in Japanese
# <its own path>Readme.ja.txt.
for guide in Readme.txt Readme.ja.txt; do
  cmp -s "$source/res/$guide" "$prefix/bin/norva-search$guide" ||
    fail "bin/norva-search$guide is not res/$guide"
done

# The desktop entry starts an installed program and names the installed icon.
entry="$prefix/share/applications/$app_id.desktop"
key() { sed -n "s/^$1=//p" "$entry"; }
[ "$(key Exec)" = norva-search ] || fail "Exec is '$(key Exec)', not norva-search"
[ "$(key Icon)" = "$app_id" ] || fail "Icon is '$(key Icon)', not the entry's own name $app_id"
[ "$(key Categories)" = "Network;Utility;" ] || fail "Categories is '$(key Categories)'"
for k in Name GenericName Comment; do
  [ -n "$(key "$k")" ] || fail "no $k"
  [ -n "$(key "$k\[ja\]")" ] || fail "no $k[ja]"
done

# Each PNG is as large as the folder it lies in says.
for size in $icon_sizes; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
  [ -f "$png" ] || continue
  # The PNG signature, then the IHDR chunk: width and height, 4 bytes each.
  signature="$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
  [ "$signature" = 89504e470d0a1a0a ] || fail "$png is not a PNG"
  read -r width height < <(od -An -tu4 --endian=big -j16 -N8 "$png")
  [ "$width $height" = "$size $size" ] || fail "$png is ${width}x${height}"
done
svg="$prefix/share/icons/hicolor/scalable/apps/$app_id.svg"
if [ -f "$svg" ] && command -v python3 >/dev/null 2>&1; then
  python3 -c 'import sys, xml.etree.ElementTree as et; r = et.parse(sys.argv[1]).getroot(); sys.exit(r.tag != "{http://www.w3.org/2000/svg}svg")' "$svg" ||
    fail "$svg is not an SVG document"
fi

# The metainfo file is the entry's: the same id, launched by the entry.
metainfo="$prefix/share/metainfo/$app_id.metainfo.xml"
if [ -f "$metainfo" ]; then
  grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
  grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
  grep -q "<release version=\"$version\"" "$metainfo" || fail "the metainfo has no release $version"
  # The programs it says it provides are those of its package.
  provided="$(sed -n 's|^ *<binary>\(.*\)</binary>$|\1|p' "$metainfo" | sort)"
  programs="$(sed -n 's|^755 bin/||p' <<<"$search_files" | sort)"
  [ "$provided" = "$programs" ] ||
    fail "the metainfo provides '$(paste -sd' ' <<<"$provided")', its package has '$(paste -sd' ' <<<"$programs")'"
  # A release with notes for each entry of the changelog, and the window's
  # screenshot at a URL under the home page.
  if command -v python3 >/dev/null 2>&1; then
    out="$(python3 "$source/tests/install/check_metainfo.py" "$metainfo" "$source/packaging/changelog" "$source")" ||
      fail "the metainfo: $out"
  fi
fi

# The package's changelog starts with this version.
changelog="$prefix/share/doc/norva-search/changelog.gz"
if [ -f "$changelog" ]; then
  first="$(gzip -dc "$changelog" | head -n1)"
  [[ $first == "norva-search ($version) "* ]] ||
    fail "the changelog's latest entry is '$first', the project is $version"
fi

[ "$failures" -eq 0 ] || exit 1
log "installed as expected in $prefix"
