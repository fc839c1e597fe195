#!/usr/bin/env bash
# Runs a Windows program under Wine; CMake uses it as CMAKE_CROSSCOMPILING_EMULATOR, so
# CTest runs the Windows test executables through it. The prefix is made on first use
# (scripts/test.sh removes it before each test run, so every run starts fresh).
set -euo pipefail
export WINEPREFIX=${ORVELLE_WINEPREFIX:-${WINEPREFIX:-${TMPDIR:-/tmp}/orvelle-wineprefix-$(id -u)}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml="}
WINE=$(command -v wine64 || command -v wine)

mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -f "$WINEPREFIX/.orvelle-ready" ]; then
    "$WINE" wineboot -i >/dev/null 2>&1 || true
    # Chinese text needs a font that has the glyphs.
    "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Segoe UI' /t REG_SZ \
      /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1 || true
    "$(dirname "$WINE")/wineserver" -w 2>/dev/null || true
    touch "$WINEPREFIX/.orvelle-ready"
  fi
) 9>"$WINEPREFIX.lock"

exec "$WINE" "$@"
