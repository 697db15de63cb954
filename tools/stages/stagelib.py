# SPDX-License-Identifier: MIT
"""Builders for the forty courses: static track, moving pieces, appearing pieces, hazards,
stars, goal and the start pad, plus the planned finger route that tools/stages/check_routes.py
plays through the headless runner. Shapes come from tools/art/artlib.py (track look, palette)."""

import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art"))
from artlib import (CLEAR, FLOOR, INK, ORANGE, RED, SHADOW, TRACK, TRACK_DASH,  # noqa: E402
                    TRACK_EDGE, YELLOW, circle, clipdef, graphic, inst, key, line, num, track)

START = (320, 700)
FAST_STEP = 12      # the finger speed a route may use at most (units per tick)
KEY_STEP = 4        # frames between the keyframes sampled from a motion
MIN_WIDTH = 4       # no track is drawn narrower (its edge and shadow make it 22 across)

# How much narrower each stage's fixed track (not its moving pieces, pieces that come and go
# or plates) is drawn than its description says (units), by stage: the difficulty of the later stages, measured with the finger model (stages.py sets
# it; tools/stages/tune.py finds it).
NARROW = {}
# The same for the stage's moving pieces, pieces that come and go, and plates.
NARROW_MOVING = {}


class Stage:
    """One stage: its course clip `Course<n>` and the clips it defines (ids `S<nn>_...`)."""

    def __init__(self, n, idea, frames=240, pad=300, pad_radius=58):
        self.n = n
        self.idea = idea
        self.frames = frames
        self.prefix = f"S{n:02d}_"
        self.layers = []
        self.hazards = []
        self.clips = {}
        self.stars = [None, None, None]
        self.goal = None
        self.route = []
        self.pad = pad
        self.pad_radius = pad_radius
        self.narrowest = None
        self.motions = {}
        self.blinks = 0
        self.narrow = NARROW.get(n, 0)
        self.narrow_moving = NARROW_MOVING.get(n, 0)
        self.fixed_track = []   # (points, width) of track on every frame, for star checks
        self.fixed_plates = []  # (x, y, radius)

    # ---- course pieces

    def _width(self, w):
        self.narrowest = w if self.narrowest is None else min(self.narrowest, w)

    def _narrowed(self, w, by=None):
        by = self.narrow if by is None else by
        if by == 0:
            return w
        return max(min(w, MIN_WIDTH), w - by)

    def path(self, pts, w=110, frames=None, dashes=True):
        """Fixed track through `pts`; `frames` [from, to] makes it appear and vanish."""
        w = self._narrowed(w)
        self._width(w)
        if frames is None:
            self.fixed_track.append((pts, w))
        self.layers.append(graphic(track(pts, w) + (centre_dashes(pts) if dashes else []), frames))

    def blink(self, pts, w, spans, warn=30):
        """Track that exists only on the frame spans given ([from, to], ...); over the last
        `warn` frames of each span red marks say it is about to go."""
        w = self._narrowed(w, self.narrow_moving)
        self._width(w)
        self.blinks += 1
        for a, b in spans:
            self.layers.append(graphic(track(pts, w) + centre_dashes(pts), [a, b]))
            if b - a > warn:
                self.layers.append(graphic([line(pts, 10, RED + "b0")], [b - warn, b]))

    def present(self, spans, phase):
        """Whether a blink piece with these spans is there at a course phase."""
        f = round(phase * self.frames) + 1
        return any(a <= f <= b for a, b in spans)

    def piece(self, name, pts, w=110, motion=None, at=None, frames=None, rotation=None,
              extra=(), step=KEY_STEP):
        """Track drawn in its own clip around its origin, placed by `at` or moved by
        `motion`, a placement fn(phase) -> {x, y, rotation} sampled into keyframes."""
        w = self._narrowed(w, self.narrow_moving)
        self._width(w)
        cid = self.prefix + name
        self.clips[cid] = clipdef([graphic(track(pts, w) + centre_dashes(pts) + list(extra))])
        keys = None
        if motion is not None:
            self.motions[name] = motion
            keys = sampled(motion, self.frames, step)
        elif at is not None:
            self.motions[name] = lambda ph, at=at, r=rotation or 0: {"x": at[0], "y": at[1], "rotation": r}
        self.layers.append(inst(cid, name, at=at, frames=frames, keys=keys, rotation=rotation))
        return cid

    def plate(self, name, r, keys=None, at=None, frames=None):
        """A round plate of track of radius `r`."""
        if self.narrow_moving:
            r = self._narrowed(2 * r, self.narrow_moving) / 2
        self._width(2 * r)
        if at is not None and keys is None and frames is None:
            self.fixed_plates.append((at[0], at[1], r))
        cid = self.prefix + name
        self.clips[cid] = clipdef([graphic(plate_shapes(r))])
        self.layers.append(inst(cid, name, at=at, frames=frames, keys=keys))

    def ledge(self, name, r, at):
        """A small fixed plate for a star, where a moving piece passes close by: the star
        stays on fixed track (see linemove()) and the player steps or leans out to it. A
        dead end, so it does not count as the stage's narrowest way."""
        cid = self.prefix + name
        self.clips[cid] = clipdef([graphic(plate_shapes(r))])
        self.layers.append(inst(cid, name, at=at))
        self.fixed_plates.append((at[0], at[1], r))

    def stars_off_track(self):
        """Stars on fixed track whose centre the track does not cover (its edge included)."""
        out = []
        for i, p in enumerate(self.stars):
            if not p or "at" not in p:
                continue
            x, y = p["at"]
            on = any(math.hypot(x - px, y - py) <= r + 6 for px, py, r in self.fixed_plates)
            for pts, w in self.fixed_track:
                for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                    dx, dy = bx - ax, by - ay
                    t = 0 if dx == dy == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
                    if math.hypot(x - ax - t * dx, y - ay - t * dy) <= w / 2 + 6:
                        on = True
            if not on:
                out.append(i + 1)
        return out

    # ---- hazards, placed as children of the course

    def _hazard(self, kind, x, y, scale, keys, rotation, frames):
        name = f"hazard{len(self.hazards) + 1}"
        layer = inst(kind, name, at=None if keys else (x, y), keys=keys, frames=frames,
                     scale=None if keys or scale == 1 else scale, rotation=rotation)
        self.hazards.append(layer)

    def _keys(self, motion, scale, rotation=None):
        if motion is None:
            return None
        def placed(ph):
            v = dict(motion(ph))
            if rotation is not None:
                v.setdefault("rotation", rotation)
            v.setdefault("scaleX", scale)
            v.setdefault("scaleY", scale)
            return v
        return sampled(placed, self.frames, KEY_STEP)

    def block(self, x=0, y=0, scale=0.7, motion=None, frames=None):
        self._hazard("HazardBlock", x, y, scale, self._keys(motion, scale), None, frames)

    def slow(self, x=0, y=0, scale=1.0, rotation=None, motion=None):
        """A slow spinner; `rotation` is its angle when the run starts (it turns -2 a tick)."""
        keys = self._keys(motion, scale, rotation)
        self._hazard("HazardSpinnerSlow", x, y, scale, keys, None if keys else rotation, None)

    def fast(self, x=0, y=0, scale=1.0, rotation=None, motion=None):
        keys = self._keys(motion, scale, rotation)
        self._hazard("HazardSpinnerFast", x, y, scale, keys, None if keys else rotation, None)

    # ---- stars, goal, route

    def star(self, i, x=None, y=None, on=None, local=(0, 0)):
        """Star i at (x, y) on fixed track, or riding the piece `on` at its point `local`
        (only when the goal and all three stars ride that one piece)."""
        if on is None and self.narrow > 0:
            x, y = self._onto_track(x, y)
        self.stars[i - 1] = self._spot(x, y, on, local)

    def _onto_track(self, x, y, inset=0):
        """A star placed off the middle of a track stays on it when the track is drawn
        narrower: it moves towards the middle until it lies inside the light path."""
        if any(math.hypot(x - px, y - py) <= r for px, py, r in self.fixed_plates):
            return x, y
        best = None
        for pts, w in self.fixed_track:
            for (ax, ay), (bx, by) in zip(pts, pts[1:]):
                dx, dy = bx - ax, by - ay
                t = 0 if dx == dy == 0 else max(0, min(1, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
                px, py = ax + t * dx, ay + t * dy
                d = math.hypot(x - px, y - py)
                if best is None or d - w / 2 < best[0]:
                    best = (d - w / 2, px, py, d, w)
        if best is None or best[0] <= -inset:
            return x, y
        _, px, py, d, w = best
        if d == 0:  # on the middle line already: as far inside as the track allows
            return x, y
        keep = max(0.0, w / 2 - inset) / d
        return round(px + (x - px) * keep), round(py + (y - py) * keep)

    def goal_at(self, x=None, y=None, on=None, local=(0, 0)):
        if on is None and self.narrow > 0:
            x, y = self._onto_track(x, y, inset=6)  # the flag's middle lies a little above
        self.goal = self._spot(x, y, on, local)

    def _spot(self, x, y, on, local):
        if on is None:
            return {"at": (x, y)}
        m = self.motions[on]
        return {"keys": sampled(lambda ph: dict(zip("xy", world(m(ph), local))), self.frames, KEY_STEP),
                "on": on, "local": local}

    def _rider(self):
        """The piece that carries every star and the goal, if one does: then `linemove`
        itself rides it, placed by the course's own frames, so a pause cannot part them."""
        spots = self.stars + [self.goal]
        ons = {p.get("on") for p in spots if p}
        return ons.pop() if len(ons) == 1 and None not in ons else None

    def go(self, x, y, speed=8):
        self.route.append(("go", x, y, speed))

    def wait(self, ticks):
        self.route.append(("wait", ticks))

    def wait_until(self, tick):
        """Holds the finger until the route's point `tick`."""
        self.route.append(("until", tick))

    def sync(self, lo, hi):
        """Holds the finger until the course's phase (0..1 over its loop) lies in [lo, hi)
        at the next point."""
        self.route.append(("sync", lo, hi))

    def ride(self, name, b, ticks, a=None):
        """Walks on the moving piece `name` to its local point b in `ticks` ticks, from
        its local point a (default: where the finger is now)."""
        self.route.append(("ride", name, a, b, ticks))

    def ride_until(self, name, lo, hi):
        """Stands on the moving piece `name` until the course's phase lies in [lo, hi)."""
        self.route.append(("ride_until", name, lo, hi))

    def go_safe(self, x, y=None, speed=8):
        """Waits where the finger is until the straight move to (x, y) meets no hazard on
        the way (hazards' rectangles as the game computes them), then makes it. `x` may
        also be a list of points, one move through all of them."""
        via = x if y is None else [(x, y)]
        self.route.append(("go_safe", via, speed))

    def _clear(self, pts, j0):
        for j in range(j0, len(pts)):
            p = pts[j]
            for h in self.hazards:
                cx, cy, hx, hy = hazard_rect(h, j + 1, self.frames)
                if abs(p[0] - cx) < hx + BOX_HIT + 2 and abs(p[1] - cy) < hy + BOX_HIT + 2:
                    return False
        return True

    def phase(self, j):
        """The course's phase when the route's point j is tested (tick j + 1)."""
        return ((j + 1) % self.frames) / self.frames

    # ---- output

    def linemove(self):
        cid = self.prefix + "LineMove"
        rider = self._rider()
        layers = []
        for name, p, clip in [("hitMc", self.goal, "GoalFlag")] + [
                (f"app{i + 1}", s, "StarPickup") for i, s in enumerate(self.stars)]:
            if p is None:
                raise ValueError(f"stage {self.n}: {name} is not placed")
            if rider:
                layers.append(inst(clip, name, at=p["local"]))
            elif "keys" in p:
                # linemove's own frames play on through a pause while the pieces stop, so a
                # star keyed there would drift off its piece
                raise ValueError(f"stage {self.n}: {name} rides {p['on']} but the rest of "
                                 "linemove does not: put it on fixed track")
            else:
                layers.append(inst(clip, name, at=p["at"]))
        return cid, clipdef(layers, frames=1, controller="LineMove")

    def build(self):
        clips = dict(self.clips)
        layers = list(self.layers)
        if self.pad:
            cid = self.prefix + "StartPad"
            clips[cid] = clipdef([graphic(plate_shapes(self.pad_radius) + start_mark())])
            layers.append(inst(cid, "startPad", frames=[1, self.pad], keys=pad_keys(self.pad)))
            layers += pad_countdown(self.pad, self.pad_radius)
        lm_id, lm = self.linemove()
        clips[lm_id] = lm
        rider = self._rider()
        if rider:
            layers.append(inst(lm_id, "linemove", keys=sampled(self.motions[rider], self.frames, KEY_STEP)))
        else:
            layers.append(inst(lm_id, "linemove", at=(0, 0)))
        layers += self.hazards
        clips[f"Course{self.n}"] = clipdef(layers, frames=self.frames, controller="Course")
        return clips

    def route_points(self):
        """The finger's position before each tick, from the start point on."""
        pts = [START]
        for step in self.route:
            if step[0] == "wait":
                pts += [pts[-1]] * step[1]
            elif step[0] == "until":
                pts += [pts[-1]] * max(0, step[1] - len(pts))
            elif step[0] == "sync":
                _, lo, hi = step
                for _ in range(self.frames + 1):
                    ph = self.phase(len(pts))
                    if (lo <= ph < hi) if lo <= hi else (ph >= lo or ph < hi):
                        break
                    pts.append(pts[-1])
            elif step[0] == "go_safe":
                _, via, speed = step
                move = []
                px, py = pts[-1]
                for x, y in via:
                    d = math.hypot(x - px, y - py)
                    k = max(1, math.ceil(d / speed - 1e-9))
                    move += [(px + (x - px) * i / k, py + (y - py) * i / k) for i in range(1, k + 1)]
                    px, py = x, y
                for wait in range(self.frames + 1):
                    trial = pts + [pts[-1]] * wait + move
                    if self._clear(trial, len(pts) - 1):
                        break
                else:
                    raise ValueError(f"stage {self.n}: no safe time to go to {x},{y}")
                pts = trial
            elif step[0] == "ride_until":
                _, name, lo, hi = step
                m = self.motions[name]
                a = local_of(m(self.phase(len(pts) - 1)), pts[-1])
                for _ in range(self.frames + 1):
                    ph = self.phase(len(pts))
                    if (lo <= ph < hi) if lo <= hi else (ph >= lo or ph < hi):
                        break
                    pts.append(world(m(ph), a))
            elif step[0] == "ride":
                _, name, a, b, ticks = step
                m = self.motions[name]
                if a is None:
                    a = local_of(m(self.phase(len(pts) - 1)), pts[-1])
                for i in range(1, ticks + 1):
                    t = i / ticks
                    loc = (a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t)
                    pts.append(world(m(self.phase(len(pts))), loc))
            else:
                _, x, y, speed = step
                if speed > FAST_STEP:
                    raise ValueError(f"stage {self.n}: route speed {speed} over {FAST_STEP}")
                px, py = pts[-1]
                d = math.hypot(x - px, y - py)
                k = max(1, math.ceil(d / speed - 1e-9))
                pts += [(px + (x - px) * i / k, py + (y - py) * i / k) for i in range(1, k + 1)]
        return pts

    def max_step(self):
        pts = self.route_points()
        return max((math.dist(p, q) for p, q in zip(pts, pts[1:])), default=0)

    def route_script(self):
        pts = self.route_points()
        out = [f"# planned route of stage {self.n}", f"goto game{self.n}",
               f"tap {START[0]} {START[1]}", f"press {START[0]} {START[1]}"]
        for p in pts[1:]:
            out.append(f"move {num(p[0])} {num(p[1])}")
            out.append("tick 1")
        out += ["tick 1", "until label result 130", "expect result_score 3"]
        return "\n".join(out) + "\n"


def world(placement, local):
    """A piece's local point on the stage, for a placement {x, y, rotation}."""
    a = math.radians(placement.get("rotation", 0))
    lx, ly = local
    return (placement.get("x", 0) + lx * math.cos(a) - ly * math.sin(a),
            placement.get("y", 0) + lx * math.sin(a) + ly * math.cos(a))


def local_of(placement, point):
    """The inverse of world(): a stage point in a piece's own space."""
    a = math.radians(placement.get("rotation", 0))
    dx, dy = point[0] - placement.get("x", 0), point[1] - placement.get("y", 0)
    return (dx * math.cos(a) + dy * math.sin(a), -dx * math.sin(a) + dy * math.cos(a))


# ---- looks

def centre_dashes(pts, every=60, length=16):
    """Light marks along the middle of a track, so a moving piece reads as moving."""
    out = []
    carry = every / 2
    for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
        d = math.hypot(x1 - x0, y1 - y0)
        if d == 0:
            continue
        ux, uy = (x1 - x0) / d, (y1 - y0) / d
        s = carry
        while s + length <= d:
            out.append(line([(x0 + ux * s, y0 + uy * s), (x0 + ux * (s + length), y0 + uy * (s + length))],
                            6, TRACK_DASH))
            s += every
        carry = max(0.0, s - d)
    return out


def plate_shapes(r):
    return [circle(0, 8, r + 9, SHADOW), circle(0, 0, r + 7, TRACK_EDGE), circle(0, 0, r, TRACK),
            circle(0, 0, r * 0.62, None, TRACK_DASH, 5)]


def start_mark():
    return [circle(0, 0, 10, TRACK_DASH)]


def pad_countdown(last, r, steps=24):
    """The pad's rim is its timer: an orange ring that drains clockwise over the two seconds
    before the pad sinks, red for the last half second, and empty while it sinks. Drawn
    inside the pad's edge, so the course's surface stays what it is."""
    hold = max(2, last - 40)
    start = max(1, hold - 120)
    ring = r + 1.5

    def arc(share, color):
        n = max(2, round(60 * share))
        pts = [(START[0] + ring * math.sin(2 * math.pi * share * i / n),
                START[1] - ring * math.cos(2 * math.pi * share * i / n)) for i in range(n + 1)]
        return [line(pts, 6, color, cap="butt")]

    out = []
    if start > 1:
        out.append(graphic(arc(1, ORANGE), [1, start - 1]))
    span = hold - start
    for k in range(steps):
        a = start + span * k // steps
        b = start + span * (k + 1) // steps - 1
        if b < a:
            continue
        left = 1 - k / steps
        out.append(graphic(arc(left, RED if left <= 0.25 else ORANGE), [a, b]))
    return out


def pad_keys(last):
    """The start pad stays, then sinks away over its last 40 frames."""
    hold = max(2, last - 40)
    x, y = START
    return [key(1, "hold", x=x, y=y, scaleX=1, scaleY=1), key(hold, "in", x=x, y=y),
            key(last, x=x, y=y, scaleX=0.35, scaleY=0.35)]


# ---- motion

def frames_of(period, step):
    fs = list(range(1, period + 1, step))
    if fs[-1] != period:
        fs.append(period)
    return fs


def sampled(fn, period, step=4):
    """Keyframes every `step` frames of a placement fn(phase) -> dict, phase 0..1 over
    `period` frames; fn should come back to its start at phase 1 so the loop is seamless."""
    return [key(f, **fn((f - 1) / period)) for f in frames_of(period, step)]


def spin_keys(period, turns=1, start=0, x=0, y=0):
    """Turns `turns` times clockwise (negative: counter-clockwise) over `period` frames."""
    end = start + 360 * turns * (period - 1) / period
    return [key(1, x=x, y=y, rotation=start), key(period, x=x, y=y, rotation=end)]


def wave(phase, a, b, cycles=1, offset=0.0):
    """Eases between a and b and back, `cycles` times per loop (a at phase 0)."""
    return a + (b - a) * (1 - math.cos(2 * math.pi * (phase * cycles + offset))) / 2


def hold_cycle(period, values, shares, ease="inOut"):
    """Keyframes that hold each placement in `values` for its share of the loop and move to
    the next one in `move` frames: values = [dict, ...], shares = [(hold, move), ...]."""
    keys = []
    f = 1
    for v, (hold, move) in zip(values, shares):
        keys.append(key(f, "hold" if hold else ease, **v))
        if hold:
            f += hold
            keys.append(key(f, ease, **v))
        f += move
    keys.append(key(period, **values[0]))
    # drop keys that coincide (a zero-length step)
    out = []
    for k in keys:
        if out and out[-1]["frame"] >= k["frame"]:
            continue
        out.append(k)
    return out


STAGE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                          "content", "stages"))


