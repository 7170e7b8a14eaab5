#!/usr/bin/python3
"""Find how many frames a host ran the plug-in before its export.

usage: align.py HOST.wav SILENCE.wav LEAD BLOCK OFFSET
HOST.wav is a host's render whose input starts with LEAD frames of silence;
SILENCE.wav is the command line's render, with the same parameters, of a
long stretch of silence. On silence the output is the dither alone, and the
dither follows the generator's position, which moves by four draws for every
frame processed, so the host's first LEAD frames equal the command line's
frames at P + OFFSET for exactly one pre-roll P, a multiple of BLOCK (1
tries every position). OFFSET is the host's own padding in front of the
input.
Prints P; exits 1 when no position matches.
"""
import sys
import warnings

import numpy as np
import scipy.io.wavfile as wf

warnings.simplefilter("ignore", wf.WavFileWarning)

# far below the dither's own size (about 1e-6), above the rounding of a
# different summing order on a mix bus
MATCH = 1e-7


def main(argv):
    if len(argv) != 6:
        sys.exit(__doc__)
    host = wf.read(argv[1])[1].astype(np.float64)
    silence = wf.read(argv[2])[1].astype(np.float64)
    lead, block, offset = int(argv[3]), int(argv[4]), int(argv[5])
    head = host[:lead]
    if len(head) < lead or not np.any(head):
        print(f"align: the host render does not start with {lead} frames of dither", file=sys.stderr)
        return 1
    # narrow the positions down sample by sample, then check the whole window
    track = silence[offset:]
    candidates = np.arange(0, len(track) - lead + 1, block)
    for j in range(lead):
        near = np.max(np.abs(track[candidates + j] - head[j]), axis=1) <= MATCH
        candidates = candidates[near]
        if len(candidates) <= 1:
            break
    if len(candidates) != 1:
        print(f"align: {len(candidates)} positions match the host's leading dither", file=sys.stderr)
        return 1
    pre = int(candidates[0])
    error = float(np.max(np.abs(track[pre:pre + lead] - head)))
    print(f"align: pre-roll {pre} frames, error {error:.3g}", file=sys.stderr)
    if error > MATCH:
        return 1
    print(pre)
    return 0


sys.exit(main(sys.argv))
