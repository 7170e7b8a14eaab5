#!/usr/bin/env python3
"""Draws the editor's panel bitmaps.

    panelgen.py OUTDIR [--scale 1|1.5|2] [--preview FILE.png]

Writes one BMP per bitmap resource name into OUTDIR (8-bit palette DIBs,
4-bit for PAN_ICON and CLIP_ON) and, at 1x, LOGO.bmp, the settings dialog's
picture. At 1.5x and 2x the same pictures are drawn again at that many
pixels per panel pixel, their files named NAME_150.bmp and NAME_200.bmp.
The output depends on nothing but this source, so every build draws the
same panel. --preview also writes a PNG of the assembled panel.
"""

import argparse
import math
import os
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from raster import Img, decode_indexed, mix, png_bytes, save_bmp  # noqa: E402

# Positions the editor draws at; they must agree with editor/panel_layout.h.
PAD = (20, 43, 274)
METER_X = [318, 332, 346, 360, 391, 405]
METER_LABELS = ["L", "C", "R", "S", "Lt", "Rt"]
METER_TOP, METER_ROWS, CLIP_TOP = 28, 98, 18
BAR_X = 328
BAR_Y = [161, 182, 203, 225, 265, 286, 326]
READOUT_X = 434
READOUT_Y = [158, 179, 201, 223, 262, 283, 323]
SLIDER_LABELS = ["L", "C", "R", "S", "Lt", "Rt", "Ls"]
CONFIG, HELP, BYPASS, CLIP_RESET = (420, 17), (420, 46), (420, 100), (373, 16)

# Palette of the panel.
PANEL_TOP, PANEL_BOTTOM = (84, 88, 95), (52, 55, 61)
PLATE_TOP, PLATE_BOTTOM = (62, 66, 72), (44, 47, 52)
EDGE_LIGHT, EDGE_DARK = (140, 145, 152), (18, 19, 22)
RECESS = (30, 32, 36)
LABEL, ENGRAVE = (230, 226, 212), (20, 21, 24)
CAPTION = (226, 172, 74)
SCALE = (196, 192, 178)
METAL_LIGHT, METAL_DARK = (214, 217, 222), (118, 122, 129)

# LED colours, lit and unlit, from the top of a column down.
LED_ZONES = [
    (88, (255, 52, 40), (74, 18, 16)),     # above -1 dB: red
    (70, (255, 146, 34), (76, 42, 14)),    # -3 to -1 dB: orange
    (50, (250, 228, 56), (66, 60, 16)),    # -6 to -3 dB: yellow
    (0, (84, 232, 78), (18, 60, 20)),      # below -6 dB: green
]


def led_zone(threshold):
    for level, lit, unlit in LED_ZONES:
        if threshold >= level:
            return lit, unlit
    return LED_ZONES[-1][1], LED_ZONES[-1][2]


def rounded(x0, y0, x1, y1, r):
    """Inside test of a rounded rectangle spanning [x0, x1) x [y0, y1)."""
    def inside(x, y):
        if x < x0 or x >= x1 or y < y0 or y >= y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


def plate(img, x0, y0, x1, y1, seed):
    """A recessed sub-panel: darker brushed fill inside a sunken edge."""
    img.vgrad(x0, y0, x1 + 1, y1 + 1, [(0.0, PLATE_TOP), (1.0, PLATE_BOTTOM)])
    img.noise(x0, y0, x1 + 1, y1 + 1, 4.0, seed, streak=3.0)
    img.bevel(x0, y0, x1, y1, EDGE_LIGHT, EDGE_DARK, raised=False)


def screw(img, cx, cy):
    img.disc(cx, cy, 3.4, (28, 29, 32))
    img.shape(cx - 4, cy - 4, cx + 4, cy + 4, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= 2.8 ** 2,
              lambda x, y: mix(METAL_LIGHT, METAL_DARK, min(1.0, max(0.0, (x + y - cx - cy + 3) / 6.0))))
    img.stroke([(cx - 2.0, cy + 1.6, cx + 2.0, cy - 1.6)], 0.9, (40, 42, 46))


def label(img, x, y, s, colour=LABEL, scale=1):
    img.text(x, y, s, colour, scale, shadow=(ENGRAVE, 1, 1))


