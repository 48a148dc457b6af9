# Shared pieces of the standalone end-to-end scripts, sourced by them: a fresh home folder, a
# private X server, stopping processes, and waiting on the app's log of page requests.
# The sourcing script defines fail() (report and exit) and sets $log before it waits.

# A new empty home folder in $home, with the XDG folders pointing into it.
fresh_home() {
  home=$(mktemp -d)
  mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/runtime"
  chmod 700 "$home/runtime"
  export XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
  export XDG_RUNTIME_DIR="$home/runtime"
}

# remove_home: removes $home. A helper process that is still shutting down may write into it
# (the GPU shader cache) while it goes, so a failed removal is tried again; what cannot be removed
# after that is reported and left, without failing the test that used it.
remove_home() {
  [ -n "${home:-}" ] || return 0
  local i
  for ((i = 0; i < 20; i++)); do
    rm -rf "$home" 2>/dev/null && return 0
    sleep 0.25
  done
  echo "note: could not remove $home" >&2
}

# product_fonts_only <font folder>: fontconfig and the framework see only the product's fonts
# (a fonts.conf in $home listing that folder alone; FONTCONFIG_FILE and JUCE_FONT_PATH exported).
product_fonts_only() {
  local fonts
  fonts=$(cd "$1" && pwd) || return 1
  cat >"$home/.config/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$fonts</dir>
  <cachedir>$home/.cache/fontconfig</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$home/.config/fonts.conf" JUCE_FONT_PATH="$fonts"
  unset FONTCONFIG_PATH
}

# start_xvfb <width>x<height>: an X server of its own on a free display (DISPLAY, xvfb_pid).
start_xvfb() {
  local displayfd display
  exec {displayfd}<> <(:)
  Xvfb -displayfd "$displayfd" -screen 0 "$1x24" -nolisten tcp >"$home/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 10 -u "$displayfd" display || fail "Xvfb did not start"
  export DISPLAY=":$display"
}

# stop_group <pid of a process group leader, or nothing>: stop_process for the whole group (a
# command started through setsid, whose launcher hands the work to children of its own).
stop_group() {
  [ -n "$1" ] || return 0
  kill -- -"$1" 2>/dev/null || return 0
  local i
  for ((i = 0; i < 50; i++)); do kill -0 -- -"$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL -- -"$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# stop_process <pid or nothing>: SIGTERM, then SIGKILL after 5 s.
stop_process() {
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || return 0
  local i
  for ((i = 0; i < 50; i++)); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# count_of <type>: how many requests of that type the log holds.
count_of() { awk -v t="$1" '{ sub(/\r$/, "") } $2 == t' "$log" 2>/dev/null | wc -l; }

# wait_for <count> <seconds> <type>: waits until the log holds that many requests of the type.
wait_for() {
  local count=$1 seconds=$2 type=$3 i
  for ((i = 0; i < seconds * 10; i++)); do
    [ "$(count_of "$type")" -ge "$count" ] && return 0
    sleep 0.1
  done
  fail "no $count × $type within $seconds s (saw $(count_of "$type"))"
}
