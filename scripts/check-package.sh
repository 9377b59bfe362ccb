#!/usr/bin/env bash
# The package as users get it: packed, installed as a dependency of a fresh
# project, built there from source with its documented command, loaded, and
# receiving an event.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$root" && npm pack --silent --pack-destination "$work" >/dev/null)
cd "$work"
npm init -y >/dev/null
npm install --no-audit --no-fund ./wlan-watch-*.tgz >/dev/null
(cd node_modules/wlan-watch && npm run build >/dev/null)
node -e '
const { addEventListener } = require("wlan-watch");
const sim = require("wlan-watch/sim");
addEventListener(null, (error, event) => {
  if (error || event.code !== "wlan_notification_acm_connection_complete") {
    console.error("package check: unexpected call", error, event);
    process.exit(1);
  }
  console.log("package check: installed as a dependency, built, loaded, received");
  process.exit(0);
});
sim.notify(8, 10);
'