def label_centred(img, cx, y, s, colour=LABEL, scale=1):
    img.text_centred(cx, y, s, colour, scale, shadow=(ENGRAVE, 1, 1))


def speaker(img, cx, top):
    """A studio monitor seen from the front: cabinet, tweeter and woofer."""
    x0, x1, y1 = cx - 9.0, cx + 9.0, top + 27.0
    img.shape(x0 - 1, top - 1, x1 + 1, y1 + 1, rounded(x0 - 0.5, top - 0.5, x1 + 0.5, y1 + 0.5, 3.0), (14, 15, 17))
    img.shape(x0, top, x1, y1, rounded(x0, top, x1, y1, 2.5),
              lambda x, y: mix((74, 78, 85), (38, 40, 44), (y - top) / 27.0))
    img.stroke([(x0 + 2.5, top + 0.9, x1 - 2.5, top + 0.9)], 0.8, (120, 125, 132), 0.8)
    tweeter_y, woofer_y = top + 6.5, top + 17.5
    img.disc(cx, tweeter_y, 3.3, (150, 154, 160))
    img.disc(cx, tweeter_y, 2.4, (24, 25, 28))
    img.disc(cx - 0.6, tweeter_y - 0.6, 0.9, (200, 204, 210))
    img.disc(cx, woofer_y, 6.9, (156, 160, 166))
    img.disc(cx, woofer_y, 6.0, (26, 27, 30))
    img.shape(cx - 6, woofer_y - 6, cx + 6, woofer_y + 6,
              lambda x, y: (x - cx) ** 2 + (y - woofer_y) ** 2 <= 4.9 ** 2,
              lambda x, y: mix((112, 116, 123), (52, 54, 58), min(1.0, max(0.0, (x + y - cx - woofer_y + 5) / 10.0))))
    img.disc(cx, woofer_y, 1.9, (186, 189, 194))


# --- the pictures

def pan_area(s):
    n = PAD[2]
    img = Img(n, n, scale=s)

    def glow(x, y):
        # A faint glow where the listener sits, at the middle of the bottom.
        d = math.hypot((x - 137) / 274.0, (y - 274) / 274.0)
        g = max(0.0, 1.0 - d * 1.3)
        return (8 + 10 * g, 16 + 22 * g, 20 + 22 * g)

    img.field(0, 0, n, n, glow)
    img.bevel(0, 0, n - 1, n - 1, (46, 82, 84), (46, 82, 84))
    grid = (58, 126, 118)
    cols = [0.5 + i * 68.25 for i in range(5)]
    rows = [0.5 + i * 68.25 for i in range(3)]
    segs = [(c, rows[0], c, rows[-1]) for c in cols] + [(cols[0], r, cols[-1], r) for r in rows]
    img.stroke(segs, 1.0, grid)
    rays = [(137.0, 273.5, c, rows[-1]) for c in cols]
    img.stroke(rays, 1.0, (42, 96, 92))
    # The listener.
    img.stroke([(137 + 5 * math.cos(math.radians(a)), 268 + 5 * math.sin(math.radians(a)),
                 137 + 5 * math.cos(math.radians(a + 30)), 268 + 5 * math.sin(math.radians(a + 30)))
                for a in range(180, 360, 30)], 1.0, (80, 150, 140))
    return img


def pan_icon(s):
    img = Img(12, 12, (120, 124, 130), s)
    img.bevel(0, 0, 11, 11, (226, 228, 232), (92, 95, 100))
    img.bevel(1, 1, 10, 10, (178, 181, 186), (140, 143, 148))
    img.field(2, 2, 10, 10, lambda x, y: mix((70, 130, 255), (22, 52, 170), (x + y - 4) / 12.0))
    img.put(3, 3, (190, 215, 255))
    img.put(4, 3, (130, 170, 255))
    img.put(3, 4, (130, 170, 255))
    return img


