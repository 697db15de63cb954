#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes content/stages/stageNN.json, one file per stage, from the descriptions in
tools/stages/stages.py. Run it after changing a stage:

    python3 tools/stages/make_stages.py            # all forty
    python3 tools/stages/make_stages.py 7 8        # only these
    python3 tools/stages/make_stages.py --check    # exit 1 if a file is not what it writes
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stagelib import stage_matches, stage_path, write_stage  # noqa: E402
import stages  # noqa: E402


def main(argv):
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
