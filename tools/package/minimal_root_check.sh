#!/usr/bin/env bash
# minimal_root_check.sh REPO BUILD NATIVE_DIR [SUITE]: packs the kxengine NuGet package with the
# native engine in NATIVE_DIR, publishes tools/package/consumer self-contained for linux-x64
# against it, runs it here and in a minimal Debian root of SUITE (default bullseye: glibc 2.31)
# that holds debootstrap's minbase and Mesa's GL packages and nothing else, and compares the two
# pictures. Everything lands in BUILD/package-check; the root is made once and kept.
set -euo pipefail

REPO="$1"
BUILD="$2"
NATIVE="$3"
SUITE="${4:-bullseye}"
WORK="$BUILD/package-check"
ROOTFS="$WORK/root-$SUITE"
MESA=libgl1,libegl1,libopengl0,libgl1-mesa-dri,libegl-mesa0
VERSION="$(tr -d '[:space:]' <"$REPO/VERSION")"

log() { printf '== %s\n' "$*" >&2; }
quietly() {
  local out rc=0
  out="$("$@" 2>&1)" || rc=$?
  [ "$rc" -eq 0 ] || printf '%s\n' "$out" >&2
  return "$rc"
}

log "packing kxengine $VERSION"
rm -rf "$WORK/feed" "$WORK/consumer" "$WORK/app" "$WORK/host"
mkdir -p "$WORK/feed"
quietly dotnet pack "$REPO/dotnet/kxengine_cs/kxengine_cs.csproj" -c Release -nologo \
  -p:KxNativeDir="$NATIVE" -o "$WORK/feed"

log "publishing the consumer self-contained for linux-x64"
cp -r "$REPO/tools/package/consumer" "$WORK/consumer"
# A package cache of its own, without any kxengine packed before under the same version.
export NUGET_PACKAGES="$WORK/packages"
rm -rf "$NUGET_PACKAGES/kxengine"
quietly dotnet publish "$WORK/consumer/Consumer.csproj" -c Release -nologo \
  -p:KxVersion="$VERSION" -p:RestoreAdditionalProjectSources="$WORK/feed" -o "$WORK/app"
"$BUILD/bin/kxtool" sample "$WORK/sample" >/dev/null

log "running it here"
"$WORK/app/Consumer" "$WORK/sample" "$WORK/host"

if [ ! -f "$ROOTFS/.kx-complete" ]; then
  log "making a minimal Debian $SUITE root with Mesa's GL packages"
  rm -rf "$ROOTFS"
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q debootstrap >/dev/null
  quietly debootstrap --variant=minbase --include="$MESA" "$SUITE" "$ROOTFS" \
    http://deb.debian.org/debian
  touch "$ROOTFS/.kx-complete"
fi
for lib in libpng16.so.16 libjpeg.so.62 libtbb.so.12 libtbb.so.2 libGLU.so.1; do
  if [ -e "$ROOTFS/usr/lib/x86_64-linux-gnu/$lib" ] || [ -e "$ROOTFS/lib/x86_64-linux-gnu/$lib" ]; then
    echo "kx: the root holds $lib, so it proves nothing about it" >&2
    exit 1
  fi
done

log "running it in the $SUITE root ($(chroot "$ROOTFS" ldd --version | head -1 | sed 's/.* //' |
  sed 's/^/glibc /'), Mesa $(chroot "$ROOTFS" dpkg-query -W -f='${Version}' libgl1-mesa-dri))"
rm -rf "$ROOTFS/opt/kx"
mkdir -p "$ROOTFS/opt/kx"
cp -a "$WORK/app" "$WORK/sample" "$ROOTFS/opt/kx/"
# A mount namespace of its own: /proc and /dev leave with the run, however it ends.
unshare --mount --propagation private sh -c '
  mount -t proc proc "$1/proc" && mount --bind /dev "$1/dev" &&
  chroot "$1" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp LIBGL_ALWAYS_SOFTWARE=1 \
    EGL_PLATFORM=surfaceless /opt/kx/app/Consumer /opt/kx/sample /opt/kx/out' -- "$ROOTFS"

# Both pictures from one program and one software rasteriser, of the root's Mesa version.
/usr/bin/python3 - "$WORK/host/frame.png" "$ROOTFS/opt/kx/out/frame.png" <<'PY'
import sys
from PIL import Image, ImageChops, ImageStat
here, there = (Image.open(p).convert("RGB") for p in sys.argv[1:3])
if here.size != there.size:
    sys.exit(f"kx: the pictures differ in size: {here.size} here, {there.size} in the root")
mean = ImageStat.Stat(ImageChops.difference(here, there)).mean
print("mean difference per channel (R, G, B):", ", ".join(f"{m:.3f}" for m in mean))
if max(mean) >= 2:
    sys.exit("kx: the root's picture differs from this machine's")
PY
echo "package check passed: $ROOTFS/opt/kx/out/frame.png matches $WORK/host/frame.png"
