#!/usr/bin/env bash
# Starts the standalone app under Xvfb, photographs its window once the page has loaded its first
# loop, and fails when the picture shows no page: no export strip (dark until an export exists)
# or a web view still blank.
# The app runs as on a fresh machine: a new empty home folder and, given a font folder, no fonts
# but those in it (fontconfig for the web view, JUCE_FONT_PATH for the framework).
# Usage: screenshot.sh <standalone binary> <output .png> [<font folder>]
set -euo pipefail
app=$1
out=$2
fonts=${3:-}
mkdir -p "$(dirname "$out")"
# shellcheck source=session.sh
source "$(dirname "${BASH_SOURCE[0]}")/session.sh"
fresh_home
trap remove_home EXIT
if [ -n "$fonts" ]; then
  [ -d "$fonts" ] || { echo "no font folder at $fonts" >&2; exit 1; }
  product_fonts_only "$fonts"
fi

# shows.sh <picture>: prints what the picture shows and succeeds when it is the page: the export
# strip (dark until an export exists) and, above it, a drawn screen (texts, waveforms: over 3000
# colours), not a web view still blank (one colour all over) while the page loads.
cat >"$home/shows.sh" <<'SHOWS'
strip=$(convert "$1" -fuzz 1% -fill white -opaque "#120e09" -fill black +opaque white -format "%[fx:mean]" info:)
colours=$(convert "$1" -format "%k" info:)
echo "export strip $strip, colours $colours"
awk -v s="$strip" -v c="$colours" 'BEGIN { exit !(s > 0.015 && c > 3000) }'
SHOWS

# Waits (at most TAMBERLO_SCREENSHOT_WAIT seconds, 90 by default) until the page has loaded the
# first starter loop and handed the processor its phrase ("previewBuffer" in the app's log of
# page requests), then photographs the screen every second until the picture shows the page
# (the web view may paint a moment after the page's first requests); the last picture is kept.
cat >"$home/run.sh" <<'RUN'
HOME="$1" TAMBERLO_BRIDGE_LOG="$1/bridge.log" "$2" >"$1/app.log" 2>&1 &
pid=$!
shown=1
echo "no previewBuffer from the page" >"$1/shows.txt"
for ((tenths = 0; tenths < ${TAMBERLO_SCREENSHOT_WAIT:-90} * 10; tenths += 5)); do
  sleep 0.5
  awk '$2 == "previewBuffer" { found = 1 } END { exit !found }' "$1/bridge.log" 2>/dev/null || continue
  ((tenths % 10 == 0)) || continue
  import -window root "$3"
  if bash "$1/shows.sh" "$3" >"$1/shows.txt"; then
    # The page is up; the picture kept is taken once the loop has had time to draw.
    sleep 4
    import -window root "$3"
    bash "$1/shows.sh" "$3" >"$1/shows.txt" && shown=0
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
