#!/usr/bin/env bash
# Runs a command inside a small virtual machine that has a real Wi-Fi stack:
# Debian's own kernel in qemu (TCG), mac80211_hwsim radios, hostapd as the
# access point on wlan0 and wpa_supplicant as the station on wlan1 (its
# network configured but disabled), and a third radio whose interface wlan2
# can serve the same network as a second access point (radios.sh). The
# host's /usr and /etc are mounted read-only, so the command runs the host's
# own node; the repository is mounted read-only at its own path and is the
# working directory.
#
#   test/vm/run-in-wifi-vm.sh [--timeout SECONDS] -- CMD [ARG...]
#
# Exits with CMD's status; 124 when the machine ran out of time, 125 when it
# could not be set up. Needs qemu-system-x86, busybox-static, hostapd,
# wpasupplicant, iw, rfkill, kmod, a C++ compiler (for hwsim_radio), and the
# archive's package lists for the first kernel download. The kernel is kept under $WLAN_WATCH_CACHE (default
# /var/cache/wlan-watch), one folder per package version.
set -euo pipefail

usage() {
  sed -n '2,/^set -euo/{/^#/s/^# \{0,1\}//p}' "$0" >&2
  exit 125
}

die() {
  echo "run-in-wifi-vm: $*" >&2
  exit 125
}

timeout_seconds=300
while [ $# -gt 0 ]; do
  case "$1" in
    --timeout)
      [ $# -ge 2 ] || usage
      timeout_seconds=$2
      shift 2
      ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
[ $# -gt 0 ] || usage
case "$timeout_seconds" in
  '' | *[!0-9]*) die "--timeout takes a whole number of seconds" ;;
esac
[ "$timeout_seconds" -ge 60 ] || die "--timeout must be at least 60 seconds"

export PATH="$PATH:/usr/sbin:/sbin"
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cache=${WLAN_WATCH_CACHE:-/var/cache/wlan-watch}/vm-kernel

for tool in qemu-system-x86_64 hostapd hostapd_cli wpa_supplicant wpa_cli rfkill modprobe depmod \
  dpkg-deb apt-get apt-cache sha256sum timeout node c++; do
  command -v "$tool" >/dev/null || die "$tool is missing"
done
dpkg-query -W -f='${Status}' busybox-static 2>/dev/null | grep -q 'ok installed' ||
  die "busybox-static is missing"
busybox=$(command -v busybox)
# qemu's -virtfs splits its options at commas.
for path in "$repo" "$cache"; do
  case "$path" in *,*) die "a path with a comma cannot be shared with the machine: $path" ;; esac
done

# The kernel: the package that Debian's linux-image-amd64 currently points
# to, fetched with apt (which checks it against the signed archive index),
# checked again against the index's SHA256, unpacked rather than installed.
# Without package lists, the newest kernel already in the cache will do.
resolve_kernel() {
  local package version sha
  package=$(apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9].*-amd64$/ { print $2; exit }')
  [ -n "$package" ] || return 1
  version=$(apt-cache show --no-all-versions "$package" | awk '$1 == "Version:" { print $2; exit }')
  sha=$(apt-cache show --no-all-versions "$package" | awk '$1 == "SHA256:" { print $2; exit }')
  [ -n "$version" ] && [ -n "$sha" ] || return 1
  echo "$package" "$version" "$sha"
}

