#!/usr/bin/env bash
# What a windowed program costs on a display without a GPU: runs COMMAND on a
# fresh virtual X display (Xvfb) behind a protocol tracer (xtrace), lets it warm
# up, then over SECONDS counts the pictures it sends to the X server and the CPU
# time its threads use, from the scheduler's accounting in /proc/PID/task.
#
# A picture is a run of image puts (core PutImage or MIT-SHM PutImage) with no
# other request between them: a window updated in several row bands is one
# picture, not one per band. Tiny puts (a 1 x 1 cursor bitmap) are not counted.
#
# Prints one line: cpu (percent of one core), pictures a second, and CPU
# milliseconds per picture. Needs the Debian packages xvfb and xtrace (and
# xscreensaver-data-extra to compare with its fireworkx). With PRESENT_COST_TRACE
# set, the protocol trace is kept in that file. It knows nothing of the program
# it measures.
#
#   tools/present_cost.sh [--seconds N] [--warmup N] -- COMMAND [ARG ...]
#   tools/present_cost.sh -- build/default/bin/vgademo --scale 1
#   tools/present_cost.sh -- /usr/libexec/xscreensaver/fireworkx -geometry 640x480
set -euo pipefail

seconds=10
warmup=2
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --warmup) warmup=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "present_cost: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: present_cost.sh [--seconds N] [--warmup N] -- COMMAND [ARG ...]" >&2
  exit 2
fi
for tool in Xvfb xtrace; do
  if ! command -v "$tool" >/dev/null; then
    echo "present_cost: $tool missing (apt-get install xvfb xtrace)" >&2
    exit 2
  fi
done

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -n "${PRESENT_COST_TRACE:-}" ]; then cp "$work/trace" "$PRESENT_COST_TRACE"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# A free display number for the server and one for the tracer in front of it.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X11-unix/X$((display + 1))" ]; do
  display=$((display + 2))
done
Xvfb ":$display" -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
xtrace -k -n -d ":$display" -D ":$((display + 1))" -o "$work/trace" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$((display + 1))" ] && break; sleep 0.1; done

DISPLAY=":$((display + 1))" SDL_AUDIODRIVER=dummy "$@" >"$work/out" 2>&1 &
app=$!
pids+=("$app")

# CPU nanoseconds of the process's threads so far (the scheduler's own count,
# finer than the clock ticks of /proc/PID/stat).
cpu_ns() { cat /proc/"$app"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%d\n", n }'; }
# Pictures in the trace so far: runs of puts of more than one pixel.
pictures() {
  awk '/: PutImage / && !/width=1 height=1 / { if (!run) n++; run = 1; next }
       /^[0-9]+:<:[0-9a-f]+:/ { run = 0 }
       END { print n + 0 }' "$work/trace"
}

sleep "$warmup"
t0=$(cpu_ns)
p0=$(pictures)
s0=$(date +%s.%N)
sleep "$seconds"
t1=$(cpu_ns)
p1=$(pictures)
s1=$(date +%s.%N)
awk -v t="$((t1 - t0))" -v p="$((p1 - p0))" -v s0="$s0" -v s1="$s1" 'BEGIN {
  wall = s1 - s0; cpu = t / 1e9
  per = p > 0 ? sprintf("%.3f", 1000 * cpu / p) : "-"
  printf "cpu %.2f%% of a core, %.1f pictures/s, %s ms CPU per picture\n", 100 * cpu / wall,
         p / wall, per
}'
