#!/usr/bin/env python3
"""Prints every cell of a workbook file as JSON, read with openpyxl (independent of the
library that wrote it): for each sheet its name and its cells, each with row, column, value,
type ("n" number, "s" text, "b" truth value), number format and font (name, size, bold,
italic, underline, strike-through, colour as "RRGGBB" or null)."""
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


def main(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for sheet in book.worksheets:
        cells = []
        for row in sheet.iter_rows():
            for cell in row:
                if cell.value is None:
                    continue
                font = cell.font
                cells.append({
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
                })
        sheets.append({"name": sheet.title, "rows": sheet.max_row, "cells": cells})
    json.dump({"sheets": sheets}, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
