#!/usr/bin/env bash
# Memory of the notice agent and of the whole client (a benchmark, not a test). Prints the agent's resident,
# anonymous and proportional memory, then the resident and proportional memory of the whole process tree of the
# client after its page has loaded (the interface process, its web engine's processes and the notice agent it
# starts) beside the same figures for a bare web view showing the same page (tests/bench/startup_bare_view.cpp),
# and the difference. Both show the same first screen, sign-in (fresh private folders, the dev engine signed out),
# and compose the same way on this machine's GL. The two trees are measured in turns, SAMPLES pairs (3 unless
# given), each in fresh folders after SETTLE_SECONDS (20 unless given); the differences are printed pair by pair
# with their median and range. Proportional set sizes (PSS) share the pages the processes of a tree have in
# common out among them, so they add up; resident sets count a shared page once per process. Run it on a
# display of its own:
#   scripts/with-display tests/bench/agent_memory.sh BUILD_DIR [SETTLE_SECONDS] [SAMPLES]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_setup agent_memory "agent_memory.sh BUILD_DIR [SETTLE_SECONDS] [SAMPLES]" "${1:-}"
settle="${2:-20}"
samples="${3:-3}"
# The processes of one tree carry its mark in their environment (the web engine's processes inherit it, and
# the notice agent outlives the interface by design), so they are found, and ended, by it.
marked() { pids_with_environment "ORTAVO_BENCH_MARK=$1"; }
end_marked() { end_with_environment "ORTAVO_BENCH_MARK=$1"; }
cleanup() {
  end_started
  for mark in agent client bare; do end_marked "$mark"; done
  rm -rf "$scratch"
}
trap cleanup EXIT

kib() { awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/status" 2>/dev/null; }
pss() { awk '$1 == "Pss:" {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null; }
mib() { awk -v k="$1" 'BEGIN {printf "%7.1f MiB", k / 1024}'; }

# One line per process of the tree, then its sums, then what the tree holds by itself (its distinct pages,
# tests/bench/tree_pages.mjs); sets tree_rss, tree_pss and tree_own (KiB; tree_own empty if unknown).
tree() {
  local label="$1" mark="$2" pid rss p name pids own
  tree_rss=0
  tree_pss=0
  echo
  echo "$label:"
  pids="$(marked "$mark")"
  for pid in $pids; do
    rss="$(kib "$pid" VmRSS)" || continue
    p="$(pss "$pid")" || continue
    [[ -n "$rss" && -n "$p" ]] || continue
    name="$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60)"
    printf '  resident %s  proportional %s  %s\n' "$(mib "$rss")" "$(mib "$p")" "${name##*/}"
    tree_rss=$((tree_rss + rss))
    tree_pss=$((tree_pss + p))
  done
  printf '  resident %s  proportional %s  the whole tree\n' "$(mib "$tree_rss")" "$(mib "$tree_pss")"
  # shellcheck disable=SC2086 # one id a word
  read -r own own_anon < <(node "$here/tree_pages.mjs" $pids)
  tree_own=""
  if [[ "$own" =~ ^[0-9]+$ ]]; then
    tree_own=$own
    printf '  held by the tree itself (its distinct pages) %s, of them anonymous %s\n' "$(mib "$own")" "$(mib "$own_anon")"
  fi
}

mkdir -p "$scratch/pipe" "$scratch/runtime"
chmod 700 "$scratch/runtime"
"$engine" --demo --socket-dir "$scratch/pipe" >/dev/null 2>&1 &
started+=($!)
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# Fresh private folders for one run of one tree: its settings, caches and data (the web engine's and the GL
# driver's shader cache among them) start empty, as on a first start.
fresh=0
folders() {
  local dir="$scratch/run$((++fresh))"
  mkdir -p "$dir/config" "$dir/app" "$dir/home" "$dir/cache" "$dir/data"
  run_env=(ORTAVO_PIPE_DIR="$scratch/pipe" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$dir/config"
    APPDATA="$dir/app" HOME="$dir/home" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data")
}

# The agent alone, once it has fetched the inbox and shown what it holds.
folders
env "${run_env[@]}" ORTAVO_BENCH_MARK=agent "$client" --notice-agent >/dev/null 2>&1 &
agent_pid=$!
started+=("$agent_pid")
sleep "$settle"
echo
echo "notice agent (pid $agent_pid) after ${settle} s:"
printf '  resident %s  anonymous %s  file %s  proportional %s\n' "$(mib "$(kib "$agent_pid" VmRSS)")" \
  "$(mib "$(kib "$agent_pid" RssAnon)")" "$(mib "$(kib "$agent_pid" RssFile)")" "$(mib "$(pss "$agent_pid")")"
end_marked agent

# measure MARK LABEL PROGRAM...: one tree in fresh folders, printed after the settle time, then ended.
measure() {
  local mark="$1" label="$2"
  shift 2
  folders
  env "${run_env[@]}" ORTAVO_BENCH_MARK="$mark" "$@" >/dev/null 2>&1 &
  started+=($!)
  sleep "$settle"
  tree "$label after ${settle} s, pair $pair of $samples, load $(cut -d' ' -f1 /proc/loadavg)" "$mark"
  end_marked "$mark"
  # Its processes are gone before the next tree starts, so the two never share pages or the machine.
  for _ in $(seq 50); do [[ -z "$(marked "$mark")" ]] && break; sleep 0.1; done
}

rss_over=() pss_over=() own_over=()
for ((pair = 1; pair <= samples; pair++)); do
  measure client "the client (interface, web engine, notice agent)" "$client"
  client_rss=$tree_rss client_pss=$tree_pss client_own=$tree_own
  measure bare "bare web view (the yardstick)" "$bare"
  rss_over+=($((client_rss - tree_rss)))
  pss_over+=($((client_pss - tree_pss)))
  [[ -n "$client_own" && -n "$tree_own" ]] && own_over+=($((client_own - tree_own)))
done

# median and range of KiB figures, in MiB
spread() {
  printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "median %7.1f MiB  range %.1f to %.1f MiB", m / 1024, v[1] / 1024, v[NR] / 1024}'
}
echo
echo "the client over a bare web view, pair by pair:"
for ((i = 0; i < samples; i++)); do
  printf '  pair %d: resident %s  proportional %s  held by the tree %s\n' $((i + 1)) "$(mib "${rss_over[i]}")" \
    "$(mib "${pss_over[i]}")" "$( ((${#own_over[@]} > i)) && mib "${own_over[i]}" || echo unknown)"
done
echo "  resident summed:      $(spread "${rss_over[@]}")"
echo "  proportional summed:  $(spread "${pss_over[@]}")  (moves with what else runs: it shares pages out)"
if ((${#own_over[@]} == samples)); then
  echo "  held by the tree:     $(spread "${own_over[@]}")  (each page once, whoever else maps it)"
else
  echo "  held by the tree:     unknown (reading frame numbers from /proc/PID/pagemap needs CAP_SYS_ADMIN)"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
