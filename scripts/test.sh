#!/usr/bin/env bash
# Installs what is missing, builds Telvoro with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every unit test, builds the test programs of the threaded parts (DSP, engine, app and the
# program the app tests start) with ThreadSanitizer and runs them, then builds the fuzz targets
# with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
# ccache shortens rebuilds where the machine has it; it is not installed here.
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVORO_SANITIZE=ON -DTELVORO_WERROR=ON \
  "${launcher[@]}"
cmake --build build-test -j"$jobs"
# Every test program runs its tests in a random order (the seed is printed at the start), so a
# test that relies on what an earlier one left behind shows up.
export GTEST_SHUFFLE=1
ctest --test-dir build-test --output-on-failure -j"$jobs" -LE fuzz

# ThreadSanitizer cannot share a build with AddressSanitizer: a build of its own, of only the
# test programs of the threaded parts and the program the app tests start.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVORO_TSAN=ON -DTELVORO_WERROR=ON \
  -DTELVORO_BENCH=OFF "${launcher[@]}"
cmake --build build-tsan -j"$jobs" --target telvoro_dsp_tests telvoro_engine_tests telvoro_app_tests telvoro
# Qt is not built with ThreadSanitizer: what its own worker threads do inside the library cannot
# be followed, so accesses from uninstrumented libraries are left out; our code is checked whole.
TSAN_OPTIONS="second_deadlock_stack=1 ignore_noninstrumented_modules=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -LE fuzz -R '^(dsp|engine|app)_'

if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTELVORO_FUZZ=ON -DTELVORO_BENCH=OFF "${launcher[@]}"
  cmake --build build-fuzz -j"$jobs" --target telvoro_fuzz
  ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -L fuzz
else
  echo "clang++ not found: fuzz targets not built"
fi
