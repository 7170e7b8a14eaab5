#!/usr/bin/python3
"""Write the fixed host stimulus as 32-bit float WAV.

usage: stimulus.py OUT.wav RATE
       stimulus.py --stems DIR RATE

A stereo signal of 3 s: 0.25 s of silence, 0.75 s of noise (different in
each channel), a 1.5 s logarithmic sweep from 30 Hz to 18 kHz (the right
channel a quarter-period behind the left) and 0.5 s of silence. The leading
silence shows the dither alone, which tells how long a host ran the plug-in
before the export (align.py). --stems writes L.wav, C.wav, R.wav and S.wav,
four unrelated signals of the same shape.
"""
import sys

import numpy as np
import scipy.io.wavfile as wf

LEAD = 0.25  # seconds of leading silence, also read by run-hosts.sh


def stimulus(rate, seed):
    rng = np.random.default_rng(seed)
    lead = np.zeros((int(LEAD * rate), 2))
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
    tail = np.zeros((int(0.5 * rate), 2))
    return np.concatenate([lead, noise, sweep, tail])


def main(argv):
    stems = argv[1:2] == ["--stems"]
    if stems:
        argv = argv[:1] + argv[2:]
    if len(argv) != 3:
        sys.exit(__doc__)
    out, rate = argv[1], int(argv[2])
    if stems:
        for i, name in enumerate("LCRS"):
            wf.write(f"{out}/{name}.wav", rate, stimulus(rate, 1 + i).astype(np.float32))
    else:
        wf.write(out, rate, stimulus(rate, 0).astype(np.float32))


main(sys.argv)
