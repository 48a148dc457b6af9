#!/usr/bin/env bash
# The plugin in a real Linux DAW: Debian's Ardour 7 with its GUI under Xvfb (openbox managing the
# windows) on JACK's dummy driver, driven with xdotool as a user would, for each format in turn
# (LV2, then VST3):
# (a) strip: the export strip dragged onto the track in Ardour's editor; after a save the session
#     file holds a new region on the track whose audio is the export's, sample for sample;
# (b) drop: a WAV dragged from another program (tests/standalone/dragSource.c) onto the page, once
#     after the pointer has been over the page and once right after the plugin window moved; each
#     drop must reach the page ("dragPaths" in the app's request log);
# (c) bar: transport rolling at 120 BPM with the metronome on, the page's play key clicked
#     mid-bar; a jack_rec recording of the master and the click shows the audition starting on a
#     bar line (the downbeat click), within 10 ms;
# (d) reopen: the plugin window closed (through the window manager, as its close button does) and
#     opened again ten times; Ardour must be alive after each, and the page back after each open.
# Each step prints "PASS" or "FAIL", the format, the step and its figure; the script exits 1 when
# any step failed (2 when the set-up itself failed).
#
# The bundles are copied from the build under the build lock (so a rebuild cannot change them
# mid-run) and found by Ardour through LV2_PATH and VST3_PATH only; nothing is installed into
# system folders. Every run has a fresh HOME, sees only the product's fonts (and Ardour its own),
# and starts jackd under a server name of its own. Ardour 7.3 and Debian's jackd2 1.9.21 lose
# their connection within seconds (a host problem): tests/daw/jackMetadataShim.c, built here as a
# libjack.so.0 first on Ardour's library path, keeps it up.
#
# Usage: tests/daw/ardour.sh [LV2] [VST3]          (both when none is named)
# Environment: TAMBERLO_DAW_OUT   folder for screenshots, recordings and logs
#                                 (build/test-output/daw by default)
#              TAMBERLO_DAW_GDB=1 runs Ardour under gdb, which logs with a backtrace every X error
#                                 reported to Xlib (request, resource, handler in force), every
#                                 XSetErrorHandler call and the process's exit
# Ardour's log (with gdb's output) is kept as <format>-ardour.log in the output folder.
#              TAMBERLO_DAW_BUNDLES=<folder> takes the bundles from <folder>/LV2 and <folder>/VST3
#                                 (a snapshot made earlier) instead of the build
#              TAMBERLO_DAW_XTRACE=1 runs each drag source under xtrace (its X protocol, with the
#                                 XDND messages it sends and gets, in <format>-drop-xtrace-<n>.txt)
#              TAMBERLO_DAW_KEEP=1 keeps the run's home folder (its path is printed)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=../../scripts/common.sh
source "$root/scripts/common.sh"
# shellcheck source=../standalone/session.sh
source "$root/tests/standalone/session.sh"

