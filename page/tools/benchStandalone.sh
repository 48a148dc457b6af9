#!/usr/bin/env bash
# The standalone app's launches for the interface benchmark (tools/benchUi.ts): each launch runs
# as a first start on a fresh machine (a new empty home folder, only the product's fonts) under a
# private Xvfb, and prints one line once the page has handed over its first phrase:
#   launch <n> first=<ms from launch to "previewBuffer" in the app's request log>
#     ready=<editor's clock at the page's first request> buffer=<editor's clock at "previewBuffer">
# and the app is stopped. The first launch is the coldest (nothing of it in the file cache yet).
# Usage: benchStandalone.sh <standalone binary> <font folder> <launches>
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app=$1
fonts=$2
launches=$3
command -v Xvfb >/dev/null || { echo "benchStandalone.sh needs Xvfb" >&2; exit 1; }
[ -x "$app" ] || { echo "no app at $app" >&2; exit 1; }
[ -d "$fonts" ] || { echo "no font folder at $fonts" >&2; exit 1; }

# shellcheck source=../../tests/standalone/session.sh
source "$here/../../tests/standalone/session.sh"
fail() {
  echo "benchStandalone.sh: $*" >&2
  tail -20 "$home/app.log" >&2 2>/dev/null || true
  exit 1
}

xvfb_home=$(mktemp -d)
home=$xvfb_home
start_xvfb 1400x1000
app_pid=
launch_home=
cleanup() {
  stop_process "$app_pid"
  stop_process "$xvfb_pid"
  home=$launch_home remove_home
  home=$xvfb_home remove_home
}
trap cleanup EXIT

for ((n = 1; n <= launches; n++)); do
  fresh_home
  launch_home=$home
  product_fonts_only "$fonts"
  log="$home/bridge.log"
  : >"$log"
  started=$(date +%s%N)
  HOME="$home" TAMBERLO_BRIDGE_LOG="$log" TAMBERLO_PAGE_QUERY="tour=0" "$app" >"$home/app.log" 2>&1 &
  app_pid=$!
  # Polled every 20 ms (the editor's own clock in the log is exact).
  for ((i = 0; i < 3000; i++)); do
    [ "$(count_of previewBuffer)" -ge 1 ] && break
    kill -0 "$app_pid" 2>/dev/null || fail "the app ended before its first phrase"
    sleep 0.02
  done
  [ "$(count_of previewBuffer)" -ge 1 ] || fail "no previewBuffer within 60 s"
  first_ms=$((($(date +%s%N) - started) / 1000000))
  ready=$(awk '{ print $1; exit }' "$log")
  buffer=$(awk '$2 == "previewBuffer" { print $1; exit }' "$log")
  echo "launch $n first=$first_ms ready=$ready buffer=$buffer"
  stop_process "$app_pid"
  app_pid=
  remove_home
  launch_home=
done
