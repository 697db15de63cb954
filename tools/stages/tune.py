#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Finds how much narrower each stage's track must be drawn (stagelib.NARROW) for its clear
rate under the finger model to meet the difficulty curve of docs/stage-design.md. For each
stage and each narrowing it writes the stage into a copy of the content, runs the robust
search and the finger model (`mirudan-solve --seeds N`) and keeps the narrowing whose clear
rate is nearest the stage's target while every floor holds (margin, slack, star entry, the
stars on their track). Prints the table and the NARROW line for tools/stages/stages.py.

    python3 tools/stages/tune.py                      # all forty, 4 at a time
    python3 tools/stages/tune.py 21 22 --jobs 2       # only these
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stagelib  # noqa: E402
import stages  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "art"))
from artlib import write_content  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
CANDIDATES = [0, 40, 52, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104]


def target(n):
    """The clear rate a stage aims at: certain on stages 1 to 5, then falling evenly from
    95 % on stage 6 to 45 % on stage 40."""
    if n <= 5:
        return 1.0
    return 0.95 - 0.5 * (n - 6) / 34


def floors_ok(n, r):
    if not r["proven"] or r["margin"] < 8 or r["slack"] < 4 or r["entry"] < 10:
        return False
    if n <= 5:
        return r["clears"] >= 0.95 and r["three"] >= 0.80
    return r["clears"] >= 0.30


def measure(n, narrow, solver, seeds, work, table):
    table[n] = 0
    before = set(stages.make(n).stars_off_track())  # stars on pieces, by design
    table[n] = narrow
    s = stages.make(n)
    off = sorted(set(s.stars_off_track()) - before)
    if off:
        return {"narrow": narrow, "error": f"stars {off} off their track"}
    content = os.path.join(work, "content")
    write_content(os.path.join(content, "stages", f"stage{n:02d}.json"), s.build())
    out = os.path.join(work, "out.json")
    subprocess.run([solver, "--content", content, "--stage", str(n), "--seeds", str(seeds),
                    "--jobs", "1", "--json", out], capture_output=True, timeout=600)
    try:
        with open(out, encoding="utf-8") as f:
            st = json.load(f)["stages"][0]
    except (OSError, ValueError, IndexError, KeyError):
        return {"narrow": narrow, "error": "the solver found no run"}
    h = st.get("human", {})
    plays = max(1, h.get("plays", 0))
    return {"narrow": narrow, "proven": st["threeStars"].get("verified", False),
            "margin": st.get("margin", 0), "slack": st.get("slackTicks", 0),
            "entry": st.get("starEntry", 0), "clears": h.get("clears", 0) / plays,
            "three": h.get("threeStars", 0) / plays}


def tune(n, solver, seeds, candidates, pool_dir, table):
    work = tempfile.mkdtemp(dir=pool_dir)
    shutil.copytree(os.path.join(ROOT, "content"), os.path.join(work, "content"))
    rows = []
    for k in candidates:
        r = measure(n, k, solver, seeds, work, table)
        rows.append(r)
        # Past the target and failing: narrower only gets harder.
        if "error" not in r and r["clears"] < target(n) - 0.15 and k > 0:
            break
    good = [r for r in rows if "error" not in r and floors_ok(n, r)]
    best = min(good, key=lambda r: (abs(r["clears"] - target(n)), -r["margin"]), default=None)
    return n, rows, best


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("stages", nargs="*", type=int)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--seeds", type=int, default=100)
    ap.add_argument("--solver", default=os.path.join(ROOT, "build", "release", "tools", "solver",
                                                     "mirudan-solve"))
    ap.add_argument("--narrow", type=int, nargs="*", default=CANDIDATES)
    ap.add_argument("--moving", action="store_true",
                    help="narrow the moving pieces, pieces that come and go and plates instead")
    a = ap.parse_args(argv)
    wanted = a.stages or sorted(stages.STAGES)
    pool_dir = tempfile.mkdtemp(prefix="mirudan-tune-")
    table = stagelib.NARROW_MOVING if a.moving else stagelib.NARROW
    chosen = dict(table)
    try:
        with ThreadPoolExecutor(a.jobs) as ex:
            for n, rows, best in ex.map(lambda n: tune(n, a.solver, a.seeds, a.narrow, pool_dir, table),
                                        wanted):
                print(f"stage {n}: target {target(n) * 100:.0f} %")
                for r in rows:
                    if "error" in r:
                        print(f"  narrow {r['narrow']:4}: {r['error']}")
                    else:
                        mark = "  <-" if best is r else ""
                        print(f"  narrow {r['narrow']:4}: clears {r['clears'] * 100:3.0f} %, three "
                              f"{r['three'] * 100:3.0f} %, margin {r['margin']:.0f}, slack "
                              f"{r['slack']}, entry {r['entry']:.0f}"
                              f"{'' if r['proven'] else ', NOT proven'}{mark}")
                if best is not None:
                    chosen[n] = best["narrow"]
                else:
                    print("  no narrowing meets the floors")
                sys.stdout.flush()
    finally:
        shutil.rmtree(pool_dir, ignore_errors=True)
    name = "NARROW_MOVING" if a.moving else "NARROW"
    print(f"{name} = " + repr({k: v for k, v in sorted(chosen.items()) if v}))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
