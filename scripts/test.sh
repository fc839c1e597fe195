#!/usr/bin/env bash
# Builds both targets and runs every test: natively (AddressSanitizer + UndefinedBehaviorSanitizer,
# and the threaded code under ThreadSanitizer) and the Windows build under Wine in a fresh prefix.
# Installs what it needs first. Ends with one line counting the passed and failed test cases.
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

bash scripts/install-deps.sh >/dev/null || { echo "dependency installation failed" >&2; exit 1; }

REPORTS="$ROOT/build/test-reports"
rm -rf "$REPORTS"
mkdir -p "$REPORTS"

export ORVELLE_WINEPREFIX="$ROOT/build/windows/wineprefix"
rm -rf "$ORVELLE_WINEPREFIX" "$ORVELLE_WINEPREFIX.lock"
# The Windows tests open real windows; without a display they get a virtual one.
source scripts/virtual-display.sh
start_virtual_display || exit 1

status=0
for preset in linux linux-tsan windows; do
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >"$REPORTS/$preset-configure.log" 2>&1; then
    cat "$REPORTS/$preset-configure.log" >&2
    echo "FAILED: configure $preset" >&2
    echo "<testsuites><testsuite><testcase name=\"configure-$preset\" status=\"fail\"/></testsuite></testsuites>" \
      >"$REPORTS/$preset-junit.xml"
    status=1
    continue
  fi
  if ! cmake --build --preset "$preset" 2>&1 | tail -n 30; then
    echo "FAILED: build $preset" >&2
    echo "<testsuites><testsuite><testcase name=\"build-$preset\" status=\"fail\"/></testsuite></testsuites>" \
      >"$REPORTS/$preset-junit.xml"
    status=1
    continue
  fi
  echo "=== $preset: tests"
  mkdir -p "$REPORTS/$preset"
  report_dir="$REPORTS/$preset/"
  # Under Wine a path needs its drive letter to count as absolute; the Linux root is Z:.
  [ "$preset" = windows ] && report_dir="Z:$(echo "$report_dir" | tr '/' '\\')"
  GTEST_OUTPUT="xml:$report_dir" ctest --preset "$preset" --output-junit "$REPORTS/$preset-junit.xml" || status=1
done

