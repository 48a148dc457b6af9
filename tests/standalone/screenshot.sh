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

# shows.sh <picture>: prints what the picture shows and succeeds when it is the page: the export
# strip (dark until an export exists) and the page's light text, but not a web view still blank
# (a light area all over) while the page loads.
cat >"$home/shows.sh" <<'SHOWS'
share() { # fraction of pixels within $3 of the colour $2
  convert "$1" -fuzz "$3" -fill white -opaque "$2" -fill black +opaque white -format "%[fx:mean]" info:
}
strip=$(share "$1" "#120e09" 1%)
text=$(share "$1" "#f2f2f2" 10%)
echo "export strip $strip, page text $text"
awk -v s="$strip" -v t="$text" 'BEGIN { exit !(s > 0.015 && t > 0.0005 && t < 0.05) }'
SHOWS

# Photographs the screen every 2 s until it shows the page, for at most TAMBERLO_SCREENSHOT_WAIT
# seconds (60 by default); the last picture is kept.
cat >"$home/run.sh" <<'RUN'
HOME="$1" "$2" >"$1/app.log" 2>&1 &
pid=$!
shown=1
for ((waited = 0; waited < ${TAMBERLO_SCREENSHOT_WAIT:-60}; waited += 2)); do
  sleep 2
  import -window root "$3"
  if bash "$1/shows.sh" "$3" >"$1/shows.txt"; then
    shown=0
    break
  fi
done
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
exit "$shown"
RUN
if xvfb-run -a -s "-screen 0 1280x1000x24" bash "$home/run.sh" "$home" "$app" "$out"; then
  echo "standalone screenshot: $out ($(cat "$home/shows.txt"))"
else
  echo "standalone screenshot: $out ($(cat "$home/shows.txt" 2>/dev/null))" >&2
  echo "the standalone window shows no page" >&2
  cat "$home/app.log" >&2
  exit 1
fi
