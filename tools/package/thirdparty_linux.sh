#!/usr/bin/env bash
# thirdparty_linux.sh PREFIX WORK JOBS: builds the libraries the NuGet package's libkxengine.so
# carries inside itself (zlib, libpng, libjpeg-turbo, oneTBB and the few GLU calls it makes) as
# position-independent static archives into PREFIX, from Debian's source packages unpacked
# under WORK. Debian's own static archives of libpng and libjpeg are not position-independent,
# and there is none of oneTBB. A stamp naming the source versions keeps a finished PREFIX.
set -euo pipefail

PREFIX="$1"
WORK="$2"
JOBS="$3"
SOURCES=(zlib libpng1.6 libjpeg-turbo onetbb libglu)
# Hidden visibility and one section per function: the package links with --gc-sections, so
# code of these libraries that the engine never reaches (and what only it calls) stays out.
FLAGS="-O2 -g -fPIC -fvisibility=hidden -ffunction-sections -fdata-sections"

log() { printf '== %s\n' "$*" >&2; }

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

# The versions of the source packages apt would fetch now, one line each.
source_versions() {
  local p
  for p in "${SOURCES[@]}"; do
    apt-cache showsrc "$p" 2>/dev/null | sed -n 's/^Version: //p' | sort -V | tail -1 |
      sed "s/^/$p /"
  done
}

# Adds Debian's source entries beside the binary ones when apt knows no source of zlib yet.
ensure_deb_src() {
  apt-cache showsrc zlib 2>/dev/null | grep -q '^Version:' && return 0
  local suite
  suite="$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")"
  $SUDO tee /etc/apt/sources.list.d/kx-deb-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  $SUDO apt-get update -q >/dev/null
}

# unpack NAME: the unpacked source tree of source package NAME (patches applied) in WORK/NAME.
unpack() {
  local name="$1"
  rm -rf "${WORK:?}/$name" "$WORK/fetch-$name"
  mkdir -p "$WORK/fetch-$name"
  (cd "$WORK/fetch-$name" && apt-get source -q --download-only "$name" >/dev/null 2>&1 &&
    dpkg-source -x -q ./*.dsc "$WORK/$name" >/dev/null 2>&1)
  rm -rf "$WORK/fetch-$name" "$WORK/${name}_"*
}

# cmake_build NAME [ARGS...]: configures, builds and installs WORK/NAME into PREFIX.
cmake_build() {
  local name="$1"; shift
  cmake -S "$WORK/$name" -B "$WORK/$name-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_INSTALL_LIBDIR="$PREFIX/lib" -DCMAKE_PREFIX_PATH="$PREFIX" \
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" "$@" >"$WORK/$name.log" 2>&1
  cmake --build "$WORK/$name-build" -j "$JOBS" >>"$WORK/$name.log" 2>&1
  cmake --install "$WORK/$name-build" >>"$WORK/$name.log" 2>&1
}

# zlib's own configure (its CMake build needs the Windows resources Debian's tarball drops).
build_zlib() {
  (cd "$WORK/zlib" && CFLAGS="$FLAGS" ./configure --static --prefix="$PREFIX" --libdir="$PREFIX/lib" &&
    make -j "$JOBS" libz.a && make install) >"$WORK/zlib.log" 2>&1
}

build_libpng() {
  cmake_build libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_ROOT="$PREFIX" -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
}

# The same ABI (6.2) and SIMD kernels as Debian's libjpeg62-turbo.
build_libjpeg() {
  cmake_build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_JPEG8=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON
}

build_onetbb() {
  cmake_build onetbb -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF -DTBBMALLOC_BUILD=OFF -DTBB4PY_BUILD=OFF \
    -DTBB_STRICT=OFF
}

# Of GLU the engine needs gluBuild2DMipmaps (mipmap.c), gluPerspective and gluLookAt
# (project.c); those two files are built as Debian builds them, into an archive of their own.
build_glu() {
  local src="$WORK/libglu" out="$WORK/libglu-build" unit
  mkdir -p "$out" "$PREFIX/lib"
  for unit in mipmap project; do
    # shellcheck disable=SC2086
    cc $FLAGS -I"$src/include" -I"$src/src/include" -c "$src/src/libutil/$unit.c" \
      -o "$out/$unit.o" >>"$WORK/libglu.log" 2>&1
  done
  rm -f "$PREFIX/lib/libkx_glu.a"
  ar rcs "$PREFIX/lib/libkx_glu.a" "$out/mipmap.o" "$out/project.o"
}

ensure_deb_src
versions="$(source_versions)"
if [ -f "$PREFIX/stamp" ] && [ "$(cat "$PREFIX/stamp")" = "$versions" ]; then
  exit 0
fi
log "building the package's static zlib, libpng, libjpeg-turbo, oneTBB and GLU"
rm -rf "${PREFIX:?}" "${WORK:?}"
mkdir -p "$WORK" "$PREFIX"
for p in "${SOURCES[@]}"; do unpack "$p"; done
build_zlib
build_libpng
build_libjpeg
build_onetbb
build_glu
printf '%s\n' "$versions" >"$PREFIX/stamp"
