#!/usr/bin/env bash
# Installs what is missing, builds the library in Release and runs the example program.
# Extra arguments go to the example (an image file, an output CSV).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
source "$root/scripts/release_configuration.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" "${release_configuration[@]}"
cmake --build "$build" --target edge_finder_example -j "$(nproc)"
"$build/examples/edge_finder_example" "$@"
