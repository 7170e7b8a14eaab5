"""Just enough raster drawing for the panel artwork: RGB float pixels,
coverage-based anti-aliasing, palette reduction and BMP/PNG output.
Standard library only; every result is a pure function of the inputs."""

import math
import struct
import zlib

from font import ink, text_width


def clamp(v, lo=0.0, hi=255.0):
    return lo if v < lo else (hi if v > hi else v)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ramp(stops, t):
    """Colour at t in [0, 1] along (position, colour) stops."""
    if t <= stops[0][0]:
        return stops[0][1]
    for (t0, c0), (t1, c1) in zip(stops, stops[1:]):
        if t <= t1:
            return mix(c0, c1, (t - t0) / (t1 - t0) if t1 > t0 else 0.0)
    return stops[-1][1]


class Lcg:
    """A fixed generator so the artwork never depends on a library's."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1664525 + 1013904223) & 0xFFFFFFFF
        return self.state / 4294967296.0


class Img:
    """An RGB picture drawn in panel units: every coordinate an artwork
    function gives is a pixel of the 1x panel, and the picture holds
    floor(w * scale) x floor(h * scale) pixels. Shapes, strokes, gradients
    and lettering are worked out at the picture's own pixels, so a larger
    scale is drawn finer rather than enlarged; single panel pixels (put,
    rect, lines) cover the pixels of their cell."""

    def __init__(self, w, h, colour=(0, 0, 0), scale=1.0):
        self.s = scale
        self.lw, self.lh = w, h
        self.w, self.h = self.px(w), self.px(h)
        self.p = [list(colour) for _ in range(self.w * self.h)]

    def px(self, v):
        """The picture pixel where panel coordinate v starts."""
        return int(math.floor(v * self.s + 1e-9))

    def blank(self, colour=(0, 0, 0)):
        """A picture of the same size and scale."""
        return Img(self.lw, self.lh, colour, self.s)

    def get(self, x, y):
        """The picture's own pixel (x, y)."""
        return tuple(self.p[y * self.w + x])

    def pput(self, x, y, c, a=1.0):
        """Blends into the picture's own pixel (x, y)."""
        if a <= 0.0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        px = self.p[y * self.w + x]
        if a >= 1.0:
            px[0], px[1], px[2] = c[0], c[1], c[2]
        else:
            px[0] += (c[0] - px[0]) * a
            px[1] += (c[1] - px[1]) * a
            px[2] += (c[2] - px[2]) * a

    def put(self, x, y, c, a=1.0):
        """Fills the cell of panel pixel (x, y)."""
        self.rect(x, y, x + 1, y + 1, c, a)

    def rect(self, x0, y0, x1, y1, c, a=1.0):
        """Fills the panel box [x0, x1) x [y0, y1)."""
        for y in range(max(0, self.px(y0)), min(self.h, self.px(y1))):
            for x in range(max(0, self.px(x0)), min(self.w, self.px(x1))):
                self.pput(x, y, c, a)

    def field(self, x0, y0, x1, y1, colour):
        """Fills the panel box [x0, x1) x [y0, y1) with colour(x, y), asked
        at the top-left corner of every picture pixel, in panel units."""
        for y in range(max(0, self.px(y0)), min(self.h, self.px(y1))):
            for x in range(max(0, self.px(x0)), min(self.w, self.px(x1))):
                self.pput(x, y, colour(x / self.s, y / self.s))

    def vgrad(self, x0, y0, x1, y1, stops):
        n = max(1, y1 - y0 - 1)
        for y in range(max(0, self.px(y0)), min(self.h, self.px(y1))):
            c = ramp(stops, min(1.0, (y / self.s - y0) / n))
            for x in range(max(0, self.px(x0)), min(self.w, self.px(x1))):
                self.pput(x, y, c)

    def hline(self, x0, x1, y, c, a=1.0):
        self.rect(x0, y, x1 + 1, y + 1, c, a)

    def vline(self, x, y0, y1, c, a=1.0):
        self.rect(x, y0, x + 1, y1 + 1, c, a)

    def bevel(self, x0, y0, x1, y1, light, dark, raised=True, width=1):
        """Edges of the inclusive rectangle: lit from the top left."""
        top, bottom = (light, dark) if raised else (dark, light)
        for i in range(width):
            self.hline(x0 + i, x1 - i, y0 + i, top)
            self.vline(x0 + i, y0 + i, y1 - i, top)
            self.hline(x0 + i + 1, x1 - i, y1 - i, bottom)
            self.vline(x1 - i, y0 + i + 1, y1 - i, bottom)

    def shape(self, x0, y0, x1, y1, inside, colour, ss=4):
        """Anti-aliased fill of the region where inside(x, y) holds, tested
        on an ss x ss grid per picture pixel over the panel box [x0, x1) x
        [y0, y1). colour is an RGB tuple or a function of the position."""
        s = self.s
        step = 1.0 / ss
        offsets = [(i + 0.5) * step for i in range(ss)]
        total = ss * ss
        for y in range(max(0, self.px(int(y0))), min(self.h, self.px(int(y1) + 1))):
            for x in range(max(0, self.px(int(x0))), min(self.w, self.px(int(x1) + 1))):
                n = 0
                for oy in offsets:
                    for ox in offsets:
                        if inside((x + ox) / s, (y + oy) / s):
                            n += 1
                if n:
                    c = colour(x / s, y / s) if callable(colour) else colour
                    self.pput(x, y, c, n / total)

    def disc(self, cx, cy, r, colour):
        self.shape(cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1,
                   lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def polygon(self, pts, colour):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]

        def inside(x, y):
            c = False
            j = len(pts) - 1
            for i in range(len(pts)):
                xi, yi = pts[i]
                xj, yj = pts[j]
                if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                    c = not c
                j = i
            return c

        self.shape(min(xs) - 1, min(ys) - 1, max(xs) + 1, max(ys) + 1, inside, colour)

    def stroke(self, segments, width, colour, alpha=1.0):
        """Anti-aliased strokes along (x0, y0, x1, y1) segments, coordinates
        in panel units with pixel centres at +0.5."""
        s = self.s
        half = width / 2.0
        xs = [v for seg in segments for v in (seg[0], seg[2])]
        ys = [v for seg in segments for v in (seg[1], seg[3])]
        for y in range(max(0, self.px(int(min(ys) - half - 1))), min(self.h, self.px(int(max(ys) + half + 2)))):
            for x in range(max(0, self.px(int(min(xs) - half - 1))), min(self.w, self.px(int(max(xs) + half + 2)))):
                px, py = (x + 0.5) / s, (y + 0.5) / s
                best = 1e9
                for (ax, ay, bx, by) in segments:
                    dx, dy = bx - ax, by - ay
                    ll = dx * dx + dy * dy
                    t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
                    qx, qy = ax + t * dx - px, ay + t * dy - py
                    d = (qx * qx + qy * qy) ** 0.5
                    if d < best:
                        best = d
                a = clamp((half - best) * s + 0.5, 0.0, 1.0)
                if a > 0:
                    self.pput(x, y, colour, a * alpha)

    def paste(self, other, x, y):
        """Copies a picture of the same scale with its corner at panel (x, y)."""
        self.blit(other, x, y, other.lw, other.lh)

    def blit(self, other, x, y, w, h, sx=0, sy=0):
        """Copies the panel block w x h at (sx, sy) of `other` to (x, y),
        mapped to pixels as the editor maps it: each edge to its own pixel."""
        dx0, dy0 = self.px(x), self.px(y)
        sx0, sy0 = other.px(sx), other.px(sy)
        pw, ph = self.px(x + w) - dx0, self.px(y + h) - dy0
        for j in range(ph):
            if not 0 <= sy0 + j < other.h:
                continue
            for i in range(pw):
                if 0 <= sx0 + i < other.w:
                    self.pput(dx0 + i, dy0 + j, other.get(sx0 + i, sy0 + j))

    def noise(self, x0, y0, x1, y1, amount, seed, streak=0.0):
        """Brushed-metal grain: per-pixel noise plus a per-row streak."""
        rng = Lcg(seed)
        for y in range(max(0, self.px(y0)), min(self.h, self.px(y1))):
            row = (rng.next() - 0.5) * streak
            for x in range(max(0, self.px(x0)), min(self.w, self.px(x1))):
                d = (rng.next() - 0.5) * amount + row
                px = self.p[y * self.w + x]
                px[0] += d
                px[1] += d
                px[2] += d

    # --- lettering

    def text(self, x, y, s, colour, scale=1, shadow=None, spacing=1):
        """Text with its cell's top-left corner at (x, y). Scale 1 on a 1x
        picture is crisp pixels; anything larger joins neighbouring ink cells
        into smooth strokes drawn at the picture's pixels."""
        if shadow is not None:
            sc, dx, dy = shadow
            self.text(x + dx, y + dy, s, sc, scale, None, spacing)
        cells = set(ink(s, spacing))
        if scale == 1 and self.s == 1:
            for (cx, cy) in cells:
                self.put(x + cx, y + cy, colour)
            return
        segs = []
        for (cx, cy) in cells:
            right, down = (cx + 1, cy) in cells, (cx, cy + 1) in cells
            if right:
                segs.append((cx, cy, cx + 1, cy))
            if down:
                segs.append((cx, cy, cx, cy + 1))
            if (cx + 1, cy + 1) in cells and not right and not down:
                segs.append((cx, cy, cx + 1, cy + 1))
            if (cx - 1, cy + 1) in cells and (cx - 1, cy) not in cells and not down:
                segs.append((cx, cy, cx - 1, cy + 1))
            if not (right or down or (cx - 1, cy) in cells or (cx, cy - 1) in cells or
                    any((cx + a, cy + b) in cells for a in (-1, 1) for b in (-1, 1))):
                segs.append((cx, cy, cx, cy))
        f = float(scale)
        self.stroke([(x + (a + 0.5) * f, y + (b + 0.5) * f, x + (c + 0.5) * f, y + (d + 0.5) * f)
                     for (a, b, c, d) in segs], f * 1.05, colour)

    @staticmethod
    def text_size(s, scale=1, spacing=1):
        return text_width(s, spacing) * scale, 7 * scale

    def text_centred(self, cx, y, s, colour, scale=1, shadow=None, spacing=1):
        w, _ = self.text_size(s, scale, spacing)
        self.text(int(round(cx - w / 2.0)), y, s, colour, scale, shadow, spacing)


