#!/usr/bin/env python3
"""Reads a zip archive with Python's zipfile, an independent reader of the
format, and prints one line per entry: name, method (stored/deflated/other),
size and CRC-32 of the data as read, tab-separated; directories as "dir".
Exit status 1 (with the reason on stderr) when the archive cannot be read or
an entry's data does not match its CRC."""
import sys
import zipfile
import zlib

def main():
    if len(sys.argv) < 2:
        print("usage: zip_peer.py ARCHIVE [make-unsafe OUT]", file=sys.stderr)
        return 2
    if len(sys.argv) == 4 and sys.argv[2] == "make-unsafe":
        # A small archive whose names leave the extraction folder.
        with zipfile.ZipFile(sys.argv[3], "w") as z:
            z.writestr("ok.txt", "fine\n")
            z.writestr("../escaped.txt", "outside\n")
        return 0
    try:
        with zipfile.ZipFile(sys.argv[1]) as z:
            bad = z.testzip()
            if bad is not None:
                print("bad CRC in " + bad, file=sys.stderr)
                return 1
            for info in z.infolist():
                if info.is_dir():
                    print("%s\tdir\t0\t0" % info.filename)
                    continue
                data = z.read(info)
                method = {zipfile.ZIP_STORED: "stored", zipfile.ZIP_DEFLATED: "deflated"}.get(info.compress_type, "other")
                print("%s\t%s\t%d\t%d" % (info.filename, method, len(data), zlib.crc32(data) & 0xFFFFFFFF))
    except Exception as e:  # every failure of the reader is a failed check
        print(repr(e), file=sys.stderr)
        return 1
    return 0

sys.exit(main())
