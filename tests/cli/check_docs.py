#!/usr/bin/env python3
"""Hold the documents to the code.

usage: check_docs.py VANTREL MANUAL.md VANTREL.1 [DECODER_MODULE]
       check_docs.py --readme VANTREL README.md WORK_DIR

The first form: every command and option that `vantrel --help` lists appears
in the user manual and in the manual page; every choice an option offers
(`--quadrature listed|precise`, the file types of `--type`) and every
parameter the modules report, with the words their displays use for choices,
appears in the manual. The second: every `vantrel` command in README.md's
shell blocks runs, on small files made here, and succeeds (`check` may also
exit 1, its "warnings" status).
"""
import json
import math
import os
import re
import shutil
import subprocess
import sys
import struct
import wave


def run(*args, **kw):
    return subprocess.run(list(args), check=True, capture_output=True, text=True, **kw).stdout


def parameter_words(exe, module):
    """Names of the named parameters, and the words (not numbers) their displays use."""
    base = ["info", "--json"] + (["--plugin", module] if module else [])
    params = json.loads(run(exe, *base))["parameters"]
    named = [p["index"] for p in params if p["name"].strip()]
    names = {p["name"].strip() for p in params if p["name"].strip()}
    words = set()
    for k in range(7):  # every choice of up to seven, at value k/6
        extra = [a for i in named for a in ("--param", f"{i}={k / 6}")]
        for p in json.loads(run(exe, *base, *extra))["parameters"]:
            d = p["display"].strip()
            if p["index"] in named and d and not re.search(r"\d", d):
                words.add(d)
    return names, words


def check_manual(exe, manual_path, man_path, decoder=None):
    usage = run(exe, "--help")
    options = set(re.findall(r"--[a-z][a-z0-9-]*[a-z0-9]", usage))
    section = usage.split("\nCommands\n", 1)[1].split("\n\n", 1)[0]
    commands = {m.group(1) for m in re.finditer(r"^  ([a-z][a-z-]*) ", section, re.M)}
    choices = {c for group in re.findall(r"--[a-z-]+ ([a-z0-9.-]+(?:\|[a-z0-9.-]+)+)", usage)
               for c in group.split("|")}
    if len(options) < 10 or len(commands) < 5 or len(choices) < 10:
        sys.exit(f"the help text did not parse: {sorted(commands)} {sorted(options)} {sorted(choices)}")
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
        missing.append("help: the delivery standards did not parse")
    for name, target, tolerance, peak, short in rows:
        row = re.search(rf"^\| `{re.escape(name)}` \|.*$", manual, re.M)
        cells = [c.strip() for c in row.group(0).strip("|").split("|")] if row else []
        want = [f"{target} LUFS", f"{tolerance} LU", f"{peak} dBTP", f"{short} LUFS" if short else ""]
        if cells[2:] != want:
            missing.append(f"manual: delivery row {name} as {want} (found {cells[2:]})")
    words = lambda s: re.search(rf"(?<![\w-]){re.escape(s)}(?![\w-])", manual, re.I)
    missing += [f"manual: choice {c}" for c in sorted(choices) if not words(c)]
    counted = len(choices)
    for module in [None] + ([decoder] if decoder else []):
        names, displays = parameter_words(exe, module)
        counted += len(names) + len(displays)
        missing += [f"manual: parameter '{n}'" for n in sorted(names) if not words(n)]
        missing += [f"manual: parameter display '{d}'" for d in sorted(displays) if not words(d)]
    for m in missing:
        print("not documented:", m)
    print(f"docs: {len(commands)} commands, {len(options)} options, {counted} choices, parameters and displays, "
          f"{len(missing)} missing")
    return 1 if missing else 0


def write_wav(path, channels, seconds=1.0, rate=48000):
    frames = int(seconds * rate)
    pcm = struct.pack(f"<{frames * channels}h", *(round(9830 * math.sin(2 * math.pi * (220 + 110 * c) * n / rate))
                                                  for n in range(frames) for c in range(channels)))
    with wave.open(path, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm)


def check_readme(exe, readme_path, work):
    readme = open(readme_path, encoding="utf-8").read()
    lines = [l.split("#", 1)[0].strip() for block in re.findall(r"```sh\n(.*?)```", readme, re.S)
             for l in block.splitlines()]
    commands = [l for l in lines if l.startswith("vantrel ")]
    if len(commands) < 5:
        sys.exit(f"README: only {len(commands)} vantrel commands found")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    # The files the README's commands name.
    os.makedirs(os.path.join(work, "takes"))
    for name, channels in (("mix.wav", 2), ("film-5.1.wav", 6), ("takes/a.wav", 2), ("takes/b.wav", 1)):
        write_wav(os.path.join(work, name), channels)
    bindir = os.path.join(work, "bin")
    os.makedirs(bindir)
    os.symlink(os.path.abspath(exe), os.path.join(bindir, "vantrel"))
    env = dict(os.environ, PATH=bindir + os.pathsep + os.environ["PATH"])
    failed = 0
    for c in commands:
        r = subprocess.run(["bash", "-c", c], cwd=work, env=env, capture_output=True, text=True, timeout=120)
        ok = r.returncode == 0 or (r.returncode == 1 and c.startswith("vantrel check "))
        print(("ok   " if ok else "FAIL ") + c + ("" if ok else f"\n    exit {r.returncode}: {r.stderr.strip()}"))
        failed += not ok
    print(f"README: {len(commands) - failed} passed, {failed} failed")
    return 1 if failed else 0


if len(sys.argv) == 5 and sys.argv[1] == "--readme":
    sys.exit(check_readme(*sys.argv[2:]))
if len(sys.argv) in (4, 5) and not sys.argv[1].startswith("--"):
    sys.exit(check_manual(*sys.argv[1:]))
sys.exit(__doc__)
