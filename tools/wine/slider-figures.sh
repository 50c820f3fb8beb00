#!/usr/bin/env bash
# slider-figures.sh BUILD_DIR [STORE_FILE] [ROUNDS] — slider_figures.exe under
# Wine: a slider step and a 60-step drag through the whole program beside a
# bare loopback server (cpp-httplib, cross-built the same way) answering the
# same reply, in turn in one run; with the built-ins, then with STORE_FILE's
# library (the native build's fixtures/library-200.json, for one). Prints
# figures and checks nothing. Loopback only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?usage: slider-figures.sh BUILD_DIR [STORE_FILE] [ROUNDS]}" && pwd)
export WINEPREFIX="$build/slider-figures/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
"$root/tools/wine/wine-session.sh" start "$WINEPREFIX" >/dev/null
trap '"$root/tools/wine/wine-session.sh" stop "$WINEPREFIX"' EXIT
args=()
[ -n "${2:-}" ] && args+=("$(winepath -w "$2")" "${3:-15}")
echo "== slider under Wine (load: $(cut -d' ' -f1-3 /proc/loadavg))"
wine "$build/tools/slider_figures/slider_figures.exe" "${args[@]}"
echo "== done (load: $(cut -d' ' -f1-3 /proc/loadavg))"
