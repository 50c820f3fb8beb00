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
      mkdir -p "$WINEPREFIX"
      wineboot -i >/dev/null 2>&1
      wineserver -w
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
