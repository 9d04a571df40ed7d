#!/usr/bin/env python3
"""Writes the mail import's test files with independent writers.

  eml FILE                  a multipart message by the email package
  mbox FILE DIR             three messages by mailbox.mbox; DIR/N.msg holds
                            each message as mailbox.mbox reads it back
  mboxrandom SEED N FILE DIR  N random messages, the same way
  dbx CASE FILE             a .dbx file of a named case, built with struct
                            from the layout; prints the subjects it should
                            give, in order, then "skipped N"
  dbxrandom SEED FILE       a random valid tree of messages, same output
"""
import email.message
import email.policy
import mailbox
import os
import random
import struct
import sys


def write_eml(path):
    m = email.message.EmailMessage(policy=email.policy.SMTP)
    m["From"] = "Zoë Sender <zoe@example.org>"
    m["To"] = "First <first@example.org>, second@example.org"
    m["Cc"] = "Copy Reader <copy@example.org>"
    m["Subject"] = "Grüße aus Köln – € price"
    m["Message-ID"] = "<eml-1@example.org>"
    m.set_content("Caf\u00e9 in Latin-1\n", charset="latin-1", cte="quoted-printable")
    m.add_alternative("UTF-8 body: \u20ac \u4e2d\n", charset="utf-8")
    m.add_attachment(bytes(range(256)), maintype="application", subtype="octet-stream", filename="data.bin")
    with open(path, "wb") as f:
        f.write(m.as_bytes())


def messages_for_mbox():
    texts = [
        "From: one@example.org\nTo: a@example.org\nSubject: First\n\nHello\nFrom the start of a line\n.\nend\n",
        "From: two@example.org\nTo: b@example.org\nSubject: Second\n\n.\n\nFrom here too\n",
        "From: three@example.org\nTo: c@example.org\nSubject: Third\n\nlast\n",
    ]
    return texts


def write_mbox(path, out_dir, texts):
    if os.path.exists(path):
        os.remove(path)
    box = mailbox.mbox(path, create=True)
    for t in texts:
        box.add(mailbox.mboxMessage(t))
    box.flush()
    box.close()
    box = mailbox.mbox(path, create=False)
    for n, key in enumerate(box.keys()):
        with open(os.path.join(out_dir, "%d.msg" % n), "wb") as f:
            f.write(box.get_bytes(key))
    box.close()


def random_text(rng, n):
    lines = ["From: r%d@example.org" % n, "Subject: random %d" % n, ""]
    for _ in range(rng.randrange(0, 8)):
        lines.append(rng.choice(["From the middle", ".", "", "..", ">From quoted", "text %d" % rng.randrange(1000),
                                 "From ", "x" * rng.randrange(0, 120)]))
    return "\n".join(lines) + "\n"