def slider_back(s):
    img = Img(101, 16, (22, 24, 27), s)
    img.vgrad(1, 1, 100, 15, [(0.0, (14, 15, 17)), (0.3, (24, 26, 29)), (1.0, (30, 32, 36))])
    img.bevel(0, 0, 100, 15, (12, 13, 15), (108, 113, 120), raised=True)
    img.hline(1, 99, 7, (10, 11, 12))
    img.hline(1, 99, 8, (12, 13, 14))
    img.hline(1, 99, 9, (40, 43, 47))
    for x in range(5, 100, 10):
        img.vline(x, 2, 3, (58, 62, 68))
        img.vline(x, 12, 13, (58, 62, 68))
    return img


def slider_amount(back):
    img = back.blank()
    img.paste(back, 0, 0)
    # The bar: a lit amber strip with a bright top edge and a slight ribbing.
    for y in range(4, 12):
        t = (y - 4) / 7.0
        c = mix((255, 214, 120), (206, 122, 24), t) if t < 0.6 else mix((206, 122, 24), (132, 70, 14), (t - 0.6) / 0.4)
        for x in range(1, 93):
            k = 0.88 if x % 3 == 0 else 1.0
            img.put(x, y, (c[0] * k, c[1] * k, c[2] * k))
    img.hline(1, 92, 3, (90, 60, 24))
    img.hline(1, 92, 12, (60, 38, 14))
    # The knob: eight columns, a metal pointer aiming right.
    outline = (22, 23, 26)
    body = [(92.6, 1.0), (97.0, 1.0), (100.4, 8.0), (97.0, 15.0), (92.6, 15.0)]
    img.polygon(body, outline)
    inner = [(93.6, 2.0), (96.6, 2.0), (99.2, 8.0), (96.6, 14.0), (93.6, 14.0)]
    img.polygon(inner, lambda x, y: mix((246, 247, 250), (128, 132, 140), (y - 2) / 12.0))
    img.vline(95, 4, 11, (70, 72, 78))
    img.vline(96, 4, 11, (236, 238, 242))
    return img


def readout_box(s):
    img = Img(43, 19, scale=s)
    img.vgrad(0, 0, 43, 19, [(0.0, (6, 10, 10)), (1.0, (16, 26, 25))])
    img.bevel(0, 0, 42, 18, (12, 13, 15), (112, 117, 124), raised=True)
    img.hline(1, 41, 1, (4, 6, 6))
    return img


def led_column(lit, s):
    img = Img(10, METER_ROWS, scale=s)
    shade = [None, 0.78, 0.94, 1.0, 1.0, 0.97, 0.92, 0.85, 0.74, None]
    for r in range(METER_ROWS):
        threshold = METER_ROWS - r
        on, off = led_zone(threshold)
        gap = (METER_ROWS - 1 - r) % 3 == 2
        for x in range(10):
            if shade[x] is None:
                img.put(x, r, (26, 27, 30))
            elif gap:
                img.put(x, r, (10, 10, 12))
            else:
                base = on if lit else off
                c = tuple(v * shade[x] for v in base)
                if lit and x in (2, 3):
                    c = mix(c, (255, 255, 255), 0.28)
                img.put(x, r, c)
    return img


def clip_light(lit, s):
    img = Img(10, 7, (24, 25, 28), s)
    body = (255, 44, 30) if lit else (78, 16, 14)
    for y in range(1, 6):
        for x in range(1, 9):
            img.put(x, y, tuple(v * (1.0 - 0.08 * abs(y - 2.5)) for v in body))
    if lit:
        img.hline(2, 4, 2, (255, 178, 160))
        img.put(2, 3, (255, 120, 100))
    else:
        img.hline(2, 4, 2, (118, 40, 36))
    return img


