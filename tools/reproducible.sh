#!/bin/bash
# Builds the Debian packages (fragmetto-cli and fragmetto) twice from one commit (HEAD by
# default), in two fresh clones whose folders differ in name and depth, at two different times,
# and compares each package with its twin: the same bytes, or the files that differ inside them.
#
#   bash tools/reproducible.sh [COMMIT]
#
# Each build takes as long as `bash tools/package.sh` from a fresh clone.
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse "${1:-HEAD}")
work=$(mktemp -d "${TMPDIR:-/tmp}/fragmetto-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

builds=()
for folder in "$work/one/fragmetto" "$work/second/build-of-the/other-copy"; do
  mkdir -p "$(dirname "$folder")"
  git clone -q . "$folder"
  git -C "$folder" checkout -q --detach "$commit"
  echo "=== Building in $folder"
  bash "$folder/tools/package.sh" >"$folder.log" 2>&1 || { tail -n 30 "$folder.log"; exit 1; }
  builds+=("$folder")
done

status=0
for name in fragmetto-cli fragmetto; do
  packages=()
  for folder in "${builds[@]}"; do
    packages+=("$(grep "/${name}_[^/]*\.deb\$" "$folder.log" | tail -n 1)")
  done
  echo "=== $(basename "${packages[0]}") of $(git log -1 --format='%h %s' "$commit")"
  sha256sum "${packages[@]}"
  if cmp -s "${packages[@]}"; then
    echo "The two packages are the same bytes."
    continue
  fi
  status=1
  echo "The two packages differ:"
  for i in 0 1; do
    mkdir -p "$work/$name/unpacked$i"
    dpkg-deb -R "${packages[$i]}" "$work/$name/unpacked$i"
    dpkg-deb --fsys-tarfile "${packages[$i]}" | tar -tv --full-time >"$work/$name/listing$i"
  done
  diff "$work/$name/listing0" "$work/$name/listing1" || true
  diff -r "$work/$name/unpacked0" "$work/$name/unpacked1" || true
  command -v diffoscope >/dev/null && diffoscope "${packages[@]}" || true
done
exit $status
