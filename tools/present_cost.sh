#!/usr/bin/env bash
# What a windowed program costs on a display without a GPU: runs COMMAND on a
# fresh virtual X display (Xvfb) behind a protocol tracer (xtrace), lets it warm
# up, then over SECONDS counts the pictures it sends to the X server and the CPU
# time that its threads and the X server's use, from the scheduler's accounting
# in /proc/PID/task.
#
# A picture is a run of image puts (core PutImage or MIT-SHM PutImage) with no
# other request between them, ended also by a shared put that asks for the
# server's completion event: a window updated in several row bands is one
# picture, not one per band, and a program that waits for that event instead of
# a reply sends no other request between its pictures. Tiny puts (a 1 x 1
# cursor bitmap) are not counted.
# Each line of the trace is stamped with the time it came out of the tracer, so
# the intervals between pictures are measured as well.
#
# Prints one line: cpu (percent of one core: program plus X server, then each),
# pictures a second, the spread of the intervals between pictures (mean,
# standard deviation, 5th and 95th percentile), CPU milliseconds (program plus
# server) per picture, and the time from the program's start to its first
# picture (through the tracer, which adds a little). Needs the Debian packages xvfb, xtrace and perl (and
# xscreensaver-data-extra to compare with its fireworkx). With PRESENT_COST_TRACE
# set, the stamped protocol trace is kept in that file. It knows nothing of the
# program it measures.
#
#   tools/present_cost.sh [--seconds N] [--warmup N] [--screen WxH] [--display N] -- COMMAND [ARG ...]
#   tools/present_cost.sh -- build/default/bin/vgademo --scale 1
#   tools/present_cost.sh -- /usr/libexec/xscreensaver/fireworkx -geometry 640x480
#   tools/present_cost.sh --screen 1600x1200 -- /usr/libexec/xscreensaver/pyro -root
#
# --screen sets the virtual screen (default 1920x1200), --display the first
# display number tried for the server (it and the next one, for the tracer, must
# be free; default 90).
set -euo pipefail

seconds=10
warmup=2
screen=1920x1200
display=90
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --screen) screen=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "present_cost: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: present_cost.sh [--seconds N] [--warmup N] [--screen WxH] [--display N] -- COMMAND [ARG ...]" >&2
  exit 2
fi
if ! [[ "$screen" =~ ^[0-9]+x[0-9]+$ && "$display" =~ ^[0-9]+$ ]]; then
  echo "present_cost: --screen takes WxH, --display a number" >&2
  exit 2
fi
for tool in Xvfb xtrace perl; do
  if ! command -v "$tool" >/dev/null; then
    echo "present_cost: $tool missing (apt-get install xvfb xtrace perl)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
pids=()
tracer_socket=
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  # The tracer leaves its socket behind, which would keep its display number taken.
  if [ -n "$tracer_socket" ]; then rm -f "$tracer_socket"; fi
  if [ -n "${PRESENT_COST_TRACE:-}" ]; then cp "$work/trace" "$PRESENT_COST_TRACE"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number for the server and one for the tracer in front of it.
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X11-unix/X$((display + 1))" ]; do
  display=$((display + 2))
done
Xvfb ":$display" -screen 0 "${screen}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
server=$!
pids+=("$server")
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
# The tracer writes a line as each request or event passes; the stamper reads
# them as they come and puts the time in front.
mkfifo "$work/lines"
perl -MTime::HiRes=time -ne 'BEGIN { $| = 1 } printf "%.6f %s", time, $_' \
  <"$work/lines" >"$work/trace" &
pids+=($!)
xtrace -k -n -d ":$display" -D ":$((display + 1))" -o "$work/lines" >/dev/null 2>&1 &
pids+=($!)
tracer_socket="/tmp/.X11-unix/X$((display + 1))"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$((display + 1))" ] && break; sleep 0.1; done

launched=$(date +%s.%N)
DISPLAY=":$((display + 1))" SDL_AUDIODRIVER=dummy "$@" >"$work/out" 2>&1 &
app=$!
pids+=("$app")

# CPU nanoseconds of a process's threads so far (the scheduler's own count,
# finer than the clock ticks of /proc/PID/stat). %.0f: mawk's %d stops at 2^31.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }

sleep "$warmup"
a0=$(cpu_ns "$app")
x0=$(cpu_ns "$server")
s0=$(date +%s.%N)
sleep "$seconds"
a1=$(cpu_ns "$app")
x1=$(cpu_ns "$server")
s1=$(date +%s.%N)
sleep 0.2  # lines still on their way through the stamper
# Pictures: runs of puts of more than one pixel, each at the time of its first
# put, counted between s0 and s1.
awk -v a="$((a1 - a0))" -v x="$((x1 - x0))" -v s0="$s0" -v s1="$s1" -v launched="$launched" '
  / PutImage / && !/width=1 height=1 / {
    if (first == "") first = $1
    if (!run && $1 >= s0 && $1 < s1) t[n++] = $1
    run = !/ send-event=true/; next
  }
  $2 ~ /^[0-9]+:<:[0-9a-f]+:/ { run = 0 }
  END {
    wall = s1 - s0; app = a / 1e9; server = x / 1e9; cpu = app + server
    per = n > 0 ? sprintf("%.3f", 1000 * cpu / n) : "-"
    spread = "-"
    if (n > 2) {
      m = n - 1
      for (i = 0; i < m; i++) { d[i] = 1000 * (t[i + 1] - t[i]); sum += d[i] }
      mean = sum / m
      for (i = 0; i < m; i++) var += (d[i] - mean) ^ 2
      # insertion sort: a few thousand intervals at most
      for (i = 1; i < m; i++) { v = d[i]; for (j = i - 1; j >= 0 && d[j] > v; j--) d[j + 1] = d[j]; d[j + 1] = v }
      spread = sprintf("%.2f ms, sd %.2f, 5-95%% %.2f-%.2f", mean, sqrt(var / m), d[int(0.05 * m)],
                       d[int(0.95 * m)])
    }
    start = first != "" ? sprintf("%.0f ms", 1000 * (first - launched)) : "-"
    printf "cpu %.2f%% of a core (program %.2f%%, X server %.2f%%), %.1f pictures/s, interval %s, %s ms CPU per picture, first picture %s after start\n",
           100 * cpu / wall, 100 * app / wall, 100 * server / wall, n / wall, spread, per, start
  }' "$work/trace"
