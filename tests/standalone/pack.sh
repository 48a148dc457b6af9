#!/usr/bin/env bash
# The fill pack written by the real standalone app under Xvfb, driven with xdotool, run by hand
# (it takes a few minutes, too long for the test command):
# - on the first starter, a click on "Export pack" (under Save) writes every built-in fill of the
#   loop and bar into one new folder in ~/Downloads: 90 files and the notes file, nothing else
#   (no temporary file left behind), numbered "01 " to "90 " in library order;
# - then every pad of the library is clicked in turn, and each fill's single export (the bytes of
#   the "exportState" the editor's strip took, dumped by the app) must equal, byte for byte, the
#   pack's file of the same name (after its number), each of the 90 files matched once; the
#   numbers of the pads, in the order they are shown, are printed;
# - both as WAV (the default settings: 24-bit, 48 kHz, whole phrase) and, after the Format switch
#   is set to MIDI, as MIDI into a second folder ("(2)" after the first's name).
# Figures: the time from the click to the pack's last file, and the pack's size.
# Usage: pack.sh <standalone binary> [<output folder for the log>]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app=$1
out=${2:-}
for tool in Xvfb xdotool xwininfo cmp; do
  command -v "$tool" >/dev/null || { echo "pack.sh needs $tool" >&2; exit 1; }
done

# shellcheck source=session.sh
source "$here/session.sh"

fresh_home
xvfb_pid=
app_pid=
cleanup() {
  stop_process "$app_pid"
  stop_process "$xvfb_pid"
  [ -n "$out" ] && [ -f "${log:-}" ] && cp "$log" "$out/pack-bridge.log"
  remove_home
}
trap cleanup EXIT

log="$home/bridge.log"
fail() {
  echo "pack.sh: $*" >&2
  echo "--- page requests (last 30)" >&2
  tail -30 "$log" >&2 2>/dev/null || true
  echo "--- app log" >&2
  tail -30 "$home/app.log" >&2 2>/dev/null || true
  exit 1
}

start_xvfb 1400x1000
dumps="$home/dumps"
downloads="$home/Downloads"
mkdir -p "$dumps" "$downloads"
[ -n "$out" ] && mkdir -p "$out"

# No maker's servers: the pack needs none (a closed port, so nothing is asked elsewhere).
: >"$log"
HOME="$home" TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PHRASE_DUMP="$dumps" TAMBERLO_PAGE_QUERY="tour=0" \
  TAMBERLO_API_BASE_URL="http://127.0.0.1:9" TAMBERLO_DOWNLOAD_SERVER_URL="http://127.0.0.1:9" \
  "$app" >"$home/app.log" 2>&1 &
app_pid=$!
wait_for 1 90 previewBuffer

# The web view's window (the page's whole area, 1020 × 776): its absolute position.
page_area() {
  xwininfo -root -tree | awk '/[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/ {
      n = split($0, f, " "); abs = f[n]; geo = f[n - 1]
      split(geo, g, /[x+]/); split(abs, a, "+")
      if (g[1] == W && g[2] == H) { print a[2], a[3], g[1], g[2]; exit }
    }' W=1020 H=776
}
for ((i = 0; i < 100; i++)); do
  area=$(page_area) && [ -n "$area" ] && break
  sleep 0.1
done
[ -n "${area:-}" ] || fail "no 1020 × 776 web view window"
read -r px py _ _ <<<"$area"
click_page() { xdotool mousemove "$((px + $1))" "$((py + $2))" click 1; }
sleep 3 # the library finishes building

# The page's places at 1020 × 776: the library's five collections of 18 fills (90 in library
# order), each shown as three rows of six pads; the Format switch; "Export pack" under Save (its
# left part: the folder key "…" sits at its right end).
collections=(319 351 383 415 447) # y of Drummer, Producer, Drummer II, Producer II, Legends at x 82
pad_x=(214 320 427 533 640 746)
pad_y=(386 500 614)

# The last "exportState" line with bytes, and the number of such lines.
last_export() { awk '{ sub(/\r$/, "") } $2 == "exportState" && $3 != "bytes=0" { line = $0 } END { print line }' "$log"; }
exports_seen() { awk '{ sub(/\r$/, "") } $2 == "exportState" && $3 != "bytes=0"' "$log" | wc -l; }

# pack_folders: the folders in Downloads, one a line.
pack_folders() { find "$downloads" -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort; }

