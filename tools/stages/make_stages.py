#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes content/stages/stageNN.json, one file per stage, from the descriptions in
tools/stages/stages.py. Run it after changing a stage:

    python3 tools/stages/make_stages.py            # all forty
    python3 tools/stages/make_stages.py 7 8        # only these
    python3 tools/stages/make_stages.py --check    # exit 1 if a file is not what it writes
    python3 tools/stages/make_stages.py --table    # the table of docs/stage-design.md
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stagelib import stage_matches, stage_path, write_stage  # noqa: E402
import stages  # noqa: E402


def table():
    kinds = {"HazardBlock": "block", "HazardSpinnerSlow": "slow", "HazardSpinnerFast": "fast"}
    rows = ["| stage | idea | loop (frames) | pad sinks at | narrowest piece | moving | coming and going | hazards |",
            "|---:|---|---:|---:|---:|---:|---:|---|"]
    for n in sorted(stages.STAGES):
        s = stages.make(n)
        counts = {}
        for h in s.hazards:
            k = kinds[h["clip"]]
            if "keys" in h:
                k += " (moving)"
            counts[k] = counts.get(k, 0) + 1
        hz = ", ".join(f"{c} {k}" for k, c in counts.items()) or "none"
        moving = len([m for m in s.motions if any("keys" in l for l in s.layers if l.get("name") == m)])
        rows.append(f"| {n} | {s.idea} | {s.frames} | {s.pad} | {s.narrowest} | {moving} | {s.blinks} | {hz} |")
    return "\n".join(rows)


def main(argv):
    if "--table" in argv:
        print(table())
        return 0
    check = "--check" in argv
    wanted = [int(a) for a in argv if a != "--check"] or sorted(stages.STAGES)
    if check:
        stale = [n for n in wanted if not stage_matches(stages.make(n))]
        for n in stale:
            print(f"{stage_path(n)} is not what tools/stages/stages.py describes: "
                  f"run python3 tools/stages/make_stages.py {n}", file=sys.stderr)
        return 1 if stale else 0
    for n in wanted:
        write_stage(stages.make(n))
    print(f"wrote {len(wanted)} stage file(s)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
