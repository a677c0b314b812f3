#!/usr/bin/env bash
# norva-discover in the test LAN: its list against the real window's CTRL+C
# text for the same cameras (with and without a password, English and
# Japanese), JSON, --jobs, the three ways of giving the password (Ctrl+C,
# Ctrl+\ and Ctrl+Z with fg at the prompt), a camera's control characters in
# the reports on a terminal and redirected, two interfaces with the loopback
# left out, --explain naming each reason a reply was not taken, a search
# without UDP port 80, Ctrl+C during the version queries, and the usage
# errors.
. "$(dirname "$0")/lib.sh"

D="$NORVA_BUILD_DIR/norva-discover/norva-discover"
ROWS_CSV="$NORVA_BUILD_DIR/tests/discover_rows_csv"
GUI="$NORVA_BUILD_DIR/tests/gui_driver"
[ -x "$D" ] && [ -x "$ROWS_CSV" ] && [ -x "$GUI" ] ||
  { echo "build norva-discover, discover_rows_csv and gui_driver first"; exit 1; }
command -v python3 >/dev/null || { echo "python3 is needed"; exit 1; }
PW='Pw-7f3c9e'

lan_setup --two
export PYTHONDONTWRITEBYTECODE=1
no_password_in() { ! grep -qaF -- "$PW" "$@"; }
# has_lines FILE LINE...: FILE holds each LINE as a whole line.
has_lines() { local file="$1" line; shift; for line in "$@"; do grep -qxF -- "$line" "$file" || return 1; done; }

# What the window shows besides its list: the connection reports (message
# boxes) and the status line, as norva-discover writes them on standard
# error (the status line's CR is a line break there).
cat >"$LAN_DIR/window_stderr.py" <<'PY'
import sys
def unescape(s): return s.replace('\\n', '\n').replace('\\r', '\r').replace('\\t', '\t')
lines = open(sys.argv[1], encoding='utf-8', errors='surrogateescape').read().split('\n')
messages = [unescape(l.split('\t', 1)[1]) for l in lines if l.startswith('message\t')]
status = [unescape(l.split('\t', 1)[1]) for l in lines if l.startswith('status\t')][0]
expected = ''.join(m + '\n' for m in messages) + (status.replace('\r', '\n') + '\n' if status else '')
ours = ''.join(l + '\n' for l in open(sys.argv[2], encoding='utf-8', errors='surrogateescape').read().split('\n')
               if l and not l.startswith('norva.trace: '))
if ours != expected:
    sys.stderr.write('expected:\n%s\ngot:\n%s\n' % (expected, ours))
    sys.exit(1)
PY
same_stderr_as_window() { python3 "$LAN_DIR/window_stderr.py" "$1" "$2"; }
same_bytes() { cmp "$1" "$2" >&2; }

# JSON holds the window's cells, the four parts and the interface.
cat >"$LAN_DIR/json_check.py" <<'PY'
import json, re, sys
text = open(sys.argv[1], encoding='utf-8').read().replace('\r\n', '\n')
start, end = text.index('[\n{'), text.rindex('}\n]') + 3
cameras = json.loads(text[start:end])
def unescape(s): return s.replace('\\n', '\n').replace('\\r', '\r').replace('\\t', '\t')
rows = [[unescape(c) for c in l.split('\t')[1:6]] for l in open(sys.argv[2], encoding='utf-8').read().split('\n')
        if l.startswith('row\t')]
got = [[c['no'], c['model'], c['ip_address'], c['subnet_mask'], c['version']] for c in cameras]
assert got == rows, (got, rows)
for c in cameras:
    assert len(c['version_parts']) == 4
    assert c['version'] in (c['version_parts'][0], '/ '.join(c['version_parts']), ''), c
    assert c['interface'] == 'norva0', c
    assert re.fullmatch(r'\d+\.\d+\.\d+\.\d+', c['reply_from']), c
PY

# --- No camera, and no UDP port 80 -----------------------------------------------
# Without cap_net_bind_service (taken from root here) the interface sockets
# cannot bind port 80: the search still runs on the broadcast socket.
out="$LAN_DIR/none.out"; err="$LAN_DIR/none.err"
lan_host setpriv --bounding-set=-net_bind_service -- "$D" >"$out" 2>"$err"
rc=$?
lan_check "no camera: the search ran (exit 0)" test "$rc" -eq 0
lan_check "no camera: the header line alone" \
  test "$(cat "$out")" = "$(printf '"No.","Model","IP Address","Subnet Mask","  Version"\r')"
