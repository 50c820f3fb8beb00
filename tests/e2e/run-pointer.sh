#!/usr/bin/env bash
# run-pointer.sh BUILD_DIR — the custom pointer under Wine: with an Arrow
# value of the user's (REG_EXPAND_SZ, under %SystemRoot%), pexlor.exe with
# cursor.enabled set leaves a static backup, a hash-named .cur and the user's
# value in place (Wine cannot reload the scheme); after the Wine session is
# killed, a start with the pointer off puts the user's pointer back for the
# session from the expanded path and removes both files. Run it inside
# tools/wine/with-display.sh.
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

# The user's own pointer: a 32 x 32 .cur under the system folder, named by an
# expandable value as Windows' own schemes name theirs.
mkdir -p "$WINEPREFIX/drive_c/windows/Cursors"
node -e '
  const side = 32, xor = side * side * 4, and = side * 4, image = 40 + xor + and;
  const b = Buffer.alloc(22 + image);
  b.writeUInt16LE(2, 2); b.writeUInt16LE(1, 4);
  b[6] = side; b[7] = side; b.writeUInt32LE(image, 14); b.writeUInt32LE(22, 18);
  b.writeUInt32LE(40, 22); b.writeInt32LE(side, 26); b.writeInt32LE(side * 2, 30);
  b.writeUInt16LE(1, 34); b.writeUInt16LE(32, 36);
  for (let i = 0; i < side * side; i++) b.writeUInt32LE(0xff202020, 62 + i * 4);
  require("fs").writeFileSync(process.argv[1], b);' "$WINEPREFIX/drive_c/windows/Cursors/pexlor-e2e.cur"
wine reg add 'HKCU\Control Panel\Cursors' /v Arrow /t REG_EXPAND_SZ /d '%SystemRoot%\Cursors\pexlor-e2e.cur' /f >/dev/null
arrow() { wine reg query 'HKCU\Control Panel\Cursors' /v Arrow 2>/dev/null | tr -d '\r' | grep -i 'Arrow'; }
arrow | grep -q 'REG_EXPAND_SZ *%SystemRoot%\\Cursors\\pexlor-e2e.cur' || fail "the user's Arrow value was not set"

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
arrow | grep -q '%SystemRoot%\\Cursors\\pexlor-e2e.cur' || fail "Arrow is not the user's: $(arrow)"
echo "pointer: active.json is static and Arrow is the user's"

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
grep -q "the previous cursor was set for the session instead" "$work/second.log" ||
  { cat "$work/second.log" >&2; fail "the user's pointer was not set for the session"; }
echo "pointer: the user's pointer was set for the session from its expanded path"
