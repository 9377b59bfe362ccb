#!/usr/bin/env bash
# Makes this machine look, to .ci/run, like a new CI machine: uninstalls the
# Debian packages that the base image lacks and CI installs on its way
# (.ci/debian-packages lists them), with the dependencies they brought,
# drops the .deb files of them downloaded since the machine booted, and
# unregisters qemu-aarch64 from binfmt_misc where its interpreter is gone.
# It uninstalls packages: it refuses to run unless given --uninstall, as
# root. --dry-run prints what it would remove and changes nothing.
# docs/ci.md says how a measured run uses it.
set -euo pipefail
cd "$(dirname "$0")/.."

mode="${1:-}"
if [ "$mode" != --uninstall ] && [ "$mode" != --dry-run ]; then
  echo "usage: $0 --uninstall | --dry-run" >&2
  echo "  --uninstall purges the packages that .ci/run installs on a new machine, and their dependencies" >&2
  exit 2
fi
[ "$(id -u)" = 0 ] || { echo "$0: only root can uninstall packages" >&2; exit 2; }
apt_get() { flock /var/lock/wlan-watch-apt.lock apt-get -o DPkg::Lock::Timeout=900 "$@"; }

# The packages named in .ci/debian-packages that are installed here.
mapfile -t listed < <(grep -o '"[^"]*"' .ci/debian-packages | tr -d '"' | sed 's/^[^ ]* //' | tr ' ' '\n' |
  grep -E '^[a-z0-9][a-z0-9.+-]+$' | sort -u)
listed+=(busybox-static)
purge=()
for p in "${listed[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' && purge+=("$p")
done
# clang-14 and clang-tidy-14 are the base image's own.
mapfile -t purge < <(printf '%s\n' "${purge[@]}" | grep -vx -e clang-14 -e clang-tidy-14 | sort -u)
if [ ${#purge[@]} -eq 0 ]; then
  echo "none of the packages is installed: nothing to remove"
else
  # What autoremove would take already is the base image's: kept, so that
  # autoremove takes only what the purged packages brought.
  mapfile -t orphans < <(apt-get -s autoremove | sed -n 's/^Remv \([^ ]*\).*/\1/p')
  mapfile -t removed < <(apt-get -s purge --autoremove "${purge[@]}" | sed -n 's/^Purg \([^ ]*\).*/\1/p' | sort)
  size=0
  for p in "${removed[@]}"; do
    kib=$(dpkg-query -W -f='${Installed-Size}' "$p" 2>/dev/null || echo 0)
    size=$((size + ${kib:-0}))
  done
  echo "to purge: ${purge[*]}"
  echo "removed with their dependencies: ${#removed[@]} packages, $((size / 1024)) MB installed"
  [ ${#orphans[@]} -eq 0 ] || echo "kept as the base image's (apt-mark manual): ${orphans[*]}"
  if [ "$mode" = --uninstall ]; then
    [ ${#orphans[@]} -eq 0 ] || flock /var/lock/wlan-watch-apt.lock apt-mark manual "${orphans[@]}"
    export DEBIAN_FRONTEND=noninteractive
    apt_get purge -y -q "${purge[@]}"
    apt_get autoremove --purge -y -q
  fi
fi

# A new machine has downloaded none of them.
boot="$(uptime -s)"
mapfile -t debs < <(find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -newerct "$boot" -printf '%f\n' |
  while read -r deb; do
    for p in "${removed[@]:-}"; do [ "${deb%%_*}" = "${p%%:*}" ] && echo "$deb"; done
  done)
echo "downloaded since boot ($boot): ${#debs[@]} .deb files of them"
[ "$mode" != --uninstall ] || for deb in "${debs[@]}"; do rm -f "/var/cache/apt/archives/$deb"; done

# Purging qemu-user-binfmt can leave qemu-aarch64 registered with an
# interpreter that no longer exists: arm64 programs then fail to start, and
# the target scripts, seeing it registered, would not install it again.
entry=/proc/sys/fs/binfmt_misc/qemu-aarch64
if [ -e "$entry" ]; then
  interpreter="$(sed -n 's/^interpreter //p' "$entry")"
  if [ ! -e "$interpreter" ] || [ "$mode" = --uninstall ]; then
    echo "unregistering qemu-aarch64 from binfmt_misc (interpreter $interpreter)"
    [ "$mode" != --uninstall ] || echo -1 >"$entry"
  fi
fi
