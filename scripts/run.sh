#!/usr/bin/env bash
# Installs what is missing, builds Telvoro as Release and starts it with the given arguments.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVORO_TESTS=OFF -DTELVORO_BENCH=OFF >/dev/null
cmake --build build -j"$(nproc)"
exec build/telvoro "$@"
