#!/usr/bin/env bash
# Sets up a Debian 12 machine to build, test and run Pexlor. Idempotent: a
# second run installs nothing new and rebuilds nothing that is cached.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)

fail() { echo "setup: $*" >&2; exit 1; }

[ -r /etc/debian_version ] || fail "this script needs Debian 12 (bookworm)"
case "$(cat /etc/debian_version)" in 12*|bookworm*) ;; *) echo "setup: warning: tested on Debian 12 only" >&2 ;; esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "run as root, or install sudo"
  sudo_cmd=(sudo)
fi

mapfile -t wanted < <(grep -v '^\s*#' "$here/packages.txt" | sed '/^\s*$/d')
command -v node >/dev/null || wanted+=(nodejs npm)
[ -x /usr/bin/chromium ] || wanted+=(chromium)

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq || fail "apt-get update failed"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    >/dev/null || fail "could not install: ${missing[*]}"
fi

if [ -x "$here/cross-build-deps.sh" ]; then
  "$here/cross-build-deps.sh" || fail "cross-building the Windows libraries failed"
fi
if [ -x "$here/frontend-deps.sh" ]; then
  "$here/frontend-deps.sh" || fail "installing the front-end test tools failed"
fi
echo "setup: ready"
