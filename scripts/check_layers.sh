#!/usr/bin/env bash
# Checks that every folder includes only its own and lower folders. Prints each include
# that goes up (or sideways to a folder not listed below) as file:line and fails.
#
# The layers, lowest first. A folder may include its own files and those of the folders
# listed after its name, nothing else. The module's folders may use the platform stand-ins'
# application interfaces; the test controls (platform/testing) are for tests only.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

stand_ins="include platform/core platform/imaging platform/calibration platform/mp platform/registry"
layers=(
  "include:"
  "platform/core: include"
  "platform/imaging: include platform/core"
  "platform/calibration: include platform/core"
  "platform/mp: include platform/core"
  "platform/registry: include platform/core"
  "platform/widgets: include"
  "platform/testing: include platform/core platform/mp platform/widgets"
  "platform/widgets_qt: include platform/widgets"
  "framework: $stand_ins"
  "result: $stand_ins framework"
  "features: $stand_ins framework result"
  "edgels: $stand_ins framework result features"
  "gradient: $stand_ins framework result features edgels"
  "filters: $stand_ins framework result features edgels gradient"
  "chains: $stand_ins framework result features edgels gradient filters"
  "context: $stand_ins framework result features edgels gradient filters chains"
  "draw/dxf: $stand_ins framework result features edgels gradient filters chains context"
  "draw: $stand_ins framework result features edgels gradient filters chains context draw/dxf"
  "api: $stand_ins platform/widgets framework result features edgels gradient filters chains context draw/dxf draw"
  "dialogs: $stand_ins platform/widgets framework result features edgels gradient filters chains context draw/dxf draw api"
  "examples: include"
)

if [ "${1:-}" = "--list" ]; then
  printf '%s\n' "${layers[@]}"
  exit 0
fi

cd "$root"
# Every quoted include of the checked folders, as "file<TAB>line<TAB>target".
folders=$(printf '%s\n' "${layers[@]}" | sed 's/:.*//' | grep -v '^include$' | sed 's|/.*||' | sort -u)
# shellcheck disable=SC2086
includes=$(grep -rnE --include='*.h' --include='*.c' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' \
             $folders include | sed -E 's/^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1\t\2\t\3/')

printf '%s\n' "${layers[@]}" | awk -v includes="$includes" -v root="$root" '
  function folder_of(path,   n, p) {
    n = split(path, p, "/")
    if (n == 1) return "include"
    if (p[1] == "platform" || (p[1] == "draw" && n > 2 && p[2] == "dxf")) return p[1] "/" p[2]
    return p[1]
  }
  function exists(path) { return (getline line < path) >= 0 ? (close(path) || 1) : 0 }
  # The file a quoted include names: beside the including file first, then below the
  # top folder, then in include/.
  function resolve(file, target,   dir) {
    dir = file; sub(/\/[^\/]*$/, "", dir)
    if (exists(root "/" dir "/" target)) return dir "/" target
    if (exists(root "/" target)) return target
    if (exists(root "/include/" target)) return "include/" target
    return ""
  }
  {
    name = $0; sub(/:.*/, "", name)
    list = $0; sub(/^[^:]*:/, "", list)
    known[name] = 1
    lists[name] = list
    n = split(list, deps, " ")
    for (i = 1; i <= n; i++) allowed[name, deps[i]] = 1
  }
  END {
    bad = 0
    count = split(includes, lines, "\n")
    for (k = 1; k <= count; k++) {
      if (split(lines[k], f, "\t") != 3) continue
      from = folder_of(f[1])
      if (!(from in known)) continue
      target = resolve(f[1], f[3])
      if (target == "") continue
      to = folder_of(target)
      if (to == from || (from, to) in allowed) continue
      printf "%s:%s: %s includes %s (%s may include:%s)\n", f[1], f[2], from, f[3], from,
             lists[from] > "/dev/stderr"
      bad++
    }
    if (bad) {
      printf "%d include(s) against the layers; see scripts/check_layers.sh --list\n", bad > "/dev/stderr"
      exit 1
    }
  }
'
echo "layers: every include goes down"
