#!/usr/bin/env bash
# Setup's version choices on plain inputs: what to install, and which source
# version the Windows build fetches, for machines unlike this one.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../versions.sh"

failures=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1"; echo "  expected: [${2//$'\n'/ | }]"; echo "  actual:   [${3//$'\n'/ | }]"
    failures=$((failures + 1))
  fi
}
lines() { printf '%s\n' "$@"; }

# name | "package installed candidate" lines | packages to install (; between lines)
install_cases=(
  "installed behind the candidate (a stale image)|libpng-dev 1.6.39-2+deb12u4 1.6.39-2+deb12u6|libpng-dev"
  "missing|nasm - 2.16.01-1|nasm"
  "at the candidate|cmake 3.25.1-1 3.25.1-1|"
  "newer than the candidate (a local build) is kept|libwebp-dev 1.2.4-0.3 1.2.4-0.2+deb12u1|"
  "no candidate at all, installed is kept|zlib1g-dev 1:1.2.13.dfsg-1 -|"
  "epochs compare before upstream|libjpeg62-turbo-dev 1:2.1.5-2 2.2.0-1|"
  "tilde sorts before the release|libsodium-dev 1.0.18~rc1-1 1.0.18-1|libsodium-dev"
  "only the ones that need it, in order|a 1-1 1-2;b 2-1 2-1;c - 3-1|a;c"
)
for case in "${install_cases[@]}"; do
  IFS='|' read -r name input expected <<<"$case"
  check "install: $name" "$expected" "$(tr ';' '\n' <<<"$input" | packages_to_install | paste -sd';')"
done

# name | wanted | offered (space-separated) | versions to try, in order (;)
source_cases=(
  "the installed version is offered|1.6.39-2+deb12u6|1.6.39-2+deb12u5 1.6.39-2+deb12u6|1.6.39-2+deb12u6;1.6.39-2+deb12u5"
  "the installed version's source is gone: older revisions|1.6.39-2+deb12u6|1.6.39-2+deb12u5 1.6.39-2|1.6.39-2+deb12u5;1.6.39-2"
  "never a newer revision than installed|1.6.39-2+deb12u4|1.6.39-2+deb12u5 1.6.39-2+deb12u6|"
  "never another upstream release|2.1.5-2|2.1.4-3 3.0.0-1|"
  "epoch kept and compared|1:2.1.5-2|1:2.1.5-1 2.1.5-3 1:2.1.5-2|1:2.1.5-2;1:2.1.5-1"
  "Debian's order, not sort -V's|1.6.39-2+deb12u1|1.6.39-2~bpo1 1.6.39-2 1.6.39-1|1.6.39-2;1.6.39-2~bpo1;1.6.39-1"
  "a pre-release is another upstream release|1.0.18-1|1.0.18~rc2-1 1.0.18-0.1|1.0.18-0.1"
  "duplicates listed once|5.2.1-2.5+deb12u1|5.2.1-2.5+deb12u1 5.2.1-2.5+deb12u1 5.2.1-2.5|5.2.1-2.5+deb12u1;5.2.1-2.5"
  "nothing offered|0.11.4+ds-1+deb12u1||"
)
for case in "${source_cases[@]}"; do
  IFS='|' read -r name wanted offered expected <<<"$case"
  # shellcheck disable=SC2086
  check "source: $name" "$expected" "$(lines $offered | source_versions_to_try "$wanted" | paste -sd';')"
done

policy='libpng-dev:
  Installed: 1.6.39-2+deb12u4
  Candidate: 1.6.39-2+deb12u6
  Version table:
     1.6.39-2+deb12u6 500
        500 http://deb.debian.org/debian-security bookworm-security/main amd64 Packages
 *** 1.6.39-2+deb12u4 100
        100 /var/lib/dpkg/status
sox:
  Installed: (none)
  Candidate: 14.4.2+git20190427-3.5
  Version table:
     14.4.2+git20190427-3.5 500
        500 http://deb.debian.org/debian bookworm/main amd64 Packages
gone:
  Installed: 1.0-1
  Candidate: (none)
  Version table:'
check "apt-cache policy read" "libpng-dev 1.6.39-2+deb12u4 1.6.39-2+deb12u6
sox - 14.4.2+git20190427-3.5
gone 1.0-1 -" "$(parse_apt_policy <<<"$policy")"
check "a stale image is brought to the candidate" "libpng-dev
sox" "$(parse_apt_policy <<<"$policy" | packages_to_install)"

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "all passed"
