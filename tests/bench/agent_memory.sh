#!/usr/bin/env bash
# Memory of the notice agent and of the whole client (a benchmark, not a test). Prints the agent's resident,
# anonymous and proportional memory, then the resident and proportional memory of the whole process tree of the
# client after its page has loaded (the interface process, its web engine's processes and the notice agent it
# starts) beside the same figures for a bare web view showing the same page, and the difference. Proportional
# set sizes (PSS) share the pages the processes of a tree have in common out among them, so they add up;
# resident sets count a shared page once per process. Run it on a display of its own:
#   scripts/with-display tests/bench/agent_memory.sh BUILD_DIR [SETTLE_SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_setup agent_memory "agent_memory.sh BUILD_DIR [SETTLE_SECONDS]" "${1:-}"
settle="${2:-20}"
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

# One line per process of the tree, then its sums; sets tree_rss and tree_pss (KiB).
tree() {
  local label="$1" mark="$2" pid rss p name
  tree_rss=0
  tree_pss=0
  echo
  echo "$label:"
  for pid in $(marked "$mark"); do
    rss="$(kib "$pid" VmRSS)" || continue
    p="$(pss "$pid")" || continue
    [[ -n "$rss" && -n "$p" ]] || continue
    name="$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | cut -c1-60)"
    printf '  resident %s  proportional %s  %s\n' "$(mib "$rss")" "$(mib "$p")" "${name##*/}"
    tree_rss=$((tree_rss + rss))
    tree_pss=$((tree_pss + p))
  done
  printf '  resident %s  proportional %s  the whole tree\n' "$(mib "$tree_rss")" "$(mib "$tree_pss")"
}

mkdir -p "$scratch/pipe" "$scratch/runtime" "$scratch/agent" "$scratch/client" "$scratch/config"
chmod 700 "$scratch/runtime"
"$engine" --demo --socket-dir "$scratch/pipe" >/dev/null 2>&1 &
started+=($!)
common=(ORTAVO_PIPE_DIR="$scratch/pipe" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/runtime")
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"

# The agent alone, once it has fetched the inbox and shown what it holds.
env "${common[@]}" ORTAVO_BENCH_MARK=agent APPDATA="$scratch/agent" "$client" --notice-agent >/dev/null 2>&1 &
agent_pid=$!
started+=("$agent_pid")
sleep "$settle"
echo
echo "notice agent (pid $agent_pid) after ${settle} s:"
printf '  resident %s  anonymous %s  file %s  proportional %s\n' "$(mib "$(kib "$agent_pid" VmRSS)")" \
  "$(mib "$(kib "$agent_pid" RssAnon)")" "$(mib "$(kib "$agent_pid" RssFile)")" "$(mib "$(pss "$agent_pid")")"
end_marked agent

env "${common[@]}" ORTAVO_BENCH_MARK=client APPDATA="$scratch/client" "$client" >/dev/null 2>&1 &
started+=($!)
sleep "$settle"
tree "the client after ${settle} s (interface, web engine, notice agent)" client
client_rss=$tree_rss client_pss=$tree_pss
end_marked client

env "${common[@]}" ORTAVO_BENCH_MARK=bare "$bare" >/dev/null 2>&1 &
started+=($!)
sleep "$settle"
tree "bare web view after ${settle} s (the yardstick)" bare
end_marked bare

echo
printf 'the client over a bare web view: resident %s  proportional %s\n' "$(mib $((client_rss - tree_rss)))" \
  "$(mib $((client_pss - tree_pss)))"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
