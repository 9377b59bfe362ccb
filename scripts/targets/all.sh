#!/usr/bin/env bash
# Builds every target and runs each where this machine can: one line per
# target at the end, and a non-zero exit naming the targets that failed.
set -uo pipefail
here="$(dirname "$0")"
targets=(win-x64 win-arm64 linux-arm64 node-versions)
failed=()
for t in "${targets[@]}"; do
  start=$SECONDS
  if bash "$here/$t.sh"; then
    echo "target $t: passed ($((SECONDS - start)) s)"
  else
    echo "target $t: FAILED ($((SECONDS - start)) s)"
    failed+=("$t")
  fi
done
echo "targets: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed targets: ${failed[*]}"
  exit 1
fi