formats=("$@")
[ ${#formats[@]} -gt 0 ] || formats=(LV2 VST3)
for format in "${formats[@]}"; do
  [[ "$format" == LV2 || "$format" == VST3 ]] || { echo "ardour.sh: unknown format $format" >&2; exit 2; }
done
out=${TAMBERLO_DAW_OUT:-$root/build/test-output/daw}
mkdir -p "$out"
bundles="$BUILD_DIR/native/Tamberlo_artefacts/Release"
fonts="$BUILD_DIR/resources/fonts"

install_debian_packages ardour openbox wmctrl jackd2 xvfb xdotool x11-utils imagemagick gcc libc6-dev \
  pkg-config libgtk-3-dev python3 gdb xtrace

started=$SECONDS
work=$(mktemp -d)
xvfb_pid=
wm_pid=
jackd_pid=
ardour_pid=
rec_pid=
source_pid=
server=
home=
results=()
drags=0
cleanup() {
  stop_process "$source_pid"
  stop_process "$rec_pid"
  stop_ardour
  stop_process "$jackd_pid"
  [ -n "$server" ] && rm -f /dev/shm/jack_sem.*_"$server"_*
  stop_process "$wm_pid"
  stop_process "$xvfb_pid"
  xvfb_pid= wm_pid= jackd_pid= server=
  if [ -n "$home" ]; then
    cp "$home/ardour.log" "$out/${format:-run}-ardour.log" 2>/dev/null || true
    if [ -n "${TAMBERLO_DAW_KEEP:-}" ]; then echo "ardour.sh: kept $home"; else rm -rf "$home"; fi
  fi
  home=
}
trap 'cleanup; rm -rf "$work"' EXIT

# Ardour and what it started (the web view's helper, plugin scanners), by process id.
stop_ardour() {
  [ -n "$ardour_pid" ] || return 0
  local children
  children=$(pgrep -P "$ardour_pid" || true)
  stop_process "$ardour_pid"
  for child in $children; do stop_process "$child"; done
  ardour_pid=
}

# A set-up failure: the run of this format cannot go on.
fail() {
  echo "ardour.sh: $*" >&2
  echo "--- ardour log" >&2
  tail -30 "$home/ardour.log" >&2 2>/dev/null || true
  echo "--- jackd log" >&2
  tail -5 "$home/jackd.log" >&2 2>/dev/null || true
  exit 2
}

# result <PASS|FAIL> <format> <step> <figure>
result() {
  local line="$1 $2 $3: $4"
  echo "$line"
  results+=("$line")
}

#==============================================================================
# Built once: the bundles' snapshot, the JACK shim, the drag source.
if [ -n "${TAMBERLO_DAW_BUNDLES:-}" ]; then
  cp -r "$TAMBERLO_DAW_BUNDLES/LV2" "$TAMBERLO_DAW_BUNDLES/VST3" "$work/"
else
  echo "ardour.sh: waiting for the build lock to copy the bundles"
  flock /tmp/tamberlo-build.lock cp -r "$bundles/LV2" "$bundles/VST3" "$work/"
fi
[ -f "$work/LV2/Tamberlo.lv2/libTamberlo.so" ] && [ -f "$work/VST3/Tamberlo.vst3/Contents/x86_64-linux/Tamberlo.so" ] ||
  fail "no built bundles in ${TAMBERLO_DAW_BUNDLES:-$bundles}"
[ -d "$fonts" ] || fail "no product fonts in $fonts"

real_jack=$(readlink -f "$(ldconfig -p | awk '$1 == "libjack.so.0" && /x86-64/ { print $NF; exit }')")
[ -f "$real_jack" ] || fail "no system libjack.so.0"
mkdir -p "$work/shim"
# The shim names the real library by absolute path: linked against a stub whose soname is it.
echo 'void tamberloJackStub (void) {}' >"$work/stub.c"
cc -shared -fPIC -o "$work/stub.so" -Wl,-soname,"$real_jack" "$work/stub.c"
cc -shared -fPIC -O1 -o "$work/shim/libjack.so.0" -Wl,-soname,libjack.so.0 "$here/jackMetadataShim.c" \
  -Wl,--no-as-needed "$work/stub.so"

# shellcheck disable=SC2046
cc -O1 -o "$work/dragSource" "$root/tests/standalone/dragSource.c" $(pkg-config --cflags --libs gtk+-3.0)
cp "$root/page/assets/starters/dusty-crates-105bpm.wav" "$work/dropped loop 105bpm.wav"

# Ardour's modules with the JACK backend alone, so that it starts on the running server without
# asking which audio system to use.
mkdir -p "$work/ardour-dll/backends"
for entry in /usr/lib/ardour7/*; do
  [ "$(basename "$entry")" = backends ] || ln -s "$entry" "$work/ardour-dll/"
done
ln -s /usr/lib/ardour7/backends/libjack_audiobackend.so "$work/ardour-dll/backends/"

#==============================================================================
# Helpers for one run.

# window_by_name <regex> <seconds>: the id of the first visible window so named, or nothing.
window_by_name() {
  local i w
  for ((i = 0; i < $2 * 5; i++)); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.2
  done
  return 1
}

# origin <window>: its absolute position on the screen as "x y".
origin() {
  xwininfo -id "$1" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'
}

# The web view's window (the page's whole area, 1020 × 776) on the screen: its absolute position
# as "x y"; nothing while none is viewable.
page_origin() {
  local id x y
  while read -r id x y; do
    xwininfo -id "$id" 2>/dev/null | grep -q IsViewable && { echo "$x $y"; return 0; }
  done < <(xwininfo -root -tree | awk '/ 1020x776\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/ {
      n = split($0, f, " "); split(f[n], a, "+"); print f[1], a[2], a[3] }')
  return 0
}

# wait_page <seconds>: waits until the web view's window is on the screen; sets px, py.
wait_page() {
  local i area
  for ((i = 0; i < $1 * 5; i++)); do
    area=$(page_origin)
    [ -n "$area" ] && { read -r px py <<<"$area"; return 0; }
    sleep 0.2
  done
  return 1
}

# wait_count <type> <count> <seconds>: waits until the request log holds that many of the type.
wait_count() {
  local i
  for ((i = 0; i < $3 * 10; i++)); do
    [ "$(count_of "$1")" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

alive() { [ -n "$ardour_pid" ] && kill -0 "$ardour_pid" 2>/dev/null; }

start_ardour() {
  local session=$1 gdb=()
  if [ -n "${TAMBERLO_DAW_GDB:-}" ]; then
    # Every X error that reaches Xlib's error dispatch, and the exit, with the stack at that point.
    cat >"$home/gdb.cmd" <<'GDB'
set pagination off
set breakpoint pending on
handle SIGPIPE SIGUSR1 SIGUSR2 SIG32 SIG33 SIG34 SIG35 nostop noprint pass
break _XError
commands
silent
printf "=== X error %d on display %p: request %d.%d, resource 0x%x\n", *(unsigned char*)($rsi+1), $rdi, *(unsigned char*)($rsi+10), *(unsigned short*)($rsi+8), *(unsigned int*)($rsi+4)
info symbol *(void**)&_XErrorFunction
bt 30
continue
end
break XSetErrorHandler
commands
silent
printf "=== XSetErrorHandler (%p)\n", $rdi
info symbol $rdi
bt 12
continue
end
catch syscall exit_group
commands
bt 25
continue
end
run
bt 40
GDB
    gdb=(gdb -q -batch -x "$home/gdb.cmd" --args)
  fi
  mkdir -p -m 700 "$home/tmp"
  HOME="$home" TMPDIR="$home/tmp" FONTCONFIG_FILE="$home/.config/fonts.conf" JUCE_FONT_PATH="$fonts" \
    LV2_PATH="$work/LV2" VST3_PATH="$work/VST3" \
    TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PHRASE_DUMP="$home/dumps" TAMBERLO_PAGE_QUERY="tour=0" \
    GTK_PATH=/etc/ardour7:/usr/lib/ardour7 LD_LIBRARY_PATH="$work/shim:/usr/lib/ardour7" \
    ARDOUR_DATA_PATH=/usr/share/ardour7 ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH="$work/ardour-dll" \
    VAMP_PATH=/usr/lib/ardour7/vamp UBUNTU_MENUPROXY= \
    "${gdb[@]}" /usr/lib/ardour7/ardour-7.3.0~ds0 --no-announcements --no-splash "$session" \
    >"$home/ardour.log" 2>&1 &
  ardour_pid=$!
}

#==============================================================================
# One format.
run_format() {
  local format=$1
  fresh_home
  mkdir -p "$home/dumps" "$home/.config/ardour7"
  log="$home/bridge.log"
  : >"$log"
  product_fonts_only "$fonts"
  # No first-run wizard; the metronome on, its downbeat told apart (the bar line).
  touch "$home/.config/ardour7/.a7"
  cat >"$home/.config/ardour7/config" <<'CONF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="clicking" value="1"/>
    <Option name="use-click-emphasis" value="1"/>
    <Option name="periodic-safety-backups" value="0"/>
  </Config>
</Ardour>
CONF

  start_xvfb 2560x1400
  openbox >"$home/wm.log" 2>&1 &
  wm_pid=$!

  server="tamberlo-daw-$$-$format"
  export JACK_DEFAULT_SERVER="$server"
  jackd --no-realtime --name "$server" -d dummy -r 48000 -p 1024 >"$home/jackd.log" 2>&1 &
  jackd_pid=$!
  jack_wait --wait --timeout 10 >/dev/null 2>&1 || fail "jackd did not start within 10 s"

  # Ardour's Lua tool reads VST3 plugins from Ardour's cache only: the scanner fills it.
  HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f -q \
    "$work/VST3/Tamberlo.vst3" >"$home/scan.log" 2>&1 || { cat "$home/scan.log" >&2; fail "the VST3 scan failed"; }
  # The session: one stereo track holding the plugin.
  HOME="$home" LV2_PATH="$work/LV2" VST3_PATH="$work/VST3" \
    timeout 180 ardour7-lua "$here/newSession.lua" "$home/session" drums "$format" >"$home/lua.log" 2>&1 || true
  grep -q '^track' "$home/lua.log" || { cat "$home/lua.log" >&2; fail "$format: the session was not built"; }
  session_file="$home/session/drums.ardour"

  start_ardour "$session_file"
  main=$(window_by_name '^drums - Ardour' 120) || fail "$format: Ardour's window did not open within 120 s"
  sleep 2
  xdotool windowmove --sync "$main" 1060 0 windowsize --sync "$main" 1480 900
  sleep 1
  read -r mx my <<<"$(origin "$main")"

  open_plugin_window || fail "$format: the plugin window did not open"
  wait_count previewBuffer 1 90 || fail "$format: the page handed the processor no phrase within 90 s"
  sleep 2
  import -window root "$out/$format-opened.png"

  step_strip "$format"
  step_drop "$format"
  step_bar "$format"
  step_reopen "$format"
  alive || result FAIL "$format" ardour "Ardour is gone"
  stop_ardour
  cleanup
}

# Where the processor box's entry of the plugin and the track's lane in the editor are, from the
# main window's origin (Ardour 7.3's layout at the window's size set above).
entry_x=364 entry_y=197
lane_x=400 lane_y=350
# The "Edit" and "Mix" buttons, which show the editor and the mixer.
edit_x=1458 edit_y=42
mix_x=1458 mix_y=70

# The plugin's window from the processor box of the track's strip in Ardour's mixer (a
# double-click on the plugin's entry). Sets plugin (its window), px, py (the page's origin).
open_plugin_window() {
  xdotool windowactivate --sync "$main" mousemove "$((mx + mix_x))" "$((my + mix_y))" click 1
  sleep 1.5
  xdotool mousemove "$((mx + entry_x))" "$((my + entry_y))" click --repeat 2 --delay 80 1
  plugin=$(window_by_name 'Tamberlo \(by Sablewick\)' 30) || return 1
  # Left of Ardour's window, clear of the editor's track.
  xdotool windowmove --sync "$plugin" 0 0
  sleep 0.5
  wait_page 60 || return 1
}

# drag_pointer <x> <y> <x> <y>: the first button pressed at the first point, moved in steps to the
# second, wiggled there and released.
drag_pointer() {
  local x0=$1 y0=$2 x1=$3 y1=$4 i
  xdotool mousemove "$x0" "$y0" mousedown 1
  sleep 0.2
  xdotool mousemove "$((x0 + 12))" "$y0" # a short move first: the drag starts where it was pressed
  sleep 0.2
  for ((i = 1; i <= 8; i++)); do
    xdotool mousemove "$((x0 + (x1 - x0) * i / 8))" "$((y0 + (y1 - y0) * i / 8))"
    sleep 0.15
  done
  for ((i = 0; i < 5; i++)); do xdotool mousemove_relative 2 2; sleep 0.2; done
  xdotool mouseup 1
}

# (a) The export strip onto the track; the saved session holds the region.
step_strip() {
  local format=$1 export_line dump figure
  export_line=$(awk '{ sub(/\r$/, "") } $2 == "exportState" && $3 != "bytes=0" { line = $0 } END { print line }' "$log")
  dump=$(sed -n 's/.* dump=\([^ ]*\) .*/\1/p' <<<"$export_line")
  if [ -z "$dump" ] || [ ! -s "$home/dumps/$dump" ]; then
    result FAIL "$format" strip "the strip holds no export (last: ${export_line:-none})"
    return
  fi
  xdotool windowactivate --sync "$main" mousemove "$((mx + edit_x))" "$((my + edit_y))" click 1
  sleep 1.5
  drag_pointer "$((px + 18))" "$((py + 776 + 17))" "$((mx + lane_x))" "$((my + lane_y))"
  sleep 4 # the import
  import -window root "$out/$format-strip.png"
  xdotool windowactivate --sync "$main" key ctrl+s
  sleep 2
  if figure=$(python3 "$here/dawCheck.py" region "$session_file" Drums "$home/dumps/$dump" 2>&1); then
    result PASS "$format" strip "$(tr '\n' ' ' <<<"$figure")"
  else
    result FAIL "$format" strip "$(tr '\n' ' ' <<<"$figure")$(grep -a 'Export drag' "$home/ardour.log" | tail -1)"
  fi
}

# drag_file_onto <x> <y>: the WAV dragged from another program's window onto that point.
drag_file_onto() {
  local trace=()
  # The drag source's X requests and events (its XDND messages and the answers), when asked for.
  [ -n "${TAMBERLO_DAW_XTRACE:-}" ] &&
    trace=(xtrace -n -s -D ":$((${DISPLAY#:} + 50))" -o "$out/$format-drop-xtrace-$((++drags)).txt" --)
  "${trace[@]}" "$work/dragSource" "$work/dropped loop 105bpm.wav" 100 1150 >"$home/source.log" 2>&1 &
  source_pid=$!
  local i
  for ((i = 0; i < 50; i++)); do grep -q ready "$home/source.log" && break; sleep 0.1; done
  sleep 1
  read -r sx sy <<<"$(origin "$(window_by_name '^Tamberlo test drag source$' 10)")"
  drag_pointer "$((sx + 60))" "$((sy + 60))" "$1" "$2"
  for ((i = 0; i < 100; i++)); do grep -q drag-end "$home/source.log" && break; sleep 0.1; done
  stop_process "$source_pid"
  source_pid=
}

# (b) A WAV from another program onto the page: once after the pointer was over the page, once
# right after the window moved (without the pointer passing over it first).
step_drop() {
  local format=$1 before first second
  before=$(count_of dragPaths)
  xdotool mousemove "$((px + 500))" "$((py + 400))"
  sleep 0.5
  drag_file_onto "$((px + 500))" "$((py + 400))"
  local want=$((before + 1))
  wait_count dragPaths "$want" 10 && first=arrived || first="nothing arrived"
  [ "$first" = arrived ] && want=$((want + 1))

  xdotool windowmove --sync "$plugin" 700 300
  sleep 1
  wait_page 10 || true
  drag_file_onto "$((px + 500))" "$((py + 400))"
  wait_count dragPaths "$want" 10 && second=arrived || second="nothing arrived"
  import -window root "$out/$format-drop.png"
  xdotool windowmove --sync "$plugin" 0 0
  sleep 1
  wait_page 10 || true
  local figure="in place: $first; right after a move: $second (dragPaths $(count_of dragPaths), readSample $(count_of readSample))"
  if [ "$first" = arrived ] && [ "$second" = arrived ]; then
    result PASS "$format" drop "$figure"
  else
    result FAIL "$format" drop "$figure"
  fi
}

# (c) The play key clicked mid-bar while the transport rolls at 120 BPM; the recording of the
# master and the metronome shows where the audition starts.
step_bar() {
  local format=$1 length=14 arms plays i line phrase offset figure
  arms=$(count_of previewArm)
  plays=$(count_of previewPlay)
  jack_rec -f "$home/bar.wav" -d "$length" -b 24 "ardour:Master/audio_out 1" "ardour:Master/audio_out 2" \
    "ardour:Click/audio_out 1" >"$home/rec.log" 2>&1 &
  rec_pid=$!
  for ((i = 0; i < 100; i++)); do
    [ "$(jack_lsp -c "ardour:Click/audio_out 1" 2>/dev/null | grep -c '^ ')" -ge 1 ] && break
    sleep 0.1
  done
  sleep 1
  xdotool windowactivate --sync "$main" key space # roll from the session's start
  sleep 3.1                                        # into the second bar
  xdotool mousemove "$((px + 72))" "$((py + 132))" click 1
  if ! wait_count previewArm "$((arms + 1))" 5 && ! wait_count previewPlay "$((plays + 1))" 1; then
    stop_process "$rec_pid"
    rec_pid=
    result FAIL "$format" bar "the play key sent neither previewArm nor previewPlay"
    return
  fi
  for ((i = 0; i < (length + 10) * 10; i++)); do kill -0 "$rec_pid" 2>/dev/null || break; sleep 0.1; done
  wait "$rec_pid" 2>/dev/null || true
  rec_pid=
  xdotool windowactivate --sync "$main" key space # stop
  xdotool mousemove "$((px + 72))" "$((py + 132))" click 1
  cp "$home/bar.wav" "$out/$format-bar.wav"

  # The request the key sent, the phrase in force then and where in it the audition starts.
  read -r line phrase offset < <(awk '{ sub(/\r$/, "") }
    $2 == "previewBuffer" { n++ }
    ($2 == "previewArm" || $2 == "previewPlay") && ++seen > skip { sub(/^offsetSec=/, "", $3); print $2, n, $3; exit }' \
    skip="$((arms + plays))" "$log")
  cp "$home/dumps/phrase-$phrase.wav" "$out/$format-bar-phrase.wav" 2>/dev/null || true
  if figure=$(python3 "$here/dawCheck.py" bar "$home/bar.wav" "$home/dumps/phrase-$phrase.wav" "$offset" 2>&1); then
    result PASS "$format" bar "$line; $(tr '\n' ' ' <<<"$figure")"
  else
    result FAIL "$format" bar "$line; $(tr '\n' ' ' <<<"$figure")"
  fi
}

# (d) Ten closes and reopens of the plugin window with Ardour alive.
step_reopen() {
  local format=$1 done=0 why="" i j
  for ((i = 1; i <= 10; i++)); do
    wmctrl -i -c "$plugin"
    for ((j = 0; j < 50; j++)); do
      xwininfo -id "$plugin" 2>/dev/null | grep -q 'IsViewable' || break
      sleep 0.2
    done
    sleep 1
    alive || { why="Ardour quit after close $i"; break; }
    if ! open_plugin_window; then
      alive && why="the window or its page did not come back on open $i" || why="Ardour quit on open $i"
      break
    fi
    sleep 1
    alive || { why="Ardour quit after open $i"; break; }
    done=$i
  done
  if [ "$done" -eq 10 ]; then
    result PASS "$format" reopen "10 closes and reopens, Ardour alive"
  else
    result FAIL "$format" reopen "$done of 10 closes and reopens; $why (exit: $(tail -3 "$home/ardour.log" | tr '\n' ' '))"
  fi
}

for format in "${formats[@]}"; do
  run_format "$format"
done
echo "--- $(( ${#results[@]} )) steps in $((SECONDS - started)) s"
printf '%s\n' "${results[@]}"
failed=$(printf '%s\n' "${results[@]}" | grep -c '^FAIL' || true)
[ "$failed" -eq 0 ]
