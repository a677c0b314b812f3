#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Quick and silent when nothing is missing; never downloads anything else.
set -euo pipefail

packages=(
  cmake make g++ pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6test6 qt6-qpa-plugins
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-liberation2 fonts-ipafont-gothic fonts-dejavu-core
  xdg-utils libcap2-bin iproute2 curl
)
[ "${1:-}" = "--with-tests" ] && packages+=(clang libclang-rt-14-dev xvfb xdotool xclip)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
