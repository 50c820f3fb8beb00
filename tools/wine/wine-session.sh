#!/usr/bin/env bash
# start|stop PREFIX — one Wine session around a ctest run. Without a persistent
# wineserver and its services already up, every test pays Wine's start-up and
# ctest can hang on a server left behind.
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts

case "$action" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # wineboot takes 15-20 s; a copy of a fresh prefix made by this Wine,
      # for this user, takes 2. The copy is published by rename, whole.
      cache=${XDG_CACHE_HOME:-$HOME/.cache}/pexlor
      template="$cache/wine-prefix-$(wine --version 2>/dev/null | head -n1 | tr -c 'A-Za-z0-9.~+-' _)-$(id -u)"
      if [ -f "$template/system.reg" ]; then
        # Into the folder as it is: a caller may have seeded files in it.
        mkdir -p "$WINEPREFIX"
        cp -a "$template/." "$WINEPREFIX/"
      else
        mkdir -p "$WINEPREFIX"
        wineboot -i >/dev/null 2>&1
        wineserver -w
        mkdir -p "$cache"
        staging=$(mktemp -d "$cache/wine-prefix.XXXXXX")
        cp -a "$WINEPREFIX/." "$staging/"
        mv -T "$staging" "$template" 2>/dev/null || rm -rf "$staging"
      fi
    fi
    wineserver -p >/dev/null 2>&1
    # Bring the services up once; they stay while the server persists.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop PREFIX" >&2; exit 2 ;;
esac
