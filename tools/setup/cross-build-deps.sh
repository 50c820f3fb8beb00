#!/usr/bin/env bash
# Cross-builds the compiled libraries of the Windows program as static mingw-w64
# libraries, from the Debian source packages of the same versions as the
# installed native -dev packages. Each library is cached outside the checkout
# under a key of its own inputs (so adding or changing one rebuilds only that
# one) and linked in as <repo>/.deps/mingw/<name>.
#   --link-only: link what the cache holds and build nothing (a checkout on a
#   machine set up from another one); fails, naming them, when some are missing.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
link_only=0
case "${1:-}" in
  "") ;;
  --link-only) link_only=1 ;;
  *) echo "usage: cross-build-deps.sh [--link-only]" >&2; exit 2 ;;
esac
triple=x86_64-w64-mingw32
toolchain="$here/mingw-deps-toolchain.cmake"
. "$here/versions.sh"

fail() { echo "cross-build-deps: $*" >&2; exit 1; }
note() { echo "cross-build-deps: $*"; }

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

# name | source package | installed package whose version it must match | build function | what it installs
libraries=(
  "libpng libpng1.6 libpng-dev build_libpng lib/libpng16.a"
  "libjpeg-turbo libjpeg-turbo libturbojpeg0-dev build_libjpeg_turbo lib/libturbojpeg.a"
  "libwebp libwebp libwebp-dev build_libwebp lib/libwebp.a"
  "giflib giflib libgif-dev build_giflib lib/libgif.a"
  "brotli brotli libbrotli-dev build_brotli lib/libbrotlidec.a"
  "libsodium libsodium libsodium-dev build_libsodium lib/libsodium.a"
  "mpg123 mpg123 libmpg123-dev build_mpg123 lib/libmpg123.a"
  "libogg libogg libogg-dev build_libogg lib/libogg.a"
  "libvorbis libvorbis libvorbis-dev build_libvorbis lib/libvorbisfile.a"
  "cpp-httplib cpp-httplib libcpp-httplib-dev install_httplib include/httplib.h"
)
# name -> the library it compiles against, built first; its cache key is
# part of the dependent's, so a new libogg rebuilds libvorbis too.
declare -A needs=([libvorbis]=libogg)
# Everything in the output that comes from the cross toolchain.
toolchain_packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix-runtime
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev
)

declare -A installed=()   # package -> "source-version version", for the packages above
load_installed() {  # one dpkg-query: a cached run is mostly this
  local entry package status source_version version packages=("${toolchain_packages[@]}")
  for entry in "${libraries[@]}"; do read -r _ _ package _ <<<"$entry"; packages+=("$package"); done
  while read -r package status source_version version; do
    if [ "$status" = ii ]; then installed[$package]="$source_version $version"; fi
  done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev} ${source:Version} ${Version}\n' "${packages[@]}" 2>/dev/null || true)
}
installed_version() { local v=${installed[$1]:-}; echo "${v% *}"; }        # of its source package
installed_own_version() { local v=${installed[$1]:-}; echo "${v#* }"; }   # of the binary package

toolchain_inputs=""
load_toolchain_inputs() {
  local binary
  for binary in "${toolchain_packages[@]}"; do
    [ -n "${installed[$binary]:-}" ] || fail "$binary is not installed: run tools/setup/setup.sh"
    toolchain_inputs+="toolchain $binary=$(installed_own_version "$binary")"$'\n'
  done
}

key_inputs() {  # key_inputs ENTRY — what one library's build depends on
  local name source binary build
  read -r name source binary build _ <<<"$1"
  [ -n "${installed[$binary]:-}" ] || fail "$binary is not installed: run tools/setup/setup.sh"
  echo "source $source=$(installed_version "$binary")"
  [ -z "${needs[$name]:-}" ] || echo "needs ${prefixes[${needs[$name]}]}"
  printf '%s' "$toolchain_inputs"
  # Its own recipe, the helpers every recipe shares, and the toolchain file.
  echo "recipe $({ declare -f "$build" quiet cmake_library; echo "$cflags"; cat "$toolchain"; } |
    sha256sum | cut -c1-64)"
}

