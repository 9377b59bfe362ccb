#!/usr/bin/env bash
# phase-times.sh <phase file>: the seconds of each phase that the target
# scripts marked (phase in common.sh), per script in the order they ran,
# summed over a phase's marks. A phase still open counts up to now and is
# named unfinished (a script that was killed, or one still running).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 <phase file>" >&2; exit 2; }
[ -s "$1" ] || exit 0
awk -F '\t' -v now="$(date +%s)" '
  function close_phase(target) {
    if (open[target] != "") sum[target, open[target]] += $1 - start[target]
  }
  {
    close_phase($2)
    open[$2] = $3; start[$2] = $1
    if (!($2 in seen)) { seen[$2] = 1; targets[++nt] = $2 }
    if ($3 != "" && !(($2, $3) in known)) { known[$2, $3] = 1; phases[$2, ++np[$2]] = $3 }
  }
  END {
    for (i = 1; i <= nt; i++) {
      t = targets[i]
      if (open[t] != "") { sum[t, open[t]] += now - start[t]; unfinished[t, open[t]] = 1 }
      for (j = 1; j <= np[t]; j++) {
        p = phases[t, j]
        printf "%6d  %s: %s%s\n", sum[t, p], t, p, ((t, p) in unfinished) ? " (unfinished)" : ""
      }
    }
  }' "$1"
