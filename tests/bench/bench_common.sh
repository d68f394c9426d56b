# Sourced by the benchmark scripts: the build's programs a run needs, a private scratch folder, and the ending of
# every process a run started, including those that outlive their parent (the notice agent, by design).

# bench_setup NAME USAGE BUILD_DIR [PROGRAM...]: sets build, client, bare, engine (each built, as is every
# further PROGRAM, given relative to the build folder), an empty private scratch folder, and started=().
bench_setup() {
  local name="$1" usage="$2" dir="$3" program
  shift 3
  [[ -n "$dir" ]] || { echo "usage: $usage" >&2; exit 2; }
  build="$(cd "$dir" && pwd)"
  client="$build/src/ortavo"
  bare="$build/tests/startup_bare_view"
  engine="$build/tools/dev-engine/ortavo-dev-engine"
  for program in "$client" "$bare" "$engine" "${@/#/$build/}"; do
    [[ -x "$program" ]] || { echo "$name: $program is not built" >&2; exit 2; }
  done
  scratch="$(mktemp -d)"
  chmod 700 "$scratch"
  started=()
}

# Fresh private folders for one run of one program in the scratch folder: its settings, caches and data (the web
# engine's and the GL driver's shader cache among them) start empty, as on a first start, and nothing reaches the
# real home. Sets run_env for `env "${run_env[@]}" PROGRAM`; the runs share $scratch/pipe and $scratch/runtime.
fresh=0
folders() {
  local dir="$scratch/run$((++fresh))"
  mkdir -p "$dir"/{config,app,home,cache,data,state} "$scratch/pipe" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  run_env=(ORTAVO_PIPE_DIR="$scratch/pipe" XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$dir/config"
    APPDATA="$dir/app" HOME="$dir/home" XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data"
    XDG_STATE_HOME="$dir/state")
}

# The processes whose environment holds ENTRY ("NAME=value"), one id a line.
pids_with_environment() {
  local entry="$1" environ
  for environ in /proc/[0-9]*/environ; do
    if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "$entry"; then
      environ="${environ#/proc/}"
      echo "${environ%/environ}"
    fi
  done
}

end_with_environment() {
  local pid
  for pid in $(pids_with_environment "$1"); do kill "$pid" 2>/dev/null || true; done
}

# Ends what the run started itself.
end_started() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
}
