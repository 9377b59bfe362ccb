#!/usr/bin/env bash
# Windows ARM64: builds win-arm64.node with Zig and checks it from its PE
# headers. Nothing here can run it (see docs/targets.md for a Windows ARM64
# machine).
TARGET=win-arm64
. "$(dirname "$0")/common.sh"

apt_need cmake cmake
need_node_addon_api
need_zig

say "building (cmake preset win-arm64, zig $("$ZIG" version))"
(cd "$ROOT" && cmake --preset win-arm64 >/dev/null && cmake --build --preset win-arm64 --parallel >/dev/null) ||
  die "build"
node "$ROOT/scripts/targets/check-pe.js" "$ROOT/build/win-arm64/Release/win-arm64.node" 0xaa64 delay ||
  die "PE header check"
say "built and checked (not run: no Windows ARM64 here)"
