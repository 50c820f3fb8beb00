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

. "$here/versions.sh"

# Missing packages, and installed ones behind what the sources offer: the
# Windows libraries are built from the sources of the installed versions,
# and the archive keeps sources only for its current ones.
install_plan() {
  local known
  known=$(apt_versions "${wanted[@]}")
  printf '%s\n' "${wanted[@]}" | while read -r pkg; do
    grep -q "^$pkg " <<<"$known" || echo "$pkg - -"   # not in the package lists at all
  done
  echo "$known"
}

update_and_install() {
  local plan
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq || fail "apt-get update failed"
  mapfile -t plan < <(install_plan | packages_to_install)
  [ ${#plan[@]} -gt 0 ] || return 0
  echo "setup: installing ${plan[*]}"
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${plan[@]}" \
    >/dev/null || fail "could not install: ${plan[*]}"
}

[ -z "$(install_plan | packages_to_install)" ] || update_and_install

if [ -x "$here/cross-build-deps.sh" ]; then
  status=0
  "$here/cross-build-deps.sh" || status=$?
  if [ "$status" -eq "$sources_behind_status" ]; then
    # Package lists older than the archive: refresh and move to the current
    # versions, whose sources are there.
    update_and_install
    status=0
    "$here/cross-build-deps.sh" || status=$?
  fi
  [ "$status" -eq 0 ] || fail "cross-building the Windows libraries failed"
fi
if [ -x "$here/frontend-deps.sh" ]; then
  "$here/frontend-deps.sh" || fail "installing the front-end test tools failed"
fi
echo "setup: ready"