# Each fuzz target once over its seed corpus (tests/fuzz/corpus/<target>/): a regression check
# that every input ever found or written still runs clean, in seconds. Fuzzing itself is
# scripts/fuzz.sh.
echo "=== fuzz: build and run each target over its corpus"
FUZZ_JUNIT="$REPORTS/fuzz-junit.xml"
if cmake --preset fuzz >"$REPORTS/fuzz-configure.log" 2>&1 &&
   cmake --build --preset fuzz >"$REPORTS/fuzz-build.log" 2>&1; then
  mkdir -p "$REPORTS/fuzz"
  {
    echo "<testsuites><testsuite name=\"fuzz\">"
    for corpus in tests/fuzz/corpus/*/; do
      target=$(basename "$corpus")
      log="$REPORTS/fuzz/$target.log"
      if ASAN_OPTIONS=detect_leaks=1 "$ROOT/build/fuzz/bin/${target}_fuzzer" -runs=0 -timeout=10 "$corpus" >"$log" 2>&1; then
        echo "<testcase name=\"fuzz.$target\" status=\"run\"/>"
      else
        echo "<testcase name=\"fuzz.$target\" status=\"fail\"/>"
        { echo "FAILED: fuzz.$target"; tail -n 30 "$log"; } >&2
        status=1
      fi
    done
    echo "</testsuite></testsuites>"
  } >"$FUZZ_JUNIT"
else
  tail -n 30 "$REPORTS/fuzz-configure.log" "$REPORTS/fuzz-build.log" >&2
  echo "FAILED: fuzz build" >&2
  echo "<testsuites><testsuite><testcase name=\"build-fuzz\" status=\"fail\"/></testsuite></testsuites>" >"$FUZZ_JUNIT"
  status=1
fi

# Includes go to the same layer or one below (core, platform, app, then ui and console, then main).
echo "=== layers: check the includes between layers"
{
  echo "<testsuites><testsuite name=\"layers\">"
  if bash tests/layers/check_layers.sh "$ROOT/src" >&2; then
    echo "<testcase name=\"layers.includes\" status=\"run\"/>"
  else
    echo "<testcase name=\"layers.includes\" status=\"fail\"/>"
    status=1
  fi
  # The check itself: a tree whose lowest layer includes from a higher one must fail, naming it.
  refused=$(bash tests/layers/check_layers.sh tests/layers/upward_fixture 2>&1) && refused=""
  if [[ "$refused" != *"core/reaches_up.h:6: core includes from app"* ]]; then
    echo "FAILED: layers.check_refuses_an_upward_include" >&2
    echo "<testcase name=\"layers.check_refuses_an_upward_include\" status=\"fail\"/>"
    status=1
  else
    echo "<testcase name=\"layers.check_refuses_an_upward_include\" status=\"run\"/>"
  fi
  echo "</testsuite></testsuites>"
} >"$REPORTS/layers-junit.xml"

# Every C++ file as .clang-format lays it out.
echo "=== format: check the layout of the sources"
if bash scripts/format.sh --check; then
  echo "<testsuites><testsuite name=\"format\"><testcase name=\"format.sources\" status=\"run\"/></testsuite></testsuites>"
else
  echo "FAILED: format.sources (bash scripts/format.sh formats them)" >&2
  echo "<testsuites><testsuite name=\"format\"><testcase name=\"format.sources\" status=\"fail\"/></testsuite></testsuites>"
  status=1
fi >"$REPORTS/format-junit.xml"

# The files users get: built without any test seam by the release script (with the development
# keys, which it must be told to accept), then checked under Wine beside the test build.
echo "=== release: build and check the files users get"
RELEASE_OUT="$ROOT/build/release-check"
if bash scripts/release.sh --key-file keys/public.json --service-host service.orvelle.example \
     --development-keys --out "$RELEASE_OUT" >"$REPORTS/release-build.log" 2>&1; then
  bash tests/win/check_release.sh "$RELEASE_OUT" "$REPORTS/release-junit.xml" \
    "$ROOT/build/windows/bin/ClaudeCodeOrvelle.exe" || status=1
else
  tail -n 30 "$REPORTS/release-build.log" >&2
  echo "FAILED: release build" >&2
  echo "<testsuites><testsuite><testcase name=\"build-release\" status=\"fail\"/></testsuite></testsuites>" \
    >"$REPORTS/release-junit.xml"
  status=1
fi

if command -v wineserver >/dev/null; then WINEPREFIX="$ORVELLE_WINEPREFIX" wineserver -k 2>/dev/null || true; fi

# Counts test cases: a GoogleTest binary counts its own cases, any other CTest entry counts once.
attr() { sed -n "s/.*$1=\"\([0-9]*\)\".*/\1/p" | head -n 1; }
passed=0
failed=0
for preset in linux linux-tsan windows fuzz layers format release; do
  junit="$REPORTS/$preset-junit.xml"
  [ -f "$junit" ] || continue
  while read -r line; do
    name=$(echo "$line" | sed -n 's/.*<testcase name="\([^"]*\)".*/\1/p')
    [ -n "$name" ] || continue
    outcome=$(echo "$line" | sed -n 's/.*status="\([a-z]*\)".*/\1/p')
    report="$REPORTS/$preset/$name.xml"
    if [ -f "$report" ]; then
      head=$(grep -m1 '<testsuites' "$report")
      total=$(echo "$head" | attr tests)
      fails=$(( $(echo "$head" | attr failures) + $(echo "$head" | attr errors) ))
      disabled=$(echo "$head" | attr disabled)
      passed=$((passed + total - fails - ${disabled:-0}))
      failed=$((failed + fails))
      if [ "$outcome" = fail ] && [ "$fails" -eq 0 ]; then failed=$((failed + 1)); fi
    elif [ "$outcome" = run ] || [ "$outcome" = pass ]; then
      passed=$((passed + 1))
    else
      failed=$((failed + 1))
    fi
  done < <(grep -o '<testcase [^>]*>' "$junit")
done

# What each failed GoogleTest case said, so that a run's own output tells why (its reports
# stay on the machine that ran it).
for report in "$REPORTS"/*/*.xml; do
  [ -f "$report" ] && grep -q '<failure' "$report" || continue
  echo "--- failures in $report"
  awk '/<testcase /{name=$0} /<failure /{print name; inside=1} inside{print} /<\/failure>/{inside=0}' "$report" |
    head -n 150
done

[ "$failed" -eq 0 ] || status=1
echo "Tests: $passed passed, $failed failed"
exit $status