def button(text, down, s, lamp=None):
    """A 61 x 30 push button on its dark bay; the last column never shows."""
    img = Img(61, 30, RECESS, s)
    x0, y0, x1, y1 = 1.0, 1.0, 59.0, 29.0
    img.shape(0, 0, 60, 30, rounded(x0, y0, x1, y1, 3.5), (16, 17, 19))
    top, bottom = ((126, 130, 136), (170, 174, 180)) if down else ((212, 215, 220), (132, 136, 142))
    img.shape(0, 0, 60, 30, rounded(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 2.6),
              lambda x, y: mix(top, bottom, (y - 2) / 25.0))
    if down:
        img.hline(3, 56, 2, (96, 99, 104))
        img.vline(2, 3, 26, (108, 111, 116))
    else:
        img.hline(4, 55, 2, (246, 247, 249))
        img.hline(4, 55, 27, (96, 99, 104))
    shift = 1 if down else 0
    text_x = 30 + shift
    if lamp is not None:
        lit = (255, 70, 44) if down else (92, 28, 22)
        img.shape(4, 10, 12, 20, rounded(5.0 + shift, 11.0 + shift, 10.0 + shift, 19.0 + shift, 1.5), (30, 20, 20))
        img.shape(4, 10, 12, 20, rounded(6.0 + shift, 12.0 + shift, 9.0 + shift, 18.0 + shift, 1.0), lit)
        if down:
            img.put(6 + shift, 12 + shift, (255, 190, 170))
        text_x = 34 + shift
    img.text_centred(text_x, 11 + shift, text, (28, 30, 34), shadow=((232, 234, 238), 0, 1) if not down else None)
    return img


def clip_reset_button(down, s):
    img = Img(17, 18, RECESS, s)
    img.shape(0, 0, 17, 18, rounded(0.5, 0.5, 16.5, 17.5, 2.5), (16, 17, 19))
    top, bottom = ((124, 128, 134), (168, 172, 178)) if down else ((214, 217, 222), (128, 132, 138))
    img.shape(0, 0, 17, 18, rounded(1.5, 1.5, 15.5, 16.5, 1.8), lambda x, y: mix(top, bottom, (y - 1) / 15.0))
    if not down:
        img.hline(3, 13, 2, (246, 247, 249))
    s = 1 if down else 0
    img.text(6 + s, 5 + s, "R", (150, 24, 20))
    return img


def logo():
    img = Img(200, 60)
    img.vgrad(0, 0, 200, 60, [(0.0, (40, 44, 52)), (0.55, (22, 24, 29)), (1.0, (12, 13, 16))])
    img.noise(0, 0, 200, 60, 3.0, 1999, streak=2.0)
    img.bevel(0, 0, 199, 59, (96, 100, 108), (8, 8, 10))
    w, _ = Img.text_size("VANTREL", 4, 2)
    x = (200 - w) // 2
    img.text(x + 2, 7, "VANTREL", (6, 6, 8), 4, spacing=2)
    gold = [(0.0, (255, 226, 150)), (0.5, (232, 168, 62)), (1.0, (150, 92, 24))]
    tmp = Img(200, 60, (0, 0, 0))
    tmp.text(x, 5, "VANTREL", (255, 255, 255), 4, spacing=2)
    for yy in range(60):
        c = mix(gold[0][1], gold[1][1], min(1.0, max(0.0, (yy - 5) / 14.0))) if yy < 19 else \
            mix(gold[1][1], gold[2][1], min(1.0, max(0.0, (yy - 19) / 14.0)))
        for xx in range(200):
            a = tmp.get(xx, yy)[0] / 255.0
            if a > 0:
                img.pput(xx, yy, c, a)
    img.hline(20, 179, 38, (232, 168, 62), 0.6)
    img.text_centred(100, 43, "SURROUND PANNER  Lt/Rt ENCODER", (210, 208, 200))
    return img


