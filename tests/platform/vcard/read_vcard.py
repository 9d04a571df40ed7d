#!/usr/bin/python3
# Reads vCard files with python3-vobject, as an independent peer of the
# project's line writer, and prints every property of each file's first card:
# "file" TAB path, then per property its name, TAB, and each component as the
# hexadecimal of its UTF-8 bytes, TAB-separated (a list within a component is
# joined by ","). Files are read as UTF-8: the writer keeps 8-bit text to
# QUOTED-PRINTABLE values.
import sys

import vobject

FIELDS = {
    "N": ("family", "given", "additional", "prefix", "suffix"),
    "ADR": ("box", "extended", "street", "city", "region", "code", "country"),
}


def text(value):
    if isinstance(value, list):
        return ",".join(text(v) for v in value)
    return value


def components(line):
    fields = FIELDS.get(line.name)
    if fields:
        return [text(getattr(line.value, f)) for f in fields]
    if isinstance(line.value, list):
        return [text(v) for v in line.value]
    return [line.value]


for path in sys.argv[1:]:
    print("file\t" + path)
    with open(path, encoding="utf-8", newline="") as f:
        card = next(vobject.readComponents(f.read(), allowQP=True))
    for line in card.getChildren():
        if line.name == "VERSION":
            continue
        print("\t".join([line.name] + [c.encode("utf-8").hex() for c in components(line)]))
