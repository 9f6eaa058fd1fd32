"""Reads DXF files with ezdxf and compares them with the entities the test expects.

Usage: dxf_readback.py EXPECTED.json
The JSON lists files, each with its layers and its entities in model-space order:
{"files": [{"path": ..., "layers": [...], "entities": [{"type": "LWPOLYLINE" | "LINE",
"layer": ..., "closed": bool, "points": [["x", "y"], ...]}]}]}; coordinates are the texts the
module wrote, compared exactly. Prints every difference; exits 1 when there is one.
"""
import json
import sys

import ezdxf


def entity_points(entity):
    if entity.dxftype() == "LWPOLYLINE":
        return [(p[0], p[1]) for p in entity.get_points("xy")], bool(entity.closed)
    if entity.dxftype() == "LINE":
        return [(entity.dxf.start.x, entity.dxf.start.y), (entity.dxf.end.x, entity.dxf.end.y)], False
    return [], False


def check_file(expected):
    problems = []
    doc = ezdxf.readfile(expected["path"])
    auditor = doc.audit()
    for error in auditor.errors:
        problems.append("audit error: %s" % error.message)
    names = [layer.dxf.name for layer in doc.layers]
    for name in expected["layers"]:
        if name not in names:
            problems.append("layer %s missing from %s" % (name, names))
    entities = list(doc.modelspace())
    if len(entities) != len(expected["entities"]):
        problems.append("%d entities, expected %d" % (len(entities), len(expected["entities"])))
    for i, (entity, want) in enumerate(zip(entities, expected["entities"])):
        where = "entity %d (%s)" % (i, entity.dxf.handle)
        if entity.dxftype() != want["type"]:
            problems.append("%s: type %s, expected %s" % (where, entity.dxftype(), want["type"]))
            continue
        if entity.dxf.layer != want["layer"]:
            problems.append("%s: layer %s, expected %s" % (where, entity.dxf.layer, want["layer"]))
        points, closed = entity_points(entity)
        if closed != want["closed"]:
            problems.append("%s: closed %s, expected %s" % (where, closed, want["closed"]))
        wanted = [(float(x), float(y)) for x, y in want["points"]]
        if len(points) != len(wanted):
            problems.append("%s: %d points, expected %d" % (where, len(points), len(wanted)))
        for k, (got, exact) in enumerate(zip(points, wanted)):
            if got != exact:
                problems.append("%s: point %d is %r, expected %r" % (where, k, got, exact))
                break
    return ["%s: %s" % (expected["path"], p) for p in problems]


def main():
    with open(sys.argv[1]) as f:
        files = json.load(f)["files"]
    problems = []
    for expected in files:
        problems += check_file(expected)
    for p in problems[:50]:
        print(p)
    print("%d files read, %d problems" % (len(files), len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