# --- build helpers ---------------------------------------------------------
# Each build function gets the unpacked source dir; it installs into $prefix,
# staged under $stage (DESTDIR), so paths baked into installed files are final.
cflags="-O2 -DNDEBUG"
jobs=${PEXLOR_SETUP_JOBS:-$(nproc)}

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
  quiet "$log" cmake --build "$build" --parallel "$jobs"
  DESTDIR="$stage" quiet "$log" cmake --install "$build"
}

build_libpng() {
  cmake_library libpng "$1" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DZLIB_USE_STATIC_LIBS=ON
}

build_libjpeg_turbo() {  # without nasm it would quietly build the slow, SIMD-less code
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
  quiet "$log" make -C "$src" -j"$jobs" libgif.a \
    CC="$triple-gcc-posix" AR="$triple-ar" OFLAGS="$cflags"
  install -D -m 644 "$src/libgif.a" "$stage$prefix/lib/libgif.a"
  install -D -m 644 "$src/gif_lib.h" "$stage$prefix/include/gif_lib.h"
}

build_brotli() {  # the three static archives; its install step wants the shared ones too
  local src=$1 build="$work/build-brotli" log="$logs/brotli.log" lib
  note "building brotli"
  quiet "$log" cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS_RELEASE="$cflags" -DBUILD_TESTING=OFF
  quiet "$log" cmake --build "$build" --parallel "$jobs" \
    --target brotlicommon-static brotlidec-static brotlienc-static
  for lib in common dec enc; do
    install -D -m 644 "$build/libbrotli$lib-static.a" "$stage$prefix/lib/libbrotli$lib.a"
  done
  mkdir -p "$stage$prefix/include"
  cp -R "$src/c/include/brotli" "$stage$prefix/include/"
}

# The orig tarball has no configure; autotools' default -g bloats the archive.
# Minimal holds what the program uses (signatures, BLAKE2b, the codecs) and
# builds in half the time.
build_libsodium() {
  local src=$1 log="$logs/libsodium.log"
  note "building libsodium"
  (cd "$src" && quiet "$log" autoreconf -ivf)
  (cd "$src" && quiet "$log" ./configure --host="$triple" --prefix="$prefix" \
    --disable-shared --enable-static --enable-minimal --disable-dependency-tracking \
    CC="$triple-gcc-posix" CFLAGS="-O2")
  quiet "$log" make -C "$src" -j"$jobs"
  quiet "$log" make -C "$src" install DESTDIR="$stage"
}

build_mpg123() {  # its CMake port: about three times faster than its autotools build
  cmake_library mpg123 "$1/ports/cmake" -DBUILD_PROGRAMS=OFF -DBUILD_LIBOUT123=OFF
}

build_libogg() {
  cmake_library libogg "$1" -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF
}

# Pointed at the cross-built libogg by its cache variables; pkg-config sees
# only that prefix, never the host's ogg.pc.
build_libvorbis() {
  local ogg=${prefixes[libogg]}
  PKG_CONFIG_LIBDIR="$ogg/lib/pkgconfig" cmake_library libvorbis "$1" \
    -DOGG_INCLUDE_DIR="$ogg/include" -DOGG_LIBRARY="$ogg/lib/libogg.a"
}

install_httplib() {  # Debian's -dev header holds only declarations; the source has the whole one
  note "installing cpp-httplib"
  install -D -m 644 "$1/httplib.h" "$stage$prefix/include/httplib.h"
}

# --- sources ---------------------------------------------------------------
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
derived_deb822=/etc/apt/sources.list.d/pexlor-deb-src.sources
derived_classic=/etc/apt/sources.list.d/pexlor-deb-src.list

