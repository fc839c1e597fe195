#!/usr/bin/env bash
# Makes the files users get: ClaudeCodeOrvelle.exe and orvelle.exe in dist/, built without any
# test seam (no test driver, no test variables, no *_for_testing functions), with the key file
# and the service hosts of the release. Installs what it needs first and is safe to run again.
#
#   bash scripts/release.sh --key-file FILE --service-host HOST [--service-test-host HOST]
#                           [--development-keys] [--out DIR]
#
# --key-file           the service's public key file (aes_key, ed_public_key)
# --service-host       host of the program's web service
# --service-test-host  host that config.ini "mode=test" selects (default: the built-in one)
# --development-keys   allows the repository's development key file (keys/public.json); the
#                      files then say "Development build" in their version resource and must
#                      not be handed out
# --out                where the files go (default: dist/)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$(pwd)

usage() { sed -n '6,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

key_file="" service_host="" service_test_host="" development_keys="" out="$ROOT/dist"
while [ $# -gt 0 ]; do
  case "$1" in
    --key-file) key_file=${2:-}; shift 2 ;;
    --service-host) service_host=${2:-}; shift 2 ;;
    --service-test-host) service_test_host=${2:-}; shift 2 ;;
    --development-keys) development_keys=yes; shift ;;
    --out) out=${2:-}; shift 2 ;;
    *) usage ;;
  esac
done
[ -n "$key_file" ] && [ -n "$service_host" ] || usage
[ -f "$key_file" ] || { echo "release: no key file at $key_file" >&2; exit 2; }
key_file=$(realpath "$key_file")
if [[ ! "$service_host" =~ ^[A-Za-z0-9.-]+(:[0-9]+)?$ ]]; then
  echo "release: '$service_host' is not a host name" >&2
  exit 2
fi
if cmp -s "$key_file" "$ROOT/keys/public.json" && [ -z "$development_keys" ]; then
  echo "release: $key_file holds the development keys; pass --development-keys to build with them anyway" >&2
  exit 2
fi

bash scripts/install-deps.sh >/dev/null

BUILD="$ROOT/build/release"
config=(
  -S "$ROOT" -B "$BUILD" -G Ninja
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
  -DORVELLE_TESTING_HOOKS=OFF -DORVELLE_BUILD_TESTS=OFF
  -DORVELLE_KEY_FILE="$key_file"
  -DORVELLE_SERVICE_HOST="$service_host"
)
[ -z "$service_test_host" ] || config+=(-DORVELLE_SERVICE_TEST_HOST="$service_test_host")
cmake "${config[@]}" >/dev/null
cmake --build "$BUILD" --target ClaudeCodeOrvelle orvelle

mkdir -p "$out"
for exe in ClaudeCodeOrvelle.exe orvelle.exe; do
  cp "$BUILD/bin/$exe" "$out/$exe.tmp"
  mv -f "$out/$exe.tmp" "$out/$exe"
done
(cd "$out" && sha256sum ClaudeCodeOrvelle.exe orvelle.exe >SHA256SUMS)
kind="release build"
[ -z "$development_keys" ] || ! cmp -s "$key_file" "$ROOT/keys/public.json" || kind="development build (development keys: not for distribution)"
echo "$kind: $out/ClaudeCodeOrvelle.exe $out/orvelle.exe"
