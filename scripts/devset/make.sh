#!/usr/bin/env bash
# Rebuilds the labelled drum-loop development set under build/devset/ (not committed), installing
# the Debian packages it renders with first.
set -euo pipefail
cd "$(dirname "$0")/../.."
# shellcheck source=../common.sh
source scripts/common.sh
install_debian_packages fluidsynth fluid-soundfont-gm musescore-general-soundfont-small \
  timgm6mb-soundfont timidity freepats sonic-pi-samples sox
exec nice -n 10 page/node_modules/.bin/tsx scripts/devset/make.ts "$@"
