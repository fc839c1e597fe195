#!/usr/bin/env bash
# Holds the source tree to its layers: a file may include only from its own layer and the ones
# below it. A new upward include fails the check and is named with its file and line.
#
#   main                  the executables: may include everything
#   ui, console           the wizard and the console front end, side by side
#   app                   the program's modules
#   platform              operating-system services
#   core                  portable helpers
#
#   bash tests/layers/check_layers.sh [SOURCE_ROOT]
set -uo pipefail
ROOT=${1:-"$(cd "$(dirname "$0")/../.." && pwd)/src"}

allowed_below() {
  case "$1" in
    core) echo "core" ;;
    platform) echo "core platform" ;;
    app) echo "core platform app" ;;
    ui) echo "core platform app ui" ;;
    console) echo "core platform app console" ;;
    main) echo "core platform app ui console main" ;;
    *) return 1 ;;
  esac
}

violations=()
for layer_dir in "$ROOT"/*/; do
  layer=$(basename "$layer_dir")
  allowed=$(allowed_below "$layer") || { violations+=("$layer: a folder that is in no layer"); continue; }
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    target=$(echo "$rest" | sed -n 's/^[0-9]*:[[:space:]]*#[[:space:]]*include[[:space:]]*"\([a-z_0-9]*\)\/.*/\1/p')
    [ -n "$target" ] || continue
    allowed_below "$target" >/dev/null || continue  # a third-party header, not one of ours
    case " $allowed " in
      *" $target "*) ;;
      *) violations+=("${file#"$ROOT"/}:$line: $layer includes from $target") ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$layer_dir" --include='*.h' --include='*.cpp' --include='*.in')
done

if [ ${#violations[@]} -ne 0 ]; then
  echo "FAILED: layers.includes: includes that go up a layer:" >&2
  printf '  %s\n' "${violations[@]}" >&2
  exit 1
fi
echo "layers: every include goes to the same layer or one below"
