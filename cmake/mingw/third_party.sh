#!/usr/bin/env bash
# Builds the Windows forms of the engine's third-party libraries from Debian's source packages:
# libpng, libjpeg-turbo, oneTBB and GoogleTest, static, into PREFIX (zlib comes built, from
# libz-mingw-w64-dev). Usage: third_party.sh TOOLCHAIN SOURCES PREFIX JOBS. Each library is built
# once; a stamp in PREFIX marks it done.
set -euo pipefail
TOOLCHAIN="$1" SRC="$2" PREFIX="$3" JOBS="$4"
mkdir -p "$SRC" "$PREFIX"

# source PACKAGE: the unpacked source folder of a Debian source package, fetched once.
source_dir() {
  local dir
  dir="$(find "$SRC" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)"
  if [ -z "$dir" ]; then
    (cd "$SRC" && apt-get source -q "$1" >/dev/null 2>&1)
    dir="$(find "$SRC" -maxdepth 1 -type d -name "$1-[0-9]*" | head -1)"
  fi
  [ -n "$dir" ] || { echo "kx: cannot fetch the source package $1" >&2; exit 1; }
  printf '%s\n' "$dir"
}

# build NAME PACKAGE [cmake args...]: configures, builds and installs one library.
build() {
  local name="$1" package="$2"; shift 2
  [ -f "$PREFIX/.$name.done" ] && return 0
  local src work="$PREFIX/../work/$name"
  src="$(source_dir "$package")"
  rm -rf "$work"; mkdir -p "$work"
  cmake -S "$src" -B "$work" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DKX_MINGW_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work.log" 2>&1 &&
    cmake --build "$work" -j "$JOBS" >>"$work.log" 2>&1 &&
    cmake --install "$work" >>"$work.log" 2>&1 ||
    { tail -40 "$work.log" >&2; echo "kx: building $name for Windows failed; see $work.log" >&2; exit 1; }
  touch "$PREFIX/.$name.done"
}

build libpng libpng1.6 -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
  -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
build libjpeg libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
  -DWITH_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=nasm -DREQUIRE_SIMD=ON
# oneTBB: no strict warnings (MinGW's headers trip them), no scalable allocator (the engine does
# not use it), tests off.
build onetbb onetbb -DTBB_STRICT=OFF -DTBBMALLOC_BUILD=OFF -DTBB_TEST=OFF -DTBB_EXAMPLES=OFF \
  -DTBB_ENABLE_IPO=OFF
build googletest googletest -Dgtest_disable_pthreads=OFF -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON
# oneTBB's objects carry -export: directives for its own DLL; in a static archive they would make
# every DLL linked with it export TBB's symbols.
if [ ! -f "$PREFIX/.onetbb-private.done" ]; then
  x86_64-w64-mingw32-objcopy --remove-section=.drectve "$PREFIX/lib/libtbb12.a"
  touch "$PREFIX/.onetbb-private.done"
fi
