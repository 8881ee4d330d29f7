"""Dumps what openpyxl reads from a workbook as JSON on standard output, for the workbook tests.

Usage: /usr/bin/python3 read_workbook.py WORKBOOK.xlsx
Exit status 3 when openpyxl (Debian's python3-openpyxl) or Pillow cannot be imported.
"""

import json
import sys
import xml.etree.ElementTree as ElementTree
import zipfile

try:
    import openpyxl
    import PIL  # noqa: F401  openpyxl drops every image without Pillow
except ImportError as error:
    sys.stderr.write(
        "read_workbook.py: %s; install python3-openpyxl and python3-pil (scripts/setup) "
        "and run this script with Debian's /usr/bin/python3\n" % error
    )
    sys.exit(3)


def colour(value):
    if value is None or value.type != "rgb":
        return None
    return value.rgb


def cell_facts(cell):
    font = cell.font
    fill = cell.fill
    alignment = cell.alignment
    border = cell.border
    return {
        "value": cell.value,
        "type": cell.data_type,
        "number_format": cell.number_format,
        "font": {"name": font.name, "bold": bool(font.bold), "color": colour(font.color)},
        "fill": {"type": fill.fill_type, "color": colour(fill.fgColor) if fill.fill_type else None},
        "horizontal": alignment.horizontal,
        "vertical": alignment.vertical,
        "wrap": bool(alignment.wrap_text),
        "border": [side.style for side in (border.left, border.right, border.top, border.bottom)],
    }


def marker(anchor_marker):
    return {
        "row": anchor_marker.row,
        "col": anchor_marker.col,
        "row_off": anchor_marker.rowOff,
        "col_off": anchor_marker.colOff,
    }


def image_facts(image):
    anchor = image.anchor
    picture = anchor.pic
    return {
        "kind": type(anchor).__name__,
        "edit_as": anchor.editAs,
        "from": marker(anchor._from),
        "to": marker(anchor.to),
        "ext": [picture.spPr.xfrm.ext.width, picture.spPr.xfrm.ext.height],
        "pixels": [image.width, image.height],
        "description": picture.nvPicPr.cNvPr.descr,
    }


def shared_strings(path):
    """The texts as stored in the file, before Excel decodes its "_xHHHH_" escapes."""
    namespace = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    with zipfile.ZipFile(path) as archive:
        if "xl/sharedStrings.xml" not in archive.namelist():
            return []
        root = ElementTree.fromstring(archive.read("xl/sharedStrings.xml"))
    return ["".join(t.text or "" for t in si.iter(namespace + "t")) for si in root.iter(namespace + "si")]


def main(path):
    workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    properties = workbook.properties
    facts = {
        "sheets": workbook.sheetnames,
        "properties": {
            "title": properties.title,
            "subject": properties.subject,
            "creator": properties.creator,
            "description": properties.description,
        },
        "freeze_panes": sheet.freeze_panes,
        "show_grid_lines": sheet.sheet_view.showGridLines,
        "print_grid_lines": sheet.print_options.gridLines,
        "default_row_height": sheet.sheet_format.defaultRowHeight,
        "auto_filter": sheet.auto_filter.ref,
        "max_row": sheet.max_row,
        "max_column": sheet.max_column,
        "column_widths": {
            letter: dimension.width for letter, dimension in sheet.column_dimensions.items() if dimension.width
        },
        "row_heights": {
            str(index): dimension.height
            for index, dimension in sheet.row_dimensions.items()
            if dimension.height is not None
        },
        "rows": [
            [cell_facts(cell) for cell in row]
            for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=11)
        ],
        "images": [image_facts(image) for image in sheet._images],
        "shared_strings": shared_strings(path),
    }
    json.dump(facts, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
