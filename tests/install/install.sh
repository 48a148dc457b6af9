#!/usr/bin/env bash
# The install step, end to end, into a temporary prefix:
# - `cmake --install <build> --prefix <tmp>` puts exactly the expected files there: the bundles in
#   lib/vst3 and lib/lv2 (each with its web-view helper), the standalone app beside its helper in
#   lib/tamberlo and its starter in bin, the desktop entry (desktop-file-validate passes), the
#   scalable icon and a PNG icon of each size (checked by their pixel size), the man page and the
#   copyright file (machine-readable, with the fonts' and starter kits' licences);
# - the host test program loads the installed bundles (TAMBERLO_VST3_BUNDLE, TAMBERLO_LV2_BUNDLE),
#   not the build tree's;
# - the installed app, started as the desktop entry's Exec line starts it (bin/tamberlo found on
#   PATH, %F replaced by a WAV whose name holds spaces and brackets), under Xvfb with a fresh
#   home folder and only the product's fonts: the page loads the first starter, then that WAV
#   as if it had been dropped (the app's request log: "dragPaths", "readSample", and a
#   "previewBuffer" of two bars at the WAV's 105 BPM);
# - the uninstall script (the `uninstall` target's) removes every installed file and the folders
#   of ours.
# The build folder's own install manifest is put back as it was.
# Usage: install.sh <build folder>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "$1" && pwd)
for tool in Xvfb desktop-file-validate identify; do
  command -v "$tool" >/dev/null || { echo "install.sh needs $tool" >&2; exit 1; }
done

# shellcheck source=../standalone/session.sh
source "$root/tests/standalone/session.sh"
fresh_home
prefix="$home/prefix"
manifest="$build/install_manifest.txt"
xvfb_pid=
app_pid=
cleanup() {
  stop_group "$app_pid"
  stop_process "$xvfb_pid"
  if [ -f "$home/manifest.saved" ]; then mv -f "$home/manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  remove_home
}
trap cleanup EXIT
[ -f "$manifest" ] && cp -p "$manifest" "$home/manifest.saved"

log="$home/bridge.log"
fail() {
  echo "install.sh: $*" >&2
  if [ -f "$log" ]; then
    echo "--- page requests" >&2
    cat "$log" >&2
    echo "--- app log" >&2
    tail -30 "$home/app.log" >&2 2>/dev/null || true
  fi
  exit 1
}

#==============================================================================
# The tree.
cmake --install "$build" --prefix "$prefix" >"$home/install.log" || { cat "$home/install.log" >&2; fail "install failed"; }
cp "$manifest" "$home/manifest.test"

