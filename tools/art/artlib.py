# SPDX-License-Identifier: MIT
"""Small helpers for writing the game's content files: the palette, shape
builders and a JSON writer that keeps one shape or keyframe per line."""

import json
import math
import os

# ---- palette (docs/art.md lists the same colours with their roles)
INK = "#3a2618"          # every outline and dark text
INK_SOFT = "#5a4130"
SHADOW = "#3a261840"     # soft drop shadows, offset (0, 6)
SHADOW_LIGHT = "#3a261826"
CREAM = "#fff4df"        # windows, tiles, light text
CREAM_DARK = "#f0dcb8"
PAPER = "#fffaf0"
CARD = "#d9a066"         # the cardboard of the box
CARD_LIGHT = "#ecc088"
CARD_DARK = "#b27a42"
TAPE = "#c48a50"
MINT = "#8fd8ca"         # menu backgrounds
MINT_LIGHT = "#b8e9df"
MINT_DARK = "#6fc4b4"
DUSK = "#9db4c8"         # the failed screen's cooler background
DUSK_LIGHT = "#b9cbdb"
DUSK_DARK = "#86a0b6"
FLOOR = "#1f5762"        # the factory floor beneath the course: never path
FLOOR_DARK = "#184752"
FLOOR_LINE = "#1a4b56"
FLOOR_RIVET = "#2a6a75"
TRACK = "#f4dcaa"        # the course: the safe path
TRACK_EDGE = "#8d5c2e"
TRACK_DASH = "#e4c389"
ORANGE = "#ff8c3a"       # start, next, arrows
ORANGE_DARK = "#c95f17"
GREEN = "#43b368"        # retry, resume
GREEN_DARK = "#2b7d48"
BLUE = "#5b7fd6"         # menu, title, cancel
BLUE_DARK = "#3a59a6"
SKY = "#28a0ee"          # twitter share
SKY_DARK = "#1b73ad"
LINE = "#06c755"         # LINE share
LINE_DARK = "#05903e"
YELLOW = "#ffcb3d"       # stars, store
YELLOW_DARK = "#d6960f"
STAR_EMPTY = "#e8d8bc"
RED = "#e5484d"          # danger, close, exit
RED_DARK = "#a52c30"
BLACK = "#2b2b30"
GREY = "#a7b4b8"         # locked tiles
GREY_DARK = "#7d8b90"
WHITE = "#ffffff"
DIM = "#0c1c22b8"        # the veil behind windows
CLEAR = "#00000000"      # contact areas: drawn, but invisible

# ---- shared measures
R_BUTTON = 18
R_WINDOW = 28
R_SMALL = 10
LINE_W = 4
LINE_W_SMALL = 3
SHADOW_DY = 6
STAGE_W, STAGE_H = 640, 960


def num(v):
    """Round to two decimals; whole numbers stay integers."""
    r = round(float(v), 2)
    return int(r) if r == int(r) else r


def paint(shape, fill=None, stroke=None, width=None, join=None):
    if fill is not None:
        shape["fill"] = fill
    if stroke is not None:
        shape["stroke"] = stroke
        shape["strokeWidth"] = num(LINE_W if width is None else width)
    if join is not None:
        shape["join"] = join
    return shape


def rrect(x, y, w, h, r, fill=None, stroke=None, width=None):
    r = min(r, w / 2, h / 2)
    return paint({"roundRect": [num(x), num(y), num(w), num(h), num(r)]}, fill, stroke, width)


def crect(cx, cy, w, h, r, fill=None, stroke=None, width=None):
    """A rounded rectangle by its centre."""
    return rrect(cx - w / 2, cy - h / 2, w, h, r, fill, stroke, width)


def circle(cx, cy, r, fill=None, stroke=None, width=None):
    return paint({"circle": [num(cx), num(cy), num(r)]}, fill, stroke, width)


def poly(points, fill=None, stroke=None, width=None, join="round"):
    return paint({"polygon": [[num(x), num(y)] for x, y in points]}, fill, stroke, width,
                 join if stroke else None)


def line(points, width, color, cap="round", join="round", closed=False):
    s = {"polyline": [[num(x), num(y)] for x, y in points], "width": num(width),
         "stroke": color, "join": join, "cap": cap}
    if closed:
        s["closed"] = True
    return s


def text(t, size, x, y, color=INK, align="center", bold=True):
    """Text whose visual middle sits at (x, y): the baseline goes a little lower."""
    return {"text": t, "size": num(size), "pos": [num(x), num(y + size * 0.36)],
            "align": align, "bold": bold, "fill": color}


def shadowed_text(t, size, x, y, color, shade=SHADOW, dy=3, align="center"):
    return [text(t, size, x, y + dy, shade, align), text(t, size, x, y, color, align)]


def darken(colour, f):
    """The colour with each channel times f (alpha kept)."""
    c = colour.lstrip("#")
    rgb = [int(c[i:i + 2], 16) for i in (0, 2, 4)]
    return "#" + "".join(f"{max(0, min(255, round(v * f))):02x}" for v in rgb) + c[6:]