offered_versions() { apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p'; }

sources_known() {  # sources_known ENTRY... — the sources offer a version each can be built from
  local entry source binary
  for entry in "$@"; do
    read -r _ source binary _ <<<"$entry"
    [ -n "$(offered_versions "$source" | source_versions_to_try "$(installed_version "$binary")")" ] || return 1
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

enable_deb_src() {  # enable_deb_src ENTRY... — the libraries to build
  sources_known "$@" && return 0
  [ -n "$codename" ] || fail "cannot tell the Debian release from /etc/os-release"
  local added=0 text entry source binary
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
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq || fail "apt-get update failed"
  fi
  sources_known "$@" && return 0
  for entry in "$@"; do
    read -r _ source binary _ <<<"$entry"
    echo "cross-build-deps: no source package fits $source $(installed_version "$binary")" \
      "(offered: $(offered_versions "$source" | tr '\n' ' '))" >&2
  done
  exit "$sources_behind_status"
}

# Every file the .dsc lists but its upstream signature is here with its
# checksum. The archive lacks some .asc files, and apt-get then fails the
# whole download though all it needs has arrived.
complete_but_signature() {  # complete_but_signature DIR DSC
  local dir=$1 dsc=$2 sum name
  [ -f "$dir/$dsc" ] || return 1
  while read -r sum _ name; do
    case $name in *.asc) continue ;; esac
    [ -f "$dir/$name" ] && [ "$(sha256sum "$dir/$name" | cut -d' ' -f1)" = "$sum" ] || return 1
  done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dir/$dsc")
}

fetch_source() {  # fetch_source NAME SOURCE VERSION — unpacks into $work/src-NAME
  local name=$1 source=$2 wanted=$3 version dsc dir="$work/src-$1" download="$work/download-$1"
  local log="$logs/$1-source.log"
  mkdir -p "$download"
  for version in $(offered_versions "$source" | source_versions_to_try "$wanted"); do
    dsc="${source}_${version#*:}.dsc"
    # --only-source: a binary package of the same name would pick its own source version
    if (cd "$download" && apt-get source --only-source --download-only -qq "$source=$version" >>"$log" 2>&1) ||
      complete_but_signature "$download" "$dsc"; then
      if [ "$version" != "$wanted" ]; then
        # A mirror may keep binaries of a security update but not its sources.
        echo "cross-build-deps: warning: $source $wanted cannot be fetched; building $version" >&2
        echo "fallback $source=$version (wanted $wanted)" >>"$fallbacks"
      fi
      # apt-get has checked every file against the signed index, so the .dsc's
      # own signature (whose keyring is rarely installed) adds nothing.
      quiet "$log" dpkg-source --no-check -x "$download/$dsc" "$dir"
      return 0
    fi
  done
  echo "---- last lines of $log ----" >&2
  tail -n 20 "$log" >&2
  echo "cross-build-deps: cannot fetch the source package $source $wanted" >&2
  keep_work=1
  exit "$sources_behind_status"
}

# --- main ------------------------------------------------------------------
[ -r "$toolchain" ] || fail "missing $toolchain"
load_installed
load_toolchain_inputs
cache="${XDG_CACHE_HOME:-$HOME/.cache}/pexlor/mingw"
links="$root/.deps/mingw"

declare -A prefixes=()   # name -> its cache entry
for entry in "${libraries[@]}"; do
  read -r name _ <<<"$entry"
  prefixes[$name]="$cache/$name-$(key_inputs "$entry" | sha256sum | cut -c1-16)"
done

link_all() {  # one folder of links, one a library; a link moves only when its key does
  local entry name
  [ ! -L "$links" ] || rm -f "$links"   # the single prefix of earlier versions
  mkdir -p "$links"
  for entry in "${libraries[@]}"; do
    read -r name _ <<<"$entry"
    [ "$(readlink "$links/$name" 2>/dev/null)" = "${prefixes[$name]}" ] || ln -sfn "${prefixes[$name]}" "$links/$name"
  done
}

to_build() {  # the entries whose cache entry is missing
  local entry name
  for entry in "${libraries[@]}"; do
    read -r name _ <<<"$entry"
    [ -f "${prefixes[$name]}/.complete" ] || echo "$entry"
  done
}

warn_fallbacks() {
  local entry name
  for entry in "${libraries[@]}"; do
    read -r name _ <<<"$entry"
    [ ! -s "${prefixes[$name]}/fallbacks.txt" ] ||
      sed 's/^/cross-build-deps: warning: cached build used /' "${prefixes[$name]}/fallbacks.txt" >&2
  done
}

mapfile -t pending < <(to_build)
if [ ${#pending[@]} -eq 0 ]; then
  link_all
  warn_fallbacks
  exit 0
fi
if [ "$link_only" -eq 1 ]; then
  fail "not in $cache yet: $(for entry in "${pending[@]}"; do read -r name _ <<<"$entry"; printf '%s ' "$name"; done)(run tools/setup/setup.sh)"
fi

mkdir -p "$cache"
exec 9>"$cache/.lock"   # other checkouts share the cache
flock -n 9 || { note "waiting for another build in $cache"; flock 9; }
mapfile -t pending < <(to_build)   # what the other build left to do
rm -rf "$cache"/.staging-*   # left by an interrupted run; we hold the lock

work=$(mktemp -d "${TMPDIR:-/tmp}/pexlor-cross-build.XXXXXX")
logs="$work/logs"
mkdir -p "$logs"
stage=""
cleanup() { [ -z "$stage" ] || rm -rf "$stage"; [ "${keep_work:-0}" -eq 1 ] || rm -rf "$work"; }
trap 'keep_work=1; cleanup' ERR
trap cleanup EXIT
trap 'exit 130' INT TERM

# A failed step exits through `fail`: keep the work dir so its logs stay readable.
fail() { keep_work=1; echo "cross-build-deps: $*" >&2; exit 1; }

[ ${#pending[@]} -eq 0 ] || enable_deb_src "${pending[@]}"
cd "$work"   # some builds resolve relative install dirs against the working dir

# One library, in a subshell of its own: staged, checked, then published by rename.
build_entry() {  # build_entry ENTRY
  local name source binary build product
  read -r name source binary build product <<<"$1"
  prefix=${prefixes[$name]}
  stage=$(mktemp -d "$cache/.staging-$name.XXXXXX")   # same file system as $prefix: the move is atomic
  trap '[ -z "$stage" ] || rm -rf "$stage"' EXIT
  "$build" "$work/src-$name"
  [ -f "$stage$prefix/$product" ] || fail "$name built, but $product is not in its prefix (log: $logs)"
  key_inputs "$1" >"$stage$prefix/key-inputs.txt"
  cp "$work/fallbacks-$name" "$stage$prefix/fallbacks.txt"
  touch "$stage$prefix/.complete"
  rm -rf "$prefix"   # a leftover without its stamp (never a finished one: we checked under the lock)
  mv -T "$stage$prefix" "$prefix"
  rm -rf "$stage"
  stage=""
}

for entry in "${pending[@]}"; do
  read -r name source binary _ <<<"$entry"
  fallbacks="$work/fallbacks-$name"
  : >"$fallbacks"
  fetch_source "$name" "$source" "$(installed_version "$binary")"
done
# Side by side: a configure script runs on one core while another library
# compiles. A library that needs another starts once that one is published.
declare -A builders=()   # pid -> name
waiting=("${pending[@]}")
failed=()
start_ready() {
  local entry name need later=()
  for entry in "${waiting[@]}"; do
    read -r name _ <<<"$entry"
    need=${needs[$name]:-}
    if [ -z "$need" ] || [ -f "${prefixes[$need]}/.complete" ]; then
      build_entry "$entry" &
      builders[$!]=$name
    else
      later+=("$entry")
    fi
  done
  waiting=("${later[@]}")
}
start_ready
while [ ${#builders[@]} -gt 0 ]; do
  finished=""
  wait -n -p finished "${!builders[@]}" || failed+=("${builders[$finished]}")
  unset "builders[$finished]"
  start_ready
done
for entry in "${waiting[@]}"; do read -r name _ <<<"$entry"; failed+=("$name (needs ${needs[$name]})"); done
[ ${#failed[@]} -eq 0 ] || fail "could not build ${failed[*]} (logs: $logs)"
link_all
warn_fallbacks
note "done"
