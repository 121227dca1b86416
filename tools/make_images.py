#!/usr/bin/env python3
"""Draws the shipped pictures into runtime/images with nothing but the
standard library: device pictures (64 x 64, transparent background), the
def and unknown pictures, the motor mark of the parameter table (32 x 32)
and the splash picture (630 x 388).

Shapes are anti-aliased from their signed distance: a pixel's coverage is
0.5 minus the distance of its centre to the shape's edge, clamped to 0..1.

Usage: tools/make_images.py [images folder]
"""

import math
import os
import struct
import sys
import zlib


# ---------------------------------------------------------------- PNG output

def write_png(path, width, height, rgba):
    """rgba: flat list of floats 0..1, four per pixel, rows top to bottom."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        row = rgba[y * width * 4:(y + 1) * width * 4]
        raw.extend(max(0, min(255, int(round(v * 255)))) for v in row)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


# ---------------------------------------------------------------- canvas

def rgb(hexstr):
    return tuple(int(hexstr[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


class Canvas:
    def __init__(self, w, h, background=None):
        self.w, self.h = w, h
        self.px = [0.0] * (w * h * 4)
        if background is not None:
            for i in range(w * h):
                self.px[i * 4:i * 4 + 4] = [background[0], background[1], background[2], 1.0]

    def blend(self, x, y, color, a):
        if a <= 0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        i = (y * self.w + x) * 4
        p = self.px
        da = p[i + 3]
        oa = a + da * (1 - a)
        if oa <= 0:
            return
        for k in range(3):
            p[i + k] = (color[k] * a + p[i + k] * da * (1 - a)) / oa
        p[i + 3] = oa

    def shape(self, sdf, box, color, alpha=1.0, shader=None):
        x0, y0, x1, y1 = box
        for y in range(max(0, int(y0) - 1), min(self.h, int(math.ceil(y1)) + 1)):
            for x in range(max(0, int(x0) - 1), min(self.w, int(math.ceil(x1)) + 1)):
                d = sdf(x + 0.5, y + 0.5)
                cov = 0.5 - d
                if cov <= 0:
                    continue
                if cov > 1:
                    cov = 1.0
                c = shader(x, y) if shader else color
                self.blend(x, y, c, cov * alpha)

    def mask_fill(self, mask, color, alpha=1.0, shader=None):
        for (x, y), cov in mask.items():
            c = shader(x, y) if shader else color
            self.blend(x, y, c, cov * alpha)

    def save(self, path):
        write_png(path, self.w, self.h, self.px)


def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def f(px, py):
        qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
        ox, oy = max(qx, 0.0), max(qy, 0.0)
        return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r
    return f


def sd_circle(cx, cy, r):
    return lambda px, py: math.hypot(px - cx, py - cy) - r


def sd_segment(ax, ay, bx, by, r):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy

    def f(px, py):
        t = 0.0 if ll == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / ll))
        return math.hypot(px - ax - t * dx, py - ay - t * dy) - r
    return f


def rect(cv, x0, y0, x1, y1, r, color, alpha=1.0, shader=None):
    cv.shape(sd_round_rect(x0, y0, x1, y1, r), (x0, y0, x1, y1), color, alpha, shader)


def circle(cv, cx, cy, r, color, alpha=1.0):
    cv.shape(sd_circle(cx, cy, r), (cx - r, cy - r, cx + r, cy + r), color, alpha)


def ring(cv, cx, cy, r, width, color, alpha=1.0):
    f = lambda px, py: abs(math.hypot(px - cx, py - cy) - r) - width / 2.0
    cv.shape(f, (cx - r - width, cy - r - width, cx + r + width, cy + r + width), color, alpha)


def line(cv, ax, ay, bx, by, width, color, alpha=1.0):
    r = width / 2.0
    cv.shape(sd_segment(ax, ay, bx, by, r),
             (min(ax, bx) - r, min(ay, by) - r, max(ax, bx) + r, max(ay, by) + r), color, alpha)


def stroke_mask(polylines, r):
    """Coverage of thick polylines, each pixel counted once (no seams)."""
    mask = {}
    for pts in polylines:
        for (ax, ay), (bx, by) in zip(pts, pts[1:]):
            f = sd_segment(ax, ay, bx, by, r)
            for y in range(int(min(ay, by) - r) - 1, int(max(ay, by) + r) + 2):
                for x in range(int(min(ax, bx) - r) - 1, int(max(ax, bx) + r) + 2):
                    cov = 0.5 - f(x + 0.5, y + 0.5)
                    if cov > 0:
                        cov = min(cov, 1.0)
                        if cov > mask.get((x, y), 0.0):
                            mask[(x, y)] = cov
    return mask


# ---------------------------------------------------------------- bitmap font

FONT5X7 = {
    "A": "01110 10001 10001 11111 10001 10001 10001",
    "B": "11110 10001 10001 11110 10001 10001 11110",
    "C": "01110 10001 10000 10000 10000 10001 01110",
    "D": "11110 10001 10001 10001 10001 10001 11110",
    "E": "11111 10000 10000 11110 10000 10000 11111",
    "F": "11111 10000 10000 11110 10000 10000 10000",
    "I": "01110 00100 00100 00100 00100 00100 01110",
    "K": "10001 10010 10100 11000 10100 10010 10001",
    "L": "10000 10000 10000 10000 10000 10000 11111",
    "M": "10001 11011 10101 10101 10001 10001 10001",
    "N": "10001 11001 10101 10011 10001 10001 10001",
    "O": "01110 10001 10001 10001 10001 10001 01110",
    "P": "11110 10001 10001 11110 10000 10000 10000",
    "R": "11110 10001 10001 11110 10100 10010 10001",
    "S": "01111 10000 10000 01110 00001 00001 11110",
    "T": "11111 00100 00100 00100 00100 00100 00100",
    "U": "10001 10001 10001 10001 10001 10001 01110",
    "V": "10001 10001 10001 10001 10001 01010 00100",
    "0": "01110 10011 10101 10101 11001 10001 01110",
    "2": "01110 10001 00001 00110 01000 10000 11111",
    "4": "00010 00110 01010 10010 11111 00010 00010",
    "5": "11111 10000 11110 00001 00001 10001 01110",
    "6": "00110 01000 10000 11110 10001 10001 01110",
    "8": "01110 10001 10001 01110 10001 10001 01110",
    "?": "01110 10001 00001 00110 00100 00000 00100",
    "-": "00000 00000 00000 11111 00000 00000 00000",
    ".": "00000 00000 00000 00000 00000 00000 00100",
    " ": "00000 00000 00000 00000 00000 00000 00000",
}


def text_width(text, scale, spacing=1):
    return len(text) * (5 + spacing) * scale - spacing * scale


def bitmap_text(cv, x, y, text, scale, color, alpha=1.0, spacing=1):
    for ch in text:
        rows = FONT5X7[ch].split()
        for ry, row in enumerate(rows):
            for rx, bitc in enumerate(row):
                if bitc == "1":
                    for yy in range(scale):
                        for xx in range(scale):
                            cv.blend(x + rx * scale + xx, y + ry * scale + yy, color, alpha)
        x += (5 + spacing) * scale


# ---------------------------------------------------------------- stroke font

def arc(cx, cy, rx, ry, a0, a1, steps=28):
    return [(cx + rx * math.cos(math.radians(a0 + (a1 - a0) * i / steps)),
             cy + ry * math.sin(math.radians(a0 + (a1 - a0) * i / steps))) for i in range(steps + 1)]


# glyphs in units of the x-height, y up from the baseline: (width, strokes)
GLYPHS = {
    "K": (0.85, [[(0, 0), (0, 1.42)], [(0.82, 1.42), (0.02, 0.58)], [(0.30, 0.88), (0.86, 0)]]),
    "o": (0.92, [arc(0.46, 0.5, 0.46, 0.5, 0, 360, 48)]),
    "r": (0.62, [[(0, 0), (0, 1)], arc(0.56, 0.44, 0.56, 0.52, 180, 80, 18)]),
    "v": (0.90, [[(0, 1), (0.45, 0), (0.90, 1)]]),
    "a": (0.92, [arc(0.46, 0.5, 0.46, 0.5, 0, 360, 48), [(0.92, 1), (0.92, 0)]]),
    "t": (0.62, [[(0.24, 1.32), (0.24, 0.22)] + arc(0.50, 0.22, 0.26, 0.22, 180, 290, 10)[1:],
                 [(0, 1), (0.58, 1)]]),
    "u": (0.86, [[(0, 1), (0, 0.44)] + arc(0.43, 0.44, 0.43, 0.44, 180, 360, 24)[1:] + [(0.86, 1)],
                 [(0.86, 1), (0.86, 0)]]),
    "n": (0.86, [[(0, 0), (0, 1)], arc(0.43, 0.56, 0.43, 0.44, 180, 0, 24) + [(0.86, 0)]]),
    "e": (0.92, [[(0.02, 0.5), (0.92, 0.5)] + arc(0.46, 0.5, 0.46, 0.5, 0, 315, 44)]),
}


def stroke_text(text, x, baseline, size, gap=0.30):
    """Polylines in pixel coordinates; returns (polylines, width)."""
    lines = []
    pos = x
    for ch in text:
        w, strokes = GLYPHS[ch]
        for s in strokes:
            lines.append([(pos + px * size, baseline - py * size) for (px, py) in s])
        pos += (w + gap) * size
    return lines, pos - gap * size - x


# ---------------------------------------------------------------- device pictures

WHITE = (1.0, 1.0, 1.0)
BLACK = (0.0, 0.0, 0.0)


def shade(base, k):
    return tuple(max(0.0, min(1.0, c * k)) for c in base)


def vertical_gradient(top, bottom, y0, y1):
    def f(x, y):
        t = 0.0 if y1 == y0 else max(0.0, min(1.0, (y - y0) / float(y1 - y0)))
        return tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
    return f


def drive_box(cv, x0, y0, x1, y1, body, accent, label, keypad=True, fins=True):
    """A wall-mounted drive seen from the front."""
    # soft shadow
    rect(cv, x0 + 2, y0 + 3, x1 + 2, y1 + 3, 5, BLACK, 0.22)
    if fins:
        rect(cv, x1 - 3, y0 + 5, x1 + 1.5, y1 - 5, 1.5, shade(body, 0.55))
        for fy in range(int(y0) + 8, int(y1) - 6, 4):
            line(cv, x1 - 2, fy, x1 + 1.5, fy, 1.2, shade(body, 0.40))
    rect(cv, x0, y0, x1, y1, 5, body, shader=vertical_gradient(shade(body, 1.12), shade(body, 0.85),
                                                              y0, y1))
    # front panel
    px0, py0, px1 = x0 + 4, y0 + 4, x1 - 4
    py1 = y0 + (y1 - y0) * 0.58
    rect(cv, px0, py0, px1, py1, 3, accent,
         shader=vertical_gradient(shade(accent, 1.15), shade(accent, 0.8), py0, py1))
    # display
    dx0, dy0, dx1, dy1 = px0 + 3, py0 + 3, px1 - 3, py0 + 3 + (py1 - py0) * 0.34
    rect(cv, dx0, dy0, dx1, dy1, 1.5, rgb("0e1a14"))
    segw = (dx1 - dx0 - 6) / 4.0
    for i in range(4):
        sx = dx0 + 3 + i * segw
        line(cv, sx + 0.8, dy0 + 2.6, sx + segw - 1.8, dy0 + 2.6, 1.3, rgb("59f0a8"))
        line(cv, sx + 0.8, dy1 - 2.6, sx + segw - 1.8, dy1 - 2.6, 1.3, rgb("59f0a8"))
        line(cv, sx + segw - 1.8, dy0 + 2.6, sx + segw - 1.8, dy1 - 2.6, 1.3, rgb("59f0a8"))
    if keypad:
        ky = dy1 + (py1 - dy1) * 0.5
        kx = [px0 + (px1 - px0) * f for f in (0.2, 0.4, 0.6, 0.8)]
        for i, k in enumerate(kx):
            col = rgb("3ad15c") if i == 0 else (rgb("e0433b") if i == 3 else rgb("e8ecef"))
            circle(cv, k, ky, 2.1, shade(col, 0.6))
            circle(cv, k - 0.3, ky - 0.3, 1.7, col)
    # terminal cover with vents
    ty0 = py1 + 3
    for vy in range(int(ty0) + 2, int(y1) - 4, 3):
        line(cv, x0 + 7, vy, x1 - 7, vy, 1.0, shade(body, 0.62))
    if label:
        tw = text_width(label, 1)
        bx0 = int(round((x0 + x1) / 2.0 - tw / 2.0)) - 2
        by0 = int(y1) - 11
        rect(cv, bx0, by0, bx0 + tw + 4, by0 + 9, 1.5, accent)
        bitmap_text(cv, bx0 + 2, by0 + 1, label, 1, WHITE)


def kvf_icon(path, width_frac, accent, label):
    cv = Canvas(64, 64)
    w = 64 * width_frac
    x0 = (64 - w) / 2.0 - 1
    drive_box(cv, x0, 4, x0 + w, 59, rgb("cfd5da"), accent, label)
    cv.save(path)


def kvd_icon(path):
    cv = Canvas(64, 64)
    drive_box(cv, 13, 3, 49, 60, rgb("5a6470"), rgb("7d3fb8"), "400")
    # encoder on the side: a small disc with ticks
    circle(cv, 51, 47, 8.5, rgb("2a2f36"))
    circle(cv, 51, 47, 7, rgb("d4d9de"))
    for i in range(12):
        a = math.radians(i * 30)
        line(cv, 51 + 4.2 * math.cos(a), 47 + 4.2 * math.sin(a),
             51 + 6.2 * math.cos(a), 47 + 6.2 * math.sin(a), 1.0, rgb("2a2f36"))
    circle(cv, 51, 47, 1.6, rgb("2a2f36"))
    cv.save(path)


def kss_icon(path):
    cv = Canvas(64, 64)
    body = rgb("d9dde1")
    accent = rgb("e0a21b")
    x0, y0, x1, y1 = 6, 12, 58, 54
    rect(cv, x0 + 2, y0 + 3, x1 + 2, y1 + 3, 5, BLACK, 0.22)
    rect(cv, x0, y0, x1, y1, 5, body, shader=vertical_gradient(shade(body, 1.1), shade(body, 0.84),
                                                              y0, y1))
    # mains terminals on top, motor terminals at the bottom
    for i in range(3):
        cx = 18 + i * 14
        rect(cv, cx - 4, 5, cx + 4, 14, 1.5, rgb("3b4148"))
        circle(cv, cx, 9.5, 2.2, rgb("b8860b"))
        rect(cv, cx - 4, 52, cx + 4, 61, 1.5, rgb("3b4148"))
        circle(cv, cx, 56.5, 2.2, rgb("b8860b"))
    rect(cv, 12, 18, 52, 36, 3, accent,
         shader=vertical_gradient(shade(accent, 1.15), shade(accent, 0.82), 18, 36))
    rect(cv, 16, 21, 36, 29, 1.5, rgb("0e1a14"))
    line(cv, 19, 25, 33, 25, 1.4, rgb("59f0a8"))
    circle(cv, 42, 25, 2.3, rgb("3ad15c"))
    circle(cv, 48, 25, 2.3, rgb("e0433b"))
    # ramp symbol: a soft-start voltage curve
    pts = [(14 + t * 0.36, 47 - 8 * (1 - math.exp(-t / 22.0))) for t in range(0, 101, 5)]
    for (ax, ay), (bx, by) in zip(pts, pts[1:]):
        line(cv, ax, ay, bx, by, 1.6, rgb("3b4148"))
    bitmap_text(cv, 38, 40, "400", 1, rgb("3b4148"))
    cv.save(path)


def def_icon(path):
    cv = Canvas(64, 64)
    drive_box(cv, 12, 4, 52, 59, rgb("b9c0c6"), rgb("6f7b86"), None)
    cv.save(path)


def unknown_icon(path):
    cv = Canvas(64, 64)
    rect(cv, 12 + 2, 4 + 3, 52 + 2, 59 + 3, 5, BLACK, 0.18)
    rect(cv, 12, 4, 52, 59, 5, rgb("e3e6e9"))
    f_outer = sd_round_rect(12, 4, 52, 59, 5)
    cv.shape(lambda x, y: abs(f_outer(x, y) + 1.0) - 1.0, (12, 4, 52, 59), rgb("9aa3ab"))
    bitmap_text(cv, 22, 14, "?", 4, rgb("6f7b86"))
    cv.save(path)


def motor_icon(path):
    """The motor mark of the parameter table (32 x 32, transparent): an
    induction motor seen from the side, drawn small enough to read when the
    table squeezes it into a row's height."""
    cv = Canvas(32, 32)
    dark = rgb("2f363d")
    body = rgb("3f6fae")
    # feet
    rect(cv, 6, 25, 24, 29, 1, rgb("3b4148"))
    # body with cooling fins
    rect(cv, 5, 9, 25, 27, 3, body, shader=vertical_gradient(rgb("7fa7d6"), rgb("244f86"), 9, 27))
    for fy in range(12, 24, 3):
        line(cv, 8, fy + 0.5, 22, fy + 0.5, 1.0, rgb("1b3a63"))
    # fan cover at the back, shaft at the front
    rect(cv, 1.5, 11, 6, 25, 1.5, dark)
    rect(cv, 25, 16.5, 31, 19.5, 0.5, rgb("c9cfd5"))
    # terminal box on top
    rect(cv, 11, 5, 19, 10, 1, dark)
    cv.save(path)


