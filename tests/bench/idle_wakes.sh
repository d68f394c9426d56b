#!/usr/bin/env bash
# Idle cost (a benchmark, not a test). First the whole process tree of the real client (CPU share and wake-ups,
# tests/bench/idle_faces.mjs) left alone on each face: sign-in, home disconnected, home connected, the locations list
# connected, the tray panel open (over the main window, and with the main window closed to the tray); in the light
# and the dark theme. Then the interface process with the dev engine connected and nothing happening, thread by
# thread, and the yardstick, a bare web view showing the same page, both as a tree and thread by thread; and the
# yardstick of the connected faces, a bare web view painted without compositing
# whose one line changes once a second (by a page timer, and by the host calling into the page as events reach the
# client's page): what the once-a-second traffic update costs a web view by itself. Wake-ups are voluntary context
# switches (each one a sleep, so each one a later wake-up) read from /proc at the start and the end of the window.
# Run it on a display of its own:
#   scripts/with-display tests/bench/idle_wakes.sh BUILD_DIR [SECONDS] [SETTLE_SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_setup idle_wakes "idle_wakes.sh BUILD_DIR [SECONDS] [SETTLE_SECONDS]" "${1:-}" tests/road_x11 tests/idle_tick_view
window="${2:-60}"
settle="${3:-15}"
ticking="$build/tests/idle_tick_view"
cleanup() {
  end_started
  # The client starts a notice agent, which outlives it by design; every run shares the scratch runtime folder.
  end_with_environment "XDG_RUNTIME_DIR=$scratch/runtime"
  rm -rf "$scratch"
}
trap cleanup EXIT

# One line per thread: tid, name, voluntary switches.
sample() {
  local pid="$1" task
  for task in /proc/"$pid"/task/*; do
    local tid="${task##*/}" name switches
    name="$(cat "$task/comm" 2>/dev/null)" || continue
    switches="$(awk '/^voluntary_ctxt_switches/ {print $2}' "$task/status" 2>/dev/null)" || continue
    echo "$tid $switches $name"
  done
}

# Prints the wake-ups per second of every thread of `pid` over the window, the busiest first, and their sum.
measure() {
  local label="$1" pid="$2"
  sleep "$settle"
  local before after
  before="$(sample "$pid")"
  sleep "$window"
  after="$(sample "$pid")"
  echo
  echo "$label (pid $pid), wake-ups over ${window} s after ${settle} s settling:"
  awk -v window="$window" '
    NR == FNR { start[$1] = $2; next }
    {
      tid = $1; count = $2; $1 = ""; $2 = ""; name = substr($0, 3)
      base = (tid in start) ? start[tid] : 0
      wakes = count - base
      total += wakes
      printf "%10.2f/s %8d  %-7s %s\n", wakes / window, wakes, tid, name
    }
    END { printf "%10.2f/s %8d  total of the process\n", total / window, total }
  ' <(echo "$before") <(echo "$after") | sort -rn
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for theme in light dark; do
  IDLE_THEME="$theme" ROAD_APP="$client" ROAD_ENGINE="$engine" ROAD_X11="$build/tests/road_x11" \
    ROAD_TRAYER="$(command -v trayer)" node "$here/idle_faces.mjs" "$window" "$settle" 2>/dev/null
done

folders
"$engine" --demo --socket-dir "$scratch/pipe" >/dev/null 2>&1 &
started+=($!)

env "${run_env[@]}" "$client" >/dev/null 2>&1 &
client_pid=$!
started+=("$client_pid")
measure "interface process, engine connected" "$client_pid"
kill "$client_pid" 2>/dev/null || true
wait "$client_pid" 2>/dev/null || true

folders
env "${run_env[@]}" "$bare" >/dev/null 2>&1 &
bare_pid=$!
started+=("$bare_pid")
# The bare view shows the client's first screen from its start, whose loading and first work take it some 20 s
# on this machine's software GL: it settles at least that long.
node "$here/idle_tree.mjs" "$bare_pid" "$window" "$((settle > 20 ? settle : 20))" \
  "the yardstick: a bare web view and its processes"
measure "bare web view" "$bare_pid"
kill "$bare_pid" 2>/dev/null || true
wait "$bare_pid" 2>/dev/null || true

for how in "" --from-host; do
  folders
  env "${run_env[@]}" "$ticking" ${how:+"$how"} >/dev/null 2>&1 &
  tick_pid=$!
  started+=("$tick_pid")
  node "$here/idle_tree.mjs" "$tick_pid" "$window" "$settle" \
    "the yardstick of a connected face: a bare web view whose one line changes once a second${how:+ (from the host)}"
  kill "$tick_pid" 2>/dev/null || true
  wait "$tick_pid" 2>/dev/null || true
done
echo
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
