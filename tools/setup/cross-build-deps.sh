#!/usr/bin/env bash
# Cross-builds the compiled libraries of the Windows program as static mingw-w64
# libraries, from the Debian source packages of the same versions as the
# installed native -dev packages. The result is cached outside the checkout,
# keyed on its inputs, and linked in as <repo>/.deps/mingw.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
triple=x86_64-w64-mingw32
toolchain="$here/mingw-deps-toolchain.cmake"

fail() { echo "cross-build-deps: $*" >&2; exit 1; }
note() { echo "cross-build-deps: $*"; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# source package | installed package whose version it must match | build function | what it installs
libraries=(
  "libpng1.6 libpng-dev build_libpng lib/libpng16.a"
  "libjpeg-turbo libturbojpeg0-dev build_libjpeg_turbo lib/libturbojpeg.a"
  "libwebp libwebp-dev build_libwebp lib/libwebp.a"
  "giflib libgif-dev build_giflib lib/libgif.a"
)
# Everything in the output that comes from the cross toolchain.
toolchain_packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix-runtime
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
)

declare -A installed=()   # package -> "source-version version", for the packages above
load_installed() {  # one dpkg-query: a cached run is mostly this
  local entry package status source_version version packages=("${toolchain_packages[@]}")
  for entry in "${libraries[@]}"; do read -r _ package _ <<<"$entry"; packages+=("$package"); done
  while read -r package status source_version version; do
    [ "$status" = ii ] && installed[$package]="$source_version $version"
  done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev} ${source:Version} ${Version}\n' "${packages[@]}" 2>/dev/null || true)
}
installed_version() { local v=${installed[$1]:-}; echo "${v% *}"; }        # of its source package
installed_own_version() { local v=${installed[$1]:-}; echo "${v#* }"; }   # of the binary package

key_inputs() {
  local entry source binary
  for entry in "${libraries[@]}"; do
    read -r source binary _ <<<"$entry"
    [ -n "${installed[$binary]:-}" ] || fail "$binary is not installed: run tools/setup/setup.sh"
    echo "source $source=$(installed_version "$binary")"
  done
  for binary in "${toolchain_packages[@]}"; do
    [ -n "${installed[$binary]:-}" ] || fail "$binary is not installed: run tools/setup/setup.sh"
    echo "toolchain $binary=$(installed_own_version "$binary")"
  done
  echo "script $(cat "${BASH_SOURCE[0]}" "$toolchain" | sha256sum | cut -c1-64)"
}

# --- build helpers ---------------------------------------------------------
# Each build function gets the unpacked source dir; it installs into $prefix,
# staged under $stage (DESTDIR), so paths baked into installed files are final.
cflags="-O2 -DNDEBUG"

quiet() {  # quiet LOG CMD... — run CMD with its output in LOG; show the tail on failure
  local log=$1; shift
  if ! "$@" >>"$log" 2>&1; then
    echo "cross-build-deps: failed: $*" >&2
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2
    fail "build step failed (full log: $log)"
  fi
}

cmake_library() {  # cmake_library NAME SRC CMAKE-ARGS...
  local name=$1 src=$2; shift 2
  local build="$work/build-$name" log="$logs/$name.log"
  note "building $name"
  quiet "$log" cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$cflags" -DCMAKE_CXX_FLAGS_RELEASE="$cflags" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF "$@"
  quiet "$log" cmake --build "$build" --parallel "$(nproc)"
  DESTDIR="$stage" quiet "$log" cmake --install "$build"
}

build_libpng() {
  cmake_library libpng "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_USE_STATIC_LIBS=ON
}

build_libjpeg_turbo() {
  cmake_library libjpeg-turbo "$1" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=ON \
    -DREQUIRE_SIMD=ON
}

build_libwebp() {
  local tool
  local off=()
  for tool in ANIM_UTILS CWEBP DWEBP GIF2WEBP IMG2WEBP VWEBP WEBPINFO WEBPMUX EXTRAS; do
    off+=("-DWEBP_BUILD_$tool=OFF")
  done
  cmake_library libwebp "$1" "${off[@]}"
}

