#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or of
# no known folder. The layer order is SUBLAYER_LIBRARY_FOLDERS in the top
# CMakeLists.txt; tests/<folder>/ may use <folder> and the layers below it (and
# tests/support/); dll/, tools/ and bench/ sit above every layer, and bench/ may
# use tests/support/ as well.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

read -r -a layers <<<"$(sed -n '/^set(SUBLAYER_LIBRARY_FOLDERS/,/)/p' CMakeLists.txt |
  tr -d '()' | sed 's/set//; s/SUBLAYER_LIBRARY_FOLDERS//' | tr '\n' ' ')"
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done
top=${#layers[@]}
rank[dll]=$top rank[tools]=$((top + 1)) rank[bench]=$((top + 1))

bad=0
while IFS= read -r -d '' file; do
  first=${file%%/*}
  if [[ $first == tests ]]; then
    rest=${file#tests/}
    own=${rest%%/*}
    [[ $own == support ]] && own=tools
  else
    own=$first
  fi
  [[ -n ${rank[$own]+x} ]] || continue
  while IFS=: read -r line target; do
    folder=${target%%/*}
    if [[ $folder == tests ]]; then
      sub=${target#tests/}
      sub=${sub%%/*}
      # bench/ is test tooling too: it may drive the test filters of tests/support/.
      if [[ $first == bench && $sub == support ]]; then
        continue
      fi
      if [[ $first != tests || ( $sub != support && $sub != "$own" ) ]]; then
        echo "$file:$line: may not include the test code \"$target\"" >&2
        bad=1
      fi
      continue
    fi
    if [[ -z ${rank[$folder]+x} ]]; then
      echo "$file:$line: \"$target\" is in no layer" >&2
      bad=1
    elif ((rank[$folder] > rank[$own])); then
      echo "$file:$line: $own/ may not include \"$target\" (a layer above it)" >&2
      bad=1
    fi
  done < <(grep -noE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+/[^"]+"' "$file" |
           sed -E 's/^([0-9]+):.*"([^"]+)".*/\1:\2/')
done < <(git ls-files -z --cached --others --exclude-standard -- '*.c' '*.cpp' '*.h')

if ((bad)); then
  echo "check_layers: includes go against the layer order (${layers[*]})" >&2
  exit 1
fi
echo "check_layers: every include follows the layer order (${layers[*]})"
