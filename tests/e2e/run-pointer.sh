#!/usr/bin/env bash
# run-pointer.sh BUILD_DIR — the custom pointer under Wine: pexlor.exe with
# cursor.enabled set leaves a static backup, a hash-named .cur and no Arrow
# value; after the Wine session is killed, a start with the pointer off puts
# it back and removes both files. Run it inside tools/wine/with-display.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: run-pointer.sh BUILD_DIR}" && pwd)
work="$build/pointer-e2e"
user=${USER:-$(id -un)}
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
rm -rf "$data" && mkdir -p "$work"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
trap '"$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt"
mkdir -p "$data"
printf '{"settings": {"cursor": {"enabled": %s}}}' true >"$data/pexlor-store.json"

fail() { echo "pointer: $*" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}

wine "$build/desktop/pexlor.exe" >"$work/first.log" 2>&1 &
wait_for 60 grep -q '"mode": "static"' "$data/cursors/active.json" 2>/dev/null ||
  { cat "$work/first.log" >&2; fail "no static backup"; }
cur=$(ls "$data/cursors" | grep -E '^active-[0-9a-f]{16}\.cur$') || fail "no hash-named .cur"
sizes=$(node -e '
  const b = require("fs").readFileSync(process.argv[1]);
  const n = b.readUInt16LE(4), out = [];
  for (let i = 0; i < n; i++) out.push(b[6 + 16 * i] || 256);
  console.log(out.join(" "));' "$data/cursors/$cur")
echo "pointer: $cur holds images of $sizes px"
[ "$sizes" = "16 24 32 48 64 96 128" ] || fail "unexpected image sizes"
if wine reg query 'HKCU\Control Panel\Cursors' /v Arrow >/dev/null 2>&1; then fail "Arrow is set"; fi
echo "pointer: active.json is static and Arrow is absent"

# Killed without a restore: the way back stays on disk.
wineserver -k || true
wineserver -w || true
[ -f "$data/cursors/active.json" ] && [ -f "$data/cursors/$cur" ] || fail "the kill took the files"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
node -e '
  const fs = require("fs"), p = process.argv[1], s = JSON.parse(fs.readFileSync(p));
  s.settings.cursor.enabled = false; fs.writeFileSync(p, JSON.stringify(s));' "$data/pexlor-store.json"
wine "$build/desktop/pexlor.exe" >"$work/second.log" 2>&1 &
wait_for 60 grep -q "custom cursor restored" "$work/second.log" || { cat "$work/second.log" >&2; fail "not restored"; }
[ ! -e "$data/cursors/active.json" ] && [ ! -e "$data/cursors/$cur" ] || fail "files left behind"
echo "pointer: the next start logged \"custom cursor restored\" and removed both files"
