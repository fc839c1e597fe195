#!/usr/bin/env bash
# Formats the C++ sources with the project's .clang-format (clang-format 14, the version the
# style was fixed with: another version may lay out the same code differently).
#
#   bash scripts/format.sh            formats every file in place
#   bash scripts/format.sh --check    changes nothing; names each file that differs, exits 1 if any
set -euo pipefail
cd "$(dirname "$0")/.."

FORMAT=clang-format-14
command -v "$FORMAT" >/dev/null || bash scripts/install-deps.sh >/dev/null
command -v "$FORMAT" >/dev/null || { echo "$FORMAT is not installed" >&2; exit 1; }

mapfile -d '' files < <(find src tests bench tools -path tests/fuzz/corpus -prune -o \
  \( -name '*.cpp' -o -name '*.h' \) -type f -print0 | sort -z)

if [ "${1:-}" = "--check" ]; then
  differ=0
  for f in "${files[@]}"; do
    if ! "$FORMAT" --style=file "$f" | cmp -s - "$f"; then
      echo "not formatted: $f" >&2
      differ=1
    fi
  done
  exit "$differ"
fi
printf '%s\0' "${files[@]}" | xargs -0 "$FORMAT" --style=file -i
