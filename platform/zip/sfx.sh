#!/bin/sh
# Vellumix self-extracting archive: this script, followed by a zip archive.
#
#   sh ARCHIVE.run [FOLDER]
#
# extracts the archive into FOLDER, or asks for a folder (offering the one
# the archive was made from). A file that exists already is only replaced
# after a question, unless the archive was made to overwrite. Needs unzip.
# Names that would land outside the folder (absolute ones or with "..")
# stop the extraction before anything is written.
set -eu
self=$0
if ! command -v unzip >/dev/null 2>&1; then
  echo "This archive needs the program unzip to extract it." >&2
  exit 1
fi
# The archive comment holds, as data: a marker line, the default folder and
# "ask" or "overwrite".
comment=$(unzip -zq "$self" 2>/dev/null || true)
default_dir=$(printf '%s\n' "$comment" | sed -n 2p)
mode=$(printf '%s\n' "$comment" | sed -n 3p)
dest=${1:-}
if [ -z "$dest" ]; then
  printf 'Extract to folder [%s]: ' "$default_dir"
  read -r dest || dest=
  [ -n "$dest" ] || dest=$default_dir
fi
if [ -z "$dest" ]; then
  echo "No folder to extract to." >&2
  exit 1
fi
unsafe=$(unzip -Z1 "$self" | grep -E '(^/|^\.\.(/|$)|/\.\.(/|$))' || true)
if [ -n "$unsafe" ]; then
  echo "The archive holds names outside its folder; nothing was extracted:" >&2
  printf '%s\n' "$unsafe" >&2
  exit 1
fi
mkdir -p -- "$dest"
if [ "$mode" = overwrite ]; then
  unzip -o "$self" -d "$dest"
else
  unzip "$self" -d "$dest"
fi
exit $?
