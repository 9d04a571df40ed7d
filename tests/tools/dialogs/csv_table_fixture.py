#!/usr/bin/env python3
"""Writes the CSV table dialog's fixture with Python's csv module: argv[1]
is the file. Lines of different widths (the widest beyond the dialog's 50
columns), quoting of commas, quotes and a line break, a field longer than
the preview shows, an empty line and characters beyond Latin-1, in UTF-8."""
import csv
import sys

rows = [
    ["Name", "City", "Note", "Extra"],
    ["Anna", "\u0141\u00f3d\u017a", 'says "hi", twice', "x"],
    ["Ben", "Paris\nNord"],
    ["Long", "L" * 300],
    [],
    ["c%d" % i for i in range(55)],
    ["Last", "3", "fields"],
]
with open(sys.argv[1], "w", encoding="utf-8", newline="") as out:
    csv.writer(out).writerows(rows)
