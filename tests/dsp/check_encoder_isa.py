#!/usr/bin/env python3
"""Fails if the encoder's baseline code uses AVX, or its AVX2 code calls baseline code.

usage: check_encoder_isa.py OBJDUMP CXXFILT OBJECT...

The AVX2 kernel lives in the namespaces avx2 and lanes::avx and runs only
where the processor has AVX2; everything else must run on any SSE2
processor, so a VEX-encoded instruction there (an inlined helper compiled
for the wrong target, say) would fault on older machines. AVX2 code that
calls baseline code runs legacy SSE instructions with the upper register
halves dirty, which costs dearly on some processors.
"""
import re
import subprocess
import sys


def is_avx2(name):
    return "::avx2::" in name or "lanes::avx::" in name


def main():
    objdump, cxxfilt, objects = sys.argv[1], sys.argv[2], sys.argv[3:]
    bodies = {}
    for obj in objects:
        code = subprocess.run([objdump, "-d", "--no-show-raw-insn", obj], check=True, capture_output=True,
                              text=True).stdout
        function = None
        for line in code.splitlines():
            m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
            if m:
                function = m.group(1)
                bodies.setdefault(function, [])
                continue
            m = re.match(r"^\s+[0-9a-f]+:\s+(\S+)\s*(.*)$", line)
            if m and function:
                bodies[function].append((m.group(1), m.group(2)))
    mangled = list(bodies)
    names = dict(zip(mangled, subprocess.run([cxxfilt], input="\n".join(mangled), check=True, capture_output=True,
                                             text=True).stdout.splitlines()))
    bad, avx2, baseline = [], 0, 0
    for f, body in bodies.items():
        name = names[f]
        if is_avx2(name):
            avx2 += 1
            for op, args in body:
                m = re.search(r"<([^>+]+)>", args)
                if op in ("call", "jmp") and m and m.group(1) in names and not is_avx2(names[m.group(1)]) \
                        and m.group(1) != f:
                    bad.append(f"{name}: AVX2 code calls baseline {names[m.group(1)]}")
        else:
            baseline += 1
            for op, args in body:
                if (op.startswith("v") and op not in ("verr", "verw")) or "%ymm" in args:
                    bad.append(f"{name}: {op} {args}")
                    break
    if avx2 == 0 or baseline == 0:
        print(f"found {avx2} AVX2 and {baseline} baseline functions: the objects are not what this check expects")
        return 1
    for b in bad:
        print(b)
    if bad:
        return 1
    print(f"{baseline} baseline functions without AVX; {avx2} AVX2 functions calling only each other")
    return 0


if __name__ == "__main__":
    sys.exit(main())
