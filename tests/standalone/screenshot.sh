#!/usr/bin/env bash
# Starts the standalone app under Xvfb, photographs its window with the page loaded, and fails
# when the picture shows no page: no export strip (dark until an export exists) or no page text.
# The app runs as on a fresh machine: a new empty home folder and, given a font folder, no fonts
# but those in it (fontconfig for the web view, JUCE_FONT_PATH for the framework).
# Usage: screenshot.sh <standalone binary> <output .png> [<font folder>]
set -euo pipefail
app=$1
out=$2
fonts=${3:-}
mkdir -p "$(dirname "$out")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/runtime"
chmod 700 "$home/runtime"
export XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
export XDG_RUNTIME_DIR="$home/runtime"
if [ -n "$fonts" ]; then
  [ -d "$fonts" ] || { echo "no font folder at $fonts" >&2; exit 1; }
  cat >"$home/.config/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$(cd "$fonts" && pwd)</dir>
  <cachedir>$home/.cache/fontconfig</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$home/.config/fonts.conf" JUCE_FONT_PATH="$fonts"
  unset FONTCONFIG_PATH
fi

cat >"$home/run.sh" <<'RUN'
HOME="$1" "$2" >"$1/app.log" 2>&1 &
pid=$!
sleep "${TAMBERLO_SCREENSHOT_WAIT:-8}"
import -window root "$3"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
RUN
xvfb-run -a -s "-screen 0 1280x1000x24" bash "$home/run.sh" "$home" "$app" "$out"

share() { # fraction of pixels within $2 of a colour
  convert "$out" -fuzz "$2" -fill white -opaque "$1" -fill black +opaque white -format "%[fx:mean]" info:
}
strip=$(share "#120e09" 1%)
text=$(share "#f2f2f2" 10%)
echo "standalone screenshot: $out (export strip $strip, page text $text)"
awk -v s="$strip" -v t="$text" 'BEGIN { exit !(s > 0.015 && t > 0.0005) }' || {
  echo "the standalone window shows no page" >&2
  cat "$home/app.log" >&2
  exit 1
}
