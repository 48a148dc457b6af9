#!/usr/bin/env bash
# The standalone app with its own WebKitGTK view under Xvfb, driven with xdotool:
# - the page loads the first starter (97 BPM) and hands the preview voice a two-bar phrase:
#   "loopEndSec" is 2 × 240 / 97 s and the WAV it sends is exactly that long;
# - a click on the play key sends "previewPlay", Space sends "previewStop", a click on another
#   pad sends a new "previewBuffer";
# - a file dragged from another program's window (tests/standalone/dragSource.c, offering it as
#   "text/uri-list" like a file manager) shows the drop overlay while over the window, and on
#   release the page asks for the dropped paths, reads the loop by path and loads it; a .mid
#   dragged alone is refused (nothing is read);
# - screenshots of the main screen in each theme at 1020 × 810 and 2040 × 1620 (editor size).
# The app logs every page request to a file (TAMBERLO_BRIDGE_LOG, a test-only setting) and
# loads the page with a query (TAMBERLO_PAGE_QUERY: the theme, no tour).
# Usage: mainScreen.sh <standalone binary> <output folder> [<drag source binary>]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app=$1
out=$2
drag_source=${3:-}
mkdir -p "$out"
for tool in Xvfb xdotool xwininfo import; do
  command -v "$tool" >/dev/null || { echo "mainScreen.sh needs $tool" >&2; exit 1; }
done

home=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/runtime"
chmod 700 "$home/runtime"
export XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
export XDG_RUNTIME_DIR="$home/runtime"
if [ -z "$drag_source" ]; then
  drag_source="$home/dragSource"
  # shellcheck disable=SC2046
  cc -O1 -o "$drag_source" "$here/dragSource.c" $(pkg-config --cflags --libs gtk+-3.0)
fi

# A screen large enough for the 2040 × 1620 editor and the window's own bar.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 2200x1800x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
xvfb_pid=$!
read -r -t 10 -u "$displayfd" display || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$display"

log="$home/bridge.log"
fail() {
  echo "mainScreen.sh: $*" >&2
  echo "--- page requests" >&2
  cat "$log" >&2 2>/dev/null || true
  echo "--- app log" >&2
  tail -30 "$home/app.log" >&2 2>/dev/null || true
  exit 1
}

# Waits up to $2 s until the log holds $1 requests of type $3 or more.
wait_for() {
  local count=$1 seconds=$2 type=$3 i
  for ((i = 0; i < seconds * 10; i++)); do
    [ "$(awk -v t="$type" '{ sub(/\r$/, "") } $2 == t' "$log" 2>/dev/null | wc -l)" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "no $count × $type within $seconds s (saw $(awk -v t="$type" '{ sub(/\r$/, "") } $2 == t' "$log" | wc -l))"
}

start_app() { # $1: the page query
  : >"$log"
  HOME="$home" TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PAGE_QUERY="$1" "$app" >"$home/app.log" 2>&1 &
  app_pid=$!
}

stop_app() {
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=
}

# The web view's window (the page's whole area, 1020 × 776 at the base size): its absolute
# position and size as "x y w h".
page_area() {
  xwininfo -root -tree | awk '/[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/ {
      n = split($0, f, " "); abs = f[n]; geo = f[n - 1]
      split(geo, g, /[x+]/); split(abs, a, "+")
      if (g[1] == W && g[2] == H) { print a[2], a[3], g[1], g[2]; exit }
    }' W="$1" H="$2"
}

# Page coordinates (page units at zoom 1) to a click.
click_page() {
  xdotool mousemove "$((px + $1))" "$((py + $2))" click 1
}

