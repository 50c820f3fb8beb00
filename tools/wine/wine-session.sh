#!/usr/bin/env bash
# start|stop PREFIX — one Wine session around a ctest run or a program's run.
# Without a persistent wineserver and its services already up, every test pays
# Wine's start-up and ctest can hang on a server left behind. start joins a
# session already running in the prefix, and then prints "joined": a caller
# that joined leaves the stop to the one that started it.
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no Mono/Gecko install prompts

case "$action" in
  start)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      # wineboot takes 15-20 s; a copy of a fresh prefix made by this Wine,
      # for this user, takes 2. The template is booted in a folder of its own,
      # never the caller's: a caller's seeded files (a store, say) would
      # otherwise end up in every later prefix. Published by rename, whole.
      cache=${XDG_CACHE_HOME:-$HOME/.cache}/pexlor
      template="$cache/wine-prefix-v2-$(wine --version 2>/dev/null | head -n1 | tr -c 'A-Za-z0-9.~+-' _)-$(id -u)"
      if [ ! -f "$template/system.reg" ]; then
        mkdir -p "$cache"
        staging=$(mktemp -d "$cache/wine-prefix.XXXXXX")
        WINEPREFIX=$staging wineboot -i >/dev/null 2>&1
        WINEPREFIX=$staging wineserver -w
        mv -T "$staging" "$template" 2>/dev/null || rm -rf "$staging"
      fi
      # Into the folder as it is: a caller may have seeded files in it.
      mkdir -p "$WINEPREFIX"
      cp -a "$template/." "$WINEPREFIX/"
    fi
    # Status 2: another server holds the prefix's lock, so its session is up already.
    status=0
    wineserver -p >/dev/null 2>&1 || status=$?
    case "$status" in
      0) ;;
      2) echo joined; exit 0 ;;
      *) exit "$status" ;;
    esac
    # Bring the services up once; they stay while the server persists.
    wine cmd /c exit >/dev/null 2>&1 </dev/null
    ;;
  stop)
    wineserver -k >/dev/null 2>&1 || true
    ;;
  *) echo "usage: $0 start|stop PREFIX" >&2; exit 2 ;;
esac
