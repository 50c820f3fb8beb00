#!/usr/bin/env bash
# run-pointer.sh BUILD_DIR — the custom pointer under Wine, in two prefixes.
# Each round: pexlor.exe with cursor.enabled set leaves a static backup, a
# hash-named .cur and the Arrow value as it was (Wine cannot reload the
# scheme); after the Wine session is killed, a start with the pointer off
# puts a pointer back for the session and removes both files.
#   - with an Arrow value of the user's (REG_EXPAND_SZ, under %SystemRoot%):
#     the user's pointer, from the expanded path;
#   - in a fresh prefix, which has no Arrow value: the system's standard arrow.
# Run it inside tools/wine/with-display.sh.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: run-pointer.sh BUILD_DIR}" && pwd)
work="$build/pointer-e2e"
user=${USER:-$(id -un)}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export PEXLOR_BROWSER="$root/tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$work/launch.txt"
mkdir -p "$work"
trap '[ -z "${WINEPREFIX:-}" ] || "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT

fail() { echo "pointer: $*" >&2; exit 1; }
wait_for() {  # wait_for SECONDS COMMAND...
  local limit=$1; shift
  for _ in $(seq 1 $((limit * 5))); do "$@" && return 0; sleep 0.2; done
  return 1
}
arrow() { wine reg query 'HKCU\Control Panel\Cursors' /v Arrow 2>/dev/null | tr -d '\r' | grep -i 'Arrow'; }

# round NAME ARROW_CHECK RESTORED_LINE: the apply, the kill and the next
# start's restore in $WINEPREFIX (its session already started). ARROW_CHECK is a command that
# holds while the Arrow value is as the user left it; RESTORED_LINE is what the
# second start logs once it has set a pointer for the session.
round() {
  local name=$1 check=$2 restored=$3
  local data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
  rm -rf "$data" && mkdir -p "$data"
  printf '{"settings": {"cursor": {"enabled": %s}}}' true >"$data/pexlor-store.json"

  wine "$build/desktop/pexlor.exe" >"$work/$name-first.log" 2>&1 &
  wait_for 60 grep -q '"mode": "static"' "$data/cursors/active.json" 2>/dev/null ||
    { cat "$work/$name-first.log" >&2; fail "$name: no static backup"; }
  local cur
  cur=$(ls "$data/cursors" | grep -E '^active-[0-9a-f]{16}\.cur$') || fail "$name: no hash-named .cur"
  local sizes
  sizes=$(node -e '
    const b = require("fs").readFileSync(process.argv[1]);
    const n = b.readUInt16LE(4), out = [];
    for (let i = 0; i < n; i++) out.push(b[6 + 16 * i] || 256);
    console.log(out.join(" "));' "$data/cursors/$cur")
  echo "pointer: $name: $cur holds images of $sizes px"
  [ "$sizes" = "16 24 32 48 64 96 128" ] || fail "$name: unexpected image sizes"
  $check || fail "$name: Arrow is not as the user left it: $(arrow || echo none)"
  echo "pointer: $name: active.json is static and Arrow is as the user left it"

  # Killed without a restore: the way back stays on disk.
  wineserver -k || true
  wineserver -w || true
  [ -f "$data/cursors/active.json" ] && [ -f "$data/cursors/$cur" ] || fail "$name: the kill took the files"
  "$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
  node -e '
    const fs = require("fs"), p = process.argv[1], s = JSON.parse(fs.readFileSync(p));
    s.settings.cursor.enabled = false; fs.writeFileSync(p, JSON.stringify(s));' "$data/pexlor-store.json"
  wine "$build/desktop/pexlor.exe" >"$work/$name-second.log" 2>&1 &
  wait_for 60 grep -q "custom cursor restored" "$work/$name-second.log" ||
    { cat "$work/$name-second.log" >&2; fail "$name: not restored"; }
  [ ! -e "$data/cursors/active.json" ] && [ ! -e "$data/cursors/$cur" ] || fail "$name: files left behind"
  echo "pointer: $name: the next start logged \"custom cursor restored\" and removed both files"
  grep -q "$restored" "$work/$name-second.log" ||
    { cat "$work/$name-second.log" >&2; fail "$name: no pointer was set for the session"; }
  echo "pointer: $name: the log says \"$restored\""
  $check || fail "$name: the restore changed Arrow: $(arrow || echo none)"
  "$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"
}

# The user's own pointer: a 32 x 32 .cur under the system folder, named by an
# expandable value as Windows' own schemes name theirs.
export WINEPREFIX="$work/prefix"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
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
users_arrow() { arrow | grep -q 'REG_EXPAND_SZ *%SystemRoot%\\Cursors\\pexlor-e2e.cur'; }
users_arrow || fail "the user's Arrow value was not set"
round users-pointer users_arrow "the previous cursor was set for the session instead"

# A fresh prefix: no Arrow value, so no file of the user's to put back.
export WINEPREFIX="$work/fresh-prefix"
rm -rf "$WINEPREFIX"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX"
no_arrow() { ! arrow >/dev/null; }
no_arrow || fail "a fresh prefix already has an Arrow value: $(arrow)"
round fresh-prefix no_arrow "the standard arrow was set for the session instead"