def stage_path(n):
    return os.path.join(STAGE_DIR, f"stage{n:02d}.json")


PLACEHOLDERS = os.path.join(STAGE_DIR, "..", "courses_placeholder.json")


def write_stage(stage):
    from artlib import write_content
    os.makedirs(STAGE_DIR, exist_ok=True)
    write_content(stage_path(stage.n), stage.build())
    drop_placeholder(f"Course{stage.n}")


def stage_matches(stage):
    """Whether content/stages/stageNN.json is what the description writes."""
    from artlib import CONTENT_DIR, _fmt
    path = stage_path(stage.n)
    if not os.path.exists(path):
        return False
    schema = os.path.relpath(os.path.join(CONTENT_DIR, "schema", "content.schema.json"), STAGE_DIR)
    fresh = _fmt({"$schema": schema, "clips": stage.build()}, 0) + "\n"
    with open(path, encoding="utf-8") as f:
        return f.read() == fresh


def drop_placeholder(cid):
    """The stand-in courses make way for the real ones as they are written."""
    import json
    if not os.path.exists(PLACEHOLDERS):
        return
    with open(PLACEHOLDERS, encoding="utf-8") as f:
        doc = json.load(f)
    if doc["clips"].pop(cid, None) is None:
        return
    if doc["clips"]:
        from artlib import write_content
        write_content(PLACEHOLDERS, doc["clips"])
    else:
        os.remove(PLACEHOLDERS)


