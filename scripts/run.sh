#!/usr/bin/env bash
# Installs what is needed, builds the plugin and starts the standalone application.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

install_packages
build_all -DTAMBERLO_BUILD_TESTS=OFF
exec "$BUILD_DIR/native/Tamberlo_artefacts/Release/Standalone/Tamberlo" "$@"
