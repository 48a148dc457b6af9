#!/usr/bin/env bash
# Starts the standalone app under Xvfb, photographs its window with the page loaded, and fails
# when the picture shows no page: no export strip (dark until an export exists) or no page text.
# Usage: screenshot.sh <standalone binary> <output .png>
set -euo pipefail
app=$1
out=$2
mkdir -p "$(dirname "$out")"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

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
