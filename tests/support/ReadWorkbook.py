#!/usr/bin/env python3
"""Prints the cells of a workbook file as JSON, read with openpyxl (independent of the
library that wrote it): for each sheet its name, its number of rows and its cells, each with
row, column, value, type ("n" number, "s" text, "b" truth value), number format and font
(name, size, bold, italic, underline, strike-through, colour as "RRGGBB" or null).

    ReadWorkbook.py FILE [ROWS]

With ROWS, only the cells of the first ROWS rows and of the last row are printed (the rows
are still all counted), which keeps big sheets quick to compare."""
import json
import sys

import openpyxl


def font_colour(font):
    colour = font.color
    if colour is None or colour.type != "rgb" or not isinstance(colour.rgb, str):
        return None
    return colour.rgb[-6:].upper()


def cell_type(value):
    if isinstance(value, bool):
        return "b"
    if isinstance(value, (int, float)):
        return "n"
    return "s"


def describe(cell):
    font = cell.font
    return {
        "row": cell.row,
        "col": cell.column,
        "value": cell.value,
        "type": cell_type(cell.value),
        "format": cell.number_format,
        "font": {
            "name": font.name,
            "size": font.sz,
            "bold": bool(font.b),
            "italic": bool(font.i),
            "underline": font.u,
            "strike": bool(font.strike),
            "colour": font_colour(font),
        },
    }


def main(path, limit):
    book = openpyxl.load_workbook(path, read_only=limit is not None)
    sheets = []
    for sheet in book.worksheets:
        cells = []
        rows = 0
        last = []
        for row in sheet.iter_rows():
            filled = [cell for cell in row if cell.value is not None]
            if not filled:
                continue
            rows = filled[0].row
            if limit is None or rows <= limit:
                cells.extend(describe(cell) for cell in filled)
            else:
                last = filled
        cells.extend(describe(cell) for cell in last)
        sheets.append({"name": sheet.title, "rows": rows, "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else None)
