#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: style checks, the page's unit
# and browser tests, the native tests (the plugin host tests load the built bundles) and the
# standalone app with its page. Every stage runs even when one before it failed; the closing
# summary gives one line per stage, and the command fails when any stage did.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_all -DTAMBERLO_BUILD_TESTS=ON

# Each stage runs in a shell of its own (see stage below): its first failing command ends it.
style() {
  cd "$ROOT"
  git ls-files -co --exclude-standard -- 'native/*.cpp' 'native/*.h' 'tests/*.cpp' 'tests/*.h' \
    | xargs clang-format --dry-run --Werror
  cd "$ROOT/page"
  npx tsc --noEmit
  npx eslint .
  npx prettier --check .
}

page_unit() {
  cd "$ROOT/page"
  npx vitest run
}

page_browser() {
  cd "$ROOT/page"
  npx vite build --logLevel warn
  npx vitest run --config vitest.browser.config.ts
  # The interface's speed as a report: figures printed, never judged; a run that could not
  # measure says so without failing the stage.
  npx tsx tools/benchUi.ts --quick || echo "bench:ui: no figures this time (see above)"
}

# The native test programs make their own fresh home folder and see only the product's fonts.
native() { xvfb-run -a ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300; }

# The install step into a temporary prefix; the host tests and the app run on the installed files.
install_step() { "$ROOT/tests/install/install.sh" "$BUILD_DIR"; }

standalone() {
  local app="$BUILD_DIR/native/Tamberlo_artefacts/Release/Standalone/Tamberlo"
  "$ROOT/tests/standalone/screenshot.sh" "$app" "$BUILD_DIR/test-output/standalone.png" \
    "$BUILD_DIR/resources/fonts" || return 1
  "$ROOT/tests/standalone/jackOutput.sh" "$app" "$BUILD_DIR/test-output" || return 1
  "$ROOT/tests/standalone/mainScreen.sh" "$app" "$BUILD_DIR/test-output"
}

export ROOT BUILD_DIR
summary=()
failures=()
failed=0
mkdir -p "$BUILD_DIR/test-output"
stage() { # stage <label> <function>
  local label=$1 started=$SECONDS log="$BUILD_DIR/test-output/stage-$2.log"
  echo "== $label"
  # A shell of its own keeps errexit on inside the stage (an "if" would switch it off). The
  # stage's output is also kept whole in its log.
  if bash -euo pipefail -c "$(declare -f "$2"); $2" 2>&1 | tee "$log"; then
    summary+=("passed  $label ($((SECONDS - started)) s)")
  else
    summary+=("FAILED  $label ($((SECONDS - started)) s)")
    failures+=("$label (whole output in $log):" "$(failure_lines "$log")")
    failed=1
  fi
}

# The lines of a stage's log that name what failed, repeated at the end where a reader of the
# run's last lines sees them.
failure_lines() {
  sed 's/\x1b\[[0-9;]*m//g' "$1" \
    | grep -E -i '(^| )(FAIL|FAILED|×|✗)( |:|$)|AssertionError|Error:|expected|timed out|Unhandled' \
    | grep -v -E '^ *(✓|passed)' | tail -n 40 | cut -c1-400 || true
}

stage "Style" style
stage "Page unit tests" page_unit
stage "Page browser tests" page_browser
stage "Native tests" native
stage "Install step (temporary prefix, host tests and the app on the installed files)" install_step
stage "Standalone app with its page (end to end; screenshots in build/test-output)" standalone

if ((${#failures[@]})); then
  echo
  echo "== What failed"
  printf '%s\n' "${failures[@]}"
fi
echo
echo "== Summary"
printf '%s\n' "${summary[@]}"
passed=$(printf '%s\n' "${summary[@]}" | grep -c '^passed' || true)
echo "stages: $passed passed, $((${#summary[@]} - passed)) failed"
exit "$failed"
