#!/usr/bin/env python3
"""Fails if the encoder's object code calls anything but its own functions.

usage: check_encoder_calls.py OBJDUMP OBJECT...

Every call or jump through a relocation must name a function defined in the
given objects; indirect calls may only be the meter sink's setMeterValues in the
two delivery functions. The exceptions are _Unwind_Resume, reached only
while an exception unwinds, and __stack_chk_fail, reached only when the
stack protector finds a frame overwritten and ends the process: neither on
the audio path as it runs.
"""
import re
import subprocess
import sys

ALLOWED_EXTERNAL = {"_Unwind_Resume", "__stack_chk_fail"}
INDIRECT_ALLOWED_IN = ("deliverMeters", "deliverZeros")


def main():
    objdump, objects = sys.argv[1], sys.argv[2:]
    defined, calls, indirect = set(), [], []
    for obj in objects:
        table = subprocess.run([objdump, "-t", obj], check=True, capture_output=True, text=True).stdout
        for line in table.splitlines():
            parts = line.split()
            if len(parts) >= 6 and "F" in parts[2:-2] and parts[-3] != "*UND*":
                defined.add(parts[-1])
        code = subprocess.run([objdump, "-dr", "--no-show-raw-insn", obj], check=True, capture_output=True,
                              text=True).stdout
        function, last = None, ""
        for line in code.splitlines():
            m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
            if m:
                function = m.group(1)
                continue
            m = re.search(r"R_X86_64_(?:PLT32|GOTPCRELX?|REX_GOTPCRELX)\s+(\S+?)(?:[-+]0x[0-9a-f]+)?$", line)
            if m and re.search(r"\b(call|jmp)\b", last):
                calls.append((function, m.group(1)))
            if re.search(r"\bcall\s+\*", line):
                indirect.append(function)
            if re.match(r"^\s+[0-9a-f]+:", line):
                last = line
    bad = [(f, t) for f, t in calls if t not in defined and t not in ALLOWED_EXTERNAL]
    bad += [(f, "indirect call") for f in indirect if not any(a in (f or "") for a in INDIRECT_ALLOWED_IN)]
    if not calls and not indirect:
        print("no calls found at all: the objects or the objdump output are not what this check expects")
        return 1
    for f, t in bad:
        print(f"{f}: calls {t}")
    if bad:
        return 1
    print(f"{len(calls)} direct calls, all to the encoder's own functions; "
          f"{len(indirect)} indirect, the editor's meter hand-off")
    return 0


if __name__ == "__main__":
    sys.exit(main())
