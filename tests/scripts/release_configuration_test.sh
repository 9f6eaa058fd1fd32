#!/usr/bin/env bash
# example.sh and test.sh configure build/release alike: run each from a copy of the scripts
# with cmake, ctest and the programs they start replaced by stubs that log their arguments,
# and compare how each configures the Release folder. A difference (another compiler, an
# option more) would make the second script rebuild everything the first one built.
set -euo pipefail
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/root/scripts" "$work/bin"
cp "$source_root"/scripts/*.sh "$work/root/scripts/"
# Installs nothing and checks no sources here.
for helper in setup.sh check_layers.sh; do printf '#!/bin/sh\nexit 0\n' > "$work/root/scripts/$helper"; done
for tool in cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >> "%s/log"\n' "$tool" "$work" > "$work/bin/$tool"
done
for program in build/release/examples/edge_finder_example build/tsan/tests/api/api_tests; do
  mkdir -p "$work/root/$(dirname "$program")"
  printf '#!/bin/sh\nexit 0\n' > "$work/root/$program"
done
chmod +x "$work"/bin/* "$work"/root/scripts/*.sh "$work/root/build/release/examples/edge_finder_example" \
  "$work/root/build/tsan/tests/api/api_tests"
configure_line() {
  : > "$work/log"
  PATH="$work/bin:$PATH" bash "$work/root/scripts/$1" > /dev/null
  grep -- "-B $work/root/build/release " "$work/log" | grep -v -- "--build" | head -n 1
}
example=$(configure_line example.sh)
tests=$(configure_line test.sh)
echo "example.sh: $example"
echo "test.sh:    $tests"
test -n "$example" && test "$example" = "$tests"
