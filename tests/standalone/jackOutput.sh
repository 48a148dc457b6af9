#!/usr/bin/env bash
# The standalone app on JACK, and what it plays heard through JACK:
# - jackd runs the dummy driver at 48 kHz under a server name of this run's own; the app's
#   settings file chooses JACK and the server's "system" device, and the app's outputs show up
#   as Tamberlo:out_1 and Tamberlo:out_2;
# - with the page loaded and the first starter's phrase handed to the preview voice, jack_rec
#   records both outputs for 20 s: a real click on the play key (xdotool, as a user clicks it)
#   after 1 s, Space (a real key press) 6 s later, then silence;
# - tests/standalone/jackOutputCheck.py checks the recording against the phrase the voice was
#   given (the app writes each "previewBuffer" WAV to TAMBERLO_PHRASE_DUMP, a test-only setting):
#   its length, silence before the play, the phrase found by cross-correlation and matching
#   sample for sample at the gain in force, looping, sounding as long as it played, and silence
#   after Space to the end.
# jackd, the recorder, the app and Xvfb are stopped at the end, whatever happens.
# Usage: jackOutput.sh <standalone binary> <output folder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app=$1
out=$2
mkdir -p "$out"
for tool in Xvfb xdotool xwininfo jackd jack_rec jack_lsp jack_wait python3; do
  command -v "$tool" >/dev/null || { echo "jackOutput.sh needs $tool" >&2; exit 1; }
done
started=$SECONDS
# shellcheck source=session.sh
source "$here/session.sh"

fresh_home
mkdir -p "$home/phrases"
server="tamberlo-test-$$"
xvfb_pid=
jackd_pid=
app_pid=
rec_pid=
cleanup() {
  stop_process "$rec_pid"
  stop_process "$app_pid"
  stop_process "$jackd_pid"
  stop_process "$xvfb_pid"
  # A client stopped by a signal leaves its semaphore behind in the server's folder.
  rm -f /dev/shm/jack_sem.*_"$server"_*
  remove_home
}
trap cleanup EXIT

log="$home/bridge.log"
fail() {
  echo "jackOutput.sh: $*" >&2
  echo "--- page requests" >&2
  cat "$log" >&2 2>/dev/null || true
  echo "--- jack ports" >&2
  jack_lsp -c >&2 2>/dev/null || true
  echo "--- jackd log" >&2
  tail -20 "$home/jackd.log" >&2 2>/dev/null || true
  echo "--- app log" >&2
  tail -30 "$home/app.log" >&2 2>/dev/null || true
  exit 1
}

start_xvfb 1400x1100

# The JACK server: dummy driver, no real-time scheduling (containers and CI often refuse it).
export JACK_DEFAULT_SERVER="$server"
rate=48000
period=1024
jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p "$period" >"$home/jackd.log" 2>&1 &
jackd_pid=$!
jack_wait --wait --timeout 10 >/dev/null 2>&1 || fail "jackd did not start within 10 s"

# The standalone keeps its audio set-up in ~/.config/Tamberlo.settings; choose JACK there.
cat >"$home/.config/Tamberlo.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="$rate" audioDeviceBufferSize="$period"/>
  </VALUE>
</PROPERTIES>
EOF

: >"$log"
HOME="$home" TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PHRASE_DUMP="$home/phrases" TAMBERLO_PAGE_QUERY="tour=0" \
  "$app" >"$home/app.log" 2>&1 &
app_pid=$!
wait_for 1 60 previewBuffer

for ((i = 0; i < 100; i++)); do
  [ "$(jack_lsp Tamberlo:out_ 2>/dev/null | wc -l)" -ge 2 ] && break
  sleep 0.1
done
[ "$(jack_lsp Tamberlo:out_ 2>/dev/null | wc -l)" -ge 2 ] || fail "the app has no JACK outputs"
echo "the app runs on JACK: $(jack_lsp Tamberlo: | tr '\n' ' ')"

