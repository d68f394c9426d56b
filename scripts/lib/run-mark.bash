# Sourced by scripts/run and scripts/test: marks every process a run starts, and finds and ends them.
# `mark_run` exports ORTAVO_RUN_MARK; every process started afterwards inherits it, whoever starts it (the
# client's web processes and notice agent, engines, the virtual display and its bus), so the end of the run
# finds them all, and only them: another developer's clients on the same machine carry no such mark.

mark_run() { export ORTAVO_RUN_MARK="run-$$-$RANDOM$RANDOM"; }

# Fills `marked` with the marked processes but this shell, with builtins only (a helper process would carry
# the mark itself).
marked=()
find_marked() {
  marked=()
  local environ pid entry entries
  for environ in /proc/[0-9]*/environ; do
    pid="${environ#/proc/}"
    pid="${pid%/environ}"
    [[ "$pid" == "$$" ]] && continue
    mapfile -d '' entries 2>/dev/null <"$environ" || continue
    for entry in "${entries[@]}"; do
      if [[ "$entry" == "ORTAVO_RUN_MARK=$ORTAVO_RUN_MARK" ]]; then
        marked+=("$pid")
        break
      fi
    done
  done
}

# Waits up to $1 tenths of a second for the marked processes to end; true when none is left (`marked` then
# holds what is still running).
marked_end_within() {
  local tenth
  for ((tenth = 0; tenth <= $1; tenth++)); do
    find_marked
    ((${#marked[@]})) || return 0
    ((tenth == $1)) || sleep 0.1
  done
  return 1
}

# Ends the marked processes: SIGTERM first (the client quits through its exit path, which puts the desktop's
# proxy settings back), SIGKILL for what still runs five seconds later.
end_marked() {
  find_marked
  ((${#marked[@]})) || return 0
  kill -TERM "${marked[@]}" 2>/dev/null || true
  marked_end_within 50 && return 0
  kill -KILL "${marked[@]}" 2>/dev/null || true
  marked_end_within 50 || true
}
