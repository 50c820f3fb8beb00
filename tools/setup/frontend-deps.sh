#!/usr/bin/env bash
# Installs the front-end test tools (playwright-core, nothing that ships) in
# tests/ui from the committed lock. Skips the install when node_modules was
# made from the same lock. Playwright drives Debian's chromium; no browser is
# downloaded.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
ui=$(cd "$here/../../tests/ui" && pwd)

command -v npm >/dev/null || { echo "frontend-deps: npm is missing" >&2; exit 1; }
[ -x /usr/bin/chromium ] || echo "frontend-deps: warning: /usr/bin/chromium is missing; the browser tests need it" >&2

stamp="$ui/node_modules/.pexlor-lock.sha256"
want=$(sha256sum "$ui/package-lock.json" | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  exit 0
fi
echo "frontend-deps: installing the front-end test tools"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --prefix "$ui" --no-audit --no-fund --loglevel=error
echo "$want" > "$stamp"
