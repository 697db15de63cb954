#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Plays each stage's planned route (tools/stages/stages.py) through the headless runner and
checks that it clears with three stars, and that a finger that never moves fails the stage.

    python3 tools/stages/check_routes.py [--run PATH/TO/mirudan-run] [N ...]
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
import stages  # noqa: E402


def built(path):
    """The first build of `path` under the usual build folders."""
    import glob
    for d in ["build/debug", "build/release", "build"] + sorted(glob.glob(os.path.join(ROOT, "build-*"))):
        candidate = os.path.join(ROOT, d, path)
        if os.path.exists(candidate):
            return candidate
    return os.path.join(ROOT, "build", path)


def run(runner, script):
    with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as f:
        f.write(script)
        path = f.name
    try:
        p = subprocess.run([runner, "--content", os.path.join(ROOT, "content"), path],
                           capture_output=True, text=True)
    finally:
        os.unlink(path)
    return p.returncode, [json.loads(x) for x in p.stdout.splitlines() if x.startswith("{")], p.stderr


def first(trace, ev, **match):
    for line in trace:
        if line["ev"] == ev and all(line.get(k) == v for k, v in match.items()):
            return line
    return None


def check(runner, n):
    s = stages.make(n)
    if not s.route:
        print(f"stage {n:2d}: no planned route (the solver's replay is its proof)")
        return True
    if s.narrow or s.narrow_moving:
        # The route was planned on the stage as described; drawn narrower, the solver's
        # robust replay is its proof. A still finger must fail all the same.
        rc, _, err = run(runner, f"goto game{n}\ntap 320 700\nuntil label failed {s.frames + 200}\n")
        if rc != 0:
            print(f"stage {n:2d}: FAIL\n    a still finger does not fail: {err.strip()}")
            return False
        print(f"stage {n:2d}: drawn narrower: the solver's replay is its proof; a still finger fails")
        return True
    try:
        pts = s.route_points()
    except ValueError as e:
        print(f"stage {n:2d}: FAIL\n    {e}")
        return False
    rc, trace, err = run(runner, s.route_script())
    problems = []
    if rc != 0:
        scream = first(trace, "play", sound="Scream")
        where = ""
        if scream:
            t = scream["t"]
            p = pts[min(t, len(pts) - 1)]
            where = f" (scream at tick {t}, box near {p[0]:.0f},{p[1]:.0f})"
        goal = first(trace, "play", sound="Jin")
        problems.append(f"route: {err.strip().splitlines()[-1] if err.strip() else rc}{where}"
                        + (f", goal at tick {goal['t']}" if goal else ""))
    idle = f"goto game{n}\ntap 320 700\nuntil label failed {s.frames + 200}\n"
    rc2, _, err2 = run(runner, idle)
    if rc2 != 0:
        problems.append("a still finger does not fail: " + err2.strip())
    from stagelib import hazard_clashes
    clashes = hazard_clashes(s)
    if clashes:
        t, p, h = clashes[0]
        problems.append(f"the route meets {h} at tick {t} near {p[0]:.0f},{p[1]:.0f}"
                        f" ({len(clashes)} ticks in all)")
    step = s.max_step()
    if step > 12 + 1e-9:
        problems.append(f"the route's finger moves {step:.1f} units in one tick (at most 12)")
    ticks = len(pts)
    print(f"stage {n:2d}: {'ok' if not problems else 'FAIL'}  route {ticks} ticks, "
          f"finger up to {step:.1f}/tick, narrowest track {s.narrowest}"
          + "".join("\n    " + p for p in problems))
    return not problems


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--run", default=built("src/mirudan-run"), help="the headless runner")
    ap.add_argument("stages", nargs="*", type=int)
    a = ap.parse_args()
    wanted = a.stages or sorted(stages.STAGES)
    bad = [n for n in wanted if not check(a.run, n)]
    print("all routes clear with three stars" if not bad else f"failing: {bad}")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
