#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes content/courses_placeholder.json: Course1..Course40, one plain course each
(a straight track from the start point up to the goal, three stars, a slow spinner
to the side), so every stage can be played before its real layout exists.
Delete that file once content/stages/ holds the forty real courses."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import (CONTENT_DIR, TRACK_DASH, clipdef, graphic, inst, line, track,  # noqa: E402
                    write_content, circle)

FRAMES = 120


def track_shapes():
    return track([(320, 770), (320, 190)], 110) + [
        line([(320, 660), (320, 640)], 8, TRACK_DASH),
        line([(320, 420), (320, 440)], 8, TRACK_DASH),
        line([(320, 300), (320, 280)], 8, TRACK_DASH),
        circle(320, 700, 40, None, TRACK_DASH, 5),
    ]


def course(n):
    return clipdef([
        graphic(track_shapes()),
        inst("LineMove", "linemove", at=(0, 0)),
        inst("HazardSpinnerSlow", "spinner", at=(510, 470), scale=0.9),
    ], frames=FRAMES, controller="Course")


def main():
    clips = {f"Course{n}": course(n) for n in range(1, 41)}
    write_content(os.path.join(CONTENT_DIR, "courses_placeholder.json"), clips)


if __name__ == "__main__":
    main()
