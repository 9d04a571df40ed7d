#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own.
#
# The layers, lowest first, are written once, below. A file may include the
# headers of its own folder and of every folder on an earlier line; folders
# named on one line are siblings and may not include each other. A folder
# below a listed one belongs to it (engine/foundations/crypto is part of
# engine/foundations). A layer reaches what lives above it only through an
# interface that it declares and the upper layer implements.
#
# tests/ and bench/ stand above every layer: a test may drive the layer it
# tests through the ones above it.
#
# With --table the script prints how often each folder includes each other
# folder of the engine instead of checking.
set -u
root=.
table=0
for arg in "$@"; do
  case $arg in
    --table) table=1 ;;
    *) root=$arg ;;
  esac
done
cd "$root" || exit 2

layers='
platform/rtl
platform/win
platform/vcard
platform/db platform/mime platform/vcl
platform/net platform/gr32 platform/toolbar platform/mysql platform/audio platform/planner
platform/feed platform/spreadsheet
engine/foundations
engine/values
engine/schema
engine/storage/page engine/storage/records
engine/storage/table
engine/storage/btree
engine/storage/disk engine/storage/memory
engine/storage/temp
engine/sessions
engine/sql
engine/components
engine/sql/algebra
engine/sql/statements
engine/components/query
crypto
controls
datamodule
tools
shell
sections reader
'

sources=$(find platform engine crypto controls datamodule tools shell sections reader \
               \( -name '*.h' -o -name '*.cpp' \) -type f 2>/dev/null | sort)
[ -n "$sources" ] || { echo "no sources found below $(pwd)"; exit 2; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT

# One line per quoted include: the including file, then the included path.
# shellcheck disable=SC2086
grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' $sources |
  sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"/ /; s/"$//' |
  awk -v layers="$layers" -v table="$table" '
    BEGIN {
      n = split(layers, lines, "\n"); rank = 0
      for (i = 1; i <= n; i++) {
        if (lines[i] == "") continue
        rank++
        m = split(lines[i], names, " ")
        for (j = 1; j <= m; j++) { Rank[names[j]] = rank; Order[++count] = names[j] }
      }
    }
    # The listed folder that holds path (the longest listed prefix), or "".
    function folder(path,   best, f) {
      best = ""
      for (f in Rank)
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      return best
    }
    {
      from = folder($1); to = folder($2)
      if (from == "" || to == "" || from == to) next
      Count[from, to]++
      if (Rank[to] >= Rank[from]) {
        if (!table) print "  " $1 " includes " $2 " (" from " may not reach " to ")"
        bad++
      }
    }
    END {
      if (table) {
        # The engine folders only, in layer order, short names.
        for (i = 1; i <= count; i++) if (Order[i] ~ /^engine\//) E[++e] = Order[i]
        printf "%-20s", "from \\ to"
        for (j = 1; j <= e; j++) { s = E[j]; sub(/.*\//, "", s); printf " %7.7s", s }
        printf "\n"
        for (i = 1; i <= e; i++) {
          s = E[i]; sub(/^engine\//, "", s); printf "%-20s", s
          for (j = 1; j <= e; j++) printf " %7s", ((E[i], E[j]) in Count) ? Count[E[i], E[j]] : "."
          printf "\n"
        }
        exit 0
      }
      if (bad) { print bad " includes reach a layer above their own"; exit 1 }
      print "every include stays in its own layer or below"
    }' > "$out" 2>&1
status=${PIPESTATUS[2]}
if [ "$table" = 0 ] && [ "$status" != 0 ]; then echo "headers of a higher layer included:"; fi
cat "$out"
exit "$status"