# run_pack <extension>: clicks "Export pack", waits for the new folder to
# hold 91 files, and prints its name; the time and size go to stderr as figures.
run_pack() {
  local ext=$1 started folder files ms size made
  mapfile -t made < <(pack_folders)
  local before=${#made[@]}
  made+=("")
  started=$(date +%s%N)
  click_page 860 710
  for ((i = 0; i < 100; i++)); do
    [ "$(pack_folders | wc -l)" -gt "$before" ] && break
    sleep 0.1
  done
  folder=$(pack_folders | grep -vxF -f <(printf '%s\n' "${made[@]}") | head -1 || true)
  [ -n "$folder" ] || fail "Export pack made no folder in Downloads ($(ls "$downloads"))"
  for ((i = 0; i < 6000; i++)); do
    files=$(find "$downloads/$folder" -maxdepth 1 -type f ! -name '.*' | wc -l)
    [ "$files" -ge 91 ] && break
    sleep 0.1
  done
  ms=$((($(date +%s%N) - started) / 1000000))
  [ "$files" -eq 91 ] || fail "the $ext pack holds $files files, want 91"
  sleep 1 # nothing more arrives
  [ "$(find "$downloads/$folder" -mindepth 1 | wc -l)" -eq 91 ] ||
    fail "the $ext pack's folder holds more than its 91 files: $(ls -A "$downloads/$folder" | head)"
  [ -f "$downloads/$folder/About this pack.txt" ] || fail "the $ext pack has no notes file"
  [ "$(find "$downloads/$folder" -maxdepth 1 -type f -name "*.$ext" | wc -l)" -eq 90 ] ||
    fail "the $ext pack does not hold 90 .$ext files"
  size=$(du -sb "$downloads/$folder" | cut -f1)
  echo "figures: $ext pack of 90 fills written by the app in $ms ms, $size bytes ($(awk -v s="$size" 'BEGIN { printf "%.2f", s / 1048576 }') MiB)" >&2
  echo "$folder"
}

# check_singles <folder> <extension>: clicks every pad and compares each single export with the
# pack's file of that name (whatever its number); every file of the pack must be matched once.
check_singles() {
  local folder=$1 ext=$2 n=0 c r k line name dump seen matches order=()
  for c in 0 1 2 3 4; do
    click_page 82 "${collections[$c]}"
    sleep 1
    for r in 0 1 2; do
      for k in 0 1 2 3 4 5; do
        n=$((n + 1))
        seen=$(exports_seen)
        click_page "${pad_x[$k]}" "${pad_y[$r]}"
        # Each pad's fill is a new export.
        for ((i = 0; i < 300; i++)); do
          [ "$(exports_seen)" -gt "$seen" ] && break
          sleep 0.1
        done
        [ "$(exports_seen)" -gt "$seen" ] || fail "pad $n's click gave no new export"
        sleep 0.3 # nothing newer is on its way
        line=$(last_export)
        name=${line#*filename=}
        dump=$(sed -n 's/.* dump=\([^ ]*\) .*/\1/p' <<<"$line")
        mapfile -t matches < <(find "$downloads/$folder" -maxdepth 1 -type f -name "[0-9][0-9] $name" -printf '%f\n')
        [ "${#matches[@]}" -eq 1 ] ||
          fail "pad $n's single export \"$name\" is in the pack ${#matches[@]} times"
        cmp -s "$downloads/$folder/${matches[0]}" "$dumps/$dump" ||
          fail "the pack's \"${matches[0]}\" differs from the single export of the same fill"
        order+=("${matches[0]%% *}")
      done
    done
  done
  [ "$(printf '%s\n' "${order[@]}" | sort -u | wc -l)" -eq 90 ] || fail "the pads did not reach all 90 of the pack's files"
  echo "$ext: all 90 of the pack's files are byte for byte the single exports of the same fills"
  echo "$ext: the pack's numbers of the pads, in the order the pads are shown: ${order[*]}"
}

#==============================================================================
# WAV, 24-bit, 48 kHz, whole phrase (the first start's settings).
wav_folder=$(run_pack wav)
[[ "$wav_folder" == "Tamberlo Break  funk break — pack" ]] || fail "the WAV pack's folder is \"$wav_folder\""
grep -q "^Settings: WAV, 24-bit, 48 kHz, whole phrase" "$downloads/$wav_folder/About this pack.txt" ||
  fail "the notes do not give the WAV settings: $(grep Settings "$downloads/$wav_folder/About this pack.txt")"
# The selected fill (Paradiddle) was the strip's export when the pack began, and stays so.
[[ "$(last_export)" == *"filename=Tamberlo Break  funk break - Paradiddle.wav" ]] ||
  fail "the strip's export changed while the pack was made: $(last_export)"
check_singles "$wav_folder" wav

#==============================================================================
# MIDI, after the Format switch.
click_page 950 317
sleep 2
midi_folder=$(run_pack mid)
[[ "$midi_folder" == "$wav_folder"* && "$midi_folder" != "$wav_folder" ]] ||
  fail "the MIDI pack's folder is \"$midi_folder\", not a new one after \"$wav_folder\""
echo "MIDI pack's folder beside the first: \"$midi_folder\""
check_singles "$midi_folder" mid
