#!/usr/bin/env bash
# Builds tar.exe, libarchive's bsdtar for Windows as Windows 10 and later ship
# it, from Debian's source packages: static, importing system DLLs only.
#   build.sh <i686|x86_64> <sources folder> <work folder> <tar.exe to write>
# Quiet when it works: everything goes to <work folder>/build.log, whose end
# is printed when a step fails. Beside tar.exe it writes versions.txt, the
# Debian versions of the sources it was built from.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

if [ "${1:-}" != --logged ]; then
  [ $# -eq 4 ] || { echo "usage: build.sh <i686|x86_64> <sources> <work> <tar.exe>" >&2; exit 2; }
  mkdir -p "$3"
  log=$(cd "$3" && pwd)/build.log
  if ! bash "${BASH_SOURCE[0]}" --logged "$@" >"$log" 2>&1; then
    echo "windows-tar: building tar.exe for $1 failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
  exit 0
fi
shift

arch=$1 sources=$2 work=$3 output=$4
case $arch in
  i686 | x86_64) ;;
  *) echo "build.sh: unknown architecture $arch" >&2; exit 2 ;;
esac
triplet=$arch-w64-mingw32
sysroot=/usr/$triplet
# The win32 thread variant of the C compiler: nothing here uses POSIX
# threads, and with it no winpthread code can come in.
cc=$triplet-gcc-win32
command -v "$cc" >/dev/null || cc=$triplet-gcc
jobs=${QUARN_TOOL_JOBS:-$(nproc)}
started=$(date +%s)

echo "== fetching the sources into $sources"
"$here/fetch-sources.sh" "$sources" "$here/versions.txt" "$here/debian.sources"
sources=$(cd "$sources" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The source tree of a package at its pinned upstream version.
tree_of() {
  local upstream
  upstream=$(awk -v p="$1" '$1 == p { print $2 }' "$here/versions.txt")
  echo "$sources/${1}_$upstream"
}

# Each build compiles copies of the trees: some build in place, and both
# architectures share the fetched ones. Nothing of an earlier build is kept:
# its configuration caches could outlive a change of version.
src=$work/src
rm -rf "$src" "$work/lib" "$work/include" "$work/xz-build" "$work/libarchive-build"
mkdir -p "$src" "$work/lib" "$work/include"
for package in libarchive xz-utils bzip2 libzstd; do
  cp -a "$(tree_of "$package")" "$src/$package"
done

# No build path in the result, so two builds of one version are alike byte
# for byte; no host library found through pkg-config.
cflags="-O2 -ffile-prefix-map=$src=. -ffile-prefix-map=$work=."
export PKG_CONFIG_LIBDIR=$work/no-pkg-config PKG_CONFIG_PATH=
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}

cross_cmake=(
  -G "Unix Makefiles"
  -DCMAKE_SYSTEM_NAME=Windows
  -DCMAKE_SYSTEM_PROCESSOR="$arch"
  -DCMAKE_C_COMPILER="$cc"
  -DCMAKE_RC_COMPILER="$triplet-windres"
  -DCMAKE_FIND_ROOT_PATH="$work;$sysroot"
  -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
  -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
  -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_FLAGS_RELEASE="$cflags -DNDEBUG"
)

echo "== bzip2"
(
  cd "$src/bzip2"
  for file in blocksort huffman crctable randtable compress decompress bzlib; do
    "$cc" $cflags -D_FILE_OFFSET_BITS=64 -c "$file.c" -o "$file.o"
  done
  "$triplet-ar" rcD "$work/lib/libbz2.a" blocksort.o huffman.o crctable.o randtable.o \
    compress.o decompress.o bzlib.o
  cp bzlib.h "$work/include/"
)

echo "== liblzma (xz-utils)"
cmake -S "$src/xz-utils" -B "$work/xz-build" "${cross_cmake[@]}" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DXZ_NLS=OFF -DXZ_DOC=OFF \
  -DXZ_THREADS=yes
cmake --build "$work/xz-build" --target liblzma -j"$jobs"
cp "$work/xz-build/liblzma.a" "$work/lib/"
cp -r "$src/xz-utils/src/liblzma/api/lzma.h" "$src/xz-utils/src/liblzma/api/lzma" "$work/include/"