def outlined_text(t, size, x, y, color, outline, ow, align="center", join="round"):
    """Text with a true outline `ow` wide outside its letters, drawn beneath them."""
    s = text(t, size, x, y, color, align)
    s["stroke"] = outline
    s["strokeWidth"] = num(ow)
    if join != "round":
        s["join"] = join
    return s


def ellipse_pts(cx, cy, rx, ry, n=28, a0=0.0, a1=2 * math.pi):
    pts = []
    full = abs(a1 - a0 - 2 * math.pi) < 1e-9
    count = n if full else n + 1
    for i in range(count):
        a = a0 + (a1 - a0) * i / n
        pts.append((cx + rx * math.cos(a), cy + ry * math.sin(a)))
    return pts


def ellipse(cx, cy, rx, ry, fill=None, stroke=None, width=None, n=28):
    return poly(ellipse_pts(cx, cy, rx, ry, n), fill, stroke, width)


def arc(cx, cy, r, a0_deg, a1_deg, width, color, n=12):
    pts = ellipse_pts(cx, cy, r, r, n, math.radians(a0_deg), math.radians(a1_deg))
    return line(pts, width, color)


def star_pts(cx, cy, r, inner=0.5, rot=-90):
    pts = []
    for i in range(10):
        rr = r if i % 2 == 0 else r * inner
        a = math.radians(rot + 36 * i)
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    return pts


def star(cx, cy, r, fill, stroke=INK, width=LINE_W_SMALL, inner=0.5):
    return poly(star_pts(cx, cy, r, inner), fill, stroke, width)


def translate(points, dx, dy):
    return [(x + dx, y + dy) for x, y in points]


def rotate_pts(points, deg, cx=0.0, cy=0.0):
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


def track(points, width=110):
    """The course look for a path through `points`: shadow, edge and the light path,
    stroked with round caps and joins (see docs/art.md)."""
    return [line(translate(points, 0, 8), width + 18, SHADOW),
            line(points, width + 14, TRACK_EDGE),
            line(points, width, TRACK)]


# ---- definitions and layers

def graphic(shapes, frames=None):
    layer = {}
    if frames is not None:
        layer["frames"] = frames
    layer["shapes"] = shapes
    return layer


def inst(clip, name=None, at=None, frames=None, scale=None, rotation=None, props=None,
         keys=None):
    layer = {}
    if name:
        layer["name"] = name
    layer["clip"] = clip
    if frames is not None:
        layer["frames"] = frames
    if keys is not None:
        layer["keys"] = keys
    elif at is not None:
        layer["at"] = [num(at[0]), num(at[1])]
    if scale is not None:
        layer["scale"] = num(scale) if not isinstance(scale, (list, tuple)) else [num(s) for s in scale]
    if rotation is not None:
        layer["rotation"] = num(rotation)
    if props:
        layer["props"] = props
    return layer


def key(frame, ease=None, **values):
    k = {"frame": frame}
    for name in ("x", "y", "rotation", "scaleX", "scaleY", "alpha"):
        if name in values:
            k[name] = num(values[name])
    if ease:
        k["ease"] = ease
    return k


def clipdef(layers, frames=1, controller=None, labels=None, props=None):
    d = {}
    if controller:
        d["controller"] = controller
    d["frames"] = frames
    if labels:
        d["labels"] = labels
    if props:
        d["props"] = props
    d["layers"] = layers
    return d


# ---- writer

_GEOMETRY = ("polygon", "circle", "roundRect", "polyline", "text")


def _flat(v):
    if isinstance(v, dict):
        return all(_flat(x) for x in v.values())
    if isinstance(v, list):
        return all(not isinstance(x, dict) and _flat(x) for x in v)
    return True


def _inline(v):
    return isinstance(v, dict) and (any(k in v for k in _GEOMETRY) or "frame" in v or _flat(v))


def _fmt(v, indent):
    pad = "  " * indent
    if isinstance(v, dict) and v and not _inline(v):
        items = [f"{pad}  {json.dumps(k)}: {_fmt(x, indent + 1)}" for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(v, list) and any(isinstance(x, dict) for x in v):
        items = [pad + "  " + _fmt(x, indent + 1) for x in v]
        return "[\n" + ",\n".join(items) + "\n" + pad + "]"
    return json.dumps(v, ensure_ascii=False, separators=(", ", ": "))


def content_text(path, clips):
    """The text of one content file; its "$schema" points at content/schema/ from where it lies."""
    schema = os.path.relpath(os.path.join(CONTENT_DIR, "schema", "content.schema.json"),
                             os.path.dirname(os.path.abspath(path)))
    doc = {"$schema": schema, "clips": clips}
    return _fmt(doc, 0) + "\n"


def write_content(path, clips):
    """Writes one content file."""
    with open(path, "w", encoding="utf-8") as f:
        f.write(content_text(path, clips))


def content_matches(path, clips):
    """Whether the file holds exactly what write_content would write."""
    try:
        with open(path, encoding="utf-8") as f:
            return f.read() == content_text(path, clips)
    except OSError:
        return False


CONTENT_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content"))
