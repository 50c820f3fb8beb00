# Version choices of setup.sh and cross-build-deps.sh, as plain functions of
# their inputs so tools/setup/tests/versions_test.sh can feed them any
# machine's state. Sourced; needs only dpkg's version comparison.

# cross-build-deps.sh's exit status when no source package fits an installed
# version: setup.sh then refreshes the lists, upgrades and tries once more.
sources_behind_status=3

# packages_to_install < "PACKAGE INSTALLED CANDIDATE" lines ("-" for none):
# the packages that are missing or older than what the sources offer. An old
# installed version keeps its binaries, but its source package is soon gone
# from the archive, and the Windows build must be built from that source.
packages_to_install() {
  local package installed candidate
  while read -r package installed candidate; do
    [ -n "$package" ] || continue
    if [ "$installed" = - ]; then
      echo "$package"
    elif [ "$candidate" != - ] && dpkg --compare-versions "$installed" lt "$candidate"; then
      echo "$package"
    fi
  done
}

# apt_versions PACKAGE... — "PACKAGE INSTALLED CANDIDATE" lines, one for each
# package apt knows ("-" for none).
apt_versions() { apt-cache policy "$@" 2>/dev/null | parse_apt_policy; }

parse_apt_policy() {  # < apt-cache policy output
  awk '
    function flush() { if (name != "") print name, installed, candidate; name = "" }
    /^[^ \t].*:$/ { flush(); name = substr($0, 1, length($0) - 1); installed = candidate = "-"; next }
    $1 == "Installed:" { installed = ($2 == "(none)") ? "-" : $2 }
    $1 == "Candidate:" { candidate = ($2 == "(none)") ? "-" : $2 }
    END { flush() }'
}

# source_versions_to_try WANTED < offered source versions, one a line: the
# versions to fetch, in order. WANTED first when offered, then older Debian
# revisions of the same upstream release, newest first (a mirror may keep a
# security update's binaries, or its index, without its source files).
# Nothing newer and no other upstream release: the build must match the
# native library's behaviour. Prints nothing when no version fits.
source_versions_to_try() {
  local wanted=$1 upstream=${1%-*} offered kept=() i
  while read -r offered; do
    [ -n "$offered" ] && [ "${offered%-*}" = "$upstream" ] || continue
    dpkg --compare-versions "$offered" le "$wanted" || continue
    # insertion in Debian's order (sort -V misreads epochs and tildes)
    for ((i = ${#kept[@]}; i > 0; i--)); do
      dpkg --compare-versions "${kept[i - 1]}" gt "$offered" && break
      kept[i]=${kept[i - 1]}
    done
    kept[i]=$offered
  done < <(sort -u)
  [ ${#kept[@]} -eq 0 ] || printf '%s\n' "${kept[@]}"
}
