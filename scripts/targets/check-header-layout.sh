#!/usr/bin/env bash
# check-header-layout.sh <Windows C++ compiler> [flags...]: the compile-time
# comparison of the stand-in's wlanapi.h with the toolchain's own
# (platform/wlanapi/system_header_check.cc) passes on the header as it is,
# and fails, naming what differs, on copies of it changed one way each: a
# field moved, a field resized, a type resized, a constant and enumerators
# with other values than the documented ones.
TARGET=header-layout
. "$(dirname "$0")/common.sh"

[ $# -ge 1 ] || die "usage: $0 <compiler> [flags...]"
compiler=("$@")
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
header="$ROOT/platform/wlanapi/wlanapi.h"
check="$ROOT/platform/wlanapi/system_header_check.cc"
documented="$ROOT/platform/wlanapi/documented_notification_codes.h"

# compile <folder>: the check against the wlanapi.h in <folder>; output in <folder>/log.
compile() {
  cp "$check" "$documented" "$1/"
  "${compiler[@]}" -std=c++17 -I "$ROOT" -Wall -Wextra -Werror -c "$1/system_header_check.cc" -o "$1/check.o" >"$1/log" 2>&1
}

mkdir "$work/same"
cp "$header" "$work/same/"
compile "$work/same" || { cat "$work/same/log" >&2; die "the check fails on the unchanged header"; }

# <sed expression>|<message the check must give>
changes=(
  's/^\(  DWORD dwFlags;\)$/\1\n  DWORD dwMoved;/|WLAN_CONNECTION_NOTIFICATION_DATA.strProfileXml: offset differs'
  's/^\(  \)DOT11_MAC_ADDRESS dot11MacAddr;$/\1UCHAR dot11MacAddr[8];/|WLAN_MSM_NOTIFICATION_DATA.dot11MacAddr: size differs'
  's/^typedef DWORD WLAN_REASON_CODE,/typedef ULONG64 WLAN_REASON_CODE,/|type WLAN_REASON_CODE: size or alignment differs'
  's/^\(#define WLAN_NOTIFICATION_SOURCE_MSM\) 0x00000010u$/\1 0x00000020u/|constant WLAN_NOTIFICATION_SOURCE_MSM differs'
  's/^\(  wlan_notification_acm_connection_start\),/\1 = 10,/|enumerator wlan_notification_acm_connection_start differs'
  's/^\(  wlan_notification_acm_profile_unblocked\),/\1 = 30,/|enumerator wlan_notification_acm_end differs from the documented value 28'
  's/^\(  dot11_radio_state_on\),/\1 = 3,/|enumerator dot11_radio_state_on differs'
)
n=0
for change in "${changes[@]}"; do
  expression="${change%%|*}" message="${change#*|}"
  n=$((n + 1))
  dir="$work/changed-$n"
  mkdir "$dir"
  sed "$expression" "$header" >"$dir/wlanapi.h"
  ! cmp -s "$header" "$dir/wlanapi.h" || die "'$expression' changes nothing in $header: update this script"
  if compile "$dir"; then die "the check passes with $expression"; fi
  grep -q -- "$message" "$dir/log" || { cat "$dir/log" >&2; die "with $expression the check does not say '$message'"; }
done
say "the stand-in's wlanapi.h matches the toolchain's; each of $n changed copies is refused"
