#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test: style checks, the page's unit
# and browser tests, and the native tests (the plugin host tests load the built bundles).
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_all -DTAMBERLO_BUILD_TESTS=ON

echo "== Style"
(cd "$ROOT" && git ls-files -co --exclude-standard -- 'native/*.cpp' 'native/*.h' 'tests/*.cpp' 'tests/*.h' \
  | xargs clang-format --dry-run --Werror)
(cd "$ROOT/page" && npx tsc --noEmit && npx eslint . && npx prettier --check .)

echo "== Page unit tests"
(cd "$ROOT/page" && npx vitest run)

echo "== Page browser tests"
(cd "$ROOT/page" && npx vite build --logLevel warn && npx vitest run --config vitest.browser.config.ts)

echo "== Native tests"
xvfb-run -a ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300

echo "== Standalone app with its page (screenshot in build/test-output)"
"$ROOT/tests/standalone/screenshot.sh" "$BUILD_DIR/native/Tamberlo_artefacts/Release/Standalone/Tamberlo" \
  "$BUILD_DIR/test-output/standalone.png"