build_giflib() {  # only the library: its Makefile's other targets build tools and docs
  local src=$1 log="$logs/giflib.log"
  note "building giflib"
  quiet "$log" make -C "$src" -j"$(nproc)" libgif.a \
    CC="$triple-gcc-posix" AR="$triple-ar" OFLAGS="$cflags"
  install -D -m 644 "$src/libgif.a" "$stage$prefix/lib/libgif.a"
  install -D -m 644 "$src/gif_lib.h" "$stage$prefix/include/gif_lib.h"
}

# --- sources ---------------------------------------------------------------
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
derived_deb822=/etc/apt/sources.list.d/pexlor-deb-src.sources
derived_classic=/etc/apt/sources.list.d/pexlor-deb-src.list

sources_known() {
  local entry source binary versions
  for entry in "${libraries[@]}"; do
    read -r source binary _ <<<"$entry"
    # not `apt-cache | grep -q`: with pipefail grep's early exit fails the pipe
    versions=$(apt-cache showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p')
    grep -qxF "$(installed_version "$binary")" <<<"$versions" || return 1
  done
}

# deb-src twins of the machine's own entries for this release (other
# repositories on the machine rarely carry sources).
derive_deb822() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -e "$file" ] && [ "$file" != "$derived_deb822" ] || continue
    awk -v codename="$codename" '
      function flush() {
        if (stanza != "" && has_deb && release && enabled) printf "Types: deb-src\n%s\n", stanza
        stanza = ""; has_deb = release = 0; enabled = 1
      }
      BEGIN { enabled = 1 }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      tolower($1) == "types:" { for (i = 2; i <= NF; i++) if ($i == "deb") has_deb = 1; next }
      tolower($1) == "enabled:" { if (tolower($2) == "no") enabled = 0 }
      tolower($1) == "suites:" {
        for (i = 2; i <= NF; i++) if ($i == codename || index($i, codename "-") == 1) release = 1
      }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$file"
  done
}

derive_classic() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$file" ] && [ "$file" != "$derived_classic" ] || continue
    # deb [options] URI suite components...
    awk -v codename="$codename" '
      $1 == "deb" {
        i = 2
        if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
        suite = $(i + 1)
        if (suite == codename || index(suite, codename "-") == 1) { sub(/^deb/, "deb-src"); print }
      }' "$file"
  done
}

enable_deb_src() {
  sources_known && return 0
  [ -n "$codename" ] || fail "cannot tell the Debian release from /etc/os-release"
  local added=0 text
  text=$(derive_deb822)
  if [ -n "$text" ] && ! [ -e "$derived_deb822" ]; then
    printf '# Source packages for tools/setup/cross-build-deps.sh, derived from the deb entries.\n%s\n' "$text" |
      "${sudo_cmd[@]}" tee "$derived_deb822" >/dev/null
    added=1
  fi
  text=$(derive_classic)
  if [ -n "$text" ] && ! [ -e "$derived_classic" ]; then
    printf '# Source packages for tools/setup/cross-build-deps.sh, derived from the deb entries.\n%s\n' "$text" |
      "${sudo_cmd[@]}" tee "$derived_classic" >/dev/null
    added=1
  fi
  if [ "$added" -eq 1 ]; then
    note "enabled deb-src entries; updating the package lists"
    "${sudo_cmd[@]}" apt-get update -qq || fail "apt-get update failed"
  fi
  sources_known || fail "the apt sources offer no source packages of the installed versions ($(key_inputs | grep ^source | tr '\n' ' '))"
}

source_versions() {  # source_versions SOURCE VERSION — VERSION, then older revisions of its upstream release
  local source=$1 version=$2 upstream=${2%-*} other
  echo "$version"
  apt-cache showsrc "$source" 2>/dev/null | sed -n 's/^Version: //p' | sort -u | while read -r other; do
    [ "${other%-*}" = "$upstream" ] && dpkg --compare-versions "$other" lt "$version" && echo "$other"
  done | sort -r -V
}

