#!/usr/bin/env bash
# Fails, listing the faults, when a unit of src/ includes one of a higher layer, one of another folder of
# its own layer that the README's layer table does not allow, or when units include each other in a ring.
# It also fails when a tracked source file is missing from the CMake source lists.
# The layers and the allowed pairs are read from the table under "## Layout" in README.md.
set -euo pipefail
cd "$(dirname "$0")/.."

# Table rows "| 3 | steps, upload | steps -> upload |" become "folder layer" lines and "from to" pairs.
table=$(awk -F'|' '/^## Layout/ { on = 1; next } /^## / { on = 0 } on && $2 ~ /^ *[0-9]+ *$/' README.md)
declare -A layer_of allowed
while IFS='|' read -r _ number folders pairs _; do
  number=${number// /}
  for folder in ${folders//,/ }; do layer_of[$folder]=$number; done
  IFS=',' read -ra pair_list <<<"$pairs"
  for pair in "${pair_list[@]}"; do
    read -r from arrow to _ <<<"$pair" || true
    [ -n "${from:-}" ] || continue
    if [ "$arrow" != "->" ] || [ -z "${to:-}" ]; then
      echo "README.md: \"$pair\" is not a pair \"from -> to\"" >&2
      exit 1
    fi
    allowed["$from $to"]=1
  done
done <<<"$table"
if [ ${#layer_of[@]} -eq 0 ]; then
  echo "README.md has no layer table under \"## Layout\"" >&2
  exit 1
fi

folder_of() {  # src/steps/x.cpp -> steps; src/main.cpp -> main.cpp
  local path=${1#src/}
  echo "${path%%/*}"
}

bad=()
edges=()
while IFS= read -r file; do
  own=$(folder_of "$file")
  if [ -z "${layer_of[$own]:-}" ]; then
    bad+=("$file: its folder $own is not in the layer table")
    continue
  fi
  while IFS= read -r included; do
    [ -f "src/$included" ] || continue
    top=$(folder_of "src/$included")
    if [ -z "${layer_of[$top]:-}" ]; then
      bad+=("$file includes $included: $top is not in the layer table")
    elif [ "${layer_of[$top]}" -gt "${layer_of[$own]}" ]; then
      bad+=("$file includes $included: up from layer ${layer_of[$own]} to ${layer_of[$top]}")
    elif [ "${layer_of[$top]}" -eq "${layer_of[$own]}" ] && [ "$top" != "$own" ] &&
      [ -z "${allowed["$own $top"]:-}" ]; then
      bad+=("$file includes $included: $own -> $top, two folders of layer ${layer_of[$own]}, is not allowed")
    fi
    unit=${file%.*}
    target=src/${included%.*}
    [ "$unit" = "$target" ] || edges+=("$unit $target")
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'src/*.cpp' 'src/*.hpp')

# tsort names the units of every ring it meets; a graph without rings sorts silently.
rings=$(printf '%s\n' "${edges[@]}" | tsort 2>&1 >/dev/null || true)
if [ -n "$rings" ]; then
  bad+=("units that include each other in a ring (tsort):")
  while IFS= read -r line; do bad+=("  $line"); done <<<"$rings"
fi

# Every tracked source is built: a unit or a test file missing from the CMake lists would silently drop out.
for list in src/sources.cmake tests/sources.cmake; do
  top=${list%%/*}
  while IFS= read -r source; do
    [ "$source" = src/main.cpp ] || grep -qx "[[:space:]]*$source" "$list" ||
      bad+=("$source is not listed in $list")
  done < <(git ls-files "$top/*.cpp")
done

if [ ${#bad[@]} -gt 0 ]; then
  echo "The layout of README.md or the CMake source lists is broken:" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
