#!/usr/bin/env bash
# Starts the real ClaudeCodeOrvelle.exe under Wine from a folder with a Chinese name, with a
# config.ini beside it, and checks the log file it leaves:
#   " Logging = 1 " and "mode=test"  -> "<start time>.log" whose first records are
#                                        "[HH:MM:SS] INFO Log started: <full path>" and
#                                        "[HH:MM:SS] INFO Test mode enabled via config.ini", CR LF
#   "logging=1" after a byte-order mark -> no log file
set -euo pipefail
wine_run=$1
exe=$2
work=$(mktemp -d)

start_program() { # folder
  cp "$exe" "$1/"
  "$wine_run" "$1/$(basename "$exe")" >/dev/null 2>&1 &
  pid=$!
}

stop_program() {
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

pid=""
trap 'stop_program; rm -rf "$work"' EXIT

# 1. Logging on, test mode on.
dir="$work/安装 测试"
mkdir -p "$dir"
printf ' Logging = 1 \r\nmode=test\r\n' >"$dir/config.ini"
start_program "$dir"
log=""
for _ in $(seq 240); do
  log=$(find "$dir" -maxdepth 1 -name '*.log' | head -n 1)
  if [ -n "$log" ] && [ "$(grep -c 'Test mode' "$log" 2>/dev/null)" = 1 ]; then break; fi
  sleep 0.25
done
stop_program
[ -n "$log" ] || { echo "no log file appeared"; exit 1; }
name=$(basename "$log")
[[ "$name" =~ ^[0-9]{8}-[0-9]{6}\.log$ ]] || { echo "log file name $name is not the start time"; exit 1; }

first=$(sed -n 1p "$log")
second=$(sed -n 2p "$log")
# Wine shows the Linux root as drive Z:.
expected_path="Z:$(echo "$dir/$name" | tr '/' '\\')"
[[ "$first" =~ ^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\ INFO\ Log\ started:\ (.*)$'\r'$ ]] ||
  { echo "first record: $first"; exit 1; }
[ "${BASH_REMATCH[1]}" = "$expected_path" ] ||
  { echo "logged path ${BASH_REMATCH[1]} is not $expected_path"; exit 1; }
[[ "$second" =~ ^\[[0-9]{2}:[0-9]{2}:[0-9]{2}\]\ INFO\ Test\ mode\ enabled\ via\ config\.ini$'\r'$ ]] ||
  { echo "second record: $second"; exit 1; }
# Every line ends in CR LF: no LF without a CR before it.
if LC_ALL=C grep -q $'[^\r]$' "$log"; then echo "a line without CR LF"; exit 1; fi

# 2. A byte-order mark makes the first key "\ufefflogging": no log.
dir2="$work/bom"
mkdir -p "$dir2"
printf '\xEF\xBB\xBFlogging=1\r\n' >"$dir2/config.ini"
start_program "$dir2"
sleep 8
stop_program
if find "$dir2" -maxdepth 1 -name '*.log' | grep -q .; then echo "a log file appeared despite the mark"; exit 1; fi
echo "start-up log checks passed"
