#!/usr/bin/env python3
"""Reads a document in the native stored form (platform/richview/RVF.md) and
prints a summary of it, one line per part, for the tests to compare with the
document that was written. Usage: read_rvf.py FILE"""
import struct
import sys

MAGIC = b"\x89RVF\r\n\x1A\n"
KINDS = ["text", "picture", "hotpicture", "bullet", "hotspot", "break", "control", "listmarker", "table"]


class Damaged(Exception):
    pass


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise Damaged("read past the end at %d" % self.pos)
        b = self.data[self.pos:self.pos + n]
        self.pos += n
        return b

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def bstr(self):
        return self.take(self.u32())

    def wstr(self):
        n = self.u32()
        raw = self.take(2 * n)
        return [struct.unpack("<H", raw[2 * i:2 * i + 2])[0] for i in range(n)]

    def picture(self):
        return self.bstr(), self.bstr()

    def left(self):
        return len(self.data) - self.pos


def hex16(units):
    return "".join("%04X" % u for u in units)


def hexbytes(b):
    return b.hex().upper()


def read_items(r, depth, out):
    n = r.u32()
    for _ in range(n):
        kind = r.u8()
        if kind >= len(KINDS):
            raise Damaged("item kind %d" % kind)
        flags = r.u8()
        style = r.i32()
        para = r.i32()
        tag = r.wstr()
        head = "%d %s s%d p%d f%d tag=%s" % (depth, KINDS[kind], style, para, flags, hex16(tag))
        if flags & 8:
            head += " cp=" + hex16(r.wstr())
        name = KINDS[kind]
        if name == "text":
            if flags & 16:
                head += " u=1 " + hex16(r.wstr())
            else:
                head += " u=0 " + hexbytes(r.bstr())
            out.append(head)
        elif name in ("picture", "hotpicture"):
            cls, body = r.picture()
            valign = r.u8()
            w = r.i32()
            h = r.i32()
            fname = r.bstr()
            alt = r.wstr()
            out.append(head + " %s %d %d %d %d %s %s" % (cls.decode("latin-1"), len(body), valign, w, h,
                                                        hexbytes(fname), hex16(alt)))
        elif name == "bullet":
            out.append(head + " %d" % r.i32())
        elif name == "hotspot":
            a = r.i32()
            b = r.i32()
            out.append(head + " %d %d" % (a, b))
        elif name == "break":
            color = r.i32()
            width = r.u8()
            style_ = r.u8()
            out.append(head + " %d %d %d" % (color, width, style_))
        elif name == "control":
            cls = r.bstr().decode("latin-1")
            valign = r.u8()
            m = r.u32()
            values = []
            for _ in range(m):
                vname = r.bstr().decode("latin-1")
                vtype = r.u8()
                if vtype == 1:
                    v = str(r.i32())
                elif vtype == 2:
                    v = str(r.u8())
                elif vtype == 3:
                    v = hexbytes(r.bstr())
                elif vtype == 4:
                    v = hex16(r.wstr())
                elif vtype == 5:
                    v = "%d bytes" % len(r.bstr())
                else:
                    raise Damaged("value type %d" % vtype)
                values.append("%s:%d:%s" % (vname, vtype, v))
            out.append(head + " %s %d %d %s" % (cls, valign, m, " ".join(values)))
        elif name == "listmarker":
            a, b, c = r.i32(), r.i32(), r.i32()
            use = r.u8()
            out.append(head + " %d %d %d %d" % (a, b, c, use))
        else:
            props = [r.i32() for _ in range(13)]
            bgstyle = r.u8()
            has_bg = r.u8()
            bg = r.picture() if has_bg else None
            rows = r.i32()
            cols = r.i32()
            if rows < 1 or cols < 1 or rows * cols > r.left():
                raise Damaged("table size")
            out.append(head + " %dx%d %s bg=%d %s" % (rows, cols, " ".join(map(str, props)), bgstyle,
                                                     bg[0].decode("latin-1") if bg else "-"))
            for row in range(rows):
                for col in range(cols):
                    if not r.u8():
                        out.append("%d merged %d,%d" % (depth, row, col))
                        continue
                    cell = [r.i32() for _ in range(7)]
                    valign, sides, cbgstyle, chas = r.u8(), r.u8(), r.u8(), r.u8()
                    cbg = r.picture() if chas else None
                    out.append("%d cell %d,%d %s %d %d %d %s" % (depth, row, col, " ".join(map(str, cell)), valign,
                                                                sides, cbgstyle, cbg[0].decode("latin-1") if cbg else "-"))
                    read_items(r, depth + 1, out)


