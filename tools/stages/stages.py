# SPDX-License-Identifier: MIT
"""The forty stages, one function each. Every stage draws its course, places `linemove`'s
three stars and goal, its hazards, and plans one three-star finger route (at most 12 units
per tick) that tools/stages/check_routes.py plays through the real game.

The box starts at (320, 700) on the start pad, which sinks after `pad` frames: standing
still always ends the run. Stars: one on the way, one off the safe line, one risky."""

from stagelib import Stage, sampled, spin_keys, wave, key  # noqa: F401

STAGES = {}


def stage(n):
    def register(fn):
        STAGES[n] = fn
        return fn
    return register


def make(n):
    return STAGES[n]()


# ---- 1-3: wide fixed paths

@stage(1)
def s1():
    s = Stage(1, "a short wide straight: the first goal", frames=480, pad=360)
    s.path([(320, 612), (320, 300)], 140)
    s.star(1, 345, 580)
    s.star(2, 295, 490)
    s.star(3, 345, 400)
    s.goal_at(320, 290)
    s.go(340, 585)
    s.go(300, 490)
    s.go(340, 400)
    s.go(320, 300)
    return s


def up_from_pad(w):
    """Where a track that leaves the start pad upwards may end without covering the start
    point (its round cap and shadow stay clear of it)."""
    return 676 - w / 2


@stage(2)
def s2():
    s = Stage(2, "a wide S-bend", frames=480, pad=330)
    s.path([(320, up_from_pad(120)), (320, 560), (200, 460), (200, 380), (440, 280), (440, 230)], 120)
    s.star(1, 300, 545)
    s.star(2, 172, 420)
    s.star(3, 470, 300)
    s.goal_at(440, 215)
    s.go(302, 548)
    s.go(176, 424)
    s.go(330, 330)
    s.go(468, 300)
    s.go(440, 220)
    return s


@stage(3)
def s3():
    s = Stage(3, "a zigzag with a narrow spur", frames=480, pad=300)
    s.path([(140, 600), (320, 560)], 70)
    s.path([(320, up_from_pad(110)), (320, 540), (480, 470), (480, 360), (180, 300), (180, 230)], 110)
    s.star(1, 500, 420)
    s.star(2, 330, 305)
    s.star(3, 150, 598)
    s.goal_at(180, 215)
    s.go(300, 585)
    s.go(155, 598)
    s.go(320, 555)
    s.go(495, 440)
    s.go(480, 370)
    s.go(330, 308)
    s.go(180, 220)
    return s


# ---- 4-8: sliding pieces

@stage(4)
def s4():
    s = Stage(4, "one slider bridges a gap", frames=240, pad=230)
    s.path([(320, up_from_pad(110)), (320, 560)], 110)
    s.path([(320, 340), (320, 220)], 110)
    s.piece("slider", [(0, -75), (0, 75)], 100,
            motion=lambda ph: {"x": wave(ph, 480, 160), "y": 450})
    s.star(1, 300, 580)
    s.star(2, on="slider", local=(0, -20))
    s.star(3, 358, 290)
    s.goal_at(320, 215)
    s.go(310, 560)
    s.sync(0.22, 0.24)
    s.ride("slider", (0, -20), 14)
    s.go(320, 320, 10)
    s.go(356, 292)
    s.go(320, 225)
    return s