def main_screen(p, s):
    img = Img(493, 362, scale=s)
    img.vgrad(0, 0, 493, 362, [(0.0, PANEL_TOP), (1.0, PANEL_BOTTOM)])
    img.noise(0, 0, 493, 362, 5.0, 7, streak=4.0)
    img.bevel(0, 0, 492, 361, EDGE_LIGHT, EDGE_DARK, width=2)

    # Pan section: the pad in its well, front speakers above, surround below.
    plate(img, 6, 6, 305, 355, 11)
    img.bevel(17, 40, 296, 319, EDGE_DARK, EDGE_LIGHT, raised=False, width=2)
    img.bevel(19, 42, 294, 317, (8, 9, 10), (8, 9, 10))
    img.paste(p["PAN_AREA"], *PAD[:2])
    # Labels face the middle of the pad.
    for cx, name, lx in ((34, "L", 48), (157, "C", 171), (280, "R", 261)):
        speaker(img, cx, 8)
        label(img, lx, 18, name)
    speaker(img, 157, 324)
    label(img, 171, 334, "S")
    label(img, 24, 326, "VANTREL", LABEL, 2)
    label(img, 25, 345, "BRENNICK", CAPTION)
    for i, line in enumerate(("SURROUND PANNER", "MATRIX ENCODER")):
        w, _ = Img.text_size(line)
        label(img, 296 - w, 328 + 11 * i, line, LABEL if i == 0 else CAPTION)
    for cx, cy in ((11, 11), (300, 11), (11, 350), (300, 350)):
        screw(img, cx, cy)

    # Meter bay: six LED columns, clip sockets, scale and labels.
    plate(img, 310, 8, 417, 144, 13)
    for x, name in zip(METER_X, METER_LABELS):
        img.bevel(x - 1, METER_TOP - 1, x + 10, METER_TOP + METER_ROWS, EDGE_DARK, (96, 100, 106), raised=False)
        img.paste(p["LED_OFF"], x, METER_TOP)
        img.bevel(x - 1, CLIP_TOP - 1, x + 10, CLIP_TOP + 7, EDGE_DARK, (96, 100, 106), raised=False)
        img.paste(p["CLIP_OFF"], x, CLIP_TOP)
        label_centred(img, x + 5, 130, name)
    img.rect(372, 15, 391, 35, RECESS)
    for dB in (-1, -3, -6, -9, -15, -21):
        level = int(round(98 * 10 ** (dB / 20.0)))
        y = METER_TOP + METER_ROWS - level
        # The two lowest marks are close: their numbers sit above and below.
        text_y = {-15: y - 7, -21: y + 1}.get(dB, y - 3)
        img.text_centred(381, text_y, str(dB), SCALE, shadow=(ENGRAVE, 1, 1))
        for x0, x1 in ((371, 372), (329, 330), (343, 344), (357, 358), (389, 389), (415, 416), (314, 316)):
            img.hline(x0, x1, y, SCALE)
    label_centred(img, 381, 130, "dB", CAPTION)

    # Button bays.
    for x0, y0, x1, y1 in ((417, 14, 482, 78), (417, 97, 482, 132)):
        img.rect(x0, y0, x1 + 1, y1 + 1, RECESS)
        img.bevel(x0, y0, x1, y1, EDGE_DARK, EDGE_LIGHT, raised=False)
    label_centred(img, 450, 85, "SETUP", CAPTION)

    # Slider groups: feed levels, output levels, surround limit.
    groups = ((147, 251, "FEED LEVELS"), (253, 312, "OUTPUT LEVELS"), (314, 355, "SURROUND LIMIT"))
    for y0, y1, caption in groups:
        plate(img, 307, y0, 488, y1, y0)
        label(img, 330, y0 + 3, caption, CAPTION)
    for row, (y, ry, name) in enumerate(zip(BAR_Y, READOUT_Y, SLIDER_LABELS)):
        img.bevel(BAR_X - 1, y - 1, BAR_X + 101, y + 16, (40, 42, 46), (120, 125, 132), raised=False)
        img.paste(p["VOLUME_SLIDER_BACK"], BAR_X, y)
        img.bevel(READOUT_X - 1, ry - 1, READOUT_X + 43, ry + 19, (40, 42, 46), (120, 125, 132), raised=False)
        img.paste(p["DB_TEXT_BACKGROUND"], READOUT_X, ry)
        label(img, 313 if len(name) > 1 else 316, y + 4, name)
        # Marks under the trough where the knob's point stands: 0 dB for the
        # levels, 0, 50 and 100 % for the limit.
        marks = (57,) if row < 6 else (0, 45.5, 91)
        for pos in marks:
            mx = BAR_X + pos + 6
            img.polygon([(mx - 2.5, y + 19.5), (mx + 2.5, y + 19.5), (mx, y + 16.6)], SCALE)
    return img


