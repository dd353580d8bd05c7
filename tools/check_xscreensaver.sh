#!/usr/bin/env bash
# The installed hack under the real XScreenSaver daemon: installs the build
# under a prefix of its own (not /usr, so the hack is named by its full path
# in the programs list, as the README says), starts a private Xvfb and the
# daemon with a ~/.xscreensaver of its own in a temporary HOME, selects the
# hack, waits for the hack's process to draw into the daemon's window (pixels
# not black), deactivates, and checks that the process is gone within 2 s of
# the daemon ending it and
# that EMBER.INI in the temporary ~/.config/emberfall is whole (the lines of a
# fresh one, values aside). The daemon launches no hacks for root, so as root
# the daemon runs as nobody.
#
#   tools/check_xscreensaver.sh BUILD_DIR WINDOW_LIT
set -euo pipefail
build=$(realpath "${1:?usage: check_xscreensaver.sh BUILD_DIR WINDOW_LIT}")
lit=$(realpath "${2:?usage: check_xscreensaver.sh BUILD_DIR WINDOW_LIT}")
log() { echo "check_xscreensaver: $*"; }
fail() {
  echo "check_xscreensaver: FAIL: $*" >&2
  [ -f "$work/daemon.log" ] && sed 's/^/  daemon: /' "$work/daemon.log" >&2
  exit 1
}
for tool in Xvfb xscreensaver xscreensaver-command; do
  command -v "$tool" >/dev/null || { echo "check_xscreensaver: no $tool (tools/setup.sh installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

prefix=$work/usr/local
cmake --install "$build" --prefix "$prefix" >"$work/install.log"
hack=$prefix/libexec/xscreensaver/emberfall
ember=$(realpath "$prefix/bin/ember")
home=$work/home
mkdir -p "$home"
cat >"$home/.xscreensaver" <<CONF
timeout:	0:30:00
lock:		False
fade:		False
unfade:		False
splash:		False
dpmsEnabled:	False
mode:		one
selected:	0
programs:								      \\
				$hack --root \\n\\

CONF

as=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$work"
  chmod 755 "$work"
  as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
user_env=(env -i PATH=/usr/bin:/bin HOME="$home")

xs_command() { "${as[@]}" "${user_env[@]}" DISPLAY="$display" xscreensaver-command "$@" 2>&1; }
# A private X server and the daemon on it, answering within 15 s. On a loaded
# machine a daemon has been seen to stop in its start-up (after "running in
# process"); then both are started afresh, once.
start_daemon() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
  done
  [ -s "$work/display" ] || fail "Xvfb gave no display: $(cat "$work/xvfb.log")"
  display=:$(head -n1 "$work/display")
  log "Xvfb on $display"
  "${as[@]}" "${user_env[@]}" DISPLAY="$display" xscreensaver -no-splash -verbose >"$work/daemon.log" 2>&1 &
  daemon_pid=$!
  pids+=("$daemon_pid")
  for _ in $(seq 150); do
    xs_command -version >/dev/null && return 0
    sleep 0.1
  done
  return 1
}
if ! start_daemon; then
  log "the daemon does not answer (state: $(sed -n 's/^State:\t//p' "/proc/$daemon_pid/status" 2>/dev/null)," \
    "in $(cat "/proc/$daemon_pid/wchan" 2>/dev/null)); its log:"
  sed 's/^/  daemon: /' "$work/daemon.log"
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
  start_daemon || fail "the daemon does not answer"
fi
log "daemon: $(xs_command -version)"
log "-select 1: $(xs_command -select 1)"

