#!/usr/bin/python3
"""Writes down what xlrd, an independent reader, sees in a workbook file:
pages, sizes, merged ranges, and each cell's kind, value and look. The
peer test compares it with what the sheet pack wrote."""
import sys

import olefile
import xlrd

path = sys.argv[1]
print("streams", " ".join("/".join(e) for e in olefile.OleFileIO(path).listdir()))
book = xlrd.open_workbook(path, formatting_info=True)


def colour(index):
    rgb = book.colour_map.get(index)
    return "auto" if rgb is None else "%02x%02x%02x" % rgb


for sheet in book.sheets():
    print("sheet", sheet.name)
    for c, info in sorted(sheet.colinfo_map.items()):
        print("col", c, info.width)
    for r, info in sorted(sheet.rowinfo_map.items()):
        if info.height_mismatch:
            print("row", r, info.height)
    for rlo, rhi, clo, chi in sorted(sheet.merged_cells):
        print("merge", rlo, rhi, clo, chi)
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY:
                continue
            value = cell.value
            if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                value = "%.17g" % value
            elif cell.ctype in (xlrd.XL_CELL_BOOLEAN, xlrd.XL_CELL_ERROR):
                value = str(int(value))
            xf = book.xf_list[cell.xf_index]
            font = book.font_list[xf.font_index]
            fill = "none" if xf.background.fill_pattern == 0 else colour(xf.background.pattern_colour_index)
            print("cell", r, c, cell.ctype, value, "|", font.name, font.height, int(font.bold), int(font.italic),
                  colour(font.colour_index), fill, xf.alignment.hor_align)
