#!/usr/bin/env python3
"""Loudness delivery end to end: `encode --loudness/--spec` verified by
ffmpeg's ebur128 filter on the written file, the gain before the encoder
checked sample by sample, a too-hot input, pipes, and `check --report` opened
in headless Chromium.

usage: delivery_test.py VANTREL [--screenshot DIR]
  --screenshot DIR  also keep the report's screenshots there (qc-report.png,
                    qc-report-phone.png), as docs/ holds them
"""
import ctypes
import ctypes.util
import json
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

VANTREL = None
SHOTS = None


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def sox(*args):
    # -R: the same noise every run.
    r = run(["sox", "-R", *args])
    if r.returncode != 0:
        raise RuntimeError("sox " + " ".join(args) + ": " + r.stderr)


def ebur128(path):
    """ffmpeg's integrated loudness (LUFS) and true peak (dBTP) of a file."""
    r = run(["ffmpeg", "-hide_banner", "-nostats", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-"])
    summary = r.stderr[r.stderr.rfind("Summary:"):]
    i = re.search(r"I:\s+(-?[0-9.]+|-inf) LUFS", summary)
    peak = re.search(r"Peak:\s+(-?[0-9.]+|-inf) dBFS", summary)
    if not i or not peak:
        raise AssertionError("ffmpeg gave no summary:\n" + r.stderr[-2000:])
    return float(i.group(1)), float(peak.group(1))


def float_samples(path):
    """The samples of a 32-bit float WAV, interleaved."""
    with open(path, "rb") as f:
        data = f.read()
    at, fmt = 12, None
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + size]
        if tag == b"fmt ":
            fmt = struct.unpack("<H", body[:2])[0]
        elif tag == b"data":
            if fmt not in (3, 0xFFFE):
                raise AssertionError(path + ": not float")
            return struct.unpack("<%df" % (len(body) // 4), body)
        at += 8 + size + (size & 1)
    raise AssertionError(path + ": no data chunk")


def integrated(samples, rate=48000):
    """libebur128's integrated loudness of interleaved stereo samples."""
    lib = ctypes.CDLL(ctypes.util.find_library("ebur128") or "libebur128.so.1")
    lib.ebur128_init.restype = ctypes.c_void_p
    state = ctypes.c_void_p(lib.ebur128_init(2, rate, 1 << 0 | 1 << 2))  # EBUR128_MODE_M | _I
    buf = (ctypes.c_float * len(samples))(*samples)
    lib.ebur128_add_frames_float(state, buf, ctypes.c_size_t(len(samples) // 2))
    out = ctypes.c_double()
    lib.ebur128_loudness_global(state, ctypes.byref(out))
    lib.ebur128_destroy(ctypes.byref(state))
    return out.value


def gain_db(summary):
    m = re.search(r"([+-][0-9.]+) dB before the encoder", summary)
    if not m:
        raise AssertionError("no gain in the summary:\n" + summary)
    return float(m.group(1))


class Scratch(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="vantrel-delivery-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)


class EncodeToTarget(Scratch):
    # Inputs of several kinds, each made 12 s long by sox.
    INPUTS = {
        "quiet stereo pink noise, 24-bit": ["-r", "48000", "-b", "24", "-c", "2", "{}", "synth", "12", "pinknoise",
                                            "channels", "2", "delay", "0", "0.05", "gain", "-32"],
        "mono bursts, 44.1 kHz 16-bit": ["-r", "44100", "-b", "16", "-c", "1", "{}", "synth", "12", "pinknoise",
                                         "tremolo", "2", "90", "gain", "-18"],
        "a loud sine, float": ["-r", "48000", "-e", "floating-point", "-b", "32", "-c", "2", "{}", "synth", "12",
                               "sine", "997", "gain", "-4"],
        "loud then 30 dB quieter": ["-r", "48000", "-b", "24", "-c", "2", "{}", "synth", "12", "pinknoise",
                                    "gain", "-20", "fade", "0", "12", "6"],
    }

    def make(self, what):
        out = self.path("in.wav")
        sox("-n", *[a.replace("{}", out) for a in self.INPUTS[what]])
        return out

    def test_hits_minus_23_and_minus_24(self):
        for what in self.INPUTS:
            src = self.make(what)
            for target in (-23.0, -24.0):
                with self.subTest(what=what, target=target):
                    out = self.path("out.wav")
                    r = run([VANTREL, "encode", src, out, "--loudness", str(target)])
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    lufs, peak = ebur128(out)
                    self.assertLessEqual(abs(lufs - target), 0.1, f"ffmpeg reads {lufs}\n{r.stdout}")
                    m = re.search(r"loudness  (-[0-9.]+) LUFS integrated", r.stdout)
                    self.assertTrue(m, r.stdout)
                    self.assertLessEqual(abs(float(m.group(1)) - target), 0.1, r.stdout)
                    self.assertLessEqual(peak, -1.0 + 0.1, r.stdout)

    def test_atsc_standard(self):
        src = self.make("mono bursts, 44.1 kHz 16-bit")
        out = self.path("out.wav")
        r = run([VANTREL, "encode", src, out, "--spec", "atsc-a85"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("ATSC A/85", r.stdout)
        lufs, peak = ebur128(out)
        self.assertLessEqual(abs(lufs + 24.0), 0.1)
        self.assertLessEqual(peak, -2.0 + 0.1)
        c = run([VANTREL, "check", out, "--spec", "atsc-a85", "--json"])
        self.assertTrue(json.loads(c.stdout)["delivery"]["pass"], c.stdout)

    # With the dither off and a float output, the encoding at a gain is the
    # plain encoding times that gain, sample for sample, but for the
    # plug-in's own noise floor (about -114 dBFS, there in silence too), which
    # does not scale: the encoder is linear, so the loudness moves by exactly
    # the gain.
    def test_the_gain_before_the_encoder_scales_its_output(self):
        src = self.make("quiet stereo pink noise, 24-bit")
        silence = self.path("silence.wav")
        sox("-n", "-r", "48000", "-b", "24", "-c", "2", silence, "trim", "0", "12")
        plain, gained, floor = self.path("plain.wav"), self.path("gained.wav"), self.path("floor.wav")
        common = ["--dither", "0", "--format", "float"]
        self.assertEqual(run([VANTREL, "encode", src, plain, *common]).returncode, 0)
        self.assertEqual(run([VANTREL, "encode", silence, floor, *common]).returncode, 0)
        r = run([VANTREL, "encode", src, gained, *common, "--loudness", "-23"])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        said = gain_db(r.stdout)
        self.assertGreater(said, 10)  # a real gain: about +16 dB
        a, b, z = float_samples(plain), float_samples(gained), float_samples(floor)
        self.assertEqual(len(a), len(b))
        g = sum(x * y for x, y in zip(a, b)) / sum(x * x for x in a)
        self.assertAlmostEqual(20 * math.log10(g), said, delta=0.006)  # as printed, to 0.01 dB
        rms = lambda v: math.sqrt(sum(t * t for t in v) / len(v))
        departure, noise = rms([y - g * x for x, y in zip(a, b)]), rms(z)
        self.assertGreater(noise, 0)
        self.assertLess(departure, 1.2 * (g + 1) * noise, f"gain {g}: departs by {departure}, floor {noise}")
        self.assertLess(departure, 1e-3 * rms(b))
        # The loudness, to a hundredth, as libebur128 measures both files.
        moved = integrated(b) - integrated(a)
        self.assertAlmostEqual(moved, 20 * math.log10(g), delta=0.01)

    # Short loud clicks over quiet noise: -23 LUFS would put the clicks far
    # over the ceiling. The summary says by how much and what it delivered.
    def test_too_hot_reports_the_ceiling(self):
        noise, clicks, src = self.path("noise.wav"), self.path("clicks.wav"), self.path("hot.wav")
        sox("-n", "-r", "48000", "-b", "24", "-c", "2", noise, "synth", "10", "pinknoise", "gain", "-30")
        sox("-n", "-r", "48000", "-b", "24", "-c", "2", clicks, "synth", "0.0005", "sine", "2000", "gain", "-1",
            "pad", "0", "1.9995", "repeat", "4")
        sox("-m", "-v", "1", noise, "-v", "1", clicks, src)
        out = self.path("out.wav")
        r = run([VANTREL, "encode", src, out, "--spec", "ebu-r128"])
        self.assertEqual(r.returncode, 6, r.stdout + r.stderr)
        m = re.search(r"-23.0 LUFS would put the true peak at \+([0-9.]+) dBTP, ([0-9.]+) dB over the ceiling; "
                      r"delivered (-[0-9.]+) LUFS instead", r.stdout)
        self.assertTrue(m, r.stdout)
        over, delivered = float(m.group(2)), float(m.group(3))
        self.assertGreater(over, 5)
        self.assertIn("FAIL", r.stdout)
        lufs, peak = ebur128(out)
        self.assertLessEqual(abs(lufs - delivered), 0.1, r.stdout)
        self.assertLessEqual(abs(lufs - (-23.0 - over)), 0.15, r.stdout)
        self.assertLessEqual(peak, -1.0 + 0.1, r.stdout)
        self.assertGreater(peak, -1.0 - 0.5, r.stdout)  # delivered at the ceiling, not below it
        # check says the same of the file, and a custom target at what was delivered passes.
        c = run([VANTREL, "check", out, "--spec", "ebu-r128", "--json"])
        self.assertEqual(c.returncode, 6, c.stdout + c.stderr)
        checks = json.loads(c.stdout)["delivery"]["checks"]
        self.assertEqual([x["pass"] for x in checks], [False, True], c.stdout)
        self.assertRegex(checks[0]["reason"], r"^1[0-9]\.[0-9] LU too quiet$")
        c = run([VANTREL, "check", out, "--target", "%.1f" % delivered, "--tolerance", "0.2"])
        self.assertIn("custom target: PASS", c.stdout)
        self.assertNotEqual(c.returncode, 6, c.stdout)

    def test_pipes(self):
        src = self.make("quiet stereo pink noise, 24-bit")
        wav = open(src, "rb").read()
        # Standard input is read once; two passes need it twice.
        r = subprocess.run([VANTREL, "encode", "-", self.path("out.wav"), "--loudness", "-23"], input=wav,
                           capture_output=True)
        self.assertEqual(r.returncode, 2)
        self.assertIn(b"--loudness: reads standard input twice", r.stderr)
        self.assertFalse(os.path.exists(self.path("out.wav")))
        fifo = self.path("fifo.wav")
        os.mkfifo(fifo)
        r = run([VANTREL, "encode", fifo, self.path("out.wav"), "--spec", "ebu-r128"])
        self.assertEqual(r.returncode, 2)
        self.assertIn("--spec: reads", r.stderr)
        # Standard output as OUT is written once, by the second pass.
        with open(self.path("piped.wav"), "wb") as out:
            p = subprocess.Popen([VANTREL, "encode", src, "-", "--loudness", "-24"], stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
            data, err = p.communicate()
            out.write(data)
        self.assertEqual(p.returncode, 0, err)
        self.assertIn(b"-24.0 LUFS", err)
        lufs, _ = ebur128(self.path("piped.wav"))
        self.assertLessEqual(abs(lufs + 24.0), 0.1)


def chromium():
    for name in (os.environ.get("CHROMIUM"), "chromium", "chromium-browser", "google-chrome"):
        if name and shutil.which(name):
            return shutil.which(name)
    raise AssertionError("no chromium on PATH (Debian's package chromium; or set CHROMIUM)")


def browse(url, profile, *args):
    flags = ["--headless", "--disable-gpu", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--no-first-run", "--disable-quic", "--hide-scrollbars",
             "--user-data-dir=" + profile]
    # Chromium will not start as root with its sandbox; users are not root.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")
    return subprocess.run([chromium(), *flags, *args, url], capture_output=True, text=True, timeout=120)


def page_requests(netlog):
    """What a page asked the network for, from Chromium's net log: requests in
    the page's own (file://) isolation key. Chromium's own background
    requests (update checks, accounts) run in none and are not the page's."""
    with open(netlog) as f:
        events = json.load(f)["events"]
    return {e["params"]["url"] for e in events
            if "file://" in e.get("params", {}).get("network_isolation_key", "")
            and not e["params"].get("url", "file:").startswith("file:")}


class Report(Scratch):
    # A mix as four stems, L C R S: dialogue in C, music in L and R, a 2 s
    # surround effect, then a surround ending; quiet, so that the encode lifts
    # it to -23 LUFS.
    def make_mix(self):
        mono, wide, parts = self.path("mono.wav"), self.path("wide.wav"), []
        sox("-n", "-r", "48000", "-b", "24", "-c", "1", mono, "synth", "36", "pinknoise", "tremolo", "0.7", "60",
            "gain", "-30")
        sox(mono, wide, "channels", "2", "delay", "0", "0.03")
        for name, source, start, length, remix in (("a", mono, 0, 10, ["0", "1", "0", "0"]),
                                                   ("b", wide, 10, 8, ["1", "0", "2", "0"]),
                                                   ("c", mono, 18, 2, ["0", "0", "0", "1"]),
                                                   ("d", wide, 20, 8, ["1", "1", "2", "0"]),
                                                   ("e", mono, 28, 8, ["0", "0", "0", "1"])):
            part = self.path(name + ".wav")
            sox(source, part, "trim", str(start), str(length), "remix", *remix)
            parts.append(part)
        mix = self.path("mix.wav")
        sox(*parts, mix)
        return mix

    def test_the_delivered_mix_and_its_page(self):
        mix, ltrt, page = self.make_mix(), self.path("mix-LtRt.wav"), self.path("report.html")
        # Named as typed, in the folder they are in: the page shows the name.
        e = run([VANTREL, "encode", "mix.wav", "--layout", "LCRS", "mix-LtRt.wav", "--spec", "ebu-r128"], cwd=self.dir)
        self.assertEqual(e.returncode, 0, e.stdout + e.stderr)
        lufs, peak = ebur128(ltrt)
        self.assertLessEqual(abs(lufs + 23.0), 0.1, e.stdout)
        self.assertLessEqual(peak, -1.0)
        c = run([VANTREL, "check", "mix-LtRt.wav", "--spec", "ebu-r128", "--report", "report.html", "--json"],
                cwd=self.dir)
        figures = json.loads(c.stdout)
        self.assertTrue(figures["delivery"]["pass"], c.stdout)
        self.assertAlmostEqual(figures["loudness_lufs"], lufs, delta=0.1)
        kinds = {w["kind"] for w in figures["warnings"]}
        self.assertEqual(c.returncode, 1 if kinds else 0)
        self.assertIn("surround", kinds, c.stdout)
        surround = [w for w in figures["warnings"] if w["kind"] == "surround"]
        self.assertAlmostEqual(surround[-1]["end"], 36.0, delta=0.01)
        self.assertGreater(surround[-1]["start"], 27.5, c.stdout)

        profile = self.path("profile")
        netlog = self.path("netlog.json")
        url = "file://" + page
        dom = browse(url, profile, "--dump-dom", "--log-net-log=" + netlog)
        self.assertEqual(dom.returncode, 0, dom.stderr[-2000:])
        html = dom.stdout
        self.assertIn("PASS: EBU R 128 met", html)
        self.assertRegex(html, r"integrated loudness</td><td class=\"num\">-23\.[0-9] LUFS")
        for plot in ("plot-loudness", "plot-true-peak", "plot-correlation", "plot-steering"):
            svg = re.search(r'<svg id="%s".*?</svg>' % plot, html, re.S)
            self.assertTrue(svg, plot + " missing")
            points = sum(len(p.split()) for p in re.findall(r'<polyline class="series[^"]*" points="([^"]*)"',
                                                            svg.group(0)))
            self.assertGreater(points, 50, plot + " has no data")
        self.assertGreaterEqual(html.count('class="mark mark-surround"'), 4)  # on every plot
        # Nothing from outside: no reference in the page, no request in the browser's own log.
        self.assertNotRegex(html, r'(src|href)=|url\(|@import')
        self.assertEqual(page_requests(netlog), set())
        # ...which the log would show: a page with one outside image.
        bad, badlog = self.path("outside.html"), self.path("outside.json")
        with open(bad, "w") as f:
            f.write('<html><body><img src="http://example.invalid/x.png"></body></html>')
        browse("file://" + bad, self.path("profile2"), "--dump-dom", "--log-net-log=" + badlog)
        self.assertEqual(page_requests(badlog), {"http://example.invalid/x.png"})

        for width, name in ((1280, "qc-report.png"), (390, "qc-report-phone.png")):
            shot = self.path(name)
            r = browse(url, profile, "--window-size=%d,%d" % (width, 2500 if width > 600 else 3200), "--screenshot=" + shot)
            self.assertEqual(r.returncode, 0, r.stderr[-2000:])
            with open(shot, "rb") as f:
                png = f.read()
            self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack(">I", png[16:20])[0], width)
            self.assertGreater(len(png), 40000, name + " looks blank")
            if SHOTS:
                shutil.copy(shot, os.path.join(SHOTS, name))


if __name__ == "__main__":
    argv = sys.argv[1:]
    if not argv:
        sys.exit(__doc__)
    VANTREL = os.path.abspath(argv.pop(0))
    if argv[:1] == ["--screenshot"]:
        SHOTS = os.path.abspath(argv[1])
        argv = argv[2:]
    unittest.main(argv=[sys.argv[0], *argv], verbosity=2)
