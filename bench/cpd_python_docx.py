#!/usr/bin/env python3
"""The CPD statement's edits made with python-docx (Debian python3-docx), as the yardstick of the
document engine: reads on standard input a JSON object {"template", "output", "iterations",
"bookmarks": {name: text}, "periods": [{"name", "start", "end", "value", "grade", "courses":
[[name, value, start, end, description], ...]}]}, makes the statement that many times (open the
template, fill the bookmarks, put each period's three heading tables with their bold label cells
and its course table at the statement bookmark, save), and prints the seconds that took. Opening
the template for python-docx (a .dotx is marked as a template) is done once, outside the clock."""
import io
import json
import sys
import time
import zipfile

import docx
from docx.oxml import OxmlElement
from docx.oxml.ns import qn


def as_document(template_path):
    """The template's package with its main part marked as a document, in memory."""
    out = io.BytesIO()
    with zipfile.ZipFile(template_path) as zin, zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(b"wordprocessingml.template.main+xml", b"wordprocessingml.document.main+xml")
            zout.writestr(item, data)
    return out.getvalue()


def fill_bookmark(body, name, text):
    for start in body.iter(qn("w:bookmarkStart")):
        if start.get(qn("w:name")) == name:
            run = OxmlElement("w:r")
            t = OxmlElement("w:t")
            t.text = text
            t.set("{http://www.w3.org/XML/1998/namespace}space", "preserve")
            run.append(t)
            start.addnext(run)
            return start.getparent()
    return None


def table_after(document, anchor, cells, bold=()):
    table = document.add_table(rows=len(cells), cols=len(cells[0]))
    # row by row (table.cell() walks the whole table on every call)
    for r, (row, values) in enumerate(zip(table.rows, cells)):
        for c, (cell, value) in enumerate(zip(row.cells, values)):
            cell.text = value
            if (r, c) in bold:
                for run in cell.paragraphs[0].runs:
                    run.bold = True
    anchor.addnext(table._tbl)
    return table._tbl


def statement(package, job):
    document = docx.Document(io.BytesIO(package))
    body = document.element.body
    for name, text in job["bookmarks"].items():
        fill_bookmark(body, name, text)
    anchor = fill_bookmark(body, "CPDStatement", "")
    for p in job["periods"]:
        anchor = table_after(document, anchor, [["Period Name:", p["name"]]], {(0, 0)})
        anchor = table_after(document, anchor, [["Start:", p["start"], "End:", p["end"]]], {(0, 0), (0, 2)})
        anchor = table_after(document, anchor, [["Value:", p["value"], "Grade:", p["grade"]]], {(0, 0), (0, 2)})
        rows = [["Name", "Value", "Start", "End", "Description"]] + p["courses"]
        anchor = table_after(document, anchor, rows, {(0, c) for c in range(5)})
    document.save(job["output"])


def main():
    job = json.load(sys.stdin)
    package = as_document(job["template"])
    start = time.perf_counter()
    for _ in range(job["iterations"]):
        statement(package, job)
    print("%.9f" % (time.perf_counter() - start))


if __name__ == "__main__":
    main()
