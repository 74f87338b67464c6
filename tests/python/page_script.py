"""Runs a page script (the steps of `brenmoor254 run`) through the Python package, writing the same
JSON lines, so that a Python page is shown to do whatever a script does."""

import datetime
import json

import brenmoor254
from brenmoor254 import CallByName, Ref, TypeName, VbGet, VbLet, VbMethod


def argument(j, objects):
    if isinstance(j, bool) or isinstance(j, str) or j is None:
        return j
    if isinstance(j, int):
        return j if -2147483648 <= j <= 2147483647 else float(j)
    if isinstance(j, float):
        return j
    (key, value), = j.items()
    if key == "missing":
        return brenmoor254.Missing
    if key == "empty":
        return brenmoor254.Empty
    if key == "object":
        return objects[value]
    if key == "date":
        return datetime.datetime.fromisoformat(value)
    return {"int16": brenmoor254.Integer, "byte": brenmoor254.Byte, "long": brenmoor254.Long,
            "double": float}[key](value)


def var(v):
    name = TypeName(v)
    if name == "Error":  # an argument left out reads as Empty, as the command shows it
        return {"type": "Empty"}
    if name in ("Empty", "Null"):
        return {"type": name}
    if name == "Nothing":
        return {"type": "Object", "value": "Nothing"}
    if isinstance(v, brenmoor254.Object):
        return {"type": "Object", "value": name}
    if isinstance(v, datetime.datetime):
        return {"type": "Date", "value": v.strftime("%Y-%m-%dT%H:%M:%S")}
    return {"type": name, "value": v}


def run(steps):
    objects = {}
    for i, s in enumerate(steps):
        try:
            if "create" in s:
                objects[s["as"]] = brenmoor254.CreateObject(s["create"])
                line = {"step": i, "object": s["as"]}
            elif "call" in s:
                cells = [Ref(argument(a, objects)) for a in s.get("args", [])]
                r = CallByName(objects[s["call"]], s["member"], VbMethod, *cells)
                if s.get("as") and isinstance(r, brenmoor254.Object):
                    objects[s["as"]] = r
                line = {"step": i, "result": var(r), "args": [var(c.value) for c in cells]}
            elif "get" in s:
                r = CallByName(objects[s["get"]], s["member"], VbGet)
                if s.get("as") and isinstance(r, brenmoor254.Object):
                    objects[s["as"]] = r
                line = {"step": i, "result": var(r)}
            elif "put" in s:
                CallByName(objects[s["put"]], s["member"], VbLet, argument(s["value"], objects))
                line = {"step": i}
            else:
                rows = brenmoor254.query(s["sql"], s.get("connection"))
                line = {"step": i, "columns": rows.columns, "rows": [[var(v) for v in row] for row in rows]}
        except brenmoor254.Error as e:
            line = {"step": i, "error": {"number": e.number, "description": e.description, "source": e.source}}
        yield json.dumps(line)
