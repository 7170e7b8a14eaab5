#!/usr/bin/env python3
"""A second reader of what a file holds beside its audio, independent of the
command line's own: one line per item, for the tests to look for.

usage: chunks.py FILE

WAV, RF64, W64 and AIFF are walked chunk by chunk (sizes checked against the
file); FLAC block by block. Lines:
  order ID ID ...            the chunks in file order
  fmt TAG CHANNELS MASK      WAVE_FORMAT_EXTENSIBLE's mask, or -
  bext FIELD VALUE           description, originator, originator_reference,
                             date, time, time_reference, version, umid,
                             loudness, history (CR LF as \\r\\n)
  ixml TEXT                  on one line
  cue ID POSITION / labl ID TEXT / ltxt ID LENGTH / info ID TEXT
  mark ID POSITION NAME / text ID VALUE          (AIFF)
  comment KEY=VALUE                              (FLAC)
  raw ID HEX                 any other chunk's body
"""
import struct
import sys

W64_TAIL = bytes([0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A])
W64_LIST = bytes([0x2F, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00])
AUDIO = {"data", "SSND", "COMM", "FVER", "fact", "ds64", "PEAK"}


def text(b):
    return b.split(b"\0", 1)[0].decode("latin-1").replace("\r", "\\r").replace("\n", "\\n")


def sub_chunks(body):
    at = 4
    while at + 8 <= len(body):
        cid, n = body[at:at + 4].decode("latin-1"), struct.unpack("<I", body[at + 4:at + 8])[0]
        yield cid, body[at + 8:at + 8 + n]
        at += 8 + n + (n & 1)


def riff_item(cid, body, out):
    if cid == "fmt ":
        tag, ch = struct.unpack("<HH", body[:4])
        mask = "0x%x" % struct.unpack("<I", body[20:24])[0] if tag == 0xFFFE and len(body) >= 24 else "-"
        out.append("fmt 0x%x %d %s" % (tag, ch, mask))
    elif cid == "bext":
        f = [("description", 0, 256), ("originator", 256, 32), ("originator_reference", 288, 32),
             ("date", 320, 10), ("time", 330, 8)]
        for name, at, n in f:
            out.append("bext %s %s" % (name, text(body[at:at + n])))
        lo, hi, version = struct.unpack("<IIH", body[338:348])
        out.append("bext time_reference %d" % (hi << 32 | lo))
        out.append("bext version %d" % version)
        out.append("bext umid %s" % body[348:412].hex())
        out.append("bext loudness %s" % " ".join(str(v) for v in struct.unpack("<5h", body[412:422])))
        out.append("bext history %s" % text(body[602:]))
    elif cid == "iXML":
        out.append("ixml %s" % text(body).replace("\\n", ""))
    elif cid == "cue ":
        (n,) = struct.unpack("<I", body[:4])
        for i in range(n):
            pid, _, _, _, _, offset = struct.unpack("<II4sIII", body[4 + 24 * i:28 + 24 * i])
            out.append("cue %d %d" % (pid, offset))
    elif cid == "LIST" and body[:4] in (b"adtl", b"INFO"):
        for sid, sub in sub_chunks(body):
            if body[:4] == b"INFO":
                out.append("info %s %s" % (sid, text(sub)))
            elif sid in ("labl", "note"):
                out.append("%s %d %s" % (sid, struct.unpack("<I", sub[:4])[0], text(sub[4:])))
            elif sid == "ltxt":
                out.append("ltxt %d %d" % struct.unpack("<II", sub[:8]))
    elif cid not in AUDIO:
        out.append("raw %s %s" % (cid, body.hex()))


def walk_riff(d, out):
    w64 = d[:4] == b"riff"
    at, order = (40, []) if w64 else (12, [])
    ds64_data = None
    while at + (24 if w64 else 8) <= len(d):
        if w64:
            guid, n = d[at:at + 16], struct.unpack("<Q", d[at + 16:at + 24])[0] - 24
            cid = "LIST" if guid[4:] == W64_LIST else guid[:4].decode("latin-1") if guid[4:] == W64_TAIL else guid.hex()
            body_at = at + 24
        else:
            cid, n = d[at:at + 4].decode("latin-1"), struct.unpack("<I", d[at + 4:at + 8])[0]
            body_at = at + 8
            if cid == "data" and n == 0xFFFFFFFF and ds64_data is not None:
                n = ds64_data
        if body_at + n > len(d):
            sys.exit("%s at %d runs past the end of the file" % (cid, at))
        body = d[body_at:body_at + n]
        if cid == "ds64":
            ds64_data = struct.unpack("<Q", body[8:16])[0]
        order.append(cid.strip())
        riff_item(cid, body, out)
        at = body_at + ((n + 7) // 8 * 8 if w64 else n + (n & 1))
    out.insert(0, "order " + " ".join(order))


def walk_aiff(d, out):
    at, order = 12, []
    while at + 8 <= len(d):
        cid, n = d[at:at + 4].decode("latin-1"), struct.unpack(">I", d[at + 4:at + 8])[0]
        body = d[at + 8:at + 8 + n]
        if at + 8 + n > len(d):
            sys.exit("%s at %d runs past the end of the file" % (cid, at))
        order.append(cid.strip())
        if cid == "MARK":
            (count,) = struct.unpack(">H", body[:2])
            q = 2
            for _ in range(count):
                mid, pos, ln = struct.unpack(">hIB", body[q:q + 7])
                out.append("mark %d %d %s" % (mid, pos, body[q + 7:q + 7 + ln].decode("latin-1")))
                q += 7 + ln + ((ln + 1) & 1)
        elif cid in ("NAME", "AUTH", "(c) ", "ANNO"):
            out.append("text %s %s" % (cid.strip(), text(body)))
        elif cid not in AUDIO:
            out.append("raw %s %s" % (cid, body.hex()))
        at += 8 + n + (n & 1)
    out.insert(0, "order " + " ".join(order))


def walk_flac(d, out):
    at, last, order = 4, False, []
    while not last:
        h = d[at]
        last, kind, n = bool(h & 0x80), h & 0x7F, int.from_bytes(d[at + 1:at + 4], "big")
        body = d[at + 4:at + 4 + n]
        order.append(str(kind))
        if kind == 4:
            (vn,) = struct.unpack("<I", body[:4])
            q = 4 + vn
            (count,) = struct.unpack("<I", body[q:q + 4])
            q += 4
            for _ in range(count):
                (ln,) = struct.unpack("<I", body[q:q + 4])
                out.append("comment %s" % body[q + 4:q + 4 + ln].decode("utf-8").replace("\r", "\\r").replace("\n", "\\n"))
                q += 4 + ln
        at += 4 + n
    if d[at:at + 2] not in (b"\xff\xf8", b"\xff\xf9"):
        sys.exit("no FLAC frame after the metadata blocks")
    out.insert(0, "order " + " ".join(order))


def main():
    d = open(sys.argv[1], "rb").read()
    out = []
    if d[:4] in (b"RIFF", b"RF64", b"BW64", b"riff"):
        walk_riff(d, out)
    elif d[:4] == b"FORM":
        walk_aiff(d, out)
    elif d[:4] == b"fLaC":
        walk_flac(d, out)
    else:
        sys.exit("not a file this reader knows")
    print("\n".join(out))


main()
