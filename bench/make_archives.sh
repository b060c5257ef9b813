#!/usr/bin/env bash
# Packs the benchmark's archives with the real packers (7-Zip, Info-ZIP,
# bsdtar) into a cache folder, once: an archive already there is kept.
#   listing-N.{7z,zip,tar.gz}  N small files in nested folders, N = 100,
#                              1000, 10000, 50000
#   images.{7z,zip}            100 page images of a viewer session
#   solid.7z, solid.tar.gz     about 200 MB in 100 entries, one solid stream
# Usage: make_archives.sh CACHE_FOLDER
set -euo pipefail

cache=$1
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

say() { printf '== %s\n' "$*" >&2; }

# Packs the files named in `list` (relative to `tree`) into `archive` in
# every format still missing. 7z (one solid block) and tar.gz are solid.
pack() {
  local tree=$1 list=$2 base=$3
  shift 3
  local format
  for format in "$@"; do
    local archive=$cache/$base.$format
    [ -s "$archive" ] && continue
    say "packing $base.$format"
    case $format in
      7z) (cd "$tree" && 7zz a -bd -bso0 -bsp0 -mx=1 -ms=4g "$archive.part" @"$list" >/dev/null) ;;
      zip) (cd "$tree" && zip -q -1 "$archive.part" -@ <"$list") ;;
      tar.gz) (cd "$tree" && bsdtar -czf "$archive.part" --options gzip:compression-level=1 -T "$list") ;;
    esac
    mv "$archive.part" "$archive"
  done
}

missing() {
  local base=$1
  shift
  local format
  for format in "$@"; do [ -s "$cache/$base.$format" ] || return 0; done
  return 1
}

# Small files: entry i is dNN/eN/fNNNNNN.txt, 20 to 300 bytes of text.
if missing listing-50000 7z zip tar.gz || missing listing-100 7z zip tar.gz ||
   missing listing-1000 7z zip tar.gz || missing listing-10000 7z zip tar.gz; then
  say "writing 50000 small files"
  tree=$work/small
  for ((top = 0; top < 50; top++)); do
    for ((sub = 0; sub < 10; sub++)); do mkdir -p "$tree/d$(printf %02d $top)/e$sub"; done
  done
  line="small entry of the listing benchmark, padded to its size with this text again and again. "
  line=$line$line$line$line
  : >"$work/all.txt"
  for ((i = 0; i < 50000; i++)); do
    path=$(printf 'd%02d/e%d/f%06d.txt' $((i / 1000)) $(((i / 100) % 10)) $i)
    printf '%s\n' "${line:0:$((20 + (i * 7919) % 280))}" >"$tree/$path"
    printf '%s\n' "$path" >>"$work/all.txt"
  done
  for n in 100 1000 10000 50000; do
    head -n $n "$work/all.txt" >"$work/list-$n.txt"
    pack "$tree" "$work/list-$n.txt" listing-$n 7z zip tar.gz
  done
  rm -rf "$tree"
fi

# A viewer session: 100 pages of 40 to 120 KB, bytes that do not compress.
if missing images 7z zip; then
  say "writing 100 page images"
  tree=$work/images
  mkdir -p "$tree/pages"
  : >"$work/images.txt"
  for ((i = 1; i <= 100; i++)); do
    path=$(printf 'pages/page%03d.jpg' $i)
    head -c $((40960 + (i * 7919) % 81920)) /dev/urandom >"$tree/$path"
    printf '%s\n' "$path" >>"$work/images.txt"
  done
  pack "$tree" "$work/images.txt" images 7z zip
  rm -rf "$tree"
fi

# One solid stream of about 200 MB: reaching the last entry means decoding
# all that comes before it. No entry's size is a whole number of MiB:
# bsdtar 3.6 cannot extract an entry of a solid 7z that follows one of
# exactly 1 or 2 MiB ("Truncated 7-Zip file body").
if missing solid 7z tar.gz; then
  say "writing 100 entries of about 2 MB"
  tree=$work/solid
  mkdir -p "$tree/parts"
  : >"$work/solid.txt"
  for ((i = 1; i <= 100; i++)); do
    path=$(printf 'parts/part%03d.bin' $i)
    head -c $((2000000 + i * 7919)) /dev/urandom >"$tree/$path"
    printf '%s\n' "$path" >>"$work/solid.txt"
  done
  pack "$tree" "$work/solid.txt" solid 7z tar.gz
  rm -rf "$tree"
fi
say "archives ready in $cache"
