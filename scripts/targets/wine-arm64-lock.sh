#!/usr/bin/env bash
# Writes scripts/targets/wine-arm64.lock: the arm64 Wine packages and all
# they depend on, at the versions the archive offers now, each with the
# SHA256 that the archive's signed index gives for it. Run it to move to new
# package versions; win-arm64.sh then fetches and checks exactly these.
TARGET=wine-arm64-lock
. "$(dirname "$0")/common.sh"
. "$ROOT/scripts/targets/wine-arm64.sh"

_wine_arm64_apt apt-get update -q >/dev/null || die "apt-get update (arm64)"
mapfile -t names < <(_wine_arm64_apt apt-get install -y -q --print-uris "${WINE_ARM64_PACKAGES[@]}" |
  sed -n "s/^'[^']*' \([^ ]*\)\.deb .*/\1/p" | sort)
[ ${#names[@]} -gt 0 ] || die "apt resolved no packages"
specs=()
for n in "${names[@]}"; do
  IFS=_ read -r pkg ver arch <<<"$n"
  specs+=("$pkg=${ver//%3a/:}")
done
{
  echo "# package version architecture sha256 (scripts/targets/wine-arm64-lock.sh)"
  _wine_arm64_apt apt-cache show "${specs[@]}" |
    awk '/^Package: /{p=$2} /^Version: /{v=$2} /^Architecture: /{a=$2} /^SHA256: /{print p, v, a, $2}'
} >"$WINE_ARM64_LOCK.tmp"
[ "$(grep -vc '^#' "$WINE_ARM64_LOCK.tmp")" -eq ${#specs[@]} ] || die "the index gave no single SHA256 for each package"
mv "$WINE_ARM64_LOCK.tmp" "$WINE_ARM64_LOCK"
say "$(grep -vc '^#' "$WINE_ARM64_LOCK") packages in $WINE_ARM64_LOCK"
