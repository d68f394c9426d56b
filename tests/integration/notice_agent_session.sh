#!/usr/bin/env bash
# The real executable's notice agent lives for the user's session and no longer: it ends when the session bus it
# started on goes away, and cleanly (exit code 0, its lock let go) on a hang-up or a termination, as at a log-off.
# Each case has its own bus, data folder and engine folder (no engine listens there).
# Usage: notice_agent_session.sh ORTAVO DBUS_DAEMON
set -euo pipefail
app="$1"
dbus_daemon="$2"
scratch="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Polls up to 30 s; the limit is only a safety net.
until_true() {
  for _ in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.05
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null; }
# The agent handles SIGHUP itself once its loop runs (bit 1 of the caught-signal mask); before that, the process
# may still be the shell that starts it.
catches_hangup() {
  [[ "$(readlink "/proc/$1/exe")" == "$(readlink -f "$app")" ]] &&
    (($(printf '%d' "0x$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status")") & 1))
}

# Starts a private bus and an agent on it; sets `bus` and `agent`.
start_agent_on_bus() {
  local case_dir="$scratch/$1"
  mkdir -p "$case_dir"/{home,appdata,config,cache,data,pipe} "$case_dir/runtime"
  chmod 700 "$case_dir/runtime"
  "$dbus_daemon" --session --nofork --nopidfile --print-address=3 3>"$case_dir/address" >/dev/null 2>&1 &
  bus=$!
  pids+=("$bus")
  until_true test -s "$case_dir/address" || fail "$1: the bus did not start"
  env -i PATH="$PATH" HOME="$case_dir/home" APPDATA="$case_dir/appdata" XDG_CONFIG_HOME="$case_dir/config" \
    XDG_CACHE_HOME="$case_dir/cache" XDG_DATA_HOME="$case_dir/data" XDG_RUNTIME_DIR="$case_dir/runtime" \
    ORTAVO_PIPE_DIR="$case_dir/pipe" DBUS_SESSION_BUS_ADDRESS="$(head -n1 "$case_dir/address")" \
    "$app" --notice-agent &
  agent=$!
  pids+=("$agent")
  until_true catches_hangup "$agent" || fail "$1: the agent's loop did not start"
}

# Ends the case's agent by `how` and expects a clean end.
expect_clean_end() {
  local name="$1" how="$2"
  start_agent_on_bus "$name"
  case "$how" in
    bus) kill -TERM "$bus" ;;
    *) kill "-$how" "$agent" ;;
  esac
  until_true gone "$agent" || fail "$name: the agent outlived it"
  local status=0
  wait "$agent" || status=$?
  ((status == 0)) || fail "$name: the agent ended with status $status"
  kill -TERM "$bus" 2>/dev/null || true
  echo "ok: $name"
}

expect_clean_end "the session bus goes away" bus
expect_clean_end "a hang-up" HUP
expect_clean_end "a termination" TERM
