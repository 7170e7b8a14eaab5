#!/usr/bin/env python3
"""Writes the hand-made seeds of the record fuzzer (corpus/record/seed-*).

Each seed spells a host call sequence in the fuzzer's input language, so the
fuzzer starts from the sequences that matter: hostile parameter values before
audio, non-finite and huge samples, every block size, program and pan-law
switches, bypass, every opcode. Inputs the fuzzer found are kept beside them
as found-*; this script leaves those alone.
"""
import os
import struct

SPECIAL = {"0": 0, "-0": 1, "1": 2, "-1": 3, "0.5": 4, "unity": 5, "2": 6, "pad_max": 7, "slider_max": 8,
           "1e30": 9, "-1e30": 10, "inf": 11, "-inf": 12, "nan": 13, "-nan": 14, "snan": 15, "min": 16,
           "denorm": 17, "-denorm": 18, "max": 19, "-max": 20, "4095": 21, "4096": 22, "2^31": 23,
           "-2^31": 24, "8": 25, "12": 26, "16": 27, "20": 28, "1e-7": 29, "floor": 30, "-floor": 31,
           "3": 32, "below1": 33, "-0.5": 34, "1e10": 35}
BLOCKS = [0, 1, 2, 3, 7, 63, 64, 511, 512, 1000, 4097, 8192, -1, -8192]
MODES = {"silence": 0, "noise": 1, "specials": 2, "bits": 3, "tone": 4, "dc": 5, "clicks": 6}


def f(name):
    return bytes([SPECIAL[name]])


def plain(v):  # a setting 0..1 in 1/255 steps
    return bytes([160, round(v * 255)])


def idx(p):
    return bytes([p + 2])


def set_param(p, value):
    return bytes([1]) + idx(p) + (value if isinstance(value, bytes) else f(value))


def get_param(p):
    return bytes([3]) + idx(p)


def audio(frames, mode="noise", level="0.5", replacing=True, in_place=False, seed=12345):
    return (bytes([4 if replacing else 6, BLOCKS.index(frames), 1 if in_place else 0, MODES[mode]]) + f(level) +
            struct.pack("<I", seed))


def dispatch(opcode, index=0, value=0, opt="0", null=False, text=b""):
    out = bytes([0, (opcode + 4) % 64, 0]) + idx(index) + bytes([0, value & 0xFF]) + f(opt) + bytes([0 if null else 50])
    if opcode == 4 or not 0 <= opcode <= 24:  # these read a text for their buffer
        out += bytes([len(text) // 2]) + text
    return out


def mains(on):
    return bytes([7, 1 if on else 0])


def program(p):
    return bytes([8, p & 0xFF])


def rate(value):
    return bytes([9]) + (value if isinstance(value, bytes) else f(value))


def window(what, x=None, y=None, no_editor=False):
    """One editor window message: 0 placed, 1 paint, 2 timer, 3 left down at
    (x, y), 4 move to (x, y), 5 left up, 6 right down, 7 capture lost."""
    out = bytes([10, what | (0x80 if no_editor else 0)])
    for v in (x, y):
        if v is not None:
            out += bytes([(v + 8) % 2, (v + 8) // 2])
    return out


def press(x, y):
    return window(3, x, y) + window(4, min(x + 3, 503), min(y + 2, 503)) + window(5)


SEEDS = {
    "nan-every-parameter": b"".join(set_param(p, "nan") + audio(512) for p in range(25)),
    "inf-every-parameter": b"".join(set_param(p, "inf") + set_param(p, "-inf") + audio(64) for p in range(25)),
    "huge-levels": b"".join(set_param(p, "1e30") for p in range(3, 9)) + audio(4097, "noise", "1") +
                   b"".join(set_param(p, "max") for p in range(3, 9)) + audio(512, "tone"),
    "hostile-samples": audio(8192, "specials") + audio(8192, "bits", seed=99) + audio(512, "dc", "max") +
                       audio(512, "dc", "denorm") + audio(512, "clicks", "1e30") + audio(8192, "noise", "0.5"),
    "every-block-size": b"".join(audio(n, replacing=r, in_place=ip) for n in BLOCKS for r in (True, False)
                                 for ip in (False, True)),
    "programs-law-bypass": set_param(21, "1") + audio(512) + program(1) + set_param(0, "pad_max") + audio(1000) +
                           set_param(21, "0") + set_param(10, "2") + audio(512, "bits") + set_param(10, "2") +
                           audio(512, replacing=False, in_place=True) + program(0) + program(-1) + program(2) +
                           set_param(10, "3") + audio(63) + set_param(10, "-1") + audio(63),
    "bypass-hostile-input": set_param(10, "1") + audio(8192, "specials") + audio(512, "bits", replacing=False) +
                            audio(64, "specials", in_place=True, replacing=False) + set_param(10, "0") + audio(512),
    "pad-extremes": set_param(0, "1e30") + audio(1000) + set_param(0, "-inf") + set_param(1, "nan") + audio(1000) +
                    set_param(9, "-1e30") + audio(512) + set_param(9, "nan") + set_param(1, "2^31") + audio(4097) +
                    set_param(0, "-2^31") + set_param(9, "1e30") + audio(4097) + set_param(0, "denorm") + audio(64),
    "sample-rates": b"".join(rate(v) + audio(512) for v in ("nan", "inf", "-1", "0", "1e30", "2^31", "denorm")) +
                    rate(plain(0.2)) + audio(512),
    "every-opcode": b"".join(dispatch(op, index=3, value=1) for op in range(-4, 60) if op != 1) +
                    dispatch(4, text=b"a program name far longer than the twenty-four bytes it gets" * 3) +
                    dispatch(5) + dispatch(5, null=True) + dispatch(13, null=True) + dispatch(1) + audio(512),
    "suspend-in-between": audio(512, "dc", "1e30") + mains(False) + audio(1) + mains(True) + audio(7) + mains(False) +
                          set_param(18, "8") + audio(8192) + set_param(20, "1") + audio(512) + set_param(16, "1") +
                          audio(4097) + set_param(22, "1") + get_param(18) + get_param(20) + get_param(21) + audio(512),
    "editor-messages": dispatch(14) + window(0) + window(1) + window(2) + audio(8192) + audio(4097) +
                       b"".join(press(x, y) for x, y in ((0, 3), (304, 348), (450, 46), (425, 16), (440, 16),
                                                         (395, 60), (311, 177), (482, 177), (-8, -8), (503, 361))) +
                       window(3, 100, 100) + window(4, -8, 503) + window(7) + window(6) + window(1, no_editor=True) +
                       set_param(0, "nan") + set_param(1, "1e30") + set_param(9, "-inf") + set_param(3, "max") +
                       window(1) + window(2) + dispatch(19) + audio(4097) + audio(1000) + window(2) + dispatch(19) +
                       dispatch(15) + window(1) + dispatch(14) + dispatch(14) + window(1) + dispatch(1) +
                       dispatch(14) + window(0) + dispatch(13) + audio(512),
}

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "record")
os.makedirs(here, exist_ok=True)
for name, data in SEEDS.items():
    with open(os.path.join(here, "seed-" + name), "wb") as out:
        out.write(data)
print(f"{len(SEEDS)} seeds in {here}")