fetch_source() {  # fetch_source SOURCE VERSION — unpacks into $work/src-SOURCE
  local source=$1 wanted=$2 version dir="$work/src-$1" download="$work/download-$1" log="$logs/$1-source.log"
  mkdir -p "$download"
  for version in $(source_versions "$source" "$wanted"); do
    if (cd "$download" && apt-get source --download-only -qq "$source=$version" >>"$log" 2>&1); then
      if [ "$version" != "$wanted" ]; then
        # A mirror may keep binaries of a security update but not its sources.
        echo "cross-build-deps: warning: $source $wanted cannot be fetched; building $version" >&2
        echo "fallback $source=$version (wanted $wanted)" >>"$fallbacks"
      fi
      # apt-get has checked every file against the signed index, so the .dsc's
      # own signature (whose keyring is rarely installed) adds nothing.
      quiet "$log" dpkg-source --no-check -x "$download/${source}_${version#*:}.dsc" "$dir"
      return 0
    fi
  done
  echo "---- last lines of $log ----" >&2
  tail -n 20 "$log" >&2
  fail "cannot fetch the source package $source $wanted"
}

# --- main ------------------------------------------------------------------
[ -r "$toolchain" ] || fail "missing $toolchain"
load_installed
inputs=$(key_inputs)
key=$(sha256sum <<<"$inputs" | cut -c1-16)
cache="${XDG_CACHE_HOME:-$HOME/.cache}/pexlor"
prefix="$cache/mingw-$key"
stamp="$prefix/.complete"

link_prefix() {
  mkdir -p "$root/.deps"
  ln -sfn "$prefix" "$root/.deps/mingw"
}

use_cached() {
  [ -f "$stamp" ] || return 1
  link_prefix
  [ ! -s "$prefix/fallbacks.txt" ] || sed 's/^/cross-build-deps: warning: cached build used /' "$prefix/fallbacks.txt" >&2
}

use_cached && exit 0

mkdir -p "$cache"
exec 9>"$cache/.lock"   # other checkouts share the cache
flock -n 9 || { note "waiting for another build in $cache"; flock 9; }
use_cached && exit 0
rm -rf "$cache/.staging-$key".*   # left by an interrupted run; we hold the lock

work=$(mktemp -d "${TMPDIR:-/tmp}/pexlor-cross-build.XXXXXX")
stage=$(mktemp -d "$cache/.staging-$key.XXXXXX")   # same file system as $prefix: the move is atomic
logs="$work/logs"
fallbacks="$work/fallbacks"
mkdir -p "$logs"
: >"$fallbacks"
cleanup() { rm -rf "$stage"; [ "${keep_work:-0}" -eq 1 ] || rm -rf "$work"; }
trap 'keep_work=1; cleanup' ERR
trap cleanup EXIT
trap 'exit 130' INT TERM

# A failed step exits through `fail`: keep the work dir so its logs stay readable.
fail() { keep_work=1; echo "cross-build-deps: $*" >&2; exit 1; }

note "building the Windows libraries into $prefix"
enable_deb_src
cd "$work"   # some builds resolve relative install dirs against the working dir
for entry in "${libraries[@]}"; do
  read -r source binary build product <<<"$entry"
  fetch_source "$source" "$(installed_version "$binary")"
  "$build" "$work/src-$source"
  [ -f "$stage$prefix/$product" ] || fail "$source built, but $product is not in the prefix (log: $logs)"
done

printf '%s\n' "$inputs" >"$stage$prefix/key-inputs.txt"
cp "$fallbacks" "$stage$prefix/fallbacks.txt"
touch "$stage$prefix/.complete"
rm -rf "$prefix"   # a leftover without its stamp (never a finished one: we checked under the lock)
mv -T "$stage$prefix" "$prefix"
link_prefix
note "done"