# ---------------------------------------------------------------- splash

def splash(path):
    W, H = 630, 388
    cv = Canvas(W, H)
    top, bottom = rgb("16202c"), rgb("07090d")
    for y in range(H):
        t = y / float(H - 1)
        c = tuple(top[i] + (bottom[i] - top[i]) * t for i in range(3))
        for x in range(W):
            # a faint light from the upper left
            g = 0.06 * max(0.0, 1.0 - math.hypot(x - 120, y - 60) / 520.0)
            i = (y * W + x) * 4
            cv.px[i:i + 4] = [min(1.0, c[0] + g), min(1.0, c[1] + g * 1.1), min(1.0, c[2] + g * 1.3), 1.0]
    # oscilloscope grid
    grid = rgb("2b3a4a")
    for gx in range(30, W - 29, 30):
        line(cv, gx, 40, gx, 300, 1.0, grid, 0.35)
    for gy in range(40, 301, 26):
        line(cv, 30, gy, W - 30, gy, 1.0, grid, 0.35)
    # three traces: frequency ramp, current and a PWM-like wave
    def trace(fn, color, width, alpha):
        pts = [(x, fn(x)) for x in range(30, W - 29, 3)]
        mask = stroke_mask([pts], width / 2.0)
        cv.mask_fill(mask, color, alpha)
    trace(lambda x: 270 - 170 * min(1.0, max(0.0, (x - 60) / 300.0)) ** 1.0, rgb("ffd84a"), 2.2, 0.55)
    trace(lambda x: 200 + 42 * math.sin((x - 30) / 23.0) * math.exp(-(x - 30) / 420.0),
          rgb("48e38a"), 2.0, 0.45)
    trace(lambda x: 120 + 18 * math.sin((x - 30) / 9.0) * (0.3 + 0.7 * min(1.0, (x - 30) / 250.0)),
          rgb("4ac8ff"), 1.6, 0.35)
    # dim the area behind the title
    rect(cv, 80, 128, 550, 262, 14, rgb("07090d"), 0.55)
    # program name
    size = 47
    polylines, width = stroke_text("Korvatune", 0, 0, size)
    x = (W - width) / 2.0
    polylines, width = stroke_text("Korvatune", x, 214, size)
    glow = stroke_mask(polylines, 8.5)
    cv.mask_fill(glow, rgb("4ac8ff"), 0.16)
    mask = stroke_mask(polylines, 4.0)
    cv.mask_fill(mask, WHITE, shader=vertical_gradient(rgb("ffffff"), rgb("9fdcff"), 140, 216))
    # subtitle
    sub = "MODBUS RTU DRIVE SERVICE TOOL"
    tw = text_width(sub, 2)
    bitmap_text(cv, int((W - tw) / 2), 240, sub, 2, rgb("8fa6bb"))
    # the bottom strip stays black for the version text and the progress bar
    for y in range(H - 26, H):
        for xx in range(W):
            i = (y * W + xx) * 4
            cv.px[i:i + 4] = [0.0, 0.0, 0.0, 1.0]
    line(cv, 0, H - 27, W, H - 27, 1.0, rgb("2b3a4a"))
    cv.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "runtime", "images")
    os.makedirs(out, exist_ok=True)
    kvf_icon(os.path.join(out, "kvf-m2.png"), 0.50, rgb("2f9e5b"), "M2")
    kvf_icon(os.path.join(out, "kvf-t4.png"), 0.62, rgb("2f6fbf"), "T4")
    kvf_icon(os.path.join(out, "kvf-t6.png"), 0.74, rgb("d9662b"), "T6")
    kvd_icon(os.path.join(out, "kvd-400.png"))
    kss_icon(os.path.join(out, "kss-400.png"))
    def_icon(os.path.join(out, "def.png"))
    unknown_icon(os.path.join(out, "unknown.png"))
    motor_icon(os.path.join(out, "motor.png"))
    splash(os.path.join(out, "splash.png"))


if __name__ == "__main__":
    main()
