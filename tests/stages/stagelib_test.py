# SPDX-License-Identifier: MIT
"""The stage generator's placing of stars and the goal on tracks drawn narrower."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "..", "tools", "stages"))
import stagelib  # noqa: E402


class OntoTrack(unittest.TestCase):
    def stage(self, narrow):
        s = stagelib.Stage(99, "test")
        s.narrow = narrow
        s.path([(100, 500), (500, 500)], w=110)  # drawn 110 - narrow wide
        return s

    def test_spots_end_inside_the_narrowed_track(self):
        cases = [
            # narrow, spot, inset, where it ends
            (102, (300, 500), 6, (300, 500)),  # on the middle of an 8-wide track
            (102, (300, 530), 0, (300, 504)),  # off the middle: moved in to the light path
            (102, (300, 530), 6, (300, 500)),  # more inset than half the width: the middle
            (0, (300, 530), 6, (300, 530)),  # already inside a full-width track
        ]
        for narrow, (x, y), inset, want in cases:
            with self.subTest(narrow=narrow, spot=(x, y), inset=inset):
                self.assertEqual(self.stage(narrow)._onto_track(x, y, inset), want)


if __name__ == "__main__":
    unittest.main()
