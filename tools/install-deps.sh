#!/usr/bin/env bash
# Installs the Debian packages (Debian 12 and 13 alike) that running,
# building and (with --with-tests) testing need.  Quick and silent when
# nothing is missing; otherwise it says once what it installs and why, and
# keeps apt's own output in a log that a failure points to.  Never
# downloads anything else.
#
#   tools/install-deps.sh                run-time and build packages (make run)
#   tools/install-deps.sh --with-tests   those, the test and the packaging packages (make test, make check)
#   tools/install-deps.sh --with-packaging  those and the packaging tools (make package)
#   tools/install-deps.sh --with-demo    those and what the demo needs (make demo)
#   tools/install-deps.sh --with-screenshot  those and what the window's screenshot needs (make screenshot)
set -euo pipefail

# What the program needs to run: Qt's libraries and its X platform plugin,
# fonts for both languages, xdg-open for camera pages and the Readme, setcap
# for the port-80 capability.
runtime_packages=(
  libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins qt6-translations-l10n
  fonts-liberation2 fonts-ipafont-gothic fonts-dejavu-core
  xdg-utils libcap2-bin
)

# What building it needs; libxcb for the window's look at its X display
# before Qt starts.
build_packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libxcb1-dev
)

# What the tests need beyond that: Qt Test, GoogleTest and Google Benchmark
# (unit, GUI, bench), clang and its runtimes (fuzz), network namespaces and
# curl (LAN, bench), python3 (the JSON checks), real web servers as the
# cameras' web interfaces with nginx's echo module, openssl for their
# password files and tcpdump to time the exchanges on the wire (LAN, bench),
# an X server, a tool that types and clicks on it and a
# clipboard reader (the operator test), an SVG renderer (the icon test),
# the desktop's validators (the install test) and debootstrap (the package
# on a clean Debian root, which also needs the packaging tools below).
# dbus-x11 is there as on most desktops: with it, Qt starts a session bus
# (dbus-launch) for a window that has none, as root's under sudo, and the
# demo's test shows that the demo's window leaves no such bus behind.
test_packages=(
  libqt6test6 libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-dev
  iproute2 curl python3
  nginx-light libnginx-mod-http-echo lighttpd openssl tcpdump
  xvfb xdotool xclip dbus-x11
  librsvg2-bin desktop-file-utils appstream
  debootstrap
  # A window manager, a second X client and a reader of X properties (the
  # report-focus test), the window manager's Close asked from outside (the
  # report-storm test), the AT-SPI bus and its Python client (the screen
  # reader test), Qt's GTK platform theme (the capability test).
  openbox x11-utils wmctrl dbus-daemon at-spi2-core python3-pyatspi qt6-gtk-platformtheme
  # A Wayland compositor that runs headless and names its windows' app ids,
  # and Qt's Wayland platform plugin (the Wayland window test).
  sway qt6-wayland
)

# What building the Debian package needs: dpkg-shlibdeps (dpkg-dev) and file
# for cpack's dependency scan, gzip for the changelog, lintian to check the
# package, the desktop's validators.
packaging_packages=(
  dpkg-dev file gzip lintian
  desktop-file-utils appstream
)

# What the demo needs: network namespaces, and a check that the X display
# can be reached.
demo_packages=(iproute2 xdotool)

# What the screenshot of the window in the demo's LAN needs (make
# screenshot): network namespaces, an X server, a tool that types and
# clicks, and ImageMagick's import to take the picture.
screenshot_packages=(iproute2 xvfb xdotool imagemagick)

packages=("${runtime_packages[@]}" "${build_packages[@]}")
why="to build and run the utility"
case "${1:-}" in
  "") ;;
  --with-tests) packages+=("${test_packages[@]}" "${packaging_packages[@]}"); why="to build and run the utility and its tests" ;;
  --with-packaging) packages+=("${packaging_packages[@]}"); why="to build and check the Debian packages" ;;
  --with-demo) packages+=("${demo_packages[@]}"); why="for the demo's test LAN" ;;
  --with-screenshot) packages+=("${screenshot_packages[@]}"); why="for the screenshot of the window in the demo's test LAN" ;;
  *) echo "usage: $0 [--with-tests | --with-packaging | --with-demo | --with-screenshot]" >&2; exit 2 ;;
esac

# A name counts as installed when an installed package has it or provides
# it: on Debian 13 libqt6core6 is a name that libqt6core6t64 provides.
# shellcheck disable=SC2016 # the format is dpkg-query's
installed=" $(dpkg-query -W -f='${db:Status-Abbrev}|${Package}|${Provides}\n' 2>/dev/null |
  awk -F'|' '$1 ~ /^ii/ { print $2; n = split($3, p, /, */); for (i = 1; i <= n; i++) { split(p[i], w, " "); print w[1] } }' |
  tr '\n' ' ') "
missing=()
for p in "${packages[@]}"; do
  [[ $installed == *" $p "* ]] && continue
  [[ " ${missing[*]} " == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
log="$(mktemp "${TMPDIR:-/tmp}/norva-install-deps.XXXXXX.log")"

echo "Installing ${#missing[@]} Debian packages $why (apt-get; its output goes to $log):"
echo "  ${missing[*]}" | fold -s -w 78
# The variable goes through sudo as an argument: sudo drops it from the
# environment, and debconf would then try a dialog on the terminal.
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  sudo=(sudo)
  # Asked here, where its prompt is seen, not inside the logged apt-get.
  sudo -v || exit 1
fi

# The tests' web servers run only inside the test LAN's namespaces, started
# there by the tests.  Their packages would start them on this machine as
# services listening on port 80, and enable them at boot.  While this
# installs them, a policy (/usr/sbin/policy-rc.d, which invoke-rc.d and
# deb-systemd-invoke ask) keeps them from starting, unless the machine has
# a policy of its own; afterwards they are disabled at boot.
new_services=()
for pair in nginx-light:nginx lighttpd:lighttpd; do
  [[ " ${missing[*]} " == *" ${pair%%:*} "* ]] && [ ! -e "/etc/init.d/${pair##*:}" ] && new_services+=("${pair##*:}")
done
policy=/usr/sbin/policy-rc.d
if [ ${#new_services[@]} -gt 0 ] && [ ! -e "$policy" ]; then
  printf '#!/bin/sh\n# tools/install-deps.sh, while it installs: the tests'"'"' web servers do not start.\nfor a in "$@"; do case "$a" in %s) exit 101 ;; esac; done\nexit 0\n' \
    "$(for s in "${new_services[@]}"; do printf '%s|%s.service|' "$s" "$s"; done | sed 's/|$//')" |
    "${sudo[@]}" tee "$policy" >/dev/null
  "${sudo[@]}" chmod 755 "$policy"
  trap '"${sudo[@]}" rm -f "$policy"' EXIT
fi

{
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
} >"$log" 2>&1 </dev/null || {
  tail -15 "$log" >&2
  echo "install-deps: apt-get could not install them; its whole output is in $log" >&2
  exit 1
}
echo "Installed; apt-get's output is in $log"
for service in "${new_services[@]}"; do
  "${sudo[@]}" update-rc.d "$service" disable >/dev/null 2>&1 || true
  "${sudo[@]}" deb-systemd-helper disable "$service.service" >/dev/null 2>&1 || true
done
