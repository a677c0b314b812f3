#!/usr/bin/env bash
# Takes a screenshot of the main window under Xvfb: tools/screenshot.sh BUILD OUT.png [LANG]
set -euo pipefail
build="$1"; out="$2"; lang="${3:-en_US.UTF-8}"
command -v Xvfb >/dev/null && command -v import >/dev/null || {
  echo "needs xvfb and imagemagick: apt-get install xvfb imagemagick x11-utils"; exit 1; }
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x600x24 -nolisten tcp &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
sleep 1
DISPLAY="$display" LANG="$lang" LC_ALL= "$build/norva-search" &
app=$!
for _ in $(seq 50); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q 'NORVA' && break
  sleep 0.1
done
sleep 1
mkdir -p "$(dirname "$out")"
id=$(DISPLAY="$display" xwininfo -root -tree | awk '/NORVA/ {print $1; exit}')
DISPLAY="$display" import -window "$id" "$out"
echo "wrote $out"
