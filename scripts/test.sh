#!/usr/bin/env bash
# Installs what is missing, builds Telvoro with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every unit test, then builds the fuzz targets with clang and runs each briefly.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVORO_SANITIZE=ON -DTELVORO_WERROR=ON
cmake --build build-test -j"$jobs"
ctest --test-dir build-test --output-on-failure -j"$jobs" -LE fuzz

if command -v clang++ >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTELVORO_FUZZ=ON -DTELVORO_BENCH=OFF
  cmake --build build-fuzz -j"$jobs" --target telvoro_fuzz
  ctest --test-dir build-fuzz --output-on-failure -j"$jobs" -L fuzz
else
  echo "clang++ not found: fuzz targets not built"
fi