lan_check "no camera: the short explanation" contains "$err" "no camera found"
# A password given and no camera: the explanation says why no version was
# asked (no camera), not that no password was given.
printf '%s\n' "$PW" | lan_host "$D" --password-stdin --explain >/dev/null 2>"$LAN_DIR/none-pw.err"
lan_check "no camera, a password: the explanation names the missing cameras" \
  contains "$LAN_DIR/none-pw.err" "version queries: none (no camera found)"
lan_check "no camera: both interfaces probed, the loopback not" \
  bash -c "grep -q '^  norva0 (10.77.0.1/16): 3 probes sent' '$err' && grep -q '^  norva1 (10.78.0.1/16): 3 probes sent' '$err' && ! grep -q '^  lo ' '$err'"
lan_check "no port 80: the notice on standard error" contains "$err" "norva-discover: The search cannot receive every camera's reply"
lan_check "no port 80: the command that grants the capability" \
  contains "$err" "UDP port 80 could not be bound (Permission denied): run as root or grant the capability: sudo setcap cap_net_bind_service=ep $NORVA_BUILD_DIR/norva-bind80"

# --- The window's cameras, hostile texts among them -------------------------------
scenario="$LAN_DIR/window.txt"
cat >"$scenario" <<SCENARIO
defaults password=$PW
camera TK-S10   10.77.1.1/16 rev=1.23
camera TK-R353N 10.77.1.2/16 net=N5 sys=S6 cam=C7 lens=L8 mode=TK-R353YKP
camera TK-P97   10.77.1.3/24 version=12345678
camera TK-S10   10.77.1.4/16 http=refuse
camera TK-R353N 10.77.1.5/20 http=refuse
camera TK-S10   10.77.1.6/16 raw=system.id=TK-"Q"%0D%0A,x(10.77.1.6/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.7/16 raw=system.id==HYPERLINK("x")(10.77.1.7/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.8/16 raw=system.id=TK-%FF%E3%82%AB%E3%83%A1%E3%83%A9(10.77.1.8/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.9/16 raw=system.id=TK-S10(203.0.113.7/16)%26200%20OK%0D%0A
camera TK-S10   203.0.113.7/16 reply=none
camera TK-F4    10.77.1.10/16 http=500
camera TK-S10   10.77.1.11/16 raw=system.id=%09=1+2(10.77.1.11/16)%26200%20OK%0D%0A
camera TK-S10   10.77.1.12/16 raw=system.id=%0D=1+2(10.77.1.12/16)%26200%20OK%0D%0A
SCENARIO
lan_start_camsim "$scenario"

gui="$LAN_DIR/window-nopw.gui"
lan_host "$GUI" >"$gui" 2>/dev/null
"$ROWS_CSV" en <"$gui" >"$gui.csv"
out="$LAN_DIR/nopw.out"; err="$LAN_DIR/nopw.err"
lan_host "$D" >"$out" 2>"$err"
lan_check "window's cameras: 12 rows in the window" test "$(grep -c $'^row\t' "$gui")" -eq 12
lan_check "without a password: the bytes of the window's CTRL+C" same_bytes "$gui.csv" "$out"
lan_check "without a password: the window's status line on standard error" same_stderr_as_window "$gui" "$err"
# A TAB or a CR in front of a formula is a formula start too: guarded by a '.
printf '"'"'"'\t=1+2","10.77.1.11"' >"$LAN_DIR/tab.cell"
printf '"'"'"'\r=1+2","10.77.1.12"' >"$LAN_DIR/cr.cell"
lan_check "CSV: a model that begins with TAB then = gets a leading '" grep -qFf "$LAN_DIR/tab.cell" "$out"
lan_check "CSV: a model that begins with CR then = gets a leading '" grep -qFf "$LAN_DIR/cr.cell" "$out"

gui="$LAN_DIR/window-pw.gui"
NORVA_ADMIN_PASSWORD=$PW lan_host "$GUI" >"$gui" 2>/dev/null
"$ROWS_CSV" en <"$gui" >"$gui.csv"
(umask 077 && printf '%s\n' "$PW" >"$LAN_DIR/pw.private")
out="$LAN_DIR/file.out"; err="$LAN_DIR/file.err"
QT_LOGGING_RULES="norva.trace.debug=true" lan_host "$D" --password-file "$LAN_DIR/pw.private" >"$out" 2>"$err"
lan_check "with a password (--password-file, 16 jobs): the bytes of the window's CTRL+C" same_bytes "$gui.csv" "$out"
lan_check "with a password: the versions are there" contains "$out" '"002","TK-R353YKP","10.77.1.2","255.255.0.0","N5/ S6/ C7/ L8"'
lan_check "with a password: the window's reports, in list order, and its status line" same_stderr_as_window "$gui" "$err"
lan_check "traces on: the sends are traced" contains "$err" "norva.trace: nicNum:0, sendto:11"

# --jobs 1 (the window's pace) gives the same; the password from standard
# input appears in neither the argument vector nor the environment.
printf '%s\n' "$PW" >"$LAN_DIR/pw.stdin"
out1="$LAN_DIR/jobs1.out"
# (Started here rather than by lan_host_bg: a command started in the
# background reads /dev/null unless its own line redirects its input.)
ip netns exec "$LAN_HOST_NS" "$D" --jobs 1 --password-stdin <"$LAN_DIR/pw.stdin" >"$out1" 2>"$LAN_DIR/jobs1.err" &
pid=$!
LAN_PIDS+=("$pid")
for _ in $(seq 1 50); do
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$D" ] && break
  sleep 0.1
done
tr '\0' ' ' <"/proc/$pid/cmdline" >"$LAN_DIR/jobs1.cmdline" 2>/dev/null
tr '\0' '\n' <"/proc/$pid/environ" >"$LAN_DIR/jobs1.environ" 2>/dev/null
wait "$pid"
lan_check "--jobs 1 and --jobs 16: the same output" same_bytes "$out" "$out1"
lan_check "--password-stdin: the password is in no argument or variable of the process" \
  bash -c "grep -q -- '--password-stdin' '$LAN_DIR/jobs1.cmdline' && test -s '$LAN_DIR/jobs1.environ' && ! grep -qF '$PW' '$LAN_DIR/jobs1.cmdline' '$LAN_DIR/jobs1.environ'"

# --password-prompt on a terminal, without echo; JSON holds the window's values.
# Given "^C" for the password, it types Ctrl+C at the prompt and writes
# whether the terminal echoes again afterwards.
cat >"$LAN_DIR/prompt.py" <<'PY'
import os, pty, select, sys, termios, time
ns, program, password, transcript = sys.argv[1:5]
pid, fd = pty.fork()
if pid == 0:
    os.execvp('ip', ['ip', 'netns', 'exec', ns, program, '--password-prompt', '--json'])
data, sent, deadline = b'', False, time.time() + 60
while time.time() < deadline:
    ready, _, _ = select.select([fd], [], [], 0.5)
    if not ready:
        continue
    try:
        chunk = os.read(fd, 4096)
    except OSError:
        break
    if not chunk:
        break
    data += chunk
    if not sent and b'admin password: ' in data:
        os.write(fd, b'\x03' if password == '^C' else password.encode() + b'\n')
        sent = True
_, status = os.waitpid(pid, 0)
if password == '^C':
    data += b'\necho: %s\n' % (b'on' if termios.tcgetattr(fd)[3] & termios.ECHO else b'off')
open(transcript, 'wb').write(data)
sys.exit(os.waitstatus_to_exitcode(status) if sent else 99)
PY
tty="$LAN_DIR/prompt.tty"
python3 "$LAN_DIR/prompt.py" "$LAN_HOST_NS" "$D" "$PW" "$tty"
lan_check "--password-prompt: asked on the terminal, ran (exit 0)" test "$?" -eq 0
lan_check "--password-prompt: the password is not echoed" no_password_in "$tty"
lan_check "--json: parses and holds the window's cells, the parts and the interface" \
  python3 "$LAN_DIR/json_check.py" "$tty" "$gui"
python3 "$LAN_DIR/prompt.py" "$LAN_HOST_NS" "$D" "^C" "$tty.interrupted"
rc=$?
lan_check "--password-prompt: Ctrl+C at the prompt ends it (130), the terminal echoes again" \
  bash -c "test $rc -eq 130 && grep -q '^echo: on' '$tty.interrupted'"

# Ctrl+\ at the prompt, with nobody to put the terminal right afterwards
# (no shell): the program quits by SIGQUIT and leaves the terminal's
# settings (stty -a) as they were before it started.
cat >"$LAN_DIR/prompt_quit.py" <<'PY'
import os, select, subprocess, sys, termios, time
ns, program, report = sys.argv[1:4]
master, slave = os.openpty()
stty = lambda: subprocess.run(['stty', '-a', '-F', os.ttyname(slave)], capture_output=True, text=True).stdout
before = stty()
pid = os.fork()
if pid == 0:
    os.close(master)
    os.login_tty(slave)
    os.execvp('ip', ['ip', 'netns', 'exec', ns, program, '--password-prompt'])
data, deadline = b'', time.time() + 30
while b'admin password: ' not in data and time.time() < deadline:
    if select.select([master], [], [], 0.5)[0]:
        data += os.read(master, 4096)
echo = termios.tcgetattr(slave)[3] & termios.ECHO
os.write(master, b'\x1c')
_, status = os.waitpid(pid, 0)
after = stty()
with open(report, 'w') as f:
    f.write('asked: %s\n' % ('yes' if b'admin password: ' in data else 'no'))
    f.write('echo at the prompt: %s\n' % ('on' if echo else 'off'))
    f.write('ended by: %s\n' % (('signal %d' % os.WTERMSIG(status)) if os.WIFSIGNALED(status)
                                else 'exit %d' % os.WEXITSTATUS(status)))
    f.write('terminal as before: %s\n' % ('yes' if after == before else 'no'))
    f.write('--- stty -a before\n%s--- after\n%s' % (before, after))
PY
python3 "$LAN_DIR/prompt_quit.py" "$LAN_HOST_NS" "$D" "$LAN_DIR/prompt.quit"
lan_check "--password-prompt: Ctrl+\\ quits (SIGQUIT) and leaves the terminal as it was (stty -a)" \
  has_lines "$LAN_DIR/prompt.quit" 'asked: yes' 'echo at the prompt: off' 'ended by: signal 3' 'terminal as before: yes'

# Ctrl+Z at the prompt and fg in an interactive shell with job control:
# while stopped the terminal is the shell's; after fg echo is off again and
# the question comes again, so nothing typed then is shown; Ctrl+C then
# leaves the terminal as stty -a showed it before.
cat >"$LAN_DIR/prompt_job.py" <<'PY'
import os, pty, select, sys, termios, time
ns, program, work = sys.argv[1:4]
pid, fd = pty.fork()
if pid == 0:
    os.execvpe('ip', ['ip', 'netns', 'exec', ns, 'bash', '--norc', '--noprofile', '-i'],
               {'PATH': os.environ['PATH'], 'PS1': 'norva$ ', 'TERM': 'dumb', 'HISTFILE': ''})
data, seen = b'', 0
def wait_for(text, timeout=20):
    global data, seen
    deadline = time.time() + timeout
    while time.time() < deadline:
        at = data.find(text, seen)
        if at >= 0:
            seen = at + len(text)
            return True
        if select.select([fd], [], [], 0.2)[0]:
            try:
                data += os.read(fd, 4096)
            except OSError:
                break
    return False
def run(line):
    os.write(fd, line.encode() + b'\n')
    return wait_for(b'norva$ ')
echo = lambda: 'on' if termios.tcgetattr(fd)[3] & termios.ECHO else 'off'
results = []
wait_for(b'norva$ ')
run('stty -a >%s/job.before' % work)
os.write(fd, ('%s --password-prompt\n' % program).encode())
results.append('asked: %s' % ('yes' if wait_for(b'admin password: ') else 'no'))
os.write(fd, b'\x1a')
results.append('stopped: %s' % ('yes' if wait_for(b'Stopped') and wait_for(b'norva$ ') else 'no'))
os.write(fd, b'fg\n')
results.append('asked again after fg: %s' % ('yes' if wait_for(b'admin password: ', 5) else 'no'))
time.sleep(0.3)
results.append('echo after fg: %s' % echo())
os.write(fd, b'typed-after-fg')
time.sleep(0.5)
os.write(fd, b'\x03')
wait_for(b'norva$ ')
run('echo "status=$?"')
results.append('status: %s' % ('130' if b'status=130' in data else 'other'))
run('stty -a >%s/job.after' % work)
def ended(timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        if os.waitpid(pid, os.WNOHANG)[0] == pid:
            return True
        wait_for(b'norva$ ', 0.2)  # reads what the shell writes meanwhile
    return False
# A second exit ends a shell that still holds a stopped job (it ends the job).
os.write(fd, b'exit\n')
if not ended(10):
    os.write(fd, b'exit\n')
    ended(10)
results.append('typed after fg shown: %s' % ('yes' if b'typed-after-fg' in data else 'no'))
open('%s/job.report' % work, 'w').write('\n'.join(results) + '\n')
open('%s/job.tty' % work, 'wb').write(data)
PY
python3 "$LAN_DIR/prompt_job.py" "$LAN_HOST_NS" "$D" "$LAN_DIR"
lan_check "--password-prompt: Ctrl+Z stops it in the shell" has_lines "$LAN_DIR/job.report" 'asked: yes' 'stopped: yes'
lan_check "--password-prompt: after fg echo is off again and the question comes again" \
  has_lines "$LAN_DIR/job.report" 'asked again after fg: yes' 'echo after fg: off' 'typed after fg shown: no'
lan_check "--password-prompt: Ctrl+C after fg ends it (130)" has_lines "$LAN_DIR/job.report" 'status: 130'
lan_check "--password-prompt: Ctrl+Z, fg and Ctrl+C leave the terminal as stty -a showed it before" \
  cmp "$LAN_DIR/job.before" "$LAN_DIR/job.after"
lan_check "the password is in no output, report or trace" \
  no_password_in "$LAN_DIR"/*.out "$LAN_DIR"/*.err "$LAN_DIR"/*.gui
lan_check "no camera connection to the address a liar named" \
  bash -c "! grep -q 'http-accept cam=203.0.113.7 ' '$LAN_CAMSIM_LOG'"

# A password file others can read is refused before anything is sent.
cp "$LAN_DIR/pw.private" "$LAN_DIR/pw.open" && chmod 644 "$LAN_DIR/pw.open"
out="$LAN_DIR/open.out"; err="$LAN_DIR/open.err"
lan_host "$D" --password-file "$LAN_DIR/pw.open" >"$out" 2>"$err"
rc=$?
lan_check "--password-file readable by others: refused (exit 1), nothing printed" \
  bash -c "test $rc -eq 1 && ! test -s '$out' && grep -q 'can be read by others (mode 0644); make it private: chmod 600' '$err'"

# Japanese: the locale's language, as in the window.
gui="$LAN_DIR/window-ja.gui"
LANG=ja_JP.UTF-8 NORVA_ADMIN_PASSWORD=$PW lan_host "$GUI" >"$gui" 2>/dev/null
"$ROWS_CSV" ja <"$gui" >"$gui.csv"
out="$LAN_DIR/ja.out"; err="$LAN_DIR/ja.err"
LANG=ja_JP.UTF-8 lan_host "$D" --password-stdin <"$LAN_DIR/pw.stdin" >"$out" 2>"$err"
lan_check "Japanese, with a password: the bytes of the window's CTRL+C" same_bytes "$gui.csv" "$out"
lan_check "Japanese: the window's reports and status line" same_stderr_as_window "$gui" "$err"
lan_stop_camsim

# --- A camera's texts in the connection reports --------------------------------------
# Cameras that refuse the connection, whose models hold a C1 control (0x9B, a
# terminal's CSI) as invalid and as valid UTF-8, ESC sequences, BEL, DEL, a
# line feed and tab that would add a report line of their own, and Japanese.
scenario="$LAN_DIR/texts.txt"
cat >"$scenario" <<SCENARIO
defaults password=$PW http=refuse
camera TK-%9B2J%1B]0;x%07  10.77.4.1/16
camera TK-%C2%9B2J         10.77.4.2/16
camera TK-S10%1B[2J%7F     10.77.4.3/16
camera TK-S10%0A%09IP%20Address:%206.6.6.6 10.77.4.4/16
camera カメラ              10.77.4.5/16
camera TK-S10%E2%80%AE01.77.01 10.77.4.6/16
camera TK-S10%E2%80%A8%09IP%20Address:%206.6.6.7 10.77.4.7/16
SCENARIO
lan_start_camsim "$scenario"
gui="$LAN_DIR/texts.gui"
NORVA_ADMIN_PASSWORD=$PW lan_host "$GUI" >"$gui" 2>/dev/null
out="$LAN_DIR/texts.out"; err="$LAN_DIR/texts.err"
lan_host "$D" --password-file "$LAN_DIR/pw.private" >"$out" 2>"$err"
lan_check "camera texts: a report box for each camera in the window" test "$(messages_of "$gui")" -eq 7
lan_check "camera texts, redirected: the window's reports byte for byte" same_stderr_as_window "$gui" "$err"

# The same on a terminal (standard output and error on one pty), as CSV and
# as JSON: each report keeps its four lines, the camera's texts show "?" for
# every control, line feed and tab, and no byte of a control of theirs comes.
cat >"$LAN_DIR/tty_check.py" <<'PY'
import re, sys
data = open(sys.argv[1], 'rb').read()
# The progress line's own "\r...ESC[K" is the only escape sequence.
shown = re.sub(rb'\r?versions: [^\r\n]*\x1b\[K|\r\x1b\[K', b'', data)
controls = set(re.findall(rb'[\x00-\x08\x0b\x0c\x0e-\x1f\x7f]|\xc2[\x80-\x9f]', shown))
assert not controls and b'\x9b' not in shown, controls
# Nor any control that reorders the line on a bidi terminal.
assert not re.search('[\u061c\u200e\u200f\u202a-\u202e\u2066-\u2069]', shown.decode('utf-8')), 'direction control'
# Nor a line or paragraph separator, at which some terminals break the line.
assert not re.search('[\u2028\u2029]', shown.decode('utf-8')), 'line separator'

lines = shown.decode('utf-8').split('\r\n')  # the terminal turns "\n" into CR LF
for model in ['TK-\ufffd2J?]0;x?', 'TK-?2J', 'TK-S10?[2J?', 'TK-S10??IP Address: 6.6.6.6', 'カメラ', 'TK-S10?01.77.01',
              'TK-S10??IP Address: 6.6.6.7']:
    at = lines.index('\tModel: ' + model)
    assert lines[at - 2].startswith('Connect Error (') and lines[at - 1].startswith('\tNo. 00'), lines[at - 2:at + 2]
    assert re.fullmatch(r'\tIP Address: 10\.77\.4\.\d', lines[at + 1]), lines[at + 1]
assert not [l for l in lines if l.startswith('\tIP Address: 6.6.6.')]
if sys.argv[2] == 'json':
    assert '"model":"TK-\\u009b2J"' in shown.decode('utf-8')
    assert '"model":"TK-S10\\u202e01.77.01"' in shown.decode('utf-8')
    assert '"model":"TK-S10\\u2028\\tIP Address: 6.6.6.7"' in shown.decode('utf-8')
PY
tty="$LAN_DIR/texts.tty"
python3 "$LAN_SRC_DIR/tests/lan/fixtures/on_tty.py" "$tty" ip netns exec "$LAN_HOST_NS" "$D" --password-file "$LAN_DIR/pw.private"
rc=$?
lan_check "camera texts on a terminal (CSV): the reports' own lines, no control of a camera" \
  bash -c "test $rc -eq 0 && python3 '$LAN_DIR/tty_check.py' '$tty' csv"
python3 "$LAN_SRC_DIR/tests/lan/fixtures/on_tty.py" "$tty.json" ip netns exec "$LAN_HOST_NS" "$D" --json --password-file "$LAN_DIR/pw.private"
rc=$?
lan_check "camera texts on a terminal (JSON): U+009B escaped, no control of a camera" \
  bash -c "test $rc -eq 0 && python3 '$LAN_DIR/tty_check.py' '$tty.json' json"
lan_stop_camsim

# --- Two interfaces, the faults, Ctrl+C ----------------------------------------------
scenario="$LAN_DIR/faults.txt"
cat >"$scenario" <<SCENARIO
defaults password=$PW
camera TK-S10 10.77.3.1/16
camera TK-F4  10.77.3.2/16 malformed
camera TK-F6  10.77.3.3/16 oversize
camera TK-G6  10.77.3.4/16 dup=TK-OTHER
camera TK-P97 10.77.3.5/16 raw=system.id=TK-P97(10.77.3.5/33)%26200%20OK%0D%0A
camera TK-S10 10.77.3.6/16 raw=system.id=TK-S10(10.77.250.123456/16)%26200%20OK%0D%0A
camera TK-S10 192.168.77.7/24
camera TK-S10 10.77.3.20/16 http=trickle
camera TK-S10 10.77.3.21/16 http=silent
camera TK-S10 10.77.3.22/16 http=silent
range  TK-G6  10.78.1.1/16 3
SCENARIO
# 10.77.3.20 answers one byte each 10 ms: its exchange takes about 2 s.
lan_start_camsim "$scenario" --trickle-ms 10
out="$LAN_DIR/two.out"; err="$LAN_DIR/two.err"
lan_host "$D" --json --explain >"$out" 2>"$err"
cat >"$LAN_DIR/two_check.py" <<'PY'
import json, sys
cameras = {c['ip_address']: c for c in json.load(open(sys.argv[1]))}
want = {'10.77.3.1': 'norva0', '10.77.3.4': 'norva0', '192.168.77.7': 'norva0', '10.77.3.20': 'norva0',
        '10.77.3.21': 'norva0', '10.77.3.22': 'norva0', '10.78.1.1': 'norva1', '10.78.1.2': 'norva1',
        '10.78.1.3': 'norva1'}
assert {a: c['interface'] for a, c in cameras.items()} == want, cameras.keys()
assert cameras['10.77.3.4']['model'] == 'TK-G6'
PY
lan_check "two interfaces: the cameras behind each, with the interface each answered on" \
  python3 "$LAN_DIR/two_check.py" "$out"
lan_check "two interfaces: both probed, the loopback not" \
  bash -c "grep -q '^  interface norva0 (10.77.0.1/16)' '$err' && grep -q '^  interface norva1 (10.78.0.1/16)' '$err' && ! grep -q '^  interface lo ' '$err'"
lan_check "--explain: UDP port 80 bound and the group joined" contains "$err" "UDP port 80: bound, member of 239.0.255.254"
lan_check "--explain: a reply too long" grep -qE 'rejected, too long \(over 1024 bytes\): [0-9]+ \(from [0-9., ]*10\.77\.3\.3\b' "$err"
lan_check "--explain: a malformed reply" grep -qE 'rejected, malformed .*: [0-9]+ \(from [0-9., ]*10\.77\.3\.2\b' "$err"
lan_check "--explain: a bad address field" grep -qE 'rejected, bad address field \(16 bytes or more\): [0-9]+ \(from 10\.77\.3\.6\)' "$err"
lan_check "--explain: a bad prefix length" grep -qE 'rejected, bad prefix length \(not 0 to 32\): [0-9]+ \(from 10\.77\.3\.5\)' "$err"
lan_check "--explain: duplicates" grep -qE 'duplicate \(an address already listed\): [0-9]+ \(from ' "$err"
lan_check "--explain: a camera from another subnet than the interface's" \
  contains "$err" "listed, but from another subnet than the interface's: 1 (from 192.168.77.7)"
lan_check "--explain: our own broadcast coming back is named as such" grep -qE 'not a reply: a probe .*\(from 10\.77\.0\.1\)' "$err"

out="$LAN_DIR/norva1.out"; err="$LAN_DIR/norva1.err"
lan_host "$D" --interface norva1 --json --explain >"$out" 2>"$err"
lan_check "--interface norva1: only the cameras behind it" \
  test "$(python3 -c 'import json,sys; print(" ".join(sorted(c["ip_address"] for c in json.load(open(sys.argv[1])))))' "$out")" = "10.78.1.1 10.78.1.2 10.78.1.3"
# Each interface's socket sends the broadcast out of its own interface: an
# interface that is not searched is not probed at all, so nothing of norva0
# comes back.
lan_check "--interface norva1: norva0 is not probed, nothing comes back from its cameras" \
  bash -c "! grep -qE 'from [0-9., ]*10\.77\.' '$err' && grep -q 'broadcast to 255.255.255.255:80: sent by each interface' '$err'"
lan_check "--interface norva1: its socket sent three broadcasts and three multicasts" \
  grep -qx '    3 probes sent and 3 broadcasts' "$err"

# Ctrl+C while the trickling camera is asked (one job: the cameras after it
# wait): no further camera is asked, the exchange under way still ends with
# its answer, the list is printed, exit 130.  A second Ctrl+C abandons the
# exchange under way.
interrupt_at_trickle() {
  local signals="$1" out="$2" before pid signalled
  before=$(grep -c 'http-accept cam=10.77.3.20 ' "$LAN_CAMSIM_LOG")
  ip netns exec "$LAN_HOST_NS" env --default-signal=INT "$D" --jobs 1 --password-file "$LAN_DIR/pw.private" \
    >"$out" 2>"$out.err" &
  pid=$!
  LAN_PIDS+=("$pid")
  for _ in $(seq 1 200); do
    [ "$(grep -c 'http-accept cam=10.77.3.20 ' "$LAN_CAMSIM_LOG")" -gt "$before" ] && break
    sleep 0.1
  done
  signalled=$(date +%s%N)
  kill -INT "$pid"
  if [ "$signals" -eq 2 ]; then sleep 0.3; kill -INT "$pid"; fi
  for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  ENDED_MS=$(( ($(date +%s%N) - signalled) / 1000000 ))
  wait "$pid"
}
row_of() { grep -F "\"$2\"" "$1"; }
out="$LAN_DIR/ctrlc.out"
interrupt_at_trickle 1 "$out"
rc=$?
lan_check "Ctrl+C: exit 130" test "$rc" -eq 130
lan_check "Ctrl+C: ended, not hung (${ENDED_MS} ms after the signal)" test "$ENDED_MS" -lt 8000
lan_check "Ctrl+C: the exchange under way ended with its answer" \
  test "$(row_of "$out" 10.77.3.20 | cut -d, -f5)" = "$(printf '"R3.20"\r')"
lan_check "Ctrl+C: what was found is printed, the cameras after it without a version" \
  bash -c "grep -q '\"10.77.3.1\",\"255.255.0.0\",\"R3.1\"' '$out' && grep -q '\"10.77.3.22\",\"255.255.0.0\",\"\"' '$out'"
lan_check "Ctrl+C: no camera asked after it" \
  bash -c "! grep -qE 'http-accept cam=10\.77\.3\.2[12] ' '$LAN_CAMSIM_LOG'"
out="$LAN_DIR/ctrlc2.out"
interrupt_at_trickle 2 "$out"
rc=$?
lan_check "Ctrl+C twice: exit 130, ended (${ENDED_MS} ms after the first)" \
  bash -c "test $rc -eq 130 && test $ENDED_MS -lt 8000"
lan_check "Ctrl+C twice: the exchange under way is abandoned" \
  test "$(row_of "$out" 10.77.3.20 | cut -d, -f5)" = "$(printf '""\r')"
lan_stop_camsim

# --- Usage ---------------------------------------------------------------------------
for args in "--jobs 0" "--json --table" "--password $PW" "--colour"; do
  # shellcheck disable=SC2086
  lan_host "$D" $args >"$LAN_DIR/usage.out" 2>"$LAN_DIR/usage.err"
  rc=$?
  lan_check "usage error ($args): exit 2, one line with a hint to --help, nothing else" \
    bash -c "test $rc -eq 2 && test \$(wc -l <'$LAN_DIR/usage.err') -eq 1 && grep -q -- '--help' '$LAN_DIR/usage.err' && ! test -s '$LAN_DIR/usage.out' && ! grep -qF '$PW' '$LAN_DIR/usage.err'"
done
lan_host "$D" --interface nosuch0 >/dev/null 2>"$LAN_DIR/noif.err"
lan_check "an interface that does not exist: nothing searched (exit 1)" \
  bash -c "test $? -eq 1 && grep -q 'no interface named nosuch0' '$LAN_DIR/noif.err'"
lan_host "$D" --help >"$LAN_DIR/help.out"
lan_check "--help explains the exit statuses" bash -c "test $? -eq 0 && grep -q '^Exit status' '$LAN_DIR/help.out'"
lan_check "--help gives the capability to the port-80 helper, never to norva-discover" \
  bash -c "grep -q 'setcap cap_net_bind_service=ep /usr/libexec/norva-search/norva-bind80' '$LAN_DIR/help.out' && ! grep -q 'setcap.*norva-discover' '$LAN_DIR/help.out'"

lan_result