fetch_kernel() {
  local package=$1 version=$2 sha=$3 dir=$4
  local work="$dir.partial"
  rm -rf "$work"
  mkdir -p "$work"
  # apt downloads as its own unprivileged user where it can write.
  if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then chown _apt "$work"; fi
  echo "run-in-wifi-vm: downloading $package $version" >&2
  (cd "$work" && apt-get download -q "$package=$version" >&2)
  local deb
  deb=$(ls "$work"/*.deb)
  echo "$sha  $deb" | sha256sum -c --quiet - || die "$deb does not match the archive's SHA256"
  dpkg-deb -x "$deb" "$work/root"
  rm -f "$deb"
  local kver
  kver=$(ls "$work/root/lib/modules")
  # Only what the machine loads: virtio and 9p, the Wi-Fi stack, crypto.
  local modules="$work/root/lib/modules/$kver/kernel"
  rm -rf "$work/root/usr" "$modules/sound"
  find "$modules/drivers" -mindepth 1 -maxdepth 1 ! -name virtio ! -name net -exec rm -rf {} +
  find "$modules/drivers/net" -mindepth 1 -maxdepth 1 ! -name wireless -exec rm -rf {} +
  find "$modules/drivers/net/wireless" -mindepth 1 -maxdepth 1 ! -name mac80211_hwsim.ko -exec rm -rf {} +
  depmod -b "$work/root" "$kver"
  echo "$kver" >"$work/kernel-release"
  mv "$work" "$dir"
}

mkdir -p "$cache"
if read -r package version sha < <(resolve_kernel); then
  kernel_dir="$cache/${package}_${version}"
  [ -f "$kernel_dir/kernel-release" ] || fetch_kernel "$package" "$version" "$sha" "$kernel_dir"
  # Older versions are of no further use.
  find "$cache" -mindepth 1 -maxdepth 1 ! -path "$kernel_dir" -exec rm -rf {} +
else
  kernel_dir=$(find "$cache" -mindepth 2 -maxdepth 2 -name kernel-release -printf '%h\n' | sort -V | tail -n 1)
  [ -n "$kernel_dir" ] || die "no kernel cached and apt knows no linux-image-amd64: run apt-get update"
fi
kver=$(cat "$kernel_dir/kernel-release")
kernel_root="$kernel_dir/root"

work=$(mktemp -d /tmp/wifi-vm.XXXXXX)
trap 'rm -rf "$work"' EXIT
exchange="$work/exchange"
initramfs="$work/initramfs"
mkdir -p "$exchange" "$initramfs/modules"

# The initramfs: static busybox, our init, and the modules that reach the
# host's files (virtio, 9p) in the order modprobe would load them.
cp "$busybox" "$initramfs/busybox"
# The tool that adds and removes radios at run time (radios.sh, the suite).
c++ -std=c++17 -O2 -Wall -Wextra -Werror -o "$initramfs/hwsim_radio" "$here/hwsim_radio.cc" ||
  die "cannot build hwsim_radio"
cp "$here/guest-init.sh" "$initramfs/init"
chmod 755 "$initramfs/init"
modprobe -d "$kernel_root" -S "$kver" --show-depends -a virtio_pci 9pnet_virtio 9p |
  awk '$1 == "insmod" && !seen[$2]++ { print $2 }' >"$work/modules"
[ -s "$work/modules" ] || die "modprobe found none of the virtio and 9p modules"
n=0
while read -r module; do
  n=$((n + 1))
  name=$(printf '%02d-%s' "$n" "$(basename "$module")")
  cp "$module" "$initramfs/modules/$name"
  echo "$name" >>"$initramfs/modules/order"
done <"$work/modules"
guest_timeout=$((timeout_seconds - 30))
{
  printf 'REPO=%q\n' "$repo"
  printf 'GUEST_TIMEOUT=%q\n' "$guest_timeout"
  # The console reaches a log, not a terminal: no colour codes.
  [ -t 1 ] || echo 'export NO_COLOR=1'
} >"$initramfs/vm.conf"
# The command, quoted for the guest's bash.
printf '%q ' exec "$@" >"$exchange/cmd"
echo >>"$exchange/cmd"
(cd "$initramfs" && find . | "$busybox" cpio -o -H newc -R 0:0 2>/dev/null) >"$work/initramfs.cpio"

share() { # tag path [readonly]
  local options="local,path=$2,mount_tag=$1,security_model=none,multidevs=remap"
  [ "${3:-}" = readonly ] && options+=",readonly=on"
  printf -- '-virtfs\n%s\n' "$options"
}
mapfile -t shares < <(
  share usr /usr readonly
  share etc /etc readonly
  share kernel "$kernel_root" readonly
  share repo "$repo" readonly
  share exchange "$exchange"
)

set +e
timeout -k 10 "$timeout_seconds" qemu-system-x86_64 \
  -nodefaults -no-user-config -accel tcg,thread=multi -cpu max -smp 2 -m 1024 \
  -display none -monitor none -serial stdio -nic none -no-reboot \
  -kernel "$kernel_root/boot/vmlinuz-$kver" -initrd "$work/initramfs.cpio" \
  -append "console=ttyS0 panic=-1 loglevel=3" \
  "${shares[@]}" </dev/null | tr -d '\r'
qemu_status=${PIPESTATUS[0]}
set -e

show_logs() {
  for log in setup-error hostapd.log hostapd-2.log wpa_supplicant.log dmesg.txt; do
    [ -s "$exchange/$log" ] || continue
    echo "----- $log (last lines)" >&2
    tail -n 60 "$exchange/$log" >&2
  done
}

if [ -f "$exchange/status" ]; then
  status=$(cat "$exchange/status")
  [ "$status" = 0 ] || show_logs
  exit "$status"
fi
show_logs
if [ "$qemu_status" = 124 ] || [ "$qemu_status" = 137 ]; then
  echo "run-in-wifi-vm: the machine did not finish within $timeout_seconds s" >&2
  exit 124
fi
echo "run-in-wifi-vm: the machine stopped (qemu status $qemu_status) before the command finished" >&2
exit 125