sizes=(16 22 24 32 48 64 128 256 512)
expected=(
  bin/tamberlo
  lib/tamberlo/Tamberlo
  lib/tamberlo/tamberlo-webview
  lib/vst3/Tamberlo.vst3/Contents/x86_64-linux/Tamberlo.so
  lib/vst3/Tamberlo.vst3/Contents/x86_64-linux/tamberlo-webview
  lib/lv2/Tamberlo.lv2/dsp.ttl
  lib/lv2/Tamberlo.lv2/libTamberlo.so
  lib/lv2/Tamberlo.lv2/manifest.ttl
  lib/lv2/Tamberlo.lv2/tamberlo-webview
  lib/lv2/Tamberlo.lv2/ui.ttl
  share/applications/tamberlo.desktop
  share/doc/tamberlo/changelog.gz
  share/doc/tamberlo/copyright
  share/icons/hicolor/scalable/apps/tamberlo.svg
  share/man/man1/tamberlo.1.gz
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/tamberlo.png"); done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) ||
  fail "the installed files differ from the expected ones (< expected, > installed)"
diff <(sed "s|^$prefix/||" "$home/manifest.test" | sort) <(printf '%s\n' "${expected[@]}" | sort) >/dev/null ||
  fail "the install manifest does not list exactly the installed files"

for program in bin/tamberlo lib/tamberlo/Tamberlo lib/tamberlo/tamberlo-webview \
  lib/vst3/Tamberlo.vst3/Contents/x86_64-linux/tamberlo-webview lib/lv2/Tamberlo.lv2/tamberlo-webview; do
  [ -x "$prefix/$program" ] || fail "$program is not executable"
done
for size in "${sizes[@]}"; do
  got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/tamberlo.png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/tamberlo.svg" || fail "the scalable icon is no SVG"
desktop_entry="$prefix/share/applications/tamberlo.desktop"
desktop-file-validate "$desktop_entry" || fail "desktop-file-validate refuses the desktop entry"
copyright="$prefix/share/doc/tamberlo/copyright"
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
for licence in OFL-1.1 CC-BY-3.0 CC0-1.0 "GPL-2+ with sample exception"; do
  grep -q "^License: $licence\$" "$copyright" || fail "the copyright file has no \"License: $licence\""
done
grep -q '^ SIL OPEN FONT LICENSE Version 1.1' "$copyright" || fail "the copyright file lacks the OFL's text"
echo "installed tree: ${#expected[@]} files as expected; desktop entry valid; icons ${sizes[*]} px and SVG"

#==============================================================================
# The host test program against the installed bundles: that they load and work as installed.
# The session's round trip through the page (a long real-program case) runs once, in the native
# stage, on the build tree's bundles.
installed_host_tests="-*ItsEditorComesBack*"
TAMBERLO_VST3_BUNDLE="$prefix/lib/vst3/Tamberlo.vst3" TAMBERLO_LV2_BUNDLE="$prefix/lib/lv2/Tamberlo.lv2" \
  xvfb-run -a "$build/tests/tamberlo_host_tests" --gtest_brief=1 --gtest_filter="$installed_host_tests" \
    >"$home/host.log" 2>&1 ||
  { tail -40 "$home/host.log" >&2; fail "the host tests failed on the installed bundles"; }
echo "host tests on the installed bundles: $(grep -o '[0-9]* tests\? from [0-9]* test suites\? ran.*' "$home/host.log" | head -1)"

#==============================================================================
# The installed app as the desktop entry starts it, with a WAV to open.
fonts="$build/resources/fonts"
[ -d "$fonts" ] || fail "no font folder at $fonts"
product_fonts_only "$fonts"

loop="$home/My loop (take 1) 105bpm.wav"
cp "$root/page/assets/starters/dusty-crates-105bpm.wav" "$loop"
exec_line=$(sed -n 's/^Exec=//p' "$desktop_entry")
read -r -a command <<<"$exec_line"
for i in "${!command[@]}"; do [ "${command[$i]}" = "%F" ] && command[i]=$loop; done
[ "${command[*]}" = "tamberlo $loop" ] || fail "unexpected Exec line \"$exec_line\""

start_xvfb 1400x1100
HOME="$home" PATH="$prefix/bin:$PATH" TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PAGE_QUERY="tour=0" \
  setsid "${command[@]}" >"$home/app.log" 2>&1 &
app_pid=$!
want_end=$(awk 'BEGIN { printf "%.6f", 480 / 105 }')
for ((i = 0; i < 900; i++)); do
  grep -q " previewBuffer loopEndSec=$want_end " "$log" 2>/dev/null && break
  kill -0 "$app_pid" 2>/dev/null || fail "the app ended early"
  sleep 0.1
done
grep -q " previewBuffer loopEndSec=$want_end " "$log" || fail "the WAV on the command line never reached the preview voice"
[ "$(count_of dragPaths)" -eq 1 ] && [ "$(count_of readSample)" -eq 1 ] ||
  fail "the page did not read the WAV once by path ($(count_of dragPaths) dragPaths, $(count_of readSample) readSample)"
sleep 2 # nothing replaces it: the last phrase stays the WAV's
last=$(awk '$2 == "previewBuffer" { line = $3 } END { print line }' "$log")
[ "$last" = "loopEndSec=$want_end" ] || fail "another loop replaced the WAV ($last)"
stop_group "$app_pid"
app_pid=
echo "installed app started by its desktop entry's Exec line: the WAV named on it became the loop (loopEndSec $want_end)"

#==============================================================================
# Uninstalling.
cmake -DMANIFEST="$home/manifest.test" -P "$root/packaging/uninstall.cmake" >"$home/uninstall.log" ||
  { cat "$home/uninstall.log" >&2; fail "uninstall failed"; }
left=$(cd "$prefix" && find . -type f -o -type l)
[ -z "$left" ] || fail "files left after uninstalling: $left"
for folder in lib/tamberlo lib/vst3/Tamberlo.vst3 lib/lv2/Tamberlo.lv2 share/doc/tamberlo; do
  [ ! -e "$prefix/$folder" ] || fail "$folder left after uninstalling"
done
echo "uninstall: no file left, and none of our folders"