#==============================================================================
# The first starter, the preview voice and the transport.
started=$(date +%s%N)
start_app "tour=0"
wait_for 1 60 previewBuffer
first_ms=$(( ($(date +%s%N) - started) / 1000000 ))
read -r _ _ loop_end audio_sec < <(awk '$2 == "previewBuffer" { print; exit }' "$log")
loop_end=${loop_end#loopEndSec=}
audio_sec=${audio_sec#audioSec=}
awk -v l="$loop_end" -v a="$audio_sec" 'BEGIN {
  want = 2 * 240 / 97
  exit !((l - want < 1e-6 && want - l < 1e-6) && (a - l < 1 / 48000 && l - a < 1 / 48000))
}' || fail "first phrase: loopEndSec $loop_end and audio $audio_sec s, want $(awk 'BEGIN { printf "%.6f", 480 / 97 }') s"
echo "first previewBuffer after ${first_ms} ms from start (page's own clock: $(awk '$2 == "previewBuffer" { print $1; exit }' "$log") ms after the editor opened); loopEndSec $loop_end, audio $audio_sec s"

for ((i = 0; i < 100; i++)); do
  area=$(page_area 1020 776) && [ -n "$area" ] && break
  sleep 0.1
done
[ -n "${area:-}" ] || fail "no 1020 × 776 web view window"
read -r px py _ _ <<<"$area"

click_page 72 132 # the play key
wait_for 1 10 previewPlay
xdotool key space
wait_for 1 10 previewStop
click_page 522 375 # the "Tom Tumble" pad, next to the selected one
wait_for 2 20 previewBuffer
echo "play key, Space and another pad: previewPlay, previewStop and a new previewBuffer"

#==============================================================================
# Dragging files from another program onto the window.
drag_onto_page() { # $1: the file; leaves the button down over the page, screenshot in $2
  "$drag_source" "$1" 2040 1640 >"$home/source.log" 2>&1 &
  source_pid=$!
  for ((i = 0; i < 50; i++)); do grep -q ready "$home/source.log" && break; sleep 0.1; done
  sleep 0.5
  xdotool mousemove 2100 1700 mousedown 1
  for step in 2080,1680 2040,1600 1800,1400 1400,1000 1000,700 $((px + 500)),$((py + 500)); do
    xdotool mousemove "${step%,*}" "${step#*,}"
    sleep 0.2
  done
  for ((i = 0; i < 5; i++)); do xdotool mousemove_relative 3 3; sleep 0.2; done
  sleep 0.5
  import -window root -crop "1020x810+${px}+${py}" +repage "$2"
}
release_drag() {
  xdotool mouseup 1
  for ((i = 0; i < 50; i++)); do grep -q drag-end "$home/source.log" && break; sleep 0.1; done
  kill "$source_pid" 2>/dev/null || true
  wait "$source_pid" 2>/dev/null || true
}

loop="$home/dropped loop 105bpm.wav"
cp "$here/../../page/assets/starters/dusty-crates-105bpm.wav" "$loop"
drag_onto_page "$loop" "$out/standalone-drop-overlay.png"
release_drag
grep -q drag-begin "$home/source.log" || fail "the drag source did not start a drag"
wait_for 1 10 dragPaths
wait_for 1 10 readSample
want_end=$(awk 'BEGIN { printf "%.6f", 480 / 105 }')
for ((i = 0; i < 600; i++)); do
  grep -q "previewBuffer loopEndSec=$want_end " "$log" && break
  sleep 0.1
done
grep -q "previewBuffer loopEndSec=$want_end " "$log" || fail "the dropped 105 BPM loop never reached the preview voice"
loop_end=$want_end
echo "dragged loop: overlay picture in $out/standalone-drop-overlay.png, read by path, loopEndSec $loop_end"

midi="$home/beat.mid"
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\4\0\377\57\0' >"$midi"
drag_onto_page "$midi" "$home/midi-over.png"
release_drag
sleep 1
import -window root -crop "1020x810+${px}+${py}" +repage "$out/standalone-drop-midi.png"
[ "$(grep -c " dragPaths" "$log")" -eq 1 ] || fail "a dragged .mid was read"
echo "dragged .mid: refused without a read (status line in $out/standalone-drop-midi.png)"
stop_app

#==============================================================================
# Screenshots in each theme at the base size and at twice it.
for theme in dark aurora cool-light crimson; do
  start_app "theme=$theme&tour=0"
  wait_for 1 60 previewBuffer
  sleep 2 # the library finishes building
  area=$(page_area 1020 776)
  [ -n "$area" ] || fail "no web view window in $theme"
  read -r px py _ _ <<<"$area"
  import -window root -crop "1020x810+${px}+${py}" +repage "$out/standalone-$theme-1020.png"
  window=$(xdotool search --onlyvisible --name '^Tamberlo$' | head -1)
  [ -n "$window" ] || fail "no Tamberlo window in $theme"
  read -r ww wh < <(xdotool getwindowgeometry "$window" | awk '/Geometry/ { split($2, g, "x"); print g[1], g[2] }')
  xdotool windowmove "$window" 0 0
  xdotool windowsize "$window" "$((ww + 1020))" "$((wh + 810))"
  for ((i = 0; i < 50; i++)); do
    area=$(page_area 2040 1586) && [ -n "$area" ] && break
    sleep 0.1
  done
  if [ -n "$area" ]; then
    read -r px py _ _ <<<"$area"
    sleep 2
    import -window root -crop "2040x1620+${px}+${py}" +repage "$out/standalone-$theme-2040.png"
  else
    # Without a window manager the framework's window does not follow an outside resize yet.
    echo "note: the window did not grow to 2040 × 1620 in $theme; no large screenshot" >&2
  fi
  stop_app
done
echo "screenshots in $out/standalone-{dark,aurora,cool-light,crimson}-{1020,2040}.png"
