#!/usr/bin/env bash
# Runs the benchmarks: the native build (optimised, without sanitizers) and the Windows build
# under Wine. Not part of the test suite; figures depend on the machine, so run it on an idle one.
#
#   bash scripts/benchmark.sh            # every benchmark
#   bash scripts/benchmark.sh download   # only the download throughput
#   bash scripts/benchmark.sh startup    # wizard start-up against a bare Win32 window
set -euo pipefail
cd "$(dirname "$0")/.."

which_one="${1:-all}"
bash scripts/install-deps.sh >/dev/null

# The Windows build the benchmarks run; another folder may be named (it must have the test
# hooks, which the start-up figures come from).
WINDOWS_BUILD="${ORVELLE_BENCH_WINDOWS_BUILD:-build/windows}"
cmake -S . -B build/bench-linux -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTING_HOOKS=ON >/dev/null
if [[ "$WINDOWS_BUILD" == build/windows ]]; then cmake --preset windows >/dev/null; fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

if [[ "$which_one" == all || "$which_one" == download ]]; then
  cmake --build build/bench-linux --target orvelle_download_benchmark
  cmake --build "$WINDOWS_BUILD" --target orvelle_download_benchmark orvelle_bare_winhttp_fetch
  echo "== download throughput, native build"
  build/bench-linux/bin/orvelle_download_benchmark --curl "$(command -v curl)"

  # Wine cannot wait for a Linux curl, so the native build serves the file, the Windows build
  # fetches it and reports its own transfer rate, and curl reports its own (-w speed_download).
  # A loop of bare WinHTTP calls fetches it too: the most the system's HTTP stack gives anyone.
  echo "== download throughput, Windows build under Wine"
  out="$(mktemp -d)"
  coproc SERVER { build/bench-linux/bin/orvelle_download_benchmark --serve; }
  read -r url <&"${SERVER[0]}"
  for run in 1 2 3 4 5; do
    ours=$(cmake/wine-run.sh "$WINDOWS_BUILD/bin/orvelle_download_benchmark.exe" --fetch "$url" | tr -d '\r')
    theirs=$(curl -s -o "$out/curl.bin" -w '%{speed_download}' "$url" | awk '{ printf "%.1f", $1 / 1048576 }')
    bare=$(cmake/wine-run.sh "$WINDOWS_BUILD/bin/orvelle_bare_winhttp_fetch.exe" "$url" | tr -d '\r')
    ratio=$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.3f", a / b }')
    bare_ratio=$(awk -v a="$ours" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')
    echo "run $run: ours $ours MiB/s, curl $theirs MiB/s, bare WinHTTP $bare MiB/s; ours/curl $ratio, ours/bare $bare_ratio"
    echo "$ratio" >>"$out/ratios"
    echo "$bare_ratio" >>"$out/bare-ratios"
  done
  echo "median ratio ours/curl over 5 runs of 256 MiB: $(median <"$out/ratios")"
  echo "median ratio ours/bare WinHTTP over 5 runs of 256 MiB: $(median <"$out/bare-ratios")"
  kill "$SERVER_PID" 2>/dev/null || true
  rm -rf "$out"
fi

if [[ "$which_one" == all || "$which_one" == startup ]]; then
  # Start-up: from the creation of the process to the end of the first paint of the welcome
  # page (the test-only hook ORVELLE_STARTUP_REPORT writes it and ends the program), beside
  # the same figure for a bare Win32 window. Both run under Wine on a virtual display; the
  # first start of a fresh prefix is not counted.
  cmake --build "$WINDOWS_BUILD" --target ClaudeCodeOrvelle orvelle_minimal_window
  # The size goal is the shipped program's: a build without the test hooks.
  cmake -S . -B build/bench-windows-release -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DORVELLE_TESTING_HOOKS=OFF -DORVELLE_BUILD_TESTS=OFF >/dev/null
  cmake --build build/bench-windows-release --target ClaudeCodeOrvelle
  source scripts/virtual-display.sh
  start_virtual_display
  out="$(mktemp -d)"
  runs=11
  report="$out/report.txt"
  run_once() { # exe -> the process's own report (first paint in ms, peak working set in bytes)
    rm -f "$report"
    ORVELLE_STARTUP_REPORT="Z:$(echo "$report" | tr '/' '\\')" timeout 120 cmake/wine-run.sh "$1" >/dev/null 2>&1 || true
  }
  record() { # name -> appends "ms bytes" of the run that just ended
    if [ -f "$report" ]; then
      sed -n 's/^first_paint_ms=\([0-9.]*\) peak_working_set_bytes=\([0-9]*\).*/\1 \2/p' "$report" | tr -d '\r' >>"$out/$1"
    else
      echo "$1: a run left no figures" >&2
    fi
  }
  wizard_exe="$WINDOWS_BUILD/bin/ClaudeCodeOrvelle.exe"
  baseline_exe="$WINDOWS_BUILD/bin/orvelle_minimal_window.exe"
  : >"$out/wizard"
  : >"$out/baseline"
  # One uncounted start of each, then the two alternate, so that a slower spell of the machine
  # falls on both.
  run_once "$wizard_exe"
  run_once "$baseline_exe"
  for _ in $(seq "$runs"); do
    run_once "$wizard_exe" && record wizard
    run_once "$baseline_exe" && record baseline
  done
  wizard_ms=$(cut -d' ' -f1 <"$out/wizard" | median)
  baseline_ms=$(cut -d' ' -f1 <"$out/baseline" | median)
  wizard_mb=$(cut -d' ' -f2 <"$out/wizard" | median | awk '{ printf "%.1f", $1 / 1048576 }')
  baseline_mb=$(cut -d' ' -f2 <"$out/baseline" | median | awk '{ printf "%.1f", $1 / 1048576 }')
  ratio=$(awk -v a="$wizard_ms" -v b="$baseline_ms" 'BEGIN { printf "%.2f", a / b }')
  size_mb=$(stat -c %s build/bench-windows-release/bin/ClaudeCodeOrvelle.exe | awk '{ printf "%.2f", $1 / 1048576 }')
  hooks_mb=$(stat -c %s "$WINDOWS_BUILD/bin/ClaudeCodeOrvelle.exe" | awk '{ printf "%.2f", $1 / 1048576 }')
  echo "== start-up under Wine, median of $(wc -l <"$out/wizard") and $(wc -l <"$out/baseline") runs"
  echo "first paint of the welcome page:  $wizard_ms ms   (goal <= 300 ms)"
  echo "bare Win32 window (baseline):     $baseline_ms ms"
  echo "wizard / baseline:                $ratio   (goal <= 1.5)"
  echo "peak working set at first paint:  $wizard_mb MiB   (goal <= 30 MB; baseline $baseline_mb MiB)"
  echo "executable size:                  $size_mb MiB, $(stat -c %s build/bench-windows-release/bin/ClaudeCodeOrvelle.exe) bytes   (goal <= 3 MB; with test hooks $hooks_mb MiB)"
  rm -rf "$out"
fi
