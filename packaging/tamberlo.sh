#!/bin/sh
# Starts the Tamberlo standalone app. The program lives in <prefix>/lib/tamberlo beside its
# web-view helper, and is started by its absolute path, which is where it looks for the helper.
# Arguments pass through unchanged (audio files to open: the first becomes the loop).
here=$(dirname "$(readlink -f "$0")")
exec "$here/../lib/tamberlo/Tamberlo" "$@"