def read(data):
    if data[:8] != MAGIC:
        raise Damaged("no magic")
    r = Reader(data)
    r.take(8)
    version = r.u16()
    out = ["version %d" % version]
    while True:
        sid = r.u8()
        if sid == 0:
            break
        body = Reader(r.take(r.u32()))
        if sid == 1:
            n = body.u32()
            out.append(" ".join(["properties"] + [hex16(body.wstr()) for _ in range(n)]))
        elif sid == 2:
            out.append("layout %d %d %d %d" % tuple(body.i32() for _ in range(4)))
        elif sid == 3:
            color = body.i32()
            style = body.u8()
            has = body.u8()
            pic = body.picture() if has else None
            out.append("background %d %d %s" % (color, style, pic[0].decode("latin-1") if pic else "-"))
        elif sid == 4:
            n = body.u32()
            for i in range(n):
                name, font = body.wstr(), body.wstr()
                size, color, back = body.i32(), body.i32(), body.i32()
                bits = body.u8()
                vshift = body.i32()
                flags = body.u8()
                hover, hoverback = body.i32(), body.i32()
                charset = body.u8()
                out.append("textstyle %d %s %s %d %d %d %d %d %d %d %d %d" % (
                    i, hex16(name), hex16(font), size, color, back, bits, vshift, flags, hover, hoverback, charset))
        elif sid == 5:
            n = body.u32()
            for i in range(n):
                name = body.wstr()
                align = body.u8()
                nums = [body.i32() for _ in range(6)]
                lstype = body.u8()
                bstyle = body.u8()
                border = [body.i32() for _ in range(7)]
                sides = body.u8()
                back = [body.i32() for _ in range(5)]
                flags = body.u8()
                out.append("parastyle %d %s %d %s %d %d %s %d %s %d" % (
                    i, hex16(name), align, " ".join(map(str, nums)), lstype, bstyle, " ".join(map(str, border)), sides,
                    " ".join(map(str, back)), flags))
        elif sid == 6:
            n = body.u32()
            for i in range(n):
                name = body.wstr()
                std = body.u8()
                m = body.u32()
                levels = []
                for _ in range(m):
                    kind = body.u8()
                    fmt, font = body.wstr(), body.wstr()
                    size, color = body.i32(), body.i32()
                    fstyle = body.u8()
                    rest = [body.i32() for _ in range(4)]
                    levels.append("%d:%s:%s:%d:%d:%d:%s" % (kind, hex16(fmt), hex16(font), size, color, fstyle,
                                                           ",".join(map(str, rest))))
                out.append("liststyle %d %s %d %s" % (i, hex16(name), std, " ".join(levels)))
        elif sid == 7:
            read_items(body, 0, out)
        elif sid == 8:
            n = body.u32()
            for i in range(n):
                t = body.u32()
                stops = []
                for _ in range(t):
                    pos = body.i32()
                    align = body.u8()
                    stops.append("%d:%d" % (pos, align))
                out.append(" ".join(["tabs %d" % i] + stops))
        # other sections: passed over
    return out


def main():
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    try:
        lines = read(data)
    except Damaged as e:
        print("damaged: %s" % e)
        return 1
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
