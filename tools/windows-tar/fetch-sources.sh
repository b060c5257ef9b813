#!/usr/bin/env bash
# Fetches and unpacks the Debian source packages tar.exe is built from, once,
# into a folder both architectures' builds share.
#   fetch-sources.sh <sources folder> <versions.txt> <debian.sources>
# For each "package upstream-version" line of versions.txt it takes the
# newest Debian revision of that upstream version and unpacks it (with
# Debian's patches applied) into <sources folder>/<package>_<upstream>; the
# Debian version taken is written beside it, in <package>_<upstream>.version,
# last, so a tree without that file is an unfinished one and is fetched again.
set -euo pipefail

sources=$1 versions=$2 apt_sources=$3
mkdir -p "$sources"
sources=$(cd "$sources" && pwd)

# Both architectures' builds may run at once; one fetches, the other waits.
exec 9>"$sources/.lock"
flock 9

wanted=()
while read -r package upstream _; do
  case $package in '' | '#'*) continue ;; esac
  wanted+=("$package $upstream")
done <"$versions"

missing=()
for line in "${wanted[@]}"; do
  set -- $line
  if [ -f "$sources/$1_$2.version" ]; then
    echo "source $1 $(cat "$sources/$1_$2.version") (fetched before)"
  else
    missing+=("$line")
  fi
done
[ ${#missing[@]} -gt 0 ] || exit 0

# apt with the project's own sources file and state: the machine's sources,
# lists and caches are neither read nor written. Signatures and checksums are
# checked as always, against Debian's keyring named in debian.sources.
state=$sources/apt
parts=$state/sources.list.d
mkdir -p "$parts" "$state/lists/partial" "$state/cache/archives/partial"
cp "$apt_sources" "$parts/quarn.sources"
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$parts"
  -o "Dir::State::Lists=$state/lists"
  -o "Dir::Cache=$state/cache"
)
echo "reading the source package indexes"
apt-get "${apt_options[@]}" update

# The Debian versions of the package whose upstream part is the pinned one
# (an epoch "1:" is allowed before it), newest first.
revisions() {
  local package=$1 upstream=$2 version
  apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u |
    while read -r version; do
      case ${version#*:} in
        "$upstream"-*) echo "$version" ;;
      esac
    done | sort_newest_first
}

# Debian's version order, which sort(1) does not know.
sort_newest_first() {
  local sorted=() version i
  while read -r version; do
    i=${#sorted[@]}
    sorted+=("$version")
    while [ "$i" -gt 0 ] && dpkg --compare-versions "$version" gt "${sorted[$((i - 1))]}"; do
      sorted[$i]=${sorted[$((i - 1))]}
      i=$((i - 1))
    done
    sorted[$i]=$version
  done
  [ ${#sorted[@]} -eq 0 ] || printf '%s\n' "${sorted[@]}"
}

# Unpacks one Debian version of the package into $work; fails when a file of
# it cannot be fetched (an index may name a revision its mirror no longer,
# or not yet, holds) or fails its checks.
unpack() {
  local package=$1 version=$2
  rm -rf "$work"
  mkdir -p "$work"
  (cd "$work" && apt-get "${apt_options[@]}" source --only-source "$package=$version")
}

for line in "${missing[@]}"; do
  set -- $line
  package=$1 upstream=$2
  mapfile -t candidates < <(revisions "$package" "$upstream")
  if [ ${#candidates[@]} -eq 0 ]; then
    echo "fetch-sources: Debian serves no $package of upstream version $upstream;" \
      "the versions it serves:" >&2
    apt-cache "${apt_options[@]}" showsrc --only-source "$package" 2>/dev/null |
      sed -n 's/^Version: /  /p' | sort -u >&2
    exit 1
  fi
  work=$sources/.unpack-$package
  rm -rf "$sources/${package}_$upstream"
  taken=''
  for version in "${candidates[@]}"; do
    if unpack "$package" "$version"; then
      taken=$version
      break
    fi
    echo "fetch-sources: $package $version could not be fetched; trying an older revision" >&2
  done
  [ -n "$taken" ] || {
    echo "fetch-sources: no revision of $package $upstream could be fetched: ${candidates[*]}" >&2
    exit 1
  }
  echo "source $package $taken (pinned upstream $upstream)"
  tree=$(find "$work" -mindepth 1 -maxdepth 1 -type d)
  [ -n "$tree" ] && [ "$(printf '%s\n' "$tree" | wc -l)" -eq 1 ] || {
    echo "fetch-sources: $package unpacked into no single folder" >&2
    exit 1
  }
  mv "$tree" "$sources/${package}_$upstream"
  rm -rf "$work"
  echo "$taken" >"$sources/${package}_$upstream.version"
done
