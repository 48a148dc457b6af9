#!/usr/bin/env bash
# Builds the Debian package (CPack, from the same install rules as `cmake --install`), checks it
# with lintian, then installs it with dpkg in a fresh Debian root (debootstrap, from the Debian
# mirror this machine's apt uses), where every library its programs need must resolve, and
# removes and purges it there: none of its files may be left.
# Prints the package's size, lintian's findings and the time each step took.
# Usage: scripts/package.sh [--no-build] [--no-root | --root-only]
#   --no-build   package the build folder as it is (no install step, no build)
#   --no-root    stop after lintian (no debootstrap)
#   --root-only  only the fresh root's part, with the package made last time
# The package is written to build/package/; the build folder's install manifest is kept as it was.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

build=1
fresh_root=1
pack=1
for argument in "$@"; do
  case "$argument" in
    --no-build) build=0 ;;
    --no-root) fresh_root=0 ;;
    --root-only) pack=0 build=0 ;;
    *) echo "unknown argument: $argument" >&2; exit 2 ;;
  esac
done

step_started=$SECONDS
step_done() { echo "== $1: $((SECONDS - step_started)) s"; step_started=$SECONDS; }

if [ "$build" = 1 ]; then
  install_packages
  build_all
  step_done "build"
fi
install_debian_packages lintian debootstrap dpkg-dev fakeroot file
out="$BUILD_DIR/package"
if [ "$pack" = 1 ]; then
  rm -rf "$out"
  mkdir -p "$out"
  # CPack's install writes the build folder's install manifest: the one of the last install step
  # is put back (or none, as before).
  manifest="$BUILD_DIR/install_manifest.txt"
  [ -f "$manifest" ] && cp -p "$manifest" "$out/install_manifest.saved"
  cpack_status=0
  cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 || cpack_status=$?
  if [ -f "$out/install_manifest.saved" ]; then mv -f "$out/install_manifest.saved" "$manifest"; else rm -f "$manifest"; fi
  [ "$cpack_status" = 0 ] || { cat "$out/cpack.log" >&2; exit 1; }
fi
deb=$(find "$out" -maxdepth 1 -name 'tamberlo_*.deb' 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "no package in $out" >&2; exit 1; }
[ "$pack" = 0 ] || step_done "cpack"
echo "package: $deb ($(stat -c %s "$deb") bytes; installed size $(dpkg-deb -f "$deb" Installed-Size) KiB)"
dpkg-deb -f "$deb" Package Version Architecture Depends Suggests Section

if [ "$pack" = 1 ]; then
  # lintian exits non-zero on errors; warnings and the rest are listed.
  lintian_status=0
  lintian --tag-display-limit 0 --info "$deb" >"$out/lintian.txt" 2>&1 || lintian_status=$?
  echo "lintian: $(grep -c '^E:' "$out/lintian.txt" || true) errors, $(grep -c '^W:' "$out/lintian.txt" || true) warnings, $(grep -c '^I:' "$out/lintian.txt" || true) notes"
  grep -E '^[EW]:' "$out/lintian.txt" | sed 's/^/  /' || true
  step_done "lintian"
  if grep -q '^E:' "$out/lintian.txt" || [ "$lintian_status" -gt 1 ]; then
    echo "lintian found errors (or failed): see $out/lintian.txt" >&2
    exit 1
  fi
fi
[ "$fresh_root" = 1 ] || exit 0

#==============================================================================
# A fresh Debian root: the suite and mirror this machine's apt reads first.
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(
  {
    awk '$1 == "URIs:" { print $2 }' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; break } }' \
      /etc/apt/sources.list 2>/dev/null || true
  } | grep -v -- '-security' | head -1 || true
)
[ -n "$mirror" ] || mirror=http://deb.debian.org/debian
chroot_dir=$(mktemp -d /var/tmp/tamberlo-root.XXXXXX)
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$chroot_dir"
}
trap cleanup EXIT
echo "fresh root: debootstrap --variant=minbase $suite from $mirror"
debootstrap --variant=minbase "$suite" "$chroot_dir" "$mirror" >"$out/debootstrap.log" 2>&1 ||
  { tail -20 "$out/debootstrap.log" >&2; echo "debootstrap failed (log: $out/debootstrap.log)" >&2; exit 1; }
step_done "debootstrap"
for fs in proc sys dev; do
  mount --bind "/$fs" "$chroot_dir/$fs"
  mounted+=("$chroot_dir/$fs")
done
cp /etc/resolv.conf "$chroot_dir/etc/resolv.conf"
cp "$deb" "$chroot_dir/tmp/tamberlo.deb"
in_root() { chroot "$chroot_dir" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"; }

# dpkg -i alone: it unpacks, then stops at the dependencies a fresh root lacks; apt-get then
# brings exactly those (as the package states them) and dpkg configures it.
in_root dpkg -i /tmp/tamberlo.deb >"$out/dpkg-install.log" 2>&1 || true
in_root apt-get -q update >>"$out/dpkg-install.log" 2>&1
in_root apt-get -q -y --no-install-recommends -f install >>"$out/dpkg-install.log" 2>&1 ||
  { tail -30 "$out/dpkg-install.log" >&2; exit 1; }
in_root dpkg-query -W -f='${Status}\n' tamberlo | grep -qx 'install ok installed' ||
  { tail -30 "$out/dpkg-install.log" >&2; echo "tamberlo is not installed in the fresh root" >&2; exit 1; }
step_done "dpkg -i and its dependencies in the fresh root"

in_root dpkg -L tamberlo | sort >"$out/files.txt"
missing=0
for program in /usr/lib/tamberlo/Tamberlo /usr/lib/tamberlo/tamberlo-webview \
  /usr/lib/vst3/Tamberlo.vst3/Contents/x86_64-linux/Tamberlo.so /usr/lib/lv2/Tamberlo.lv2/libTamberlo.so; do
  if in_root ldd "$program" | grep 'not found'; then
    echo "$program: libraries the package's dependencies do not bring" >&2
    missing=1
  fi
done
[ "$missing" = 0 ] || exit 1
in_root /bin/sh -c 'command -v tamberlo' >/dev/null || { echo "tamberlo is not on PATH in the fresh root" >&2; exit 1; }
echo "fresh root: $(grep -c . "$out/files.txt") paths installed, every library found"

in_root dpkg -r tamberlo >"$out/dpkg-remove.log" 2>&1 || { cat "$out/dpkg-remove.log" >&2; exit 1; }
in_root dpkg -P tamberlo >>"$out/dpkg-remove.log" 2>&1 || { cat "$out/dpkg-remove.log" >&2; exit 1; }
left=()
while IFS= read -r path; do
  if [ -e "$chroot_dir$path" ] && ! [ -d "$chroot_dir$path" ]; then left+=("$path"); fi
  case "$path" in
    */Tamberlo.vst3 | */Tamberlo.lv2 | /usr/lib/tamberlo | /usr/share/doc/tamberlo)
      [ ! -e "$chroot_dir$path" ] || left+=("$path/") ;;
  esac
done <"$out/files.txt"
if [ ${#left[@]} -gt 0 ]; then
  printf 'left after dpkg -r / -P: %s\n' "${left[@]}" >&2
  exit 1
fi
in_root dpkg-query -W tamberlo >/dev/null 2>&1 && { echo "dpkg still knows tamberlo after purging" >&2; exit 1; }
step_done "dpkg -r and -P"
echo "fresh root: removed and purged, nothing of the package left"
