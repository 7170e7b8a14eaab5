#!/usr/bin/env python3
"""Fails if the encoder's code uses instructions its processor may not have,
or if its wide kernel calls baseline code.

usage: check_encoder_isa.py OBJDUMP CXXFILT OBJECT...

The 256-bit kernel is built twice, in the namespaces avx2 (with the helpers
of lanes::avx) and avx512, and each build runs only where the processor has
its instructions. Everything else must run on any SSE2 processor, so a
VEX-encoded instruction there (an inlined helper compiled for the wrong
target, say) would fault on older machines; likewise an EVEX-encoded one in
the AVX2 build on a processor without AVX-512, and a call from it into the
AVX-512 build. Wide code that calls baseline code runs legacy SSE
instructions with the upper register halves dirty, which costs dearly on some
processors.
"""
import re
import subprocess
import sys

# Legacy prefixes that may come before an EVEX prefix (address size, segments).
PREFIXES = {"67", "26", "2e", "36", "3e", "64", "65"}


def build(name):
    """The kernel build a function belongs to: avx512, avx2 or baseline."""
    if "::avx512::" in name:
        return "avx512"
    if "::avx2::" in name or "lanes::avx::" in name:
        return "avx2"
    return "baseline"


def is_evex(raw):
    i = 0
    while i < len(raw) and raw[i] in PREFIXES:
        i += 1
    return i < len(raw) and raw[i] == "62"  # in 64-bit code 0x62 only starts EVEX


def main():
    objdump, cxxfilt, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    bodies = {}  # function: [(mnemonic, operands, raw bytes)]
    for obj in objects:
        code = subprocess.run([objdump, "-d", obj], check=True, capture_output=True, text=True).stdout
        function = None
        for line in code.splitlines():
            m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
            if m:
                function = m.group(1)
                bodies.setdefault(function, [])
                continue
            parts = line.split("\t")
            if function is None or len(parts) < 3 or not re.match(r"^\s+[0-9a-f]+:$", parts[0]):
                continue  # not an instruction's first line
            insn = parts[2].split(None, 1)
            if insn:
                bodies[function].append((insn[0], insn[1] if len(insn) > 1 else "", parts[1].split()))
    mangled = list(bodies)
    names = dict(zip(mangled, subprocess.run([cxxfilt], input="\n".join(mangled), check=True, capture_output=True,
                                             text=True).stdout.splitlines()))
    bad, counts = [], {"avx512": 0, "avx2": 0, "baseline": 0}
    for f, body in bodies.items():
        name = names[f]
        kind = build(name)
        counts[kind] += 1
        for op, args, raw in body:
            if kind == "baseline" and ((op.startswith("v") and op not in ("verr", "verw")) or "%ymm" in args):
                bad.append(f"{name}: {op} {args}")
                break
            if kind == "avx2" and is_evex(raw):
                bad.append(f"{name}: EVEX-encoded {op} {args}")
                break
            m = re.search(r"<([^>+]+)>", args)
            if kind == "baseline" or op not in ("call", "jmp") or not m or m.group(1) not in names or m.group(1) == f:
                continue
            callee = build(names[m.group(1)])
            if callee == "baseline" or (kind == "avx2" and callee == "avx512"):
                bad.append(f"{name}: {kind} code calls {callee} {names[m.group(1)]}")
    if 0 in counts.values():
        print(f"found {counts}: the objects are not what this check expects")
        return 1
    for b in bad:
        print(b)
    if bad:
        return 1
    print(f"{counts['baseline']} baseline functions without AVX; {counts['avx2']} AVX2 functions without EVEX; "
          f"{counts['avx512']} AVX-512 ones; none calls narrower code")
    return 0


if __name__ == "__main__":
    sys.exit(main())
