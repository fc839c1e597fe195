# Sourced by the scripts that run Windows programs under Wine: without a display of its own, Wine
# cannot create windows, so a virtual X display is started and closed again when the script ends.
# Usage: source scripts/virtual-display.sh; start_virtual_display  (does nothing when DISPLAY is set)
start_virtual_display() {
  [ -z "${DISPLAY:-}" ] || return 0
  local number=99
  while [ -e "/tmp/.X${number}-lock" ] || [ -e "/tmp/.X11-unix/X${number}" ]; do number=$((number + 1)); done
  export DISPLAY=":$number"
  Xvfb "$DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  VIRTUAL_DISPLAY_PID=$!
  trap stop_virtual_display EXIT
  local _
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && return 0; sleep 0.2; done
  echo "the virtual display did not start" >&2
  return 1
}

stop_virtual_display() {
  if [ -n "${ORVELLE_WINEPREFIX:-}" ] && command -v wineserver >/dev/null; then
    WINEPREFIX="$ORVELLE_WINEPREFIX" wineserver -k 2>/dev/null || true
  fi
  [ -z "${VIRTUAL_DISPLAY_PID:-}" ] || kill "$VIRTUAL_DISPLAY_PID" 2>/dev/null || true
}