# --- palettes and files

def _quantise_colours(hist, n):
    """Median cut over a {colour: count} histogram into at most n boxes;
    answers {colour: representative}."""
    boxes = [sorted(hist.items())]
    while len(boxes) < n:
        best, best_key = None, None
        for i, box in enumerate(boxes):
            if len(box) < 2:
                continue
            ranges = [max(c[0][k] for c in box) - min(c[0][k] for c in box) for k in range(3)]
            weight = sum(c[1] for c in box)
            key = (max(ranges) * (weight ** 0.5), -i)
            if best_key is None or key > best_key:
                best, best_key = i, key
        if best is None:
            break
        box = boxes.pop(best)
        ranges = [max(c[0][k] for c in box) - min(c[0][k] for c in box) for k in range(3)]
        ch = ranges.index(max(ranges))
        box.sort(key=lambda c: (c[0][ch], c[0]))
        total = sum(c[1] for c in box)
        acc, cut = 0, 1
        for i, (_, count) in enumerate(box):
            acc += count
            if acc * 2 >= total:
                cut = min(max(i + 1, 1), len(box) - 1)
                break
        boxes.insert(best, box[cut:])
        boxes.insert(best, box[:cut])
    mapping = {}
    for box in boxes:
        weight = sum(c[1] for c in box)
        rep = tuple(int(round(sum(c[0][k] * c[1] for c in box) / weight)) for k in range(3))
        for colour, _ in box:
            mapping[colour] = rep
    return mapping