def build(s):
    p = {}
    p["PAN_AREA"] = pan_area(s)
    p["PAN_ICON"] = pan_icon(s)
    p["VOLUME_SLIDER_BACK"] = slider_back(s)
    p["VOLUME_SLIDER_AMOUNT"] = slider_amount(p["VOLUME_SLIDER_BACK"])
    p["DB_TEXT_BACKGROUND"] = readout_box(s)
    p["LED_OFF"] = led_column(False, s)
    p["LED_ON"] = led_column(True, s)
    p["CLIP_OFF"] = clip_light(False, s)
    p["CLIP_ON"] = clip_light(True, s)
    for name, text, lamp in (("BYPASS", "Bypass", True), ("CONFIG", "Config", None), ("HELP", "Help", None)):
        p[name + "_UP"] = button(text, False, s, lamp)
        p[name + "_DOWN"] = button(text, True, s, lamp)
    p["CLIP_RESET_BUTTON_UP"] = clip_reset_button(False, s)
    p["CLIP_RESET_BUTTON_DOWN"] = clip_reset_button(True, s)
    return p


FOUR_BIT = {"PAN_ICON", "CLIP_ON"}
# File name endings by scale; the editor asks for the same names.
SUFFIX = {1.0: "", 1.5: "_150", 2.0: "_200"}


def write_all(outdir, s=1.0, preview=None):
    os.makedirs(outdir, exist_ok=True)
    suffix = SUFFIX[s]
    parts = build(s)
    final = {}
    for name, img in parts.items():
        bits = 4 if name in FOUR_BIT else 8
        palette, indices = save_bmp(os.path.join(outdir, name + suffix + ".bmp"), img, bits)
        final[name] = decode_indexed(palette, indices, img)
    # The panel carries the reduced pictures exactly, so its empty troughs,
    # boxes, columns and pad match what the editor draws over them.
    screen = main_screen(final, s)
    # The pad is painted over the panel with every paint; at the finer
    # scales its colours alone would fill the palette, so only the 1x panel
    # keeps them.
    kept = ("VOLUME_SLIDER_BACK", "DB_TEXT_BACKGROUND", "LED_OFF", "CLIP_OFF") + (("PAN_AREA",) if s == 1.0 else ())
    keep = set()
    for name in kept:
        keep.update(tuple(int(v) for v in px) for px in final[name].p)
    palette, indices = save_bmp(os.path.join(outdir, "MAIN_SCREEN" + suffix + ".bmp"), screen, 8, keep)
    final["MAIN_SCREEN"] = decode_indexed(palette, indices, screen)
    if s == 1.0:
        save_bmp(os.path.join(outdir, "LOGO.bmp"), logo(), 8)
    if preview:
        with open(preview, "wb") as f:
            f.write(png_bytes(assemble(final, s)))


def assemble(f, s):
    """The panel as the editor shows it in a typical state, for a look;
    each block is placed as the editor places it."""
    img = Img(493, 362, scale=s)
    img.paste(f["MAIN_SCREEN"], 0, 0)
    for x, v in zip(METER_X, (80, 74, 52, 40, 90, 97)):
        col = f["LED_OFF"].blank()
        col.paste(f["LED_OFF"], 0, 0)
        col.blit(f["LED_ON"], 0, METER_ROWS - v, 10, v, 0, METER_ROWS - v)
        img.paste(col, x, METER_TOP)
    img.paste(f["CLIP_ON"], METER_X[5], CLIP_TOP)
    for row, pos in enumerate((57, 57, 57, 40, 70, 70, 45)):
        bar = f["VOLUME_SLIDER_BACK"].blank()
        bar.paste(f["VOLUME_SLIDER_BACK"], 0, 0)
        bar.blit(f["VOLUME_SLIDER_AMOUNT"], 0, 0, 101, 16, 92 - pos, 0)
        img.paste(bar, BAR_X, BAR_Y[row])
    img.paste(f["PAN_ICON"], PAD[0] + 1 + 100, PAD[1] + 1 + 60)
    img.hline(PAD[0], PAD[0] + 273, PAD[1] + 139, (255, 0, 0))
    for name, pos in (("CONFIG_UP", CONFIG), ("HELP_UP", HELP), ("BYPASS_DOWN", BYPASS),
                      ("CLIP_RESET_BUTTON_UP", CLIP_RESET)):
        pic = f[name]
        img.blit(pic, pos[0], pos[1], min(pic.lw, 60), pic.lh)
    return img


if __name__ == "__main__":
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("outdir")
    parser.add_argument("--scale", type=float, default=1.0, choices=sorted(SUFFIX))
    parser.add_argument("--preview")
    args = parser.parse_args()
    write_all(args.outdir, args.scale, args.preview)
