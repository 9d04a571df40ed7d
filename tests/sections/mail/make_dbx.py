#!/usr/bin/env python3
"""Writes a single-folder mail store file (".dbx") for the import tests:

  make_dbx.py OUT COUNT [STORED_COUNT]

COUNT messages "Dbx message N" in one index node, each message-info object
pointing at its text chain by attribute 0x84. Message 0's block holds a zero
byte before its used length ends (the text ends there); message 1's text
spans two blocks. STORED_COUNT (default COUNT) is written at offset 196.
"""
import struct
import sys


def main(out, count, stored):
    buf = bytearray(0x100)

    def align():
        while len(buf) % 4:
            buf.append(0)

    def block_chain(text):
        chunks = [text[i:i + 512] for i in range(0, len(text), 512)] or [b'']
        first = None
        positions = []
        for chunk in chunks:
            align()
            pos = len(buf)
            positions.append(pos)
            buf.extend(b'\0' * (16 + 512))
            buf[pos + 16:pos + 16 + len(chunk)] = chunk
        for k, pos in enumerate(positions):
            used = len(chunks[k])
            nxt = positions[k + 1] if k + 1 < len(positions) else 0
            struct.pack_into('<IIII', buf, pos, pos, 0, used, nxt)
        return positions[0]

    infos = []
    for i in range(count):
        text = ('From: Sender %d <s%d@example.test>\r\nTo: me@example.test\r\nSubject: Dbx message %d\r\n'
                'Message-ID: <dbx-%d@example.test>\r\n\r\nBody of %d.\r\n' % (i, i, i, i, i)).encode()
        if i == 1:
            text += b'long line ' * 70 + b'\r\nEnd of long.\r\n'
        block = block_chain(text)
        if i == 0:
            # A zero byte inside the used length: the text ends before it.
            struct.pack_into('<I', buf, block + 8, len(text) + 9)
            buf[block + 16 + len(text):block + 16 + len(text) + 9] = b'\0GARBAGE!'
        align()
        pos = len(buf)
        buf.extend(struct.pack('<IIHBB', pos, 4, 0, 1, 0))
        buf.extend(struct.pack('<I', 0x84 | (block << 8)))
        infos.append(pos)
    align()
    node = len(buf)
    buf.extend(struct.pack('<IIIIII', node, 0, 0, 0, count << 8, 0))
    for info in infos:
        buf.extend(struct.pack('<III', info, 0, 0))
    struct.pack_into('<I', buf, 48, node)
    struct.pack_into('<I', buf, 196, stored)
    with open(out, 'wb') as f:
        f.write(bytes(buf))


if __name__ == '__main__':
    n = int(sys.argv[2])
    main(sys.argv[1], n, int(sys.argv[3]) if len(sys.argv) > 3 else n)
