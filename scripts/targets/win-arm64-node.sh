#!/usr/bin/env bash
# Runs one script in the Windows ARM64 node.exe under arm64 Wine:
#   win-arm64-node.sh <folder> <script> [arguments...]
# <folder> becomes the working folder (T:\<its name>); <script> and any path
# argument are given relative to it, with either slash. Prints the script's
# stdout and Node's own stderr, and exits with node.exe's status. For
# example, a project folder with wlan-watch installed in its node_modules:
#   win-arm64-node.sh /tmp/project check.js
TARGET=win-arm64-node
. "$(dirname "$0")/common.sh"
. "$ROOT/scripts/targets/wine-arm64.sh"

[ $# -ge 2 ] || die "usage: $0 <folder> <script> [arguments...]"
folder="$(cd "$1" && pwd)" || die "no folder $1"
script="$2"; shift 2
[ -f "$folder/$script" ] || die "no $script in $folder"
wine_arm64_setup "$ROOT/build/win-arm64-node"
ARM64_TIMEOUT="${ARM64_TIMEOUT:-600}" arm64_node_run "$folder" script "${script//\//\\}" "$@"
