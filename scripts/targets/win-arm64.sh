#!/usr/bin/env bash
# Windows ARM64: builds win-arm64.node with Zig and checks it from its PE
# headers. Nothing here can run it (see docs/targets.md for a Windows ARM64
# machine).
TARGET=win-arm64
. "$(dirname "$0")/common.sh"

apt_need cmake cmake
need_node_addon_api
ZIG="$(npm_tool "$PIN_ZIG")/zig"
[ -x "$ZIG" ] || die "no zig executable in ${PIN_ZIG%% *}"
export ZIG
# Zig builds libc++, libunwind and the MinGW runtime once per cache.
export ZIG_GLOBAL_CACHE_DIR="$CACHE/zig-cache-$("$ZIG" version)"
export ZIG_LOCAL_CACHE_DIR="$ZIG_GLOBAL_CACHE_DIR"

say "building (cmake preset win-arm64, zig $("$ZIG" version))"
(cd "$ROOT" && cmake --preset win-arm64 >/dev/null && cmake --build --preset win-arm64 --parallel >/dev/null) ||
  die "build"
node "$ROOT/scripts/targets/check-pe.js" "$ROOT/build/win-arm64/Release/win-arm64.node" 0xaa64 delay ||
  die "PE header check"
say "built and checked (not run: no Windows ARM64 here)"
