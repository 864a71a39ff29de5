#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
# Exits non-zero when anything fails.
#   build/release  every layer, every test
#   build/asan     the logic layer and its tests under AddressSanitizer and
#                  UndefinedBehaviorSanitizer, and the fuzzers' seed corpora
#   build/tsan     the tests labelled "tsan" under ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
status=0

build() {  # build DIR CMAKE-ARGS...
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

run() {  # run DIR CTEST-ARGS...
  local dir=$1
  shift
  echo "=== tests: $dir $*"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@" || status=1
}

build build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo
run build/release

build build/asan -DCMAKE_BUILD_TYPE=Debug -DDIALTROVE_LOGIC_ONLY=ON \
  -DDIALTROVE_SANITIZE=address,undefined -DDIALTROVE_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run build/asan -L logic

if grep -rqs --include='*.cmake' 'LABELS[^)]*tsan' tests; then
  build build/tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIALTROVE_SANITIZE=thread \
    -DDIALTROVE_BENCH=OFF
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run build/tsan -L tsan
fi

if ((status)); then
  echo "FAILED"
else
  echo "All test runs passed."
fi
exit $status
