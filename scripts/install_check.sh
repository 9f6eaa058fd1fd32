#!/usr/bin/env bash
# Installs a built tree into a temporary prefix, moves the prefix (installed files must not
# depend on where they were installed), then builds and runs the consumer program of
# examples/consumer both ways an application finds the module: its CMake package and
# pkg-config. Usage: install_check.sh <build folder>
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:?usage: install_check.sh <build folder>}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/installed" > "$work/install.log"
mv "$work/installed" "$work/prefix"
prefix="$work/prefix"
lib="$prefix/lib"

# Versioned module with its full version; the Qt front end beside the window layer when built.
test -f "$lib/libzavedge.so.1.0.0" && test -L "$lib/libzavedge.so.1" && test -L "$lib/libzavedge.so"
if [ -e "$build/platform/libzav_widgets_qt.so" ]; then
  test -f "$lib/libzav_widgets_qt.so" && test -e "$lib/libzav_widgets.so.1"
fi
# Every installed library finds the libraries it needs from where it now lies.
for library in "$lib"/*.so.1 "$lib"/libzav_widgets_qt.so; do
  [ -e "$library" ] || continue
  if ldd "$library" | grep "not found"; then
    echo "$library: needed libraries not found" >&2
    exit 1
  fi
done
if grep -rlI -e "$build" -e "$work/installed" "$prefix"; then
  echo "installed files name the build or install folder" >&2
  exit 1
fi

cmake -S "$root/examples/consumer" -B "$work/cmake-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log"
cmake --build "$work/cmake-build" > "$work/build.log"
"$work/cmake-build/consumer"

export PKG_CONFIG_PATH="$lib/pkgconfig"
cc -std=c11 -Wall -Wextra -Werror "$root/examples/consumer/consumer.c" -o "$work/pkg-config-consumer" \
   $(pkg-config --cflags --libs zavedge) -Wl,-rpath,"$(pkg-config --variable=libdir zavedge)"
"$work/pkg-config-consumer"
echo "install check passed: $(pkg-config --modversion zavedge), CMake package and pkg-config"
