#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang (coverage, AddressSanitizer and
# UndefinedBehaviorSanitizer over the product's code and the JUCE modules) in a build folder of
# their own, and runs each for a set time on its seed corpus from tests/fuzz/corpus/<target>/.
# New inputs that reach new coverage go to a scratch corpus in the build folder, never into the
# repository; a crash leaves its input there as crash-* and stops the script with an error after
# every target has run.
#
# Found crashes become unit tests in tests/native (with the fix); the seeds stay small.
#
# Usage: scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET...]   (default 60 s, every target)
# Environment: TAMBERLO_FUZZ_BUILD_DIR (default build/fuzz), TAMBERLO_FUZZ_JOBS (default nproc).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=common.sh
source "$ROOT/scripts/common.sh"

SECONDS_PER_TARGET=${1:-60}
shift || true
FUZZ_DIR=${TAMBERLO_FUZZ_BUILD_DIR:-$ROOT/build/fuzz}
JOBS=${TAMBERLO_FUZZ_JOBS:-$(nproc)}
ALL_TARGETS=(fuzz_wav_decode fuzz_set_state fuzz_bridge_json fuzz_bridge_dispatch fuzz_frame_decode
  fuzz_page_resources)
TARGETS=("$@")
[ ${#TARGETS[@]} -gt 0 ] || TARGETS=("${ALL_TARGETS[@]}")

case "$SECONDS_PER_TARGET" in
  '' | *[!0-9]*) echo "Seconds per target must be a whole number: $SECONDS_PER_TARGET" >&2; exit 2 ;;
esac
for target in "${TARGETS[@]}"; do
  case " ${ALL_TARGETS[*]} " in
    *" $target "*) ;;
    *) echo "Unknown fuzz target: $target (known: ${ALL_TARGETS[*]})" >&2; exit 2 ;;
  esac
done

# The build's own packages, then clang 14 and the compiler runtime that ships libFuzzer
# (libclang_rt.fuzzer-x86_64.a).
install_packages
install_debian_packages clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMBERLO_BUILD_TESTS=ON -DTAMBERLO_FUZZ=ON
cmake --build "$FUZZ_DIR" --parallel "$JOBS" --target "${TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${TARGETS[@]}"; do
  seeds="$ROOT/tests/fuzz/corpus/$target"
  work="$FUZZ_DIR/corpus/$target"
  artifacts="$FUZZ_DIR/artifacts/$target"
  mkdir -p "$work" "$artifacts"
  log="$FUZZ_DIR/$target.log"
  echo "== $target: ${SECONDS_PER_TARGET} s"
  # The readers whose time grows with the input's size (a host's state blob, a page record)
  # get inputs of up to 8 MB: libFuzzer's default limit of 4,096 bytes hid a blob of many
  # properties that took minutes to read. Length control off: with it, libFuzzer lets inputs grow
  # only slowly from the seeds' size, and a one-minute run never got past a few hundred bytes.
  case "$target" in
    fuzz_set_state | fuzz_bridge_json) max_len=(-max_len=8388608 -len_control=0) ;;
    *) max_len=() ;;
  esac
  # The first corpus folder takes the new inputs; the seeds are only read.
  # Under a virtual X server: the dispatcher's target runs a real editor.
  if xvfb-run -a "$FUZZ_DIR/tests/fuzz/$target" -max_total_time="$SECONDS_PER_TARGET" -rss_limit_mb=4096 \
    -timeout=30 "${max_len[@]}" -print_final_stats=1 -artifact_prefix="$artifacts/" "$work" "$seeds" \
    >"$log" 2>&1; then
    status=ok
  else
    status=FAILED
    failed+=("$target")
  fi
  # The figures: executions, coverage (cov: edges, ft: features) and corpus size at the end.
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  last=$(grep -E '^#[0-9]+' "$log" | grep -E 'cov: ' | tail -1 || true)
  echo "$target: $status, executions ${runs:-?}; last status: ${last:-none}"
  if [ "$status" = FAILED ]; then
    grep -E 'ERROR: |runtime error|SUMMARY' "$log" | head -5 || true
    ls "$artifacts"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Crashes or errors in: ${failed[*]} (inputs in $FUZZ_DIR/artifacts, logs in $FUZZ_DIR/*.log)" >&2
  exit 1
fi
echo "Every target ran ${SECONDS_PER_TARGET} s without a finding."
