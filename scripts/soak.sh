#!/usr/bin/env bash
# The soak: CYCLES rounds (20 when not given) of installation, provider setup, repair and
# removal by the test build under Wine, against loopback mirrors and stand-ins for both
# installers and npm, each compared with the machine as it was before the first; then the
# program ended at each kill point inside an installation and a removal, followed by a repair.
# Prints a line per cycle and per kill, and last "cycles: N, left behind: K".
#
#   bash scripts/soak.sh [CYCLES] [--kills all|none|POINT,...]
#
# Kill points: install-download, install-msiexec, install-npm, install-path-write,
# install-settings-write, removal-msiexec, removal-npm, removal-path-write,
# removal-settings-write. Runs in a Wine prefix of its own, made afresh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh >/dev/null
cmake --preset windows >/dev/null
cmake --build --preset windows --target orvelle_soak >/dev/null

export ORVELLE_WINEPREFIX="${ORVELLE_SOAK_WINEPREFIX:-$PWD/build/windows/soak-wineprefix}"
rm -rf "$ORVELLE_WINEPREFIX" "$ORVELLE_WINEPREFIX.lock"
cd build/windows/bin
../../../cmake/wine-run.sh orvelle_soak.exe "$@" | tr -d '\r'
