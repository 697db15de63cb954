#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes content/stages/stageNN.json, one file per stage, from the descriptions in
tools/stages/stages.py. Run it after changing a stage:

    python3 tools/stages/make_stages.py            # all forty
    python3 tools/stages/make_stages.py 7 8        # only these
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from stagelib import write_stage  # noqa: E402
import stages  # noqa: E402


def main(argv):
    wanted = [int(a) for a in argv] or sorted(stages.STAGES)
    for n in wanted:
        write_stage(stages.make(n))
    print(f"wrote {len(wanted)} stage file(s)")


if __name__ == "__main__":
    main(sys.argv[1:])
