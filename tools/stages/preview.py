#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Pictures of a stage while its planned route plays: one shot per tick given, the route
drawn over it in orange, side by side in one PNG. Needs the desktop game and ImageMagick.

    python3 tools/stages/preview.py 12 1 60 120 [--out /tmp/stage12.png]
"""

import argparse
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("stage", type=int)
    ap.add_argument("ticks", type=int, nargs="*", default=[1])
    ap.add_argument("--game", default=built("src/platform/sdl/mirudan"), help="the desktop game")
    ap.add_argument("--out", default=None)
    ap.add_argument("--scale", type=float, default=0.5)
    a = ap.parse_args()
    s = stages.make(a.stage)
    pts = s.route_points()
    work = tempfile.mkdtemp()
    shots = []
    for t in a.ticks:
        lines = [f"goto game{s.n}", "tap 320 700", "press 320 700"]
        for p in pts[1:t + 1]:
            lines += [f"move {p[0]:.2f} {p[1]:.2f}", "tick 1"]
        lines += ["tick 1"] * max(0, t + 1 - len(pts))
        script = os.path.join(work, f"{t}.txt")
        with open(script, "w") as f:
            f.write("\n".join(lines) + "\n")
        png = os.path.join(work, f"{t}.png")
        env = dict(os.environ, SDL_AUDIODRIVER="dummy")
        subprocess.run([a.game, "--no-audio", "--save-dir", os.path.join(work, "save"), "--screenshot", png,
                        "--script", script, "--scale", str(a.scale)], check=True, env=env,
                       stdout=subprocess.DEVNULL)
        k = a.scale
        poly = " ".join(f"{x * k:.1f},{y * k:.1f}" for x, y in pts[::2])
        here = pts[min(t, len(pts) - 1)]
        subprocess.run(["convert", png, "-fill", "none", "-stroke", "#ff8c3a", "-strokewidth", "2",
                        "-draw", f"polyline {poly}", "-stroke", "#ff00ff", "-draw",
                        f"circle {here[0] * k:.1f},{here[1] * k:.1f} {here[0] * k + 4:.1f},{here[1] * k:.1f}",
                        "-stroke", "none", "-fill", "white", "-pointsize", "16",
                        "-annotate", "+6+60", f"t{t}", png], check=True)
        shots.append(png)
    out = a.out or f"/tmp/stage{s.n:02d}.png"
    subprocess.run(["montage", *shots, "-tile", f"{len(shots)}x1", "-geometry", "+4+4", out], check=True)
    print(out)


if __name__ == "__main__":
    main()
