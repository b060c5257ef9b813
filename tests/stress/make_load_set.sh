#!/usr/bin/env bash
# Builds the set of real archives the load test reads, and what each holds
# according to bsdtar itself (libarchive's own tool, asked directly on the
# Unix side, not through the plug-in).
#
#   make_load_set.sh REAL_ARCHIVES RAR_FIXTURES OUTPUT_DIR
#
# REAL_ARCHIVES is the folder tests/e2e/fixtures/make_archives.sh made (7z,
# zip, tar and tar.gz of a tree with Japanese names); RAR_FIXTURES holds the
# rar archives made by the real archivers. OUTPUT_DIR then holds:
#   archives/     the archives, some under Japanese names, and two files that
#                 are no archive (notes.txt, picture.png)
#   content/N     the bytes of one admitted entry, under a name Windows opens
#   truth.tsv     archive, position, size, content, bare name (UTF-8): one
#                 line per entry a listing admits under a size limit of
#                 1 MiB (the load test's "maxMB=1"), in listing order
#   archives.tsv  archive, supported (1 or 0), admitted entries
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: make_load_set.sh REAL_ARCHIVES RAR_FIXTURES OUTPUT_DIR" >&2
  exit 2
fi
real=$1
rars=$2
out=$3
rm -rf "$out"
mkdir -p "$out/archives" "$out/content" "$out/unpacked"
export LC_ALL=C.UTF-8

# The archives' last-write time, which every record carries.
stamp="2021-06-15 10:20:30 UTC"
# The load test runs with "maxMB=1": the 1 MiB + 1 entries go, 1 MiB stays.
limit=1048576

cp "$real/sample.7z" "$out/archives/写真集.7z"
# A zip whose names are marked UTF-8, as 7-Zip and Windows write them.
# Info-ZIP's sample.zip marks none, and a Windows reader takes such names in
# the OEM code page (the real-tool tests cover that case).
bsdtar -cf "$out/archives/sample.zip" --format zip "@$real/sample.tar"
cp "$real/sample.tar" "$out/archives/アルバム.tar"
cp "$real/sample.tar.gz" "$out/archives/sample.tar.gz"
for rar in rar5_compressed rar5_multiple_files_solid rar5_stored_manyfiles rar_compress_best rar5_fileattr; do
  cp "$rars/$rar.rar" "$out/archives/$rar.rar"
done
cp "$real/notes.txt" "$real/picture.png" "$out/archives/"
chmod u+w "$out"/archives/*
touch -d "$stamp" "$out"/archives/*

truth=$out/truth.tsv
summary=$out/archives.tsv
: >"$truth"
: >"$summary"
next=0
for path in "$out"/archives/*; do
  archive=$(basename "$path")
  if ! bsdtar -tf "$path" >/dev/null 2>&1; then
    printf '%s\t0\t0\n' "$archive" >>"$summary"
    continue
  fi
  unpacked=$out/unpacked/$next
  mkdir -p "$unpacked"
  bsdtar -xf "$path" -C "$unpacked"
  # Name and verbose listings pair line by line; the size is the verbose
  # line's fifth column ("mode links owner group size month day time name").
  position=0
  while IFS= read -r name && IFS= read -r verbose <&3; do
    size=$(printf '%s\n' "$verbose" | awk '{ print $5 }')
    # Regular files only, as the plug-in admits them: the mode column
    # starts with "-".
    if [ "${verbose:0:1}" = "-" ] && [ "$size" -ge 1 ] && [ "$size" -le "$limit" ]; then
      cp "$unpacked/$name" "$out/content/$next"
      printf '%s\t%d\t%d\t%s\t%s\n' "$archive" "$position" "$size" "content/$next" "${name##*/}" >>"$truth"
      next=$((next + 1))
      position=$((position + 1))
    fi
  done < <(bsdtar -tf "$path") 3< <(bsdtar -tvf "$path")
  printf '%s\t1\t%d\n' "$archive" "$position" >>"$summary"
done
rm -rf "$out/unpacked"

# What the test relies on: every archive lists something.
if awk -F'\t' '$2 == 1 && $3 == 0 { bad = 1 } END { exit !bad }' "$summary"; then
  echo "make_load_set.sh: an archive admits no entry" >&2
  exit 1
fi
