#!/usr/bin/python3
"""Write the fixed host stimulus as 32-bit float WAV.

usage: stimulus.py OUT.wav RATE [LEAD TAIL]
       stimulus.py --stems DIR RATE [LEAD TAIL]

A stereo signal of 3 s: 0.75 s of noise (different in each channel), a 1.5 s
logarithmic sweep from 30 Hz to 18 kHz (the right channel a quarter-period
behind the left) and 0.75 s of silence. LEAD and TAIL add that many samples
of silence before and after (a host's own padding, to build the same input
for the command line). --stems writes L.wav, C.wav, R.wav and S.wav, four
unrelated stereo signals of the same length built the same way.
"""
import sys

import numpy as np
import scipy.io.wavfile as wf


def stimulus(rate, seed):
    rng = np.random.default_rng(seed)
    noise = 0.2 * rng.standard_normal((int(0.75 * rate), 2))
    n = int(1.5 * rate)
    t = np.arange(n) / rate
    f0, f1 = 30.0 * (1 + 0.1 * seed), 18000.0
    k = np.log(f1 / f0) / 1.5
    phase = 2 * np.pi * f0 * (np.exp(k * t) - 1) / k
    sweep = 0.4 * np.stack([np.sin(phase), np.sin(phase - np.pi / 2)], 1)
    # short fades keep the sweep's ends from clicking
    ramp = np.minimum(1.0, np.minimum(np.arange(n), n - 1 - np.arange(n)) / (0.005 * rate))
    sweep *= ramp[:, None]
    silence = np.zeros((int(0.75 * rate), 2))
    return np.concatenate([noise, sweep, silence])


def write(path, rate, x, lead, tail):
    x = np.concatenate([np.zeros((lead, 2)), x, np.zeros((tail, 2))])
    wf.write(path, rate, x.astype(np.float32))


def main(argv):
    stems = argv[1:2] == ["--stems"]
    if stems:
        argv = argv[:1] + argv[2:]
    if len(argv) not in (3, 5):
        sys.exit(__doc__)
    out, rate = argv[1], int(argv[2])
    lead, tail = (int(argv[3]), int(argv[4])) if len(argv) == 5 else (0, 0)
    if stems:
        for i, name in enumerate("LCRS"):
            write(f"{out}/{name}.wav", rate, stimulus(rate, 1 + i), lead, tail)
    else:
        write(out, rate, stimulus(rate, 0), lead, tail)


main(sys.argv)