class Dbx:
    """Lays the structures out one after another, 4-byte aligned."""

    def __init__(self):
        self.buf = bytearray(0x200)

    def alloc(self, size):
        pos = len(self.buf)
        self.buf += bytes(size + (-size % 4))
        return pos

    def u32(self, pos, value):
        struct.pack_into("<I", self.buf, pos, value & 0xFFFFFFFF)

    def header(self, count, root):
        self.u32(0xC4, count)
        self.u32(0x30, root)

    def node(self, nentries):
        return self.alloc(24 + 12 * nentries)

    def fill_node(self, pos, a=0, b=0, entries=(), marker=None, count=None):
        self.u32(pos, pos if marker is None else marker)
        self.u32(pos + 8, a)
        self.u32(pos + 12, b)
        self.u32(pos + 16, (len(entries) if count is None else count) << 8)
        for i, (info, child) in enumerate(entries):
            self.u32(pos + 24 + 12 * i, info)
            self.u32(pos + 28 + 12 * i, child)

    def text(self, data, used=None):
        chunks = [data[i:i + 512] for i in range(0, len(data), 512)] or [b""]
        blocks = [self.alloc(528) for _ in chunks]
        for i, (pos, chunk) in enumerate(zip(blocks, chunks)):
            self.u32(pos, pos)
            self.u32(pos + 4, 512)
            self.u32(pos + 8, len(chunk) if used is None else used)
            self.u32(pos + 12, blocks[i + 1] if i + 1 < len(blocks) else 0)
            self.buf[pos + 16:pos + 16 + len(chunk)] = chunk
        return blocks[0]

    def info(self, text_pos, direct=False, marker=None, length=None):
        # Entries: attribute 1 (unused, direct), then the text's position.
        data = bytearray(b"\x11\x22\x33\x44")
        entries = [0x81 | (0x1234 << 8)]
        if direct:
            entries.append(0x84 | (text_pos << 8))
        else:
            entries.append(0x04 | (len(data) << 8))
            data += struct.pack("<I", text_pos)
        body = b"".join(struct.pack("<I", e) for e in entries) + bytes(data)
        pos = self.alloc(12 + len(body))
        self.u32(pos, pos if marker is None else marker)
        self.u32(pos + 4, len(body) if length is None else length)
        self.buf[pos + 10] = len(entries)
        self.buf[pos + 12:pos + 12 + len(body)] = body
        return pos

    def message(self, subject, direct=False, extra=b""):
        text = ("From: dbx@example.org\r\nTo: you@example.org\r\nSubject: %s\r\n\r\nBody of %s\r\n" %
                (subject, subject)).encode() + extra
        return self.info(self.text(text), direct)


def dbx_case(case, path):
    d = Dbx()
    expect = []
    skipped = 0
    if case == "order":
        root, nb, na, child = d.node(1), d.node(1), d.node(1), d.node(1)
        d.fill_node(nb, entries=[(d.message("M1"), 0)])
        d.fill_node(na, entries=[(d.message("M2", direct=True), 0)])
        d.fill_node(child, entries=[(d.message("M4"), 0)])
        d.fill_node(root, a=na, b=nb, entries=[(d.message("M3"), child)])
        d.header(4, root)
        expect = ["M1", "M2", "M3", "M4"]
    elif case == "marker":
        root, bad = d.node(2), d.node(1)
        d.fill_node(bad, entries=[(d.message("HIDDEN"), 0)], marker=bad + 4)
        wrong_info = d.info(d.text(b"Subject: W\r\n\r\nw\r\n"), marker=1)
        d.fill_node(root, entries=[(d.message("M1"), bad), (wrong_info, 0)])
        d.header(3, root)
        expect, skipped = ["M1"], 1
    elif case == "cycle":
        root, other = d.node(1), d.node(1)
        d.fill_node(root, a=other, b=root, entries=[(d.message("M2"), other)])
        d.fill_node(other, a=root, b=other, entries=[(d.message("M1"), root)])
        d.header(2, root)
        expect = ["M1", "M2"]
    elif case == "zero":
        root = d.node(2)
        long_body = b"L" * 700 + b"\r\n"
        d.fill_node(root, entries=[(d.message("Z", extra=b"keep\x00drop\r\n"), 0), (d.message("LONG", extra=long_body), 0)])
        d.header(2, root)
        expect = ["Z", "LONG"]
    elif case == "count0":
        root = d.node(1)
        d.fill_node(root, entries=[(d.message("M1"), 0)])
        d.header(0, root)
    elif case == "past_end":
        root = d.node(1)
        d.fill_node(root, entries=[(d.message("M1"), 0)])
        d.header(1, len(d.buf) + 64)
    elif case == "negative":
        root = d.node(1)
        d.fill_node(root, entries=[(d.message("M1"), 0)])
        d.header(1, 0xFFFFFFF0)
    elif case == "unaligned":
        root = d.node(1)
        d.fill_node(root, entries=[(d.message("M1"), 0)])
        d.header(1, root + 2)
    elif case == "info_length":
        root = d.node(2)
        bad = d.info(d.text(b"Subject: B\r\n\r\nb\r\n"), length=0x80000000)
        d.fill_node(root, entries=[(d.message("M1"), 0), (bad, 0)])
        d.header(2, root)
    elif case == "node_entries":
        root = d.node(1)
        d.fill_node(root, entries=[(d.message("M1"), 0)], count=0xFFFFFF)
        d.header(1, root)
    elif case == "text_loop":
        root = d.node(2)
        first = d.text(b"Subject: L\r\n\r\n" + b"l" * 600)
        d.u32(first + 528 + 12, first)  # the second block leads back to the first
        d.fill_node(root, entries=[(d.message("M1"), 0), (d.info(first), 0)])
        d.header(2, root)
    elif case == "text_past_end":
        root = d.node(2)
        d.fill_node(root, entries=[(d.message("M1"), 0), (d.info(len(d.buf) - 16), 0)])
        d.header(2, root)
    elif case == "deep":
        nodes = [d.node(1) for _ in range(10000)]
        for i, pos in enumerate(nodes):
            d.fill_node(pos, entries=[(d.message("D%d" % i) if i == 9999 else 0, nodes[i + 1] if i + 1 < len(nodes) else 0)])
        d.header(1, nodes[0])
    elif case == "short":
        d.buf = d.buf[:100]
    else:
        raise SystemExit("unknown case " + case)
    with open(path, "wb") as f:
        f.write(d.buf)
    for s in expect:
        print(s)
    print("skipped %d" % skipped)


