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
# - the export strip holds the export the page built last (its file name as the editor holds it),
#   and a click on the page's Save key writes exactly those bytes into ~/Downloads under that
#   name; a second Save writes the next free numbered name; dragged from the strip into another
#   program's window (tests/standalone/dropTarget.c, taking "text/uri-list" like a DAW), it
#   arrives as a percent-encoded file URI naming a file with those bytes;
# - the Korvex key opens the library browser, which lists the releases of a local stub of the
#   maker's API server (tests/makerStubServer.ts, 127.0.0.1) through the app's proxy; a release
#   opens, and "Fill" loads its 100 BPM loop (a new phrase of 2 × 240 / 100 s);
# - screenshots of the main screen in each theme at 1020 × 810 and 2040 × 1620 (editor size).
# The app logs every page request to a file (TAMBERLO_BRIDGE_LOG, a test-only setting; with
# TAMBERLO_PHRASE_DUMP each export's bytes too), loads the page with a query
# (TAMBERLO_PAGE_QUERY: the theme, no tour) and knows the stub as the maker's servers, so
# nothing is asked of any other address.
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

# shellcheck source=session.sh
source "$here/session.sh"

fresh_home
xvfb_pid=
app_pid=
stub_pid=
target_pid=
cleanup() {
  stop_process "$target_pid"
  stop_process "$app_pid"
  stop_group "$stub_pid"
  stop_process "$xvfb_pid"
  remove_home
}
trap cleanup EXIT

if [ -z "$drag_source" ]; then
  drag_source="$home/dragSource"
  # shellcheck disable=SC2046
  cc -O1 -o "$drag_source" "$here/dragSource.c" $(pkg-config --cflags --libs gtk+-3.0)
fi
drop_target="$home/dropTarget"
# shellcheck disable=SC2046
cc -O1 -o "$drop_target" "$here/dropTarget.c" $(pkg-config --cflags --libs gtk+-3.0)

log="$home/bridge.log"
fail() {
  echo "mainScreen.sh: $*" >&2
  echo "--- page requests" >&2
  cat "$log" >&2 2>/dev/null || true
  echo "--- app log" >&2
  tail -30 "$home/app.log" >&2 2>/dev/null || true
  exit 1
}

# A screen large enough for the 2040 × 1620 editor and the window's own bar.
start_xvfb 2200x1800

# The maker's API stub, on 127.0.0.1 for the whole run, in a process group of its own (npx and
# tsx each start the next process as a child; the whole group is stopped at the end).
(cd "$here/../../page" && exec setsid npx tsx tests/makerStubServer.ts) >"$home/stub.log" 2>&1 &
stub_pid=$!
for ((i = 0; i < 300; i++)); do
  stub_url=$(awk '$1 == "listening" { print $2 }' "$home/stub.log")
  [ -n "$stub_url" ] && break
  sleep 0.1
done
[ -n "$stub_url" ] || fail "the maker's API stub did not start"