# ---- a quick look at a route before the real game plays it

HAZARD_HALF = {"HazardBlock": None, "HazardSpinnerSlow": (80, 18, -2), "HazardSpinnerFast": (94, 18, -4)}
BOX_HIT = 18


def hazard_rect(layer, tick, frames):
    """The bounding rectangle of a hazard at a tick, as (cx, cy, hx, hy)."""
    from stagelib import _placement_at  # noqa: F401 (same module)
    f = tick % frames + 1
    x, y, sx, r0 = _placement_at(layer, f)
    kind = layer["clip"]
    if kind == "HazardBlock":
        return x, y, 42 * sx, 42 * sx
    half, thick, step = HAZARD_HALF[kind]
    a = math.radians(r0 + step * tick)
    c, s_ = abs(math.cos(a)), abs(math.sin(a))
    return x, y, sx * (half * c + thick * s_), sx * (half * s_ + thick * c)


def _placement_at(layer, f):
    if "keys" not in layer:
        at = layer.get("at", [0, 0])
        sc = layer.get("scale", 1)
        return at[0], at[1], sc if not isinstance(sc, list) else sc[0], layer.get("rotation", 0)
    keys = layer["keys"]
    prev = keys[0]
    for k in keys:
        if k["frame"] <= f:
            prev = k
        else:
            t = (f - prev["frame"]) / (k["frame"] - prev["frame"])
            return (prev["x"] + (k["x"] - prev["x"]) * t, prev["y"] + (k["y"] - prev["y"]) * t,
                    prev.get("scaleX", 1), prev.get("rotation", 0))
    return prev["x"], prev["y"], prev.get("scaleX", 1), prev.get("rotation", 0)


def hazard_clashes(stage):
    """Route points whose box would touch a hazard: [(tick, point, hazard name)]."""
    out = []
    for j, p in enumerate(stage.route_points()):
        for h in stage.hazards:
            cx, cy, hx, hy = hazard_rect(h, j + 1, stage.frames)
            if abs(p[0] - cx) < hx + BOX_HIT and abs(p[1] - cy) < hy + BOX_HIT:
                out.append((j + 1, p, h["name"]))
    return out


def keyed(phase, anchors):
    """A value over the loop through (phase, value) anchors, eased in and out between
    them and back to the first after the last: [(0, 0), (0.35, 0), (0.45, 80), ...]."""
    pts = list(anchors) + [(anchors[0][0] + 1, anchors[0][1])]
    ph = phase if phase >= anchors[0][0] else phase + 1
    for (p0, v0), (p1, v1) in zip(pts, pts[1:]):
        if p0 <= ph <= p1:
            t = 0 if p1 == p0 else (ph - p0) / (p1 - p0)
            return v0 + (v1 - v0) * (1 - math.cos(math.pi * t)) / 2
    return pts[-1][1]
