#!/usr/bin/env bash
# Soak: runs the real editor (its web view and helper process) under a virtual X server for a set
# time while a page of our own sends random well-formed and malformed bridge records (50 a second,
# over the page's own loopback bridge) and a host thread calls processBlock. The test samples the
# resident memory of the host process and of the helper every few seconds and fails when either
# grows by more than its bound after the warm-up, when the helper dies or is restarted, when the
# session the page set at the start has changed, or when the page no longer answers a request.
# Not part of test.sh.
#
# Usage: scripts/soak.sh [seconds]   (default 600)
# Environment: TAMBERLO_BUILD_DIR (default build), TAMBERLO_SOAK_HOST_MB (allowed host growth,
# default 24), TAMBERLO_SOAK_HELPER_MB (allowed helper growth, default 48),
# TAMBERLO_SOAK_SAMPLE_SECONDS (default 5), TAMBERLO_SOAK_LOG (default build/soak.log).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${TAMBERLO_BUILD_DIR:-$ROOT/build}
SECONDS_TO_RUN=${1:-600}
if ! [[ "$SECONDS_TO_RUN" =~ ^[0-9]+$ ]] || [ "$SECONDS_TO_RUN" -lt 10 ]; then
  echo "usage: $0 [seconds >= 10]" >&2
  exit 2
fi
LOG=${TAMBERLO_SOAK_LOG:-$BUILD_DIR/soak.log}

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ] || ! grep -q '^TAMBERLO_BUILD_TESTS:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  flock /tmp/tamberlo-native.lock \
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAMBERLO_BUILD_TESTS=ON
fi
flock /tmp/tamberlo-native.lock cmake --build "$BUILD_DIR" --parallel 2 --target tamberlo_webview_tests

export TAMBERLO_SOAK_SECONDS=$SECONDS_TO_RUN
status=0
(cd "$BUILD_DIR" && xvfb-run -a "$BUILD_DIR/tests/tamberlo_webview_tests" \
  --gtest_also_run_disabled_tests --gtest_filter='Soak.*') 2>&1 | tee "$LOG" || status=${PIPESTATUS[0]}
if [ "$status" -gt 128 ]; then
  echo "Soak: the test process died of signal $((status - 128))" >&2
fi
grep '^\[ figures \]' "$LOG" || true
echo "Soak: exit $status after ${SECONDS_TO_RUN} s (log: $LOG)"
exit "$status"