echo "== libzstd"
# Single-threaded, as its static library is by default; the assembly
# decoder is for ELF and Mach-O objects only.
make -C "$src/libzstd/lib" -j"$jobs" libzstd.a CC="$cc" AR="$triplet-ar" \
  CFLAGS="$cflags" ZSTD_NO_ASM=1
cp "$src/libzstd/lib/libzstd.a" "$work/lib/"
cp "$src/libzstd/lib/zstd.h" "$src/libzstd/lib/zstd_errors.h" "$work/include/"

echo "== libarchive and bsdtar"
# Only what bsdtar needs: no tests, no cpio, cat or unzip, none of the
# optional libraries Windows' own tar.exe leaves out. Windows 7 is the
# oldest target, so the tool also serves the systems that ship none (with a
# Windows 10 target libarchive calls CreateFile2, which Windows 7 lacks).
# Cross-compiling, libarchive cannot run its probe of how zlib was built;
# its answer (a plain zlib, not a ZLIB_WINAPI one) is given instead.
cmake -S "$src/libarchive" -B "$work/libarchive-build" "${cross_cmake[@]}" \
  -DCMAKE_C_FLAGS="-DLZMA_API_STATIC" \
  -DCMAKE_EXE_LINKER_FLAGS="-static -s -Wl,--no-insert-timestamp" \
  -DWINDOWS_VERSION=WIN7 \
  -DENABLE_TAR=ON -DENABLE_TAR_SHARED=OFF \
  -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_UNZIP=OFF \
  -DENABLE_TEST=OFF -DENABLE_INSTALL=OFF -DENABLE_WERROR=OFF -DENABLE_COVERAGE=OFF \
  -DENABLE_ZLIB=ON -DENABLE_BZip2=ON -DENABLE_LZMA=ON -DENABLE_ZSTD=ON -DENABLE_CNG=ON \
  -DENABLE_OPENSSL=OFF -DENABLE_MBEDTLS=OFF -DENABLE_NETTLE=OFF -DENABLE_LIBB2=OFF \
  -DENABLE_LZ4=OFF -DENABLE_LZO=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF \
  -DENABLE_PCREPOSIX=OFF -DENABLE_PCRE2POSIX=OFF -DPOSIX_REGEX_LIB=NONE \
  -DENABLE_LIBGCC=OFF -DENABLE_XATTR=OFF -DENABLE_ACL=OFF -DENABLE_ICONV=OFF \
  -DZLIB_WINAPI_EXITCODE=1 -DZLIB_WINAPI_EXITCODE__TRYRUN_OUTPUT= \
  -DZLIB_INCLUDE_DIR="$sysroot/include" -DZLIB_LIBRARY="$sysroot/lib/libz.a" \
  -DBZIP2_INCLUDE_DIR="$work/include" -DBZIP2_LIBRARY_RELEASE="$work/lib/libbz2.a" \
  -DLIBLZMA_INCLUDE_DIR="$work/include" -DLIBLZMA_LIBRARY="$work/lib/liblzma.a" \
  -DLIBLZMA_LIBRARY_RELEASE="$work/lib/liblzma.a" \
  -DZSTD_INCLUDE_DIR="$work/include" -DZSTD_LIBRARY="$work/lib/libzstd.a"
# What libarchive found: each of these missing would quietly take a format
# or zip encryption away.
for found in HAVE_LIBZ HAVE_LIBLZMA HAVE_LIBBZ2 HAVE_LIBZSTD HAVE_BCRYPT_H; do
  config=$work/libarchive-build/config.h
  if ! grep -q "^#define $found 1" "$config"; then
    echo "build.sh: libarchive's configuration lacks $found" >&2
    exit 1
  fi
done
cmake --build "$work/libarchive-build" --target bsdtar -j"$jobs"

mkdir -p "$(dirname "$output")"
cp "$work/libarchive-build/bin/bsdtar.exe" "$output"
for package in libarchive xz-utils bzip2 libzstd; do
  upstream=$(awk -v p="$package" '$1 == p { print $2 }' "$here/versions.txt")
  echo "$package $(cat "$sources/${package}_$upstream.version")"
done >"$(dirname "$output")/versions.txt"
echo "zlib $(dpkg-query -W -f '${Version}' libz-mingw-w64-dev) (libz-mingw-w64-dev)" \
  >>"$(dirname "$output")/versions.txt"
echo "== built $output in $(($(date +%s) - started)) s"
