#!/usr/bin/env python3
"""Every command and option that `vantrel --help` lists must appear in the
user manual and in the manual page, so neither falls behind the command line.

usage: check_docs.py VANTREL MANUAL.md VANTREL.1
"""
import re
import subprocess
import sys


def main(exe, manual_path, man_path):
    usage = subprocess.run([exe, "--help"], check=True, capture_output=True, text=True).stdout
    options = set(re.findall(r"--[a-z][a-z0-9-]*[a-z0-9]", usage))
    section = usage.split("\nCommands\n", 1)[1].split("\n\n", 1)[0]
    commands = {m.group(1) for m in re.finditer(r"^  ([a-z][a-z-]*) ", section, re.M)}
    if len(options) < 10 or len(commands) < 5:
        sys.exit(f"the help text did not parse: {sorted(commands)} {sorted(options)}")
    manual = open(manual_path, encoding="utf-8").read()
    # roff escapes the hyphens and marks fonts; undo both before looking.
    man = re.sub(r"\\f[BIRP]", "", open(man_path, encoding="utf-8").read()).replace("\\-", "-")
    missing = []
    for name, text in (("manual", manual), ("manual page", man)):
        missing += [f"{name}: option {o}" for o in sorted(options) if o not in text]
        missing += [f"{name}: command {c}" for c in sorted(commands)
                    if not re.search(rf"(^|[\s`]){re.escape(c)}(\s|`|$)", text, re.M)]
    # The delivery table: every row the help prints from the program's table,
    # with the same figures, in the manual's table.
    rows = re.findall(r"^    ([a-z0-9-]+) +[^:\n]+: (-?[0-9.]+) LUFS \+-([0-9.]+) LU, true peak <= (-?[0-9.]+) dBTP"
                      r"(?:, short-term <= (-?[0-9.]+) LUFS)?$", usage, re.M)
    if len(rows) < 2:
        missing.append("help: the delivery specifications did not parse")
    for name, target, tolerance, peak, short in rows:
        row = re.search(rf"^\| `{re.escape(name)}` \|.*$", manual, re.M)
        cells = [c.strip() for c in row.group(0).strip("|").split("|")] if row else []
        want = [f"{target} LUFS", f"{tolerance} LU", f"{peak} dBTP", f"{short} LUFS" if short else ""]
        if cells[2:] != want:
            missing.append(f"manual: delivery row {name} as {want} (found {cells[2:]})")
    for m in missing:
        print("not documented:", m)
    print(f"docs: {len(commands)} commands, {len(options)} options, {len(missing)} missing")
    return 1 if missing else 0


if len(sys.argv) != 4:
    sys.exit(__doc__)
sys.exit(main(*sys.argv[1:]))
