#!/usr/bin/env bash
# ctest's emulator for cross-built executables: run one under Wine, quietly,
# in the prefix the test environment names (never ~/.wine).
set -euo pipefail
: "${WINEPREFIX:?set WINEPREFIX to the prefix in the build tree}"
export WINEDEBUG="${WINEDEBUG:--all}"
exec wine "$@"
