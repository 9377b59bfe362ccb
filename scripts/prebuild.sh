#!/usr/bin/env bash
# Builds what the package ships into prebuilds/<platform>-<arch>/ (never
# committed; `npm pack` runs this through prepack):
#   linux-x64, linux-arm64  module, watcher module, stand-in libwlanapi.so,
#                           controller; Zig against glibc 2.28 (presets
#                           linux-x64, linux-arm64)
#   win-x64                 module and watcher module; mingw-w64 (preset win-x64-module)
#   win-arm64               module and watcher module; Zig (preset win-arm64)
# The presets and build folders are the ones the target scripts test, so a
# build already made there is reused as it is. Each folder is checked
# before it is kept: ELF version needs for Linux, PE headers for Windows.
TARGET=prebuild
# Run by `npm pack`: Debian packages are installed only when asked (CI=true
# or WLAN_WATCH_INSTALL=1), never as a side effect of packing.
APT_ONLY_WHEN_ASKED=1
. "$(dirname "$0")/targets/common.sh"

apt_need cmake cmake
apt_need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
need_node_addon_api
need_zig

# <preset> <build output folder> <prebuild folder> <files...>
build() {
  local preset="$1" from="$ROOT/$2" name="$3" to="$ROOT/prebuilds/$3"
  shift 3
  local start=$SECONDS
  (build_lock "$preset" && cd "$ROOT" && cmake --preset "$preset" >/dev/null && cmake --build --preset "$preset" --parallel >/dev/null) ||
    die "build $preset"
  say "$name: cmake preset $preset ($((SECONDS - start)) s)"
  rm -rf "$to"; mkdir -p "$to"
  local file
  for file in "$@"; do cp "$from/$file" "$to/$file" || die "$preset: no $file"; done
}

rm -rf "$ROOT/prebuilds"
for arch in x64 arm64; do
  build "linux-$arch" "build/linux-$arch/Release" "linux-$arch" \
    "linux-$arch.node" "watch-linux-$arch.node" libwlanapi.so "sim-linux-$arch.node"
done
build win-x64-module build/win-x64-module/Release win-x64 win-x64.node watch-win-x64.node
build win-arm64 build/win-arm64/Release win-arm64 win-arm64.node watch-win-arm64.node

node "$ROOT/scripts/check-linux-prebuild.js" "$ROOT/prebuilds/linux-x64" "$ROOT/prebuilds/linux-arm64" >&2 ||
  die "a Linux prebuild needs more than glibc 2.28"
for module in win-x64 watch-win-x64; do
  node "$ROOT/scripts/targets/check-pe.js" "$ROOT/prebuilds/win-x64/$module.node" 0x8664 >/dev/null ||
    die "$module PE header check"
done
for module in win-arm64 watch-win-arm64; do
  node "$ROOT/scripts/targets/check-pe.js" "$ROOT/prebuilds/win-arm64/$module.node" 0xaa64 delay >/dev/null ||
    die "$module PE header check"
done
for dir in "$ROOT"/prebuilds/win-*; do
  name="$(basename "$dir")"
  [ "$(ls "$dir" | tr '\n' ' ')" = "watch-$name.node $name.node " ] ||
    die "$dir holds more than the two modules: $(ls "$dir")"
done
say "prebuilds: $(cd "$ROOT/prebuilds" && du -b ./*/* | awk '{printf "%s %d KiB, ", $2, $1 / 1024}')"