# The web view's window (1020 × 776 at the base size): its absolute position as "x y w h".
page_area() {
  xwininfo -root -tree | awk '/[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+ +\+-?[0-9]+\+-?[0-9]+/ {
      n = split($0, f, " "); abs = f[n]; geo = f[n - 1]
      split(geo, g, /[x+]/); split(abs, a, "+")
      if (g[1] == W && g[2] == H) { print a[2], a[3], g[1], g[2]; exit }
    }' W="$1" H="$2"
}
for ((i = 0; i < 100; i++)); do
  area=$(page_area 1020 776) && [ -n "$area" ] && break
  sleep 0.1
done
[ -n "${area:-}" ] || fail "no 1020 × 776 web view window"
read -r px py _ _ <<<"$area"

# Record both outputs; wait until the recorder is connected.
recorded=20
jack_rec -f "$home/recording.wav" -d "$recorded" -b 24 Tamberlo:out_1 Tamberlo:out_2 >"$home/rec.log" 2>&1 &
rec_pid=$!
for ((i = 0; i < 100; i++)); do
  [ "$(jack_lsp -c Tamberlo:out_1 2>/dev/null | grep -c '^ ')" -ge 2 ] && break
  sleep 0.1
done
[ "$(jack_lsp -c Tamberlo:out_1 2>/dev/null | grep -c '^ ')" -ge 2 ] || fail "jack_rec did not connect"
rec_started=$SECONDS

sleep 1
xdotool mousemove "$((px + 72))" "$((py + 132))" click 1 # the play key
wait_for 1 10 previewPlay
sleep 6
xdotool key space
wait_for 1 10 previewStop
[ $((SECONDS - rec_started)) -le $((recorded - 3)) ] || fail "play and stop took too long to leave a silent tail"
for ((i = 0; i < (recorded + 10) * 10; i++)); do
  kill -0 "$rec_pid" 2>/dev/null || break
  sleep 0.1
done
wait "$rec_pid" || fail "jack_rec failed: $(cat "$home/rec.log")"
rec_pid=

# The phrase in force when the play started, the gain then, and how long it played.
read -r phrase loop_end offset gain play_ms stop_ms < <(awk '{ sub(/\r$/, "") }
  $2 == "previewBuffer" { n++; sub(/^loopEndSec=/, "", $3); end = $3 }
  $2 == "previewGain" { sub(/^gain=/, "", $3); gain = $3 }
  $2 == "previewPlay" && !play {
    sub(/^offsetSec=/, "", $3); offset = $3; play = $1; phrase = n; loop_end = end; g = gain == "" ? 1 : gain
  }
  $2 == "previewStop" && play && !stop { stop = $1 }
  END { print phrase, loop_end, offset, g, play, stop }' "$log")
[ -f "$home/phrases/phrase-$phrase.wav" ] || fail "no phrase-$phrase.wav from the app"
played=$(awk -v a="$play_ms" -v b="$stop_ms" 'BEGIN { printf "%.3f", (b - a) / 1000 }')
cp "$home/recording.wav" "$out/jack-recording.wav"
cp "$home/phrases/phrase-$phrase.wav" "$out/jack-phrase.wav"
echo "previewPlay (phrase $phrase, loopEndSec $loop_end, offsetSec $offset, gain $gain) to previewStop: $played s;" \
  "xruns reported by jackd: $(grep -c XRun "$home/jackd.log" || true)"
python3 "$here/jackOutputCheck.py" "$home/recording.wav" "$home/phrases/phrase-$phrase.wav" \
  "$loop_end" "$offset" "$gain" "$played" "$recorded" "$period" ||
  fail "the recording does not hold the phrase as played (kept in $out/jack-recording.wav, the phrase in $out/jack-phrase.wav)"
echo "jackOutput.sh: passed in $((SECONDS - started)) s (recording in $out/jack-recording.wav, phrase in $out/jack-phrase.wav)"
