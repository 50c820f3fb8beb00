#!/usr/bin/env bash
# release-program.sh BUILD_DIR — the pexlor.exe of a windows-release build is
# the one a user gets: it imports only Windows' own DLLs, the test builds'
# lock-order checks, which end the program at a lock taken out of rank order,
# are not in it (their fatal message's text is absent), and neither are a
# symbol table or debug sections. Its size is printed.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
program="${1:?usage: release-program.sh BUILD_DIR}/desktop/pexlor.exe"
[ -f "$program" ] || { echo "no $program: build the windows-release preset"; exit 1; }
"$here/system-imports.sh" "$program"
if grep -q -a -F 'was taken while the {} lock' "$program"; then
  echo "$program carries the lock-order checks of the test builds"
  exit 1
fi
echo "no lock-order checks in $program"
objdump=${OBJDUMP:-x86_64-w64-mingw32-objdump}
# Counted, not grep -q: an early exit would fail objdump's pipe, and
# pipefail would take that for "not found".
debug=$("$objdump" -h "$program" | grep -c -F ' .debug_' || true)
symbols=$("$objdump" -t "$program" | grep -c '^\[' || true)
if [ "$debug" != 0 ] || [ "$symbols" != 0 ]; then
  echo "$program carries $symbols symbols and $debug debug sections: build it with the windows-release preset"
  exit 1
fi
echo "no symbols in $program: $(stat -c %s "$program") bytes"
