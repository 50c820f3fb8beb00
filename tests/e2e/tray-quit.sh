# Sourced by the end-to-end runs. quit_from_tray BUILD PID picks "Quit Pexlor"
# (the tray menu's sixth item once separators are skipped) and waits up to
# 30 s for PID to end. It sets quit_code to the exit code, or to "" while
# the program still runs; it returns 1 when the tray driver fails.
quit_from_tray() {
  local build=$1 pid=$2
  quit_code=""
  wine "$build/tools/tray_driver/pexlor-tray-driver.exe" pick 6 || return 1
  for _ in $(seq 1 150); do
    if ! kill -0 "$pid" 2>/dev/null; then
      quit_code=0
      wait "$pid" || quit_code=$?
      return 0
    fi
    sleep 0.2
  done
}
