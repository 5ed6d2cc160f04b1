#!/usr/bin/python3
"""Builds the button-glyph font the UI shows input bindings with.

make_promptfont.py <label font> <output.ttf>

Every code point the shell's binding texts and the menus' help texts use gets
a glyph: a frame (round for controller buttons and sticks, a key cap for keys)
around a short label drawn from the label font's outlines. Needs fontforge's
Python module (Debian: python3-fontforge).
"""

import sys

import fontforge
import psMat

EM = 1000
ASCENT = 800
DESCENT = 200

# Code point -> (frame, label). Frames: "key" (rounded square), "button"
# (circle), "stick" (circle with a ring), "pad" (cross).
GLYPHS = {}


def add(code_point, frame, label):
    GLYPHS[code_point] = (frame, label)


# Keys: full-width letters and digits, and the named keys.
for i in range(26):
    add(0xFF21 + i, "key", chr(ord("A") + i))
for i in range(10):
    add(0xFF10 + i, "key", chr(ord("0") + i))
for i in range(12):
    add(0x2460 + i, "key", "F%d" % (i + 1))
for code_point, label in {
    0x242E: "Ret", 0x242F: "Esc", 0x242D: "Bksp", 0x242B: "Tab", 0x243A: "Spc", 0x242C: "Caps",
    0x2430: "PrSc", 0x2431: "ScLk", 0x2432: "Paus", 0x2433: "NmLk", 0x2434: "Ins", 0x2435: "Home",
    0x2436: "PgUp", 0x2437: "Del", 0x2438: "End", 0x2439: "PgDn", 0x2429: "Shift", 0x2424: "Arrows",
}.items():
    add(code_point, "key", label)
for code_point, label in {0x23F4: "\u2190", 0x23F5: "\u2192", 0x23F6: "\u2191", 0x23F7: "\u2193"}.items():
    add(code_point, "key", label)

# Controller buttons (SDL's names: A, B, X, Y, Back, Guide, Start, sticks,
# shoulders, D-pad, touchpad).
for code_point, label in {
    0x21A7: "A", 0x21A6: "B", 0x21A4: "X", 0x21A5: "Y", 0x21FA: "Bk", 0x21F9: "G", 0x21FB: "St",
    0x2198: "LB", 0x2199: "RB", 0x21E7: "TP",
}.items():
    add(code_point, "button", label)
for code_point, label in {0x21BA: "L", 0x21BB: "R"}.items():
    add(code_point, "stick", label)
for code_point, label in {0x219F: "\u2191", 0x21A1: "\u2193", 0x219E: "\u2190", 0x21A0: "\u2192", 0x21CE: "+"}.items():
    add(code_point, "pad", label)
# Stick directions and triggers.
for code_point, label in {
    0x21C0: "L\u2192", 0x21BC: "L\u2190", 0x21C2: "L\u2193", 0x21BE: "L\u2191",
    0x21C1: "R\u2192", 0x21BD: "R\u2190", 0x21C3: "R\u2193", 0x21BF: "R\u2191",
    0x2196: "LT", 0x21DC: "LT-", 0x2197: "RT", 0x21DD: "RT-",
}.items():
    add(code_point, "stick", label)


def rounded_rect(pen, x0, y0, x1, y1, r, clockwise):
    k = 0.5523 * r
    points = [
        ((x0 + r, y0), None),
        ((x1 - r, y0), ((x1 - r + k, y0), (x1, y0 + r - k), (x1, y0 + r))),
        ((x1, y1 - r), ((x1, y1 - r + k), (x1 - r + k, y1), (x1 - r, y1))),
        ((x0 + r, y1), ((x0 + r - k, y1), (x0, y1 - r + k), (x0, y1 - r))),
        ((x0, y0 + r), ((x0, y0 + r - k), (x0 + r - k, y0), (x0 + r, y0))),
    ]
    segments = []
    for i in range(1, len(points)):
        segments.append(("line", points[i][0]))
        segments.append(("curve", points[i][1]))
    if not clockwise:
        draw_reversed(pen, x0, y0, x1, y1, r, k)
        return
    pen.moveTo(points[0][0])
    for kind, data in segments:
        if kind == "line":
            pen.lineTo(data)
        else:
            pen.curveTo(*data)
    pen.closePath()


def draw_reversed(pen, x0, y0, x1, y1, r, k):
    pen.moveTo((x0 + r, y0))
    pen.curveTo((x0 + r - k, y0), (x0, y0 + r - k), (x0, y0 + r))
    pen.lineTo((x0, y1 - r))
    pen.curveTo((x0, y1 - r + k), (x0 + r - k, y1), (x0 + r, y1))
    pen.lineTo((x1 - r, y1))
    pen.curveTo((x1 - r + k, y1), (x1, y1 - r + k), (x1, y1 - r))
    pen.lineTo((x1, y0 + r))
    pen.curveTo((x1, y0 + r - k), (x1 - r + k, y0), (x1 - r, y0))
    pen.closePath()


def draw_frame(glyph, frame):
    pen = glyph.glyphPen(replace=False)
    left, bottom, right, top = 40, -120, 960, 800
    if frame == "key":
        rounded_rect(pen, left, bottom, right, top, 140, True)
        rounded_rect(pen, left + 60, bottom + 60, right - 60, top - 60, 90, False)
    elif frame == "pad":
        rounded_rect(pen, left, bottom, right, top, 300, True)
        rounded_rect(pen, left + 60, bottom + 60, right - 60, top - 60, 250, False)
    else:
        radius = (right - left) / 2
        rounded_rect(pen, left, bottom, right, top, radius, True)
        rounded_rect(pen, left + 60, bottom + 60, right - 60, top - 60, radius - 60, False)
        if frame == "stick":
            rounded_rect(pen, left + 110, bottom + 110, right - 110, top - 110, radius - 110, True)
            rounded_rect(pen, left + 140, bottom + 140, right - 140, top - 140, radius - 140, False)
    pen = None


def draw_label(glyph, source, label):
    # Lay the label's glyphs out in a row, then fit the row inside the frame.
    pieces = []
    x = 0
    for ch in label:
        if ord(ch) not in source:
            continue
        g = source[ord(ch)]
        pieces.append((g, x))
        x += g.width
    if not pieces or x == 0:
        return
    scale = min(560.0 / x, 560.0 / source.em)
    offset_x = (EM - x * scale) / 2
    offset_y = 340 - (source.ascent * 0.72 * scale) / 2
    for g, pen_x in pieces:
        layer = g.foreground.dup()
        layer.transform(psMat.compose(psMat.translate(pen_x, 0),
                                      psMat.compose(psMat.scale(scale), psMat.translate(offset_x, offset_y))))
        glyph.foreground += layer


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    source = fontforge.open(sys.argv[1])
    # Cubic outlines, like the frames drawn here.
    source.is_quadratic = False
    font = fontforge.font()
    font.fontname = "PromptFont"
    font.familyname = "PromptFont"
    font.fullname = "PromptFont"
    font.em = EM
    font.ascent = ASCENT
    font.descent = DESCENT
    space = font.createChar(0x20, "space")
    space.width = EM // 3
    for code_point, (frame, label) in sorted(GLYPHS.items()):
        glyph = font.createChar(code_point, "uni%04X" % code_point)
        draw_frame(glyph, frame)
        draw_label(glyph, source, label)
        glyph.width = EM
        glyph.removeOverlap()
        glyph.correctDirection()
    font.generate(sys.argv[2])


if __name__ == "__main__":
    main()
