#!/usr/bin/python3
"""Makes the workbook files the reader's tests load, written by another
program (xlwt), so that the reader meets records as others write them, and
one written record by record here for what xlwt never writes (RK numbers in
their floating forms, MULRK, 8-bit LABEL cells, shared texts continued in a
CONTINUE record, a text result). Run from this folder; the files are
committed beside it."""
import datetime
import struct

import olefile
import xlwt
import xlwt.CompoundDoc

def styled():
    book = xlwt.Workbook(encoding="utf-8")
    # Palette entry 10 (colour index 18) changed, to see the palette read.
    xlwt.add_palette_colour("custom_colour", 0x12)
    book.set_colour_RGB(0x12, 0x12, 0x34, 0x56)

    s = book.add_sheet("Numbers")
    t = book.add_sheet("Second")
    u = book.add_sheet("Third page")
    numbers = [1, -7, 536870911, 0.5, 1.25, 0.01, 123.45, -3.75, 1e-300, 3.14159265358979, 1e20]
    for i, v in enumerate(numbers):
        s.write(i, 0, v)
    # Several numbers in one row (MULRK in other writers' files).
    for c, v in enumerate([10, 20, 30, 40]):
        s.write(0, 2 + c, v)
    s.write(12, 0, "Grüße, ここ")
    s.write(13, 0, True)
    s.write(13, 1, False)
    s.write(14, 0, xlwt.Formula("SUM(A1:A3)"), xlwt.easyxf(""))
    s.write(15, 0, xlwt.Formula('SUMIF(C1:F1,">15")'))
    s.write(16, 0, xlwt.Formula('IF(A1>0,3,4)'))
    s.write(17, 0, xlwt.Formula("ROUND(A5*2,1)+ABS(A2)"))
    s.write(18, 0, xlwt.Formula("FACT(5)"))  # a function the model does not know
    s.write(19, 0, xlwt.Formula("Second!B2*2"))
    s.write(20, 0, datetime.date(2024, 3, 1), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
    s.write(21, 0, datetime.date(1900, 1, 10), xlwt.easyxf(num_format_str="yyyy-mm-dd"))

    t.write(1, 1, 21)
    t.write(0, 0, "bold red", xlwt.easyxf("font: bold on, colour red; align: horiz center"))
    t.write(0, 1, "italic filled", xlwt.easyxf(
        "font: italic on, name Courier New, height 280; pattern: pattern solid, fore_colour custom_colour;"
        " align: horiz right"))
    t.write(2, 0, 0.25, xlwt.easyxf(num_format_str="0.00%"))
    t.write(2, 1, 2.5, xlwt.easyxf(num_format_str="0.000"))
    t.col(0).width = 256 * 20
    t.col(3).width = 256 * 5
    t.row(4).height_mismatch = True
    t.row(4).height = 600
    t.write(4, 0, "tall row")
    t.write_merge(6, 7, 1, 3, "merged")

    u.write(0, 0, "last")
    book.save("xlwt-styled.xls")
    # xlwt leaves formula results empty; put the results in, in place.
    results = [536870905.0, 90.0, 3.0, 9.5, 120.0, 42.0]
    ole = olefile.OleFileIO("xlwt-styled.xls", write_mode=True)
    data = bytearray(ole.openstream("Workbook").read())
    pos, i = 0, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        if rid == 0 and length == 0:
            break
        if rid == 0x0006 and i < len(results):
            struct.pack_into("<d", data, pos + 4 + 6, results[i])
            i += 1
        pos += 4 + length
    assert i == len(results)
    ole.write_stream("Workbook", bytes(data))
    ole.close()


def record(rid, data):
    return struct.pack("<HH", rid, len(data)) + data


def raw():
    bof_globals = struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6)
    bof_sheet = struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)
    font = struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + bytes([5, 0]) + b"Arial"
    style_xf = struct.pack("<HHHBBBBIIH", 0, 0, 0xFFF5, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    cell_xf = struct.pack("<HHHBBBBIIH", 0, 0, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0)
    # Two shared texts; the second is split: its first part 8-bit in the
    # SST, the rest 16-bit in a CONTINUE that starts with its flags byte.
    sst = struct.pack("<II", 3, 2) + struct.pack("<HB", 5, 0) + b"first"
    sst += struct.pack("<HB", 6, 0) + b"abc"
    cont = bytes([1]) + "дея".encode("utf-16-le")

    globals_ = record(0x0809, bof_globals) + record(0x0042, struct.pack("<H", 1252))
    globals_ += record(0x0031, font) * 4
    globals_ += b"".join(record(0x00E0, style_xf) for _ in range(15)) + record(0x00E0, cell_xf)
    sheet_at = len(globals_) + 4  # where BOUNDSHEET's offset goes
    globals_ += record(0x0085, struct.pack("<IBB", 0, 0, 0) + bytes([3, 0]) + b"Raw")
    globals_ += record(0x00FC, sst) + record(0x003C, cont) + record(0x000A, b"")

    def rk(row, col, value):
        return record(0x027E, struct.pack("<HHHI", row, col, 15, value))

    def rk_float(x):
        return struct.unpack("<Q", struct.pack("<d", x))[0] >> 32

    sheet = record(0x0809, bof_sheet)
    sheet += rk(0, 0, (1234 << 2) | 2)             # integer: 1234
    sheet += rk(1, 0, ((-1234 << 2) | 3) & 0xFFFFFFFF)  # integer / 100: -12.34
    sheet += rk(2, 0, rk_float(2.5) << 0)          # floating: 2.5
    sheet += rk(3, 0, rk_float(1234.5) | 1)        # floating / 100: 12.345
    sheet += record(0x00BD, struct.pack("<HH", 4, 1) + struct.pack("<HI", 15, (7 << 2) | 2) +
                    struct.pack("<HI", 15, (8 << 2) | 2) + struct.pack("<HI", 15, (9 << 2) | 2) + struct.pack("<H", 3))
    sheet += record(0x0204, struct.pack("<HHH", 5, 0, 15) + struct.pack("<HB", 4, 0) + b"\x80uro")
    sheet += record(0x00FD, struct.pack("<HHHI", 6, 0, 15, 0))
    sheet += record(0x00FD, struct.pack("<HHHI", 6, 1, 15, 1))
    # ="ab"&"c", its text result in the STRING record that follows.
    tokens = bytes([0x17, 2, 0]) + b"ab" + bytes([0x17, 1, 0]) + b"c" + bytes([0x08])
    sheet += record(0x0006, struct.pack("<HHH", 7, 0, 15) + bytes([0, 0, 0, 0, 0, 0, 0xFF, 0xFF]) +
                    struct.pack("<HIH", 0, 0, len(tokens)) + tokens)
    sheet += record(0x0207, struct.pack("<HB", 3, 0) + b"abc")
    sheet += record(0x000A, b"")
    data = bytearray(globals_ + sheet)
    struct.pack_into("<I", data, sheet_at, len(globals_))
    xlwt.CompoundDoc.XlsDoc().save("raw-records.xls", bytes(data))


if __name__ == "__main__":
    styled()
    raw()
