#!/usr/bin/env bash
# Builds ClaudeCodeOrvelle.exe as users get it and starts it under Wine. Without a display it starts a virtual
# one, waits for the window, saves a screenshot and prints the screenshot's path.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

# The program as users get it (scripts/release.sh), made with the repository's development keys.
bash scripts/release.sh --key-file keys/public.json --service-host service.orvelle.example \
  --development-keys --out "$ROOT/build/run" >/dev/null

EXE="$ROOT/build/run/ClaudeCodeOrvelle.exe"
export ORVELLE_WINEPREFIX="$ROOT/build/run/wineprefix"
# The window title carries the version, which the project() call in CMakeLists.txt states.
VERSION=$(sed -n 's/^project(ClaudeCodeOrvelle VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
TITLE="Claude Code Orvelle v$VERSION"

if [ -n "${DISPLAY:-}" ]; then
  exec cmake/wine-run.sh "$EXE"
fi

# No display: a virtual one, a screenshot once the window is up, then the program is closed.
source scripts/virtual-display.sh
start_virtual_display

# Without a window manager Wine draws the title bar itself, so the screenshot shows the title.
cmake/wine-run.sh reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
cmake/wine-run.sh "$EXE" &
shown=""
for _ in $(seq 120); do
  if xwininfo -root -tree 2>/dev/null | grep -q "\"$TITLE\""; then shown=yes; break; fi
  sleep 0.5
done
[ -n "$shown" ] || { echo "the window did not appear" >&2; exit 1; }
sleep 2  # let it paint

mkdir -p "$ROOT/build/screenshots"
SHOT="$ROOT/build/screenshots/window.png"
xwd -root -silent | convert xwd:- "$SHOT"
echo "Screenshot of the window: $SHOT"
