#!/usr/bin/env bash
# state-order.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [ANCHOR_EXE] — whether the
# settings page ends at the program's state when a change comes while its
# state_get is on its way, from outside: pexlor.exe under Wine over the
# 200-crosshair library (tools/library_fixture), its own page in Chromium
# (tools/wine/state-order.js). Rounds of the page's own change and of another
# client's, each made a random moment into a refresh; prints, per program,
# in how many rounds the page ended at the stored value and how many state_get
# calls each round made. With ANCHOR_EXE (another build's pexlor.exe) that
# program's rounds come first, in the same run. Checks nothing; loopback
# only. Run it on a display (tools/wine/with-display.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: state-order.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [ANCHOR_EXE]}" && pwd)
native=$(cd "${2:?usage: state-order.sh WINDOWS_BUILD_DIR LINUX_BUILD_DIR [ANCHOR_EXE]}" && pwd)
anchor=${3:-}
library="$native/fixtures/library-200.json"
[ -f "$library" ] || cmake --build "$native" --target pexlor-library-fixture >/dev/null
work="$build/state-order"
rm -rf "$work/anchor"
mkdir -p "$work"

source "$root/tools/wine/program-in-prefix.sh"
start_session "$build" "$work"

# rounds NAME PROGRAM_BUILD: one run of that build's pexlor.exe over the library.
rounds() {
  program_build=$2
  rm -rf "$data"
  mkdir -p "$data"
  cp "$library" "$data/pexlor-store.json"
  echo "== $1: $(du -m "$library" | cut -f1) MB store (load: $(cut -d' ' -f1-3 /proc/loadavg))"
  run_program
  local status=0
  PEXLOR_PID=$pexlor node "$root/tools/wine/state-order.js" || status=$?
  quit_program "$1" "$status"
}

if [ -n "$anchor" ]; then
  # The anchor's program beside this build's tray driver.
  mkdir -p "$work/anchor/desktop" "$work/anchor/tools/tray_driver"
  cp "$anchor" "$work/anchor/desktop/pexlor.exe"
  ln -s "$build/tools/tray_driver/pexlor-tray-driver.exe" "$work/anchor/tools/tray_driver/pexlor-tray-driver.exe"
  rounds "anchor ($anchor)" "$work/anchor"
fi
rounds "this build ($build)" "$build"
