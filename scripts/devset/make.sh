#!/bin/sh
# Rebuilds the labelled drum-loop development set under build/devset/ (not committed).
# Needs: apt-get install fluidsynth fluid-soundfont-gm musescore-general-soundfont-small timgm6mb-soundfont
set -eu
cd "$(dirname "$0")/../.."
exec nice -n 10 page/node_modules/.bin/tsx scripts/devset/make.ts "$@"
