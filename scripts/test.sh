#!/usr/bin/env bash
# Installs what is missing, builds Telvoro with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang) and runs every unit test, builds the test programs of the threaded parts (DSP, engine,
# app and the program the app tests start) with ThreadSanitizer (clang) and runs those tests, runs
# each fuzz target of the first build briefly, and builds the program and the benchmarks as a
# Release build (GCC) with warnings as errors. The ThreadSanitizer and the Release builds run
# beside the tests, on the CPU time that the tests leave idle.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh --tests

# The program keeps its instance locks and message sockets in the runtime folder, named by
# instance number only: a second run on the same machine (another clone's CI, the same user's
# session folder) would meet this run's instances there. Each run gets a folder of its own, as do
# the logs of the builds that run beside the tests.
runtime_dir=$(mktemp -d)
logs=$(mktemp -d)
background=()
finish() {
  local pid
  for pid in "${background[@]}"; do
    kill -- "-$pid" 2>/dev/null || true
  done
  rm -rf "$runtime_dir" "$logs"
}
trap finish EXIT
chmod 700 "$runtime_dir"
export XDG_RUNTIME_DIR=$runtime_dir

jobs=$(nproc)
# ccache shortens a developer's rebuilds where the machine has it. CI builds a fresh clone in a
# new folder, where ccache finds nothing and only adds its own work, so CI goes without.
launcher=()
if [ -z "${CI:-}" ] && command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# The compilers take their memory in many small steps, and each first touch of a fresh page is
# dear on a virtual machine: large pages for their heaps, where the kernel grants them on
# request, cut a compile's CPU time by 5% (GCC) to 17% (clang).
compiler_heap="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.hugetlb=1"
build() {
  GLIBC_TUNABLES="$compiler_heap" cmake --build "$@"
}
# The sanitizers' reports need file and line, not the variables: line tables alone (-g1) halve
# the debug information the compiler writes and the linker reads.
line_tables=(-DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1)

# The unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, built with clang where it
# is installed: it compiles sanitized code about twice as fast as GCC, and the same libraries,
# instrumented for coverage too, serve the fuzz targets. GCC's warnings are still checked with
# -Werror by the Release build below. The benchmarks are built once, in the
# Release build, only to keep them compiling.
sanitized_compiler=()
fuzz=OFF
if command -v clang++ >/dev/null 2>&1; then
  sanitized_compiler=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  fuzz=ON
else
  echo "clang++ not found: unit tests built with GCC, fuzz targets not built"
fi
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVORO_SANITIZE=ON -DTELVORO_WERROR=ON \
  -DTELVORO_FUZZ=$fuzz -DTELVORO_BENCH=OFF "${sanitized_compiler[@]}" "${line_tables[@]}" \
  "${launcher[@]}"
# ThreadSanitizer cannot share a build with AddressSanitizer: a build of its own, of only the
# test programs of the threaded parts and the program the app tests start. clang here too: GCC
# takes three times as long to compile with ThreadSanitizer, the largest single cost of a run.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTELVORO_TSAN=ON -DTELVORO_WERROR=ON \
  -DTELVORO_BENCH=OFF "${sanitized_compiler[@]}" "${line_tables[@]}" "${launcher[@]}"
# The program as users build it: optimised, where GCC sees warnings (truncated copies and
# formats) that the Debug builds above never show, so they fail CI here. The benchmarks need
# an optimised build to mean anything; they are built here to keep them compiling and timed by
# hand.
cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DTELVORO_WERROR=ON -DTELVORO_TESTS=OFF \
  -DTELVORO_BENCH=ON "${launcher[@]}"

build build-test -j"$jobs"

# The ThreadSanitizer build, then the Release build, go on beside the unit tests at a low
# priority (a nice value): they take the CPU time that the tests leave while they wait (for
# sockets, child programs, timers, the JACK turn) and give it back to them at once. The first one,
# needed next, has the larger share. One build at a time, so that no more compilers than cores
# hold memory beside the tests. They run in a process group of their own (monitor mode), which
# ends with the script.
tsan_log=$logs/build-tsan.log
tsan_status=$logs/build-tsan.status
rel_log=$logs/build-rel.log
set -m
(
  renice -n 10 -p "$BASHPID" >/dev/null
  status=0
  build build-tsan -j"$jobs" --target telvoro_dsp_tests telvoro_engine_tests telvoro_app_tests telvoro \
    >"$tsan_log" 2>&1 || status=$?
  echo "$status" >"$tsan_status"
  [ "$status" -eq 0 ] || exit "$status"
  renice -n 19 -p "$BASHPID" >/dev/null
  build build-rel -j"$jobs" --target telvoro telvoro_benchmarks >"$rel_log" 2>&1
) </dev/null &
builds_beside=$!
set +m
background+=("$builds_beside")
# Shows a build's output; a failed build fails the run.
show_build() {
  local status=$1 log=$2
  cat "$log"
  if [ "$status" -ne 0 ]; then
    echo "test.sh: the build above failed (exit status $status)." >&2
    exit "$status"
  fi
}

# Every test program runs its tests in a random order (the seed is printed at the start), so a
# test that relies on what an earlier one left behind shows up.
export GTEST_SHUFFLE=1
# Most shards spend most of their time waiting (for sockets, child programs, timers, the JACK
# turn): on a small machine, four at a time keep two cores busy where two shards would leave
# them idle half the time. The fuzz targets never wait, so they run one per core.
test_jobs=$(( jobs < 4 ? 4 : jobs ))
ctest --test-dir build-test --output-on-failure -j"$test_jobs" -LE fuzz

while [ ! -e "$tsan_status" ] && kill -0 "$builds_beside" 2>/dev/null; do
  sleep 2
done
show_build "$(cat "$tsan_status" 2>/dev/null || echo 1)" "$tsan_log"
# Qt is not built with ThreadSanitizer: what its own worker threads do inside the library cannot
# be followed, so accesses from uninstrumented libraries are left out; our code is checked whole.
TSAN_OPTIONS="second_deadlock_stack=1 ignore_noninstrumented_modules=1" \
  ctest --test-dir build-tsan --output-on-failure -j"$test_jobs" -LE fuzz -R '^(dsp|engine|app)_'

if [ "$fuzz" = ON ]; then
  ctest --test-dir build-test --output-on-failure -j"$jobs" -L fuzz
fi

status=0
wait "$builds_beside" || status=$?
background=()
show_build "$status" "$rel_log"
