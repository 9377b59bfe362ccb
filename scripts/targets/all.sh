#!/usr/bin/env bash
# Builds every target and runs each where this machine can: one line per
# target at the end, and a non-zero exit naming the targets that failed.
# The phases the scripts mark (where each one's time went) follow; they go
# to WLAN_WATCH_PHASES when that is set (.ci/run prints them at its end).
#
# With 8 cores or more two targets run side by side, each with its output
# in build/targets-logs/<target>.log, printed when it ends, and each suite
# runs as many files at once as its share of the cores allows (the cores
# less one, shared by the targets running and what .ci/run runs beside
# them): more, and the suites' child processes run past their tests'
# bounds. With fewer cores the targets run one after another.
# WLAN_WATCH_TARGET_JOBS sets how many run at once,
# WLAN_WATCH_TEST_CONCURRENCY the files a suite runs at once.
set -uo pipefail
here="$(dirname "$0")"
root="$(cd "$here/../.." && pwd)"
# WLAN_WATCH_TARGETS names the ones to run (.ci/run splits them in two).
read -r -a targets <<<"${WLAN_WATCH_TARGETS:-win-arm64 win-x64 linux-arm64 node-versions}"
if [ -z "${WLAN_WATCH_PHASES:-}" ]; then
  WLAN_WATCH_PHASES="$(mktemp)"
  trap 'rm -f "$WLAN_WATCH_PHASES"' EXIT
  export WLAN_WATCH_PHASES
  own_phases=1
fi
jobs="${WLAN_WATCH_TARGET_JOBS:-$([ "$(nproc)" -ge 8 ] && echo 2 || echo 1)}"
if [ "$jobs" -gt 1 ] && [ -z "${WLAN_WATCH_TEST_CONCURRENCY:-}" ]; then
  WLAN_WATCH_TEST_CONCURRENCY=$(( ($(nproc) - 1) / (jobs + 1) ))
  [ "$WLAN_WATCH_TEST_CONCURRENCY" -ge 1 ] || WLAN_WATCH_TEST_CONCURRENCY=1
  export WLAN_WATCH_TEST_CONCURRENCY
fi
failed=()
results=()
if [ "$jobs" -le 1 ]; then
  for t in "${targets[@]}"; do
    start=$SECONDS
    if bash "$here/$t.sh"; then
      results+=("target $t: passed ($((SECONDS - start)) s)")
    else
      results+=("target $t: FAILED ($((SECONDS - start)) s)")
      failed+=("$t")
    fi
    echo "${results[-1]}"
  done
else
  logs="$root/build/targets-logs"
  mkdir -p "$logs"
  declare -A pid started
  running=0
  # Starts the targets, at most $jobs at once; each one's log is printed as
  # it ends.
  finish_one() {
    local t status
    wait -n -p done_pid "${pid[@]}" 2>/dev/null
    status=$?
    for t in "${!pid[@]}"; do
      [ "${pid[$t]}" = "$done_pid" ] || continue
      unset "pid[$t]"
      echo "== target $t: its output"
      cat "$logs/$t.log"
      if [ "$status" -eq 0 ]; then
        results+=("target $t: passed ($((SECONDS - started[$t])) s, beside the others)")
      else
        results+=("target $t: FAILED ($((SECONDS - started[$t])) s, beside the others)")
        failed+=("$t")
      fi
      echo "${results[-1]}"
    done
    running=$((running - 1))
  }
  for t in "${targets[@]}"; do
    [ "$running" -lt "$jobs" ] || finish_one
    started[$t]=$SECONDS
    bash "$here/$t.sh" >"$logs/$t.log" 2>&1 &
    pid[$t]=$!
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do finish_one; done
fi
echo "targets: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
[ ${#results[@]} -eq 0 ] || printf '%s\n' "${results[@]}"
[ -z "${own_phases:-}" ] || bash "$here/phase-times.sh" "$WLAN_WATCH_PHASES"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed targets: ${failed[*]}"
  exit 1
fi
