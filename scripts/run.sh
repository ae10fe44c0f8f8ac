#!/usr/bin/env bash
# Installs what is missing, builds Telvoro as Release and starts it with the given arguments.
# The program starts in the caller's folder, so that relative file names on the command line
# mean the files the caller sees there; the build itself happens in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVORO_TESTS=OFF -DTELVORO_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"
exec "$root/build/telvoro" "$@"
