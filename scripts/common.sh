#!/usr/bin/env bash
# Shared set-up for run.sh and test.sh: installs what the build needs (idempotent) and builds.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${TAMBERLO_BUILD_DIR:-$ROOT/build}

APT_PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format
  juce-modules-source libwebkit2gtk-4.1-dev librubberband-dev
  libgtest-dev libbenchmark-dev lv2-dev ladspa-sdk libjack-jackd2-dev jackd2 libcurl4-gnutls-dev
  nodejs chromium xvfb xauth sox midicsv imagemagick lame flac vorbis-tools woff2 xdotool x11-utils libxtst-dev
  matchbox-window-manager python3 librsvg2-bin desktop-file-utils
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_debian_packages <package>...: installs those of them that are not installed yet.
install_debian_packages() {
  local missing=()
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "ok installed" || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

install_packages() {
  install_debian_packages "${APT_PACKAGES[@]}"

  local node_version
  node_version=$(node --version | sed 's/^v//')
  if ! printf '20.19.0\n%s\n' "$node_version" | sort -V -C; then
    echo "Node.js 20.19 or newer is needed (found $node_version)." >&2
    exit 1
  fi

  # npm ci only when the lock file changed since the last install.
  local stamp="$ROOT/page/node_modules/.tamberlo-lock"
  if [ ! -f "$stamp" ] || ! cmp -s "$ROOT/page/package-lock.json" "$stamp"; then
    (cd "$ROOT/page" && npm ci --no-audit --no-fund)
    cp "$ROOT/page/package-lock.json" "$stamp"
  fi
}

build_all() {
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}