def dbx_random(seed, path):
    rng = random.Random(seed)
    d = Dbx()
    expect = []
    skipped = [0]
    counter = [0]

    # A random tree; the expected order is the walk order: B, A, entries.
    def build(depth):
        n = rng.randrange(0, 4)
        pos = d.node(n)
        b = build(depth + 1) if depth < 4 and rng.random() < 0.3 else 0
        a = build(depth + 1) if depth < 4 and rng.random() < 0.3 else 0
        entries = []
        for _ in range(n):
            counter[0] += 1
            kind = rng.random()
            if kind < 0.1:
                info = d.info(d.text(b"Subject: no\r\n\r\n"), marker=0)
                skipped[0] += 1
                order = None
            elif kind < 0.15:
                info = 0
                order = None
            else:
                subject = "R%d" % counter[0]
                extra = bytes(rng.choice(b"abc\r\n ") for _ in range(rng.randrange(0, 1500)))
                info = d.message(subject, direct=rng.random() < 0.5, extra=extra)
                order = subject
            entries.append([info, order])
        children = [build(depth + 1) if depth < 4 and rng.random() < 0.3 else None for _ in range(n)]
        d.fill_node(pos, a=a[0] if a else 0, b=b[0] if b else 0,
                    entries=[(e[0], c[0] if c else 0) for e, c in zip(entries, children)])
        seq = (b[1] if b else []) + (a[1] if a else [])
        for e, c in zip(entries, children):
            if e[1]:
                seq.append(e[1])
            if c:
                seq += c[1]
        return pos, seq

    root, seq = build(0)
    d.header(max(1, len(seq)), root)
    with open(path, "wb") as f:
        f.write(d.buf)
    for s in seq:
        print(s)
    print("skipped %d" % skipped[0])


def main():
    cmd = sys.argv[1]
    if cmd == "eml":
        write_eml(sys.argv[2])
    elif cmd == "mbox":
        write_mbox(sys.argv[2], sys.argv[3], messages_for_mbox())
    elif cmd == "mboxrandom":
        rng = random.Random(int(sys.argv[2]))
        write_mbox(sys.argv[4], sys.argv[5], [random_text(rng, i) for i in range(int(sys.argv[3]))])
    elif cmd == "dbx":
        dbx_case(sys.argv[2], sys.argv[3])
    elif cmd == "dbxrandom":
        dbx_random(int(sys.argv[2]), sys.argv[3])
    else:
        raise SystemExit("unknown command " + cmd)


if __name__ == "__main__":
    main()
