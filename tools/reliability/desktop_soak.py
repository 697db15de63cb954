#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Real-time play of the desktop game under Xvfb with its memory sampled.

    tools/reliability/desktop_soak.py GAME [--seconds 600] [--display :53] [--seed 1]
                                      [--game-arg=--no-web-views]

Starts GAME (build/release/src/platform/sdl/mirudan) in a virtual X display with a save
folder of its own, plays it with seeded random clicks and drags through xdotool (menus,
stages, pause, share and store buttons), samples the resident set size every second and prints the
least-squares slope of RSS over time after the first minute (the warm-up), in KiB per
minute. A flat game shows a slope near 0. Exit code 1 if the game died. No back key: its
exit dialog's exit button would end the game (the headless soak covers the dialog).
"""
import argparse, os, random, shutil, subprocess, sys, tempfile, time

# Nothing of ours written into the source tree when the tests run these.
sys.dont_write_bytecode = True
from xdisplay import focus, game_window, pointer_to, start_xvfb


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def slope(points):
    n = len(points)
    mx = sum(t for t, _ in points) / n
    my = sum(v for _, v in points) / n
    sxx = sum((t - mx) ** 2 for t, _ in points)
    return sum((t - mx) * (v - my) for t, v in points) / sxx if sxx else 0.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("game")
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--display", default=":53")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--warmup", type=float, default=60)
    ap.add_argument("--game-arg", action="append", default=[],
                    help="one more option for the game, e.g. --game-arg=--no-web-views")
    a = ap.parse_args()
    rng = random.Random(a.seed)
    tmp = tempfile.mkdtemp(prefix="mirudan-soak-")
    xvfb, a.display = start_xvfb(a.display)
    env = dict(os.environ, DISPLAY=a.display)
    game = None
    try:
        time.sleep(1)
        game = subprocess.Popen([a.game, "--save-dir", os.path.join(tmp, "save"), "--no-audio",
                                 "--size", "400x600"] + a.game_arg, env=env,
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "err"), "w"))
        time.sleep(3)
        window = game_window(game.pid, env, (400, 600))
        if not window:
            print("desktop soak: the game's window did not appear")
            return 1
        focus(env, window)
        start = time.time()
        samples, actions = [], 0
        next_sample = start
        while time.time() - start < a.seconds:
            if game.poll() is not None:
                print(f"the game ended after {time.time() - start:.0f} s (code {game.returncode})")
                print(open(os.path.join(tmp, "err")).read())
                return 1
            now = time.time()
            if now >= next_sample:
                samples.append((now - start, rss_kib(game.pid)))
                next_sample += 1
            roll = rng.random()
            x, y = rng.randrange(400), rng.randrange(600)
            if roll < 0.6:
                cmd = pointer_to(window, x, y) + ["click", "1"]
            elif roll < 0.85:
                x2, y2 = rng.randrange(400), rng.randrange(600)
                cmd = pointer_to(window, x, y) + ["mousedown", "1", "mousemove",
                                                  str(window[1] + x2), str(window[2] + y2),
                                                  "mouseup", "1"]
            else:
                cmd = ["sleep", "0.5"]
            subprocess.run(["xdotool"] + cmd, env=env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            actions += 1
            time.sleep(rng.uniform(0.02, 0.25))
        kept = [(t, v) for t, v in samples if t >= a.warmup] or samples
        per_min = slope(kept) * 60
        first, last = kept[0][1], kept[-1][1]
        peak = max(v for _, v in samples)
        print(f"desktop soak: {a.seconds:.0f} s, {actions} actions, {len(samples)} samples")
        print(f"rss after warm-up {first} KiB, at the end {last} KiB, peak {peak} KiB")
        print(f"rss slope after {a.warmup:.0f} s: {per_min:+.1f} KiB/min")
        # Where it went: the last sample of every minute, and each half's own slope.
        print("rss by minute (KiB): " + " ".join(str(v) for t, v in samples if int(t) % 60 == 59))
        half = len(kept) // 2
        if half >= 2:
            print(f"slope of the first half {slope(kept[:half]) * 60:+.1f} KiB/min, "
                  f"of the second {slope(kept[half:]) * 60:+.1f} KiB/min")
        return 0
    finally:
        if game and game.poll() is None:
            game.terminate()
            game.wait(timeout=10)
        xvfb.terminate()
        xvfb.wait(timeout=10)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
