#!/usr/bin/env bash
# Builds the native unit tests (tamberlo_tests only: no plugin bundles, no web-view or host
# tests) with AddressSanitizer and UndefinedBehaviorSanitizer in their own build folder and runs
# them under a virtual X server. Slow (JUCE itself is instrumented), so it is not part of
# test.sh. Extra arguments go to the test binary, e.g. --gtest_filter='InputCapture.*'.
#
# Environment: TAMBERLO_ASAN_BUILD_DIR (default build/asan), TAMBERLO_ASAN_JOBS (default nproc).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=common.sh
source "$ROOT/scripts/common.sh"
ASAN_DIR=${TAMBERLO_ASAN_BUILD_DIR:-$ROOT/build/asan}
JOBS=${TAMBERLO_ASAN_JOBS:-$(nproc)}
SANITIZERS="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

install_packages

# Leaks are not checked: the system's X11, font and GLib libraries keep caches for the life of
# the process, which LeakSanitizer reports at exit. Everything else stops at the first finding.
# Exported before the build as well: anything the build runs is instrumented too.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# The test list is read when ctest runs (PRE_TEST), not by running the instrumented binary
# after each link; this script runs the binary itself.
cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBERLO_BUILD_TESTS=ON \
  -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
  -DCMAKE_C_FLAGS="$SANITIZERS" -DCMAKE_CXX_FLAGS="$SANITIZERS" \
  -DCMAKE_EXE_LINKER_FLAGS="$SANITIZERS" -DCMAKE_SHARED_LINKER_FLAGS="$SANITIZERS"
cmake --build "$ASAN_DIR" --parallel "$JOBS" --target tamberlo_tests

cd "$ASAN_DIR"
start=$(date +%s)
status=0
xvfb-run -a "$ASAN_DIR/tests/tamberlo_tests" "$@" || status=$?
echo "Sanitized unit tests: exit $status after $(($(date +%s) - start)) s"
exit "$status"
