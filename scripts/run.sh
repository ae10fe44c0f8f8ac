#!/usr/bin/env bash
# Installs what is missing, builds Telvoro as Release and starts it with the given arguments.
# The program starts in the caller's folder, so that relative file names on the command line
# mean the files the caller sees there; the build itself happens in the repository.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"

# A checkout that was moved or copied keeps the build folder of its old place, whose CMake cache
# names the old source folder; CMake refuses such a cache. The cache is dropped and the build
# configured afresh here; the build folder's other files (the settings and data the program
# keeps there) stay.
cache="$root/build/CMakeCache.txt"
if [ -f "$cache" ]; then
  cached_source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$cache")
  cached_build=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$cache")
  if ! [ "$cached_source" -ef "$root" ] || ! [ "$cached_build" -ef "$root/build" ]; then
    echo "run.sh: the build folder was configured for ${cached_source:-another folder}; configuring it for $root" >&2
    rm -rf "$cache" "$root/build/CMakeFiles"
  fi
fi

cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVORO_TESTS=OFF -DTELVORO_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)"
exec "$root/build/telvoro" "$@"
