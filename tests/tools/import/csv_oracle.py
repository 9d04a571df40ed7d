#!/usr/bin/env python3
"""Writes rows with Python's csv writer and reads the file back with its
reader, for the import's tests.

stdin: a first line "<path> <quoting> <dialect> <line end> <encoding>"
(quoting "minimal" or "all", dialect "excel" or "excel-tab", line end "crlf"
or "lf", encoding a Python codec name), then one row per line, each field
the hex of its UTF-8 bytes, fields separated by blanks ("-" for an empty
field). stdout: the rows csv.reader reads from the written file, in the same
form."""
import csv
import sys


def decode(field):
    return "" if field == "-" else bytes.fromhex(field).decode("utf-8")


def encode(field):
    return field.encode("utf-8").hex() or "-"


def main():
    lines = sys.stdin.read().split("\n")
    path, quoting, dialect, line_end, encoding = lines[0].split(" ")
    rows = [[decode(f) for f in line.split(" ")] for line in lines[1:] if line]
    options = {
        "dialect": dialect,
        "quoting": csv.QUOTE_ALL if quoting == "all" else csv.QUOTE_MINIMAL,
        "lineterminator": "\r\n" if line_end == "crlf" else "\n",
    }
    with open(path, "w", encoding=encoding, newline="") as out:
        csv.writer(out, **options).writerows(rows)
    with open(path, encoding=encoding, newline="") as source:
        for row in csv.reader(source, dialect=dialect):
            print(" ".join(encode(f) for f in row))


main()