def quantise(img, n, keep=()):
    """Reduces the image to at most n colours, keeping the colours in `keep`
    exactly. Answers (palette, indices)."""
    pixels = [tuple(int(round(clamp(v))) for v in px) for px in img.p]
    keep = sorted(set(keep))
    hist = {}
    for c in pixels:
        hist[c] = hist.get(c, 0) + 1
    if len(hist) <= n:
        mapping = {c: c for c in hist}
    else:
        rest = {c: k for c, k in hist.items() if c not in set(keep)}
        mapping = _quantise_colours(rest, n - len(keep))
        for c in keep:
            mapping[c] = c
    palette = sorted(set(mapping.values()))
    assert len(palette) <= n, "palette overflow"
    index = {c: i for i, c in enumerate(palette)}
    return palette, [index[mapping[c]] for c in pixels]


def bmp_bytes(w, h, palette, indices, bits):
    """An uncompressed palette BMP, bottom-up, with a full 2^bits palette."""
    colours = 1 << bits
    stride = ((w * bits + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        line = indices[y * w:(y + 1) * w]
        if bits == 8:
            data = bytes(line)
        else:
            data = bytes((line[i] << 4) | (line[i + 1] if i + 1 < w else 0) for i in range(0, w, 2))
        rows.append(data + b"\0" * (stride - len(data)))
    pal = b"".join(struct.pack("<BBBB", c[2], c[1], c[0], 0) for c in palette)
    pal += b"\0" * (4 * colours - len(pal))
    offset = 14 + 40 + 4 * colours
    image = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", offset + len(image), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, len(image), 2835, 2835, colours, 0)
    return header + info + pal + image


def save_bmp(path, img, bits, keep=()):
    palette, indices = quantise(img, 1 << bits, keep)
    data = bmp_bytes(img.w, img.h, palette, indices, bits)
    with open(path, "wb") as f:
        f.write(data)
    return palette, indices


def decode_indexed(palette, indices, like):
    """The picture `like` as its palette file holds it."""
    img = like.blank()
    for i, k in enumerate(indices):
        img.p[i] = list(palette[k])
    return img


def png_bytes(img):
    raw = bytearray()
    for y in range(img.h):
        raw.append(0)
        for x in range(img.w):
            raw.extend(int(round(clamp(v))) for v in img.p[y * img.w + x])

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", img.w, img.h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


