# Sourced by the Wine figure scripts. start_program BUILD WORK STORE_JSON
# runs BUILD's pexlor.exe in a Wine prefix of its own under WORK on a fresh
# data folder holding that store, its browser recorded instead of opened and
# its update check pointed at a closed loopback port; it sets data (the data
# folder), launch (the launch file), program_log and pexlor (the pid), and
# stops the program and the prefix's session when the script exits.
# quit_program NAME [STATUS] picks Quit in the tray; it fails, with the log's
# end, when the program did not quit with 0 or STATUS (the run's so far) is
# not 0.
wine_tools=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$wine_tools/../../tests/e2e/tray-quit.sh"

start_program() {
  start_session "$1" "$2"
  printf '%s\n' "$3" >"$data/pexlor-store.json"
  run_program
}

# start_session BUILD WORK: the prefix's session and the variables above, for
# a script that runs the program more than once (run_program after each store).
start_session() {
  local build=$1 work=$2 user=${USER:-$(id -un)}
  program_build=$build
  # The run ends by quitting from the tray; a windows-release build makes only
  # pexlor.exe, so its tray driver is built there first.
  [ -f "$build/tools/tray_driver/pexlor-tray-driver.exe" ] ||
    cmake --build "$build" --target pexlor-tray-driver >/dev/null
  export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  data="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/pexlor"
  launch="$work/launch.txt"
  program_log="$work/pexlor.log"
  rm -rf "$data" "$launch"
  mkdir -p "$data"
  "$wine_tools/wine-session.sh" start "$WINEPREFIX"
  pexlor=""
  trap stop_program EXIT
  export PEXLOR_BROWSER="$wine_tools/../../tests/e2e/record-launch.sh" PEXLOR_E2E_LAUNCH_FILE="$launch" PEXLOR_LOG=debug
  export PEXLOR_UPDATE_ENDPOINT='https://127.0.0.1:9/api/update/{{target}}/{{arch}}/{{current_version}}'
}

# run_program: the program over what $data holds now.
run_program() {
  rm -f "$launch"
  wine "$program_build/desktop/pexlor.exe" >"$program_log" 2>&1 &
  pexlor=$!
}

stop_program() {
  if [ -n "$pexlor" ] && kill -0 "$pexlor" 2>/dev/null; then kill "$pexlor" 2>/dev/null || true; fi
  "$wine_tools/wine-session.sh" stop "$WINEPREFIX"
}

quit_program() {
  local name=$1 quit=${2:-0}
  quit_from_tray "$program_build" "$pexlor" || quit=1
  [ "$quit_code" = 0 ] || { echo "$name: pexlor.exe did not quit from its tray (${quit_code:-still running})" >&2; quit=1; }
  [ "$quit" = 0 ] || { echo "--- pexlor.exe log" >&2; tail -n 40 "$program_log" >&2; }
  return "$quit"
}
