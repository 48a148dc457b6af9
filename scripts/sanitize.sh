#!/usr/bin/env bash
# Builds the native tests with sanitizers, each in a build folder of its own, and runs them
# under a virtual X server. Slow (JUCE itself is instrumented), so it is not part of test.sh.
#
#   asan: the native unit tests (tamberlo_tests) with AddressSanitizer and
#         UndefinedBehaviorSanitizer (build/asan). The framework's GIF loader is left out of
#         UndefinedBehaviorSanitizer (scripts/sanitize-ignore.txt): it decodes the drag cursor,
#         and its findings in the framework's own code stopped the strip tests.
#   tsan: the tests that run threads (processor commands against the audio thread, capture,
#         the background jobs, the helper's start and restart) with ThreadSanitizer
#         (build/tsan); the web view's restart tests run there against the uninstrumented helper
#         of the main build (WebKit's own threads are not instrumented).
#
# Usage: scripts/sanitize.sh [asan|tsan|all] [test-binary arguments...]   (default all)
# Extra arguments go to tamberlo_tests, e.g. --gtest_filter='InputCapture.*'.
# Environment: TAMBERLO_ASAN_BUILD_DIR (default build/asan), TAMBERLO_TSAN_BUILD_DIR (default
# build/tsan), TAMBERLO_SANITIZE_JOBS (default nproc; TAMBERLO_ASAN_JOBS is read too).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=common.sh
source "$ROOT/scripts/common.sh"
ASAN_DIR=${TAMBERLO_ASAN_BUILD_DIR:-$ROOT/build/asan}
TSAN_DIR=${TAMBERLO_TSAN_BUILD_DIR:-$ROOT/build/tsan}
JOBS=${TAMBERLO_SANITIZE_JOBS:-${TAMBERLO_ASAN_JOBS:-$(nproc)}}

WHICH=all
case "${1:-}" in
  asan | tsan | all) WHICH=$1; shift ;;
esac

# The tests that run threads of their own, for the ThreadSanitizer build.
TSAN_UNIT_FILTER='PreviewCommands.*:Processor.*:RealtimeSafety.*:DirectOut.*:InputCapture.*:KitVoices.*'
TSAN_UNIT_FILTER+=':JobPool.*:HttpTransfer.*:HelperRestartLimit.*:HelperProcess.*:FrameChannel.*'
TSAN_WEBVIEW_FILTER='WebViewEndToEnd.*Restart*:WebViewEndToEnd.AKilledHelper*'

install_packages
# clang: its sanitizers take a list of source files to leave out; the compiler runtime holds
# the sanitizer libraries.
install_debian_packages clang libclang-rt-14-dev

# configure <folder> <flags>: a clang build of the tests with the given sanitizer flags. The
# test list is read when ctest runs (PRE_TEST), not by running the instrumented binary after
# each link; this script runs the binaries itself.
configure() {
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTAMBERLO_BUILD_TESTS=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST \
    -DCMAKE_C_FLAGS="$2" -DCMAKE_CXX_FLAGS="$2" -DCMAKE_EXE_LINKER_FLAGS="$2" -DCMAKE_SHARED_LINKER_FLAGS="$2"
}

# run <name> <command...>: runs under a virtual X server and prints the exit status and time.
overall=0
run() {
  local name=$1 start status=0
  shift
  start=$(date +%s)
  xvfb-run -a "$@" || status=$?
  echo "$name: exit $status after $(($(date +%s) - start)) s"
  [ "$status" -eq 0 ] || overall=1
}

if [ "$WHICH" != tsan ]; then
  # Leaks are not checked: the system's X11, font and GLib libraries keep caches for the life
  # of the process, which LeakSanitizer reports at exit. Everything else stops at the first
  # finding. Exported before the build as well: anything the build runs is instrumented too.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:strict_string_checks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  configure "$ASAN_DIR" "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer \
-fsanitize-ignorelist=$ROOT/scripts/sanitize-ignore.txt"
  cmake --build "$ASAN_DIR" --parallel "$JOBS" --target tamberlo_tests
  (cd "$ASAN_DIR" && run "Unit tests under AddressSanitizer and UndefinedBehaviorSanitizer" \
    "$ASAN_DIR/tests/tamberlo_tests" "$@")
fi

if [ "$WHICH" != asan ]; then
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
  configure "$TSAN_DIR" "-fsanitize=thread -fno-omit-frame-pointer"
  cmake --build "$TSAN_DIR" --parallel "$JOBS" --target tamberlo_tests tamberlo_webview_tests
  filter=--gtest_filter=$TSAN_UNIT_FILTER
  [ $# -eq 0 ] || filter=
  (cd "$TSAN_DIR" && run "Threaded unit tests under ThreadSanitizer" "$TSAN_DIR/tests/tamberlo_tests" \
    ${filter:+"$filter"} "$@")
  helper="$ROOT/build/native/tamberlo-webview"
  if [ $# -eq 0 ] && [ -x "$helper" ]; then
    (cd "$TSAN_DIR" && TAMBERLO_WEBVIEW_HELPER="$helper" run "Web view restarts under ThreadSanitizer" \
      "$TSAN_DIR/tests/tamberlo_webview_tests" --gtest_filter="$TSAN_WEBVIEW_FILTER")
  elif [ $# -eq 0 ]; then
    echo "Web view restarts under ThreadSanitizer: skipped, no helper at $helper (build the main folder first)"
  fi
fi

exit "$overall"
