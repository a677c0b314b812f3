#!/usr/bin/env bash
# The window as a screen reader meets it, through the real AT-SPI bus
# (at-spi-bus-launcher and the registry in a D-Bus session of the test's
# own), in English and in Japanese: the password edit named by its label,
# the device list and the window-menu button named in the window's
# language, the status line a status bar named by its text.  A search
# started through the Search button's AT-SPI action, as a screen reader
# user starts it, changes the status line, and the change is announced as
# a name change of the status bar.  The program runs on Xvfb inside the
# test LAN, with one camera.
. "$(dirname "$0")/lib.sh"
for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "skipped: python3-pyatspi is not installed"; exit 77; }
lan_setup
scenario="$LAN_DIR/cams.txt"
echo 'camera TK-S10 10.77.1.10/16 rev=2.10' >"$scenario"
lan_start_camsim "$scenario"

# Xvfb takes the first free display and names it; it does not reset when
# its last client leaves (the reader's own look at the display can be that
# client, just as the program connects).
lan_host_bg Xvfb -displayfd 3 -noreset -screen 0 1024x640x24 -nolisten tcp 3>"$LAN_DIR/display"
for _ in $(seq 100); do [ -s "$LAN_DIR/display" ] && break; sleep 0.1; done
display=":$(cat "$LAN_DIR/display")"
mkdir -p "$LAN_DIR/home"

# read_window LANG OUT: the reader's lines for a run of the window in LANG.
read_window() {
  lan_host env HOME="$LAN_DIR/home" DISPLAY="$display" LANG="$1" LC_ALL= LC_MESSAGES= \
    timeout 60 dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/atspi_reader.py" \
    "$NORVA_BUILD_DIR/norva-search" --search >"$2" 2>"$2.err"
}
# has_line OUT FIELDS...: OUT holds the tab-separated line FIELDS exactly.
has_line() {
  local file="$1" line
  shift
  line=$(printf '%s\t' "$@")
  grep -qxF -- "${line%$'\t'}" "$file"
}
# The reader walks the window depth first: the first control of ROLE.
name_of_first() { awk -F'\t' -v r="$2" '$1 == "control" && $2 == r { print $3; exit }' "$1"; }
is_first() { [ "$(name_of_first "$1" "$2")" = "$3" ]; }
status_events() { awk -F'\t' '$1 == "event" { print $2 }' "$1"; }
announced() { status_events "$1" | grep -qxF -- "$2"; }
# is_button OUT NAME: a control named NAME whose role a screen reader reads
# as a button: "push button", or "push button menu" (a button that opens a
# menu, as Qt 6.8 says it).
is_button() { has_line "$1" control 'push button' "$2" || has_line "$1" control 'push button menu' "$2"; }

# LANG | list | window menu | status before | status after the search
while IFS='|' read -r lang list menu before after; do
  out="$LAN_DIR/reader-$lang.txt"
  read_window "$lang" "$out"
  grep -q '^control' "$out" || cat "$out" "$out.err" >&2
  lan_check "$lang: the password edit is named by its label" has_line "$out" control 'password text' 'admin password'
  lan_check "$lang: the device list is named \"$list\"" is_first "$out" tree "$list"
  lan_check "$lang: the window-menu button is a button named \"$menu\"" is_button "$out" "$menu"
  lan_check "$lang: the status line is a status bar named by its text" is_first "$out" 'status bar' "$before"
  lan_check "$lang: the search's result is announced as the status bar's new name" announced "$out" "$after"
  lan_check "$lang: the status bar reads the result after the search" has_line "$out" status 'status bar' "$after"
done <<'CASES'
C.UTF-8|Cameras found|Window menu|Please input admin password, and push the search button.|Detected 1 product.
ja_JP.UTF-8|検出したカメラ|ウィンドウメニュー|admin passwordを入力して検索ボタンを押してください。|1台の機器を検出しました。
CASES
lan_result