dumps="$home/dumps"
mkdir -p "$dumps" "$home/Downloads"
start_app() { # $1: the page query
  : >"$log"
  rm -f "$dumps"/*
  HOME="$home" TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PHRASE_DUMP="$dumps" TAMBERLO_PAGE_QUERY="$1" \
    TAMBERLO_API_BASE_URL="$stub_url" TAMBERLO_DOWNLOAD_SERVER_URL="$stub_url" \
    "$app" >"$home/app.log" 2>&1 &
  app_pid=$!
}

stop_app() {
  stop_process "$app_pid"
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
# The export strip and Save.
# The last "exportState" (the editor logs the file name its strip shows once it has the record).
last_export() { awk '{ sub(/\r$/, "") } $2 == "exportState" && $3 != "bytes=0" { line = $0 } END { print line }' "$log"; }
for ((i = 0; i < 300; i++)); do
  [[ "$(last_export)" == *"filename=Tamberlo Break  funk break - Tom Tumble.wav" ]] && break
  sleep 0.1
done
export_line=$(last_export)
[[ "$export_line" == *"filename=Tamberlo Break  funk break - Tom Tumble.wav" ]] ||
  fail "the export strip does not hold the Tom Tumble export (last: ${export_line:-none})"
export_name=${export_line#*filename=}
export_dump=$(sed -n 's/.* dump=\([^ ]*\) .*/\1/p' <<<"$export_line")
[ -s "$dumps/$export_dump" ] || fail "no bytes of the last export ($export_line)"
sleep 1 # nothing newer is on its way
[ "$(last_export)" = "$export_line" ] || fail "the export changed after the pad's click settled"

saved_count() { find "$home/Downloads" -type f | wc -l; }
click_page 908 676 # Save
for ((i = 0; i < 100 && $(saved_count) < 1; i++)); do sleep 0.1; done
[ -f "$home/Downloads/$export_name" ] || fail "Save wrote no \"$export_name\" in Downloads ($(ls "$home/Downloads"))"
cmp -s "$home/Downloads/$export_name" "$dumps/$export_dump" ||
  fail "the saved file's bytes differ from the last exportState's"
click_page 908 676 # Save again: the same name is taken
for ((i = 0; i < 100 && $(saved_count) < 2; i++)); do sleep 0.1; done
second=$(find "$home/Downloads" -type f ! -name "$export_name" -printf '%f\n')
[ "$second" = "${export_name%.wav}(2).wav" ] || fail "the second Save wrote \"$second\", want \"${export_name%.wav}(2).wav\""
cmp -s "$home/Downloads/$second" "$dumps/$export_dump" || fail "the second save's bytes differ"
echo "export strip: \"$export_name\" ($(stat -c %s "$dumps/$export_dump") bytes); Save wrote it to Downloads, then \"$second\""

#==============================================================================
# Dragging the export from the strip into another program's window, as into a DAW's timeline.
"$drop_target" 1300 300 "$home/dropped.bin" >"$home/target.log" 2>&1 &
target_pid=$!
for ((i = 0; i < 50; i++)); do grep -q '^ready' "$home/target.log" && break; sleep 0.1; done
sleep 0.5
strip_y=$((py + 776 + 17))
xdotool mousemove "$((px + 18))" "$strip_y" mousedown 1
for step in $((px + 30)),$strip_y $((px + 200)),$((strip_y - 100)) 900,600 1200,450 1400,420 1420,430; do
  xdotool mousemove "${step%,*}" "${step#*,}"
  sleep 0.2
done
for ((i = 0; i < 5; i++)); do xdotool mousemove_relative 2 2; sleep 0.2; done
xdotool mouseup 1
for ((i = 0; i < 100; i++)); do grep -q '^dropped\|^refused' "$home/target.log" && break; sleep 0.1; done
grep -q '^dropped' "$home/target.log" || fail "the drop target got no file from the strip's drag ($(cat "$home/target.log"))"
dropped_uri=$(awk '$1 == "uri" { print $2 }' "$home/target.log")
[[ "$dropped_uri" == file://*/Tamberlo%20Break%20%20funk%20break%20-%20Tom%20Tumble.wav ]] ||
  fail "the drag announced \"$dropped_uri\", not a percent-encoded file URI of the export"
cmp -s "$home/dropped.bin" "$dumps/$export_dump" || fail "the dropped file's bytes differ from the last exportState's"
stop_process "$target_pid"
target_pid=
echo "strip dragged into another program: text/uri-list $dropped_uri, the export's exact bytes"

#==============================================================================
# The Korvex library browser through the app's proxy to the stub.
stub_requests() { awk -v p="$1" '$1 == "request" && index($2, p) == 1' "$home/stub.log" | wc -l; }
wait_stub() { # $1: path prefix, $2: seconds
  local i
  for ((i = 0; i < $2 * 10; i++)); do
    [ "$(stub_requests "$1")" -ge 1 ] && return 0
    sleep 0.1
  done
  fail "the stub never got $1 (it got: $(awk '$1 == "request" { printf "%s ", $2 }' "$home/stub.log"))"
}
click_page 646 27 # the Korvex key
wait_stub "/releases?limit=200" 20
sleep 2 # the grid draws
import -window root -crop "1020x810+${px}+${py}" +repage "$out/standalone-korvex-grid.png"
click_page 271 206 # "Mesa Grooves", the second release shown
wait_stub "/releases/101" 20
sleep 2
import -window root -crop "1020x810+${px}+${py}" +repage "$out/standalone-korvex-pack.png"
buffers=$(awk '$2 == "previewBuffer"' "$log" | wc -l)
click_page 954 225 # "Fill" on "Mesa Groove 100"
wait_stub "/assets/501/preview-audio" 20
want_end=$(awk 'BEGIN { printf "%.6f", 480 / 100 }')
for ((i = 0; i < 600; i++)); do
  awk -v n="$buffers" -v w="loopEndSec=$want_end" '$2 == "previewBuffer" && ++seen > n && $3 == w { found = 1 } END { exit !found }' "$log" && break
  sleep 0.1
done
awk -v n="$buffers" -v w="loopEndSec=$want_end" '$2 == "previewBuffer" && ++seen > n && $3 == w { found = 1 } END { exit !found }' "$log" ||
  fail "\"Fill\" on the stub's 100 BPM loop never reached the preview voice"
echo "Korvex: releases and a pack through the proxy ($out/standalone-korvex-{grid,pack}.png); Fill loaded the 100 BPM loop"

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
