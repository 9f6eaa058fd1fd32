#!/usr/bin/env bash
# Installs what is missing, checks the include layers, then builds and runs the whole test suite twice:
# a Release build (g++) and an AddressSanitizer + UndefinedBehaviorSanitizer
# build (clang, which also builds the fuzz targets) that halts on the first error;
# then the tests of objects shared between threads once more under ThreadSanitizer. The Release
# build is also installed and used by a separate program (scripts/install_check.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
# Includes go down the layers only; fails before any build otherwise.
bash "$root/scripts/check_layers.sh"
jobs=$(nproc)

source "$root/scripts/release_configuration.sh"
cmake -S "$root" -B "$root/build/release" "${release_configuration[@]}"
cmake --build "$root/build/release" -j "$jobs"
ctest --test-dir "$root/build/release" -j "$jobs" --output-on-failure
# Installed into a temporary prefix, the module is found and linked by a separate program.
"$root/scripts/install_check.sh" "$root/build/release"

cmake -S "$root" -B "$root/build/sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZEDGE_SANITIZE=ON -DZEDGE_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/sanitize" -j "$jobs"
ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build/sanitize" -j "$jobs" --output-on-failure

cmake -S "$root" -B "$root/build/tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DZEDGE_THREAD_SANITIZE=ON -DZEDGE_BUILD_BENCHMARKS=OFF
cmake --build "$root/build/tsan" -j "$jobs" --target api_tests edgels_tests chains_tests platform_tests framework_tests \
      result_tests
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/api/api_tests" --gtest_filter='ConcurrentCalls.*'
# The worker team publishes runs and hands out parts through atomics alone; its tests run
# with more workers than the processor has threads.
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/platform/platform_tests" --gtest_filter='WorkerTeam.*'
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/framework/framework_tests" --gtest_filter='ParallelTeamTest.*'
# Edgel bands and banded chaining share one map between the team's threads; the
# threshold histogram's bands read the derivatives together.
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/edgels/edgels_tests" --gtest_filter='EdgelBandRuns.*:MagnitudeHistogramBands.*'
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/chains/chains_tests" --gtest_filter='BandedChaining.*'
# The walks over every edge after a calculation read and write records on the team's threads.
TSAN_OPTIONS=halt_on_error=1 "$root/build/tsan/tests/result/result_tests" --gtest_filter='LiveEdgeWalks.*'
