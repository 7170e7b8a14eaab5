#!/usr/bin/env python3
"""Fails if the encoder's code uses instructions its processor may not have,
or if its wide kernel calls baseline code.

usage: check_encoder_isa.py [--unaligned-wide] [--no-wide] OBJDUMP CXXFILT OBJECT...

The 256-bit kernel is built twice, in the namespaces avx2 (with the helpers
of lanes::avx) and avx512, and each build runs only where the processor has
its instructions. Everything else must run on any SSE2 processor, so a
VEX-encoded instruction there (an inlined helper compiled for the wrong
target, say) would fault on older machines; likewise an EVEX-encoded one in
the AVX2 build on a processor without AVX-512, and a call from it into the
AVX-512 build. Wide code that calls baseline code runs legacy SSE
instructions with the upper register halves dirty, which costs dearly on some
processors.

--unaligned-wide (the Windows builds, whose stack the compiler cannot align
for 256-bit values): no wide instruction may need an aligned memory operand.
--no-wide: the build has no wide kernel; all code must be baseline.
"""
import re
import subprocess
import sys

# Legacy prefixes that may come before an EVEX prefix (address size, segments).
PREFIXES = {"67", "26", "2e", "36", "3e", "64", "65"}

# Vector instructions that fault on a memory operand not aligned to its size.
ALIGNED = re.compile(r"^v?(movaps|movapd|movdqa|movdqa32|movdqa64|movntps|movntpd|movntdq|movntdqa)$")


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
    # In 64-bit code 0x62 only starts EVEX; compilers emit no BOUND in 32-bit code.
    return i < len(raw) and raw[i] == "62"


def main():
    args = sys.argv[1:]
    unaligned = "--unaligned-wide" in args
    no_wide = "--no-wide" in args
    args = [a for a in args if a not in ("--unaligned-wide", "--no-wide")]
    objdump, cxxfilt, objects = args[0], args[1], args[2:]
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
            if unaligned and kind != "baseline" and ALIGNED.match(op) and "(" in args:
                bad.append(f"{name}: {op} {args} needs an aligned address")
                break
            m = re.search(r"<([^>+]+)>", args)
            if kind == "baseline" or op not in ("call", "jmp") or not m or m.group(1) not in names or m.group(1) == f:
                continue
            callee = build(names[m.group(1)])
            if callee == "baseline" or (kind == "avx2" and callee == "avx512"):
                bad.append(f"{name}: {kind} code calls {callee} {names[m.group(1)]}")
    expected_empty = {"avx2", "avx512"} if no_wide else set()
    if any((counts[k] == 0) != (k in expected_empty) for k in counts):
        print(f"found {counts}: the objects are not what this check expects")
        return 1
    for b in bad:
        print(b)
    if bad:
        return 1
    if no_wide:
        print(f"{counts['baseline']} baseline functions without AVX, and no wide kernel")
        return 0
    print(f"{counts['baseline']} baseline functions without AVX; {counts['avx2']} AVX2 functions without EVEX; "
          f"{counts['avx512']} AVX-512 ones; none calls narrower code"
          + ("; no wide instruction needs an aligned address" if unaligned else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
