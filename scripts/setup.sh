#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (as root), or prints the exact
# apt-get line and stops when it is missing and we are not root.
set -euo pipefail
packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev libmsgsl-dev libpng-dev
          qt6-base-dev   # the dialogs' front end
          libxcb1-dev    # its display probe
          xvfb openbox xclip libx11-dev libxtst-dev  # the desktop suite: X server, window manager, another X client, XTest
          python3-ezdxf  # the DXF read-back test's independent reader
          libopencv-dev)  # OpenCV: only the benchmarks compare with it
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