# The hack's process: the installed ember, whatever the daemon starts it through.
hack_pid=
for _ in $(seq 200); do
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/exe" 2>/dev/null)" = "$ember" ]; then hack_pid=${p#/proc/}; fi
  done
  [ -n "$hack_pid" ] && break
  sleep 0.1
done
[ -n "$hack_pid" ] || fail "no process of $ember started"
window=$(tr '\0' '\n' <"/proc/$hack_pid/environ" | sed -n 's/^XSCREENSAVER_WINDOW=//p')
[ -n "$window" ] || fail "the hack has no XSCREENSAVER_WINDOW"
log "hack pid $hack_pid: $(tr '\0' ' ' <"/proc/$hack_pid/cmdline")(window $window)"

# Drawn: more than 100 pixels lit, and the picture moving (the
# daemon's own black window does not).
start=$(date +%s%N)
first=
for _ in $(seq 200); do
  read -r count width height hash < <("$lit" "$display" "$window" || echo 0 0 0 none)
  if [ "$width" -gt 0 ] && [ "$count" -gt 100 ]; then
    if [ -z "$first" ]; then
      first=$hash
    elif [ "$hash" != "$first" ]; then
      break
    fi
  fi
  sleep 0.1
done
[ -n "$first" ] && [ "$hash" != "$first" ] ||
  fail "the daemon's window $window shows no moving picture ($count of ${width}x$height lit)"
log "the daemon's window $window (${width}x$height): $count pixels not black and moving," \
  "$((($(date +%s%N) - start) / 1000000)) ms after the hack was seen"

# Deactivated as soon as the picture moves, the opening title's hold
# included: the locker's end cuts it short.
log "-deactivate: $(xs_command -deactivate)"
# The 2 s count from the moment the daemon's helper says it ends the hack (on
# a loaded machine the daemon itself may take a while to get there), within
# 10 s of -deactivate in all.
deactivated=$(date +%s%N)
told=
while [ -e "/proc/$hack_pid" ] && ! grep -q '^State:.*Z' "/proc/$hack_pid/status" 2>/dev/null; do
  now=$(date +%s%N)
  if [ -z "$told" ] && grep -q "killing pid $hack_pid " "$work/daemon.log"; then told=$now; fi
  if [ -n "$told" ] && [ $((now - told)) -ge 2000000000 ] ||
    [ $((now - deactivated)) -ge 10000000000 ]; then
    for t in "/proc/$hack_pid"/task/*; do
      echo "  thread ${t##*/}: $(sed -n 's/^State:\t//p' "$t/status") in $(cat "$t/wchan")" >&2
    done
    if [ -n "$told" ]; then
      fail "hack pid $hack_pid still there $(((now - told) / 1000000)) ms after the daemon ended it"
    fi
    fail "hack pid $hack_pid still there 10 s after -deactivate (the daemon never said it ended it)"
  fi
  sleep 0.02
done
now=$(date +%s%N)
after=before
[ -z "$told" ] || after="$(((now - told) / 1000000)) ms after"
log "hack pid $hack_pid gone $(((now - deactivated) / 1000000)) ms after -deactivate ($after" \
  "the daemon said it ended it)"

# EMBER.INI in the user's config folder, as a fresh one's lines (values
# aside: the orbit moved the viewer), and nothing beside the executable.
ini=$home/.config/emberfall/EMBER.INI
[ -f "$ini" ] || fail "no $ini"
mkdir "$work/fresh"
"$ember" --headless --drive "$work/fresh" --timeout 1 -R >/dev/null 2>&1 || true
if ! diff -u <(sed 's/=.*/=/' "$work/fresh/EMBER.INI") <(sed 's/=.*/=/' "$ini") >&2; then
  fail "EMBER.INI is not whole (- a fresh one, + after the run)"
fi
tr -d '\r' <"$ini" | grep -qx 'running=n' || fail "EMBER.INI: running is not n after the run"
[ -z "$(find "$prefix" -iname ember.ini)" ] || fail "the hack wrote beside its executable"
log "EMBER.INI whole: $(wc -l <"$ini") lines, running=n"
grep -i 'emberfall\|ember ' "$work/daemon.log" | sed 's/^/  daemon: /' || true
log "ok"
