#!/usr/bin/python3
"""What the bundles tell a host about each port, from their Turtle as
N-Triples (serdi's output): every port of both plug-ins carries a
description (rdfs:comment), the meter outputs are in dB over the panel's
range and the clip outputs are toggles.

usage: check_port_notes.py ENCODER.nt DECODER.nt
Prints one line, PASS or FAIL.
"""
import re
import sys

LV2 = "http://lv2plug.in/ns/lv2core#"
RDFS = "http://www.w3.org/2000/01/rdf-schema#"
UNITS = "http://lv2plug.in/ns/extensions/units#"
TRIPLE = re.compile(r'^(\S+) <([^>]+)> (.+) \.$')


def ports(path):
    """{symbol: {predicate: [objects]}} for every port in the file."""
    nodes, port_nodes = {}, []
    for line in open(path, encoding="utf-8"):
        m = TRIPLE.match(line.strip())
        if not m:
            continue
        s, p, o = m.groups()
        nodes.setdefault(s, {}).setdefault(p, []).append(o)
        if p == LV2 + "port":
            port_nodes.append(o)
    out = {}
    for n in port_nodes:
        props = nodes.get(n, {})
        symbol = props.get(LV2 + "symbol", ['"?"'])[0].strip('"')
        out[symbol] = props
    return out


def literal(props, key):
    v = props.get(key, [None])[0]
    return None if v is None else v.split('"')[1] if v.startswith('"') else v


def main():
    problems = []
    counts = []
    for path in sys.argv[1:3]:
        ps = ports(path)
        counts.append(len(ps))
        for symbol, props in ps.items():
            comment = literal(props, RDFS + "comment")
            if not comment or len(comment) < 10:
                problems.append(f"{symbol}: no description")
    enc = ports(sys.argv[1])
    for s in ("l", "c", "r", "s", "lt", "rt"):
        m, c = enc.get("meter_" + s, {}), enc.get("clip_" + s, {})
        if m.get(UNITS + "unit") != [f"<{UNITS}db>"]:
            problems.append(f"meter_{s} is not in dB")
        rng = (literal(m, LV2 + "minimum"), literal(m, LV2 + "maximum"))
        if not rng[0] or float(rng[0]) != -40.0 or float(rng[1]) != 0.0:
            problems.append(f"meter_{s} range {rng}")
        if f"<{LV2}toggled>" not in c.get(LV2 + "portProperty", []):
            problems.append(f"clip_{s} is not a toggle")
    if counts[0] < 20 or counts[1] < 10:
        problems.append(f"ports found: {counts}")
    if problems:
        print("port descriptions and units: FAIL (" + "; ".join(problems) + ")")
        sys.exit(1)
    print(f"port descriptions and units: PASS ({counts[0]} encoder and {counts[1]} decoder ports described, "
          "meters in dB, clip lights toggles)")


if __name__ == "__main__":
    main()
