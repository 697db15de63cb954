# SPDX-License-Identifier: MIT
"""The forty stages, one function each. Every stage draws its course, places `linemove`'s
three stars and goal, its hazards, and plans one three-star finger route (at most 12 units
per tick) that tools/stages/check_routes.py plays through the real game.

The box starts at (320, 700) on the start pad, which sinks after `pad` frames: standing
still always ends the run. Stars: one on the way, one off the safe line, one risky."""

import math

import stagelib
from stagelib import Stage, key, keyed, sampled, spin_keys, wave  # noqa: F401

STAGES = {}

# How much narrower each stage's fixed track, and its moving pieces, are drawn than their
# descriptions below (units; a negative value draws wider): the difficulty curve, found with
# tools/stages/tune.py and the finger model so that the clear rate falls within each block
# (docs/stage-design.md).
NARROW = {6: 88, 7: 36, 8: 62, 9: 40, 10: 74, 11: 64, 12: 60, 13: 110, 14: 52, 16: 87, 17: 56,
          18: 20, 19: 48, 20: 52, 21: 96, 22: 48, 24: 76, 25: 60, 26: 40, 28: 86, 29: 100, 30: 62,
          31: 72, 32: 56, 33: 52, 34: 76, 35: 53, 36: 40, 40: 72}
NARROW_MOVING = {5: -4, 18: 16, 19: 76, 20: 6, 21: 60, 22: 88, 23: -4, 24: 4, 25: 40, 26: 67, 27: 63,
                 28: 43, 33: 4, 36: 34, 37: 20, 38: 12, 39: 60, 40: 22}
stagelib.NARROW.update(NARROW)
stagelib.NARROW_MOVING.update(NARROW_MOVING)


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
    s.ledge("ledge", 40, at=(66, 450))
    s.star(2, 72, 450)
    s.star(3, 358, 290)
    s.goal_at(320, 215)
    s.go(310, 560)
    s.sync(0.22, 0.24)
    s.ride("slider", (-40, 0), 14)
    s.ride_until("slider", 0.49, 0.5)
    s.go(104, 450, 4)
    s.go(122, 450, 4)
    s.ride("slider", (0, -20), 30)
    s.ride_until("slider", 0.74, 0.76)
    s.go(320, 320, 10)
    s.go(356, 292)
    s.go(320, 225)
    return s


@stage(5)
def s5():
    s = Stage(5, "ride a lift up", frames=300, pad=260)
    s.path([(392, 700), (470, 700)], 110)
    s.path([(470, 330), (200, 330), (200, 230)], 110)
    s.path([(200, 330), (95, 420)], 64)
    s.piece("lift", [(0, -10), (0, 10)], 112,
            motion=lambda ph: {"x": 525, "y": wave(ph, 700, 330, offset=-0.15)})
    s.star(1, 430, 672)
    s.ledge("ledge", 36, at=(420, 515))
    s.star(2, 440, 515)
    s.star(3, 98, 416)
    s.goal_at(200, 215)
    s.go(445, 690)
    s.sync(0.14, 0.15)
    s.ride("lift", (18, -14), 16)
    s.ride("lift", (-48, 0), 40)
    s.ride_until("lift", 0.42, 0.43)
    s.ride("lift", (10, 0), 30)
    s.ride_until("lift", 0.57, 0.58)
    s.go(440, 330)
    s.go(200, 335, 10)
    s.go(102, 414)
    s.go(200, 330)
    s.go(200, 222)
    return s


@stage(6)
def s6():
    s = Stage(6, "two sliders out of step", frames=240, pad=220)
    s.path([(320, up_from_pad(110)), (320, 580)], 110)
    s.path([(320, 230), (320, 205)], 110)
    s.piece("lower", [(0, -40), (0, 40)], 100, motion=lambda ph: {"x": wave(ph, 140, 500), "y": 470})
    s.piece("upper", [(0, -40), (0, 40)], 100,
            motion=lambda ph: {"x": wave(ph, 500, 140, offset=-0.08), "y": 330})
    s.star(1, 298, 590)
    s.ledge("ledgeLow", 36, at=(585, 470))
    s.ledge("ledgeHigh", 36, at=(585, 330))
    s.star(2, 576, 470)
    s.star(3, 576, 330)
    s.goal_at(320, 200)
    s.go(315, 575)
    s.sync(0.225, 0.23)
    s.ride("lower", (12, 15), 8)
    s.ride("lower", (42, 0), 20)
    s.ride_until("lower", 0.5, 0.51)
    s.ride("lower", (0, -65), 30)
    s.ride_until("lower", 0.79, 0.8)
    s.ride("upper", (42, 0), 30, a=(0, 70))
    s.ride_until("upper", 0.08, 0.09)
    s.ride("upper", (0, -60), 30)
    s.ride_until("upper", 0.33, 0.34)
    s.go(320, 210, 10)
    return s


@stage(7)
def s7():
    s = Stage(7, "a long ride on a wide slider", frames=300, pad=260)
    s.path([(320, up_from_pad(110)), (320, 560)], 110)
    s.piece("ferry", [(-90, 0), (90, 0)], 100, motion=lambda ph: {"x": 320 + 170 * math.sin(2 * math.pi * ph), "y": 450})
    s.path([(95, 380), (95, 220)], 100)
    s.path([(545, 380), (545, 300)], 80)
    s.ledge("ledge", 36, at=(320, 360))
    s.star(1, 320, 368)
    s.star(2, 545, 305)
    s.star(3, 90, 300)
    s.goal_at(95, 210)
    s.go(320, 505)
    s.go(320, 400, 10)
    s.go(320, 440, 10)
    s.ride("ferry", (40, 0), 20)
    s.ride_until("ferry", 0.24, 0.25)
    s.go(545, 310, 9)
    s.go(545, 400, 9)
    s.ride("ferry", (30, 0), 20)
    s.ride("ferry", (-60, 0), 60)
    s.ride_until("ferry", 0.74, 0.75)
    s.go(95, 360, 9)
    s.go(92, 300)
    s.go(95, 215)
    return s


@stage(8)
def s8():
    s = Stage(8, "three moving lanes", frames=360, pad=240)
    s.path([(320, up_from_pad(110)), (320, 600)], 110)
    s.piece("lane1", [(-130, 0), (130, 0)], 90, motion=lambda ph: {"x": 320 + 130 * math.sin(2 * math.pi * ph), "y": 545})
    s.piece("lane2", [(-130, 0), (130, 0)], 90, motion=lambda ph: {"x": 320 - 130 * math.sin(2 * math.pi * ph), "y": 445})
    s.piece("lane3", [(-130, 0), (130, 0)], 90, motion=lambda ph: {"x": 320 + 130 * math.sin(4 * math.pi * ph), "y": 345})
    s.path([(320, 260), (320, 210)], 100)
    for k, y in enumerate([545, 445, 345]):
        s.ledge(f"ledge{k + 1}", 24, at=(600, y))
        s.star(k + 1, 600, y)
    s.goal_at(320, 205)
    s.go(320, 560)
    s.ride("lane1", (140, 0), 40)
    s.ride_until("lane1", 0.25, 0.26)
    s.ride("lane1", (130, -40), 60)
    s.ride_until("lane1", 0.5, 0.51)
    s.go(450, 480, 4)
    s.ride("lane2", (150, 40), 20)
    s.ride_until("lane2", 0.59, 0.6)
    s.go(545, 380, 8)
    s.ride("lane3", (150, 0), 8)
    s.go(585, 440, 6)
    s.ride("lane2", (150, 0), 10)
    s.ride_until("lane2", 0.75, 0.76)
    s.ride("lane2", (-100, -45), 30)
    s.go(320, 215, 10)
    return s


# ---- 9-12: fixed blocks

@stage(9)
def s9():
    s = Stage(9, "a block on the way", frames=300, pad=260)
    s.path([(320, up_from_pad(140)), (320, 210)], 140)
    s.block(290, 480, 0.5)
    s.block(360, 360, 0.5)
    s.star(1, 350, 560)
    s.star(2, 280, 400)
    s.star(3, 395, 300)
    s.goal_at(320, 200)
    s.go(350, 565)
    s.go(350, 450)
    s.go(282, 400)
    s.go(290, 300)
    s.go(393, 298)
    s.go(320, 205)
    return s


@stage(10)
def s10():
    s = Stage(10, "a slalom between blocks", frames=300, pad=240)
    s.path([(320, up_from_pad(120)), (320, 590), (180, 530), (460, 420), (180, 310), (320, 230)], 120)
    s.block(320, 530, 0.45)
    s.block(320, 420, 0.45)
    s.block(320, 310, 0.45)
    s.star(1, 215, 545)
    s.star(2, 475, 405)
    s.star(3, 170, 295)
    s.goal_at(320, 215)
    s.go(320, 590)
    s.go(215, 545)
    s.go(180, 530)
    s.go(460, 420)
    s.go(472, 408)
    s.go(460, 420)
    s.go(180, 310)
    s.go(172, 298)
    s.go(180, 310)
    s.go(320, 222)
    return s


@stage(11)
def s11():
    s = Stage(11, "blocks that slide across", frames=300, pad=200)
    s.path([(320, up_from_pad(110)), (320, 230)], 110)
    s.path([(320, 470), (520, 470)], 80)
    s.block(motion=lambda ph: {"x": wave(ph, 190, 450), "y": 540}, scale=0.45)
    s.block(motion=lambda ph: {"x": wave(ph, 450, 190, offset=0.1), "y": 400}, scale=0.45)
    s.block(motion=lambda ph: {"x": wave(ph, 190, 450, cycles=2), "y": 300}, scale=0.45)
    s.star(1, 300, 600)
    s.star(2, 515, 470)
    s.star(3, 345, 350)
    s.goal_at(320, 215)
    s.go(310, 605)
    s.go_safe([(320, 480), (512, 470)], speed=10)
    s.go_safe(330, 470, 10)
    s.go_safe([(345, 350), (320, 222)], speed=10)
    return s


@stage(12)
def s12():
    s = Stage(12, "a narrow bend guarded by blocks", frames=240, pad=220)
    s.path([(320, up_from_pad(90)), (320, 580), (500, 580), (500, 400), (140, 400), (140, 230)], 90)
    s.block(410, 640, 0.5)
    s.block(560, 490, 0.5)
    s.block(320, 340, 0.5)
    s.block(motion=lambda ph: {"x": 320, "y": wave(ph, 355, 445, cycles=2)}, scale=0.45)
    s.star(1, 440, 580)
    s.star(2, 525, 470)
    s.star(3, 180, 420)
    s.goal_at(140, 215)
    s.go(320, 580)
    s.go(440, 575)
    s.go(500, 560)
    s.go(520, 470)
    s.go(495, 405)
    s.go(400, 400)
    s.sync(0.95, 0.97)
    s.go(250, 400, 10)
    s.go(182, 418)
    s.go(140, 380)
    s.go(140, 222)
    return s


# ---- 13-16: slow spinners

@stage(13)
def s13():
    s = Stage(13, "a slow spinner beside the path", frames=360, pad=240)
    s.path([(320, up_from_pad(130)), (320, 215)], 130)
    s.slow(440, 430, 0.9, rotation=90)
    s.star(1, 300, 560)
    s.star(2, 275, 345)
    s.star(3, 374, 440)
    s.goal_at(320, 205)
    s.go(302, 565)
    s.go(320, 500)
    s.go_safe(372, 442)
    s.go_safe(320, 420)
    s.go(277, 350)
    s.go(320, 210)
    return s


@stage(14)
def s14():
    s = Stage(14, "round the spinner's reach", frames=360, pad=220)
    s.path([(320, up_from_pad(110)), (320, 560), (480, 470), (480, 320), (320, 250), (320, 215)], 110)
    s.path([(160, 520), (320, 560)], 70)
    s.slow(400, 400, 0.9, rotation=45)
    s.star(1, 165, 520)
    s.star(2, 505, 400)
    s.star(3, 440, 330)
    s.goal_at(320, 205)
    s.go(320, 570)
    s.go(170, 522)
    s.go(320, 560)
    s.go(470, 490)
    s.go(515, 450)
    s.go(505, 400)
    s.go(515, 340)
    s.go_safe([(440, 332), (330, 262)])
    s.go(320, 212)
    return s


@stage(15)
def s15():
    s = Stage(15, "two spinners on the line", frames=360, pad=200)
    s.path([(320, up_from_pad(140)), (320, 215)], 140)
    s.slow(320, 520, 0.55, rotation=0)
    s.slow(320, 360, 0.55, rotation=60)
    s.star(1, 275, 610)
    s.star(2, 375, 440)
    s.star(3, 270, 290)
    s.goal_at(320, 205)
    s.go(280, 610)
    s.go(375, 600)
    s.go_safe(375, 440, 9)
    s.go_safe(265, 430, 9)
    s.go_safe(265, 290, 9)
    s.go(320, 212)
    return s


@stage(16)
def s16():
    s = Stage(16, "a spinner that travels", frames=300, pad=200)
    s.path([(320, up_from_pad(110)), (320, 470)], 110)
    s.path([(90, 450), (540, 450), (540, 215)], 150)
    s.slow(motion=lambda ph: {"x": wave(ph, 140, 500), "y": 450}, scale=0.6, rotation=0)
    s.star(1, 95, 450)
    s.star(2, 320, 490)
    s.star(3, 570, 300)
    s.goal_at(540, 205)
    s.go(320, 560)
    s.go_safe([(320, 492), (100, 450), (110, 378)], speed=10)
    s.go_safe(530, 378, 10)
    s.go(566, 305)
    s.go(540, 212)
    return s


# ---- 17-20: track that appears and vanishes

@stage(17)
def s17():
    s = Stage(17, "a bridge that comes and goes", frames=240, pad=220)
    s.path([(320, up_from_pad(110)), (320, 560)], 110)
    s.path([(320, 380), (320, 215)], 110)
    s.path([(320, 300), (480, 250)], 70)
    s.blink([(320, 560), (320, 380)], 100, [(50, 200)])
    s.star(1, 298, 590)
    s.star(2, 350, 335)
    s.star(3, 478, 252)
    s.goal_at(320, 205)
    s.go(300, 592)
    s.sync(0.23, 0.5)
    s.go(320, 380, 9)
    s.go(348, 338)
    s.go(475, 254)
    s.go(320, 290)
    s.go(320, 212)
    return s


@stage(18)
def s18():
    s = Stage(18, "stepping stones in turn", frames=270, pad=240)
    s.path([(320, up_from_pad(110)), (320, 600)], 110)
    s.path([(300, 330), (300, 215)], 100)
    s.path([(510, 470), (590, 470)], 70)
    stones = [(375, 540), (450, 470), (375, 400)]
    for k, (x, y) in enumerate(stones):
        s.blink([(x, y - 1), (x, y + 1)], 100, [(20 + 45 * k, 125 + 45 * k)])
    s.star(1, 300, 590)
    s.star(2, 585, 470)
    s.star(3, 270, 280)
    s.goal_at(300, 205)
    s.go(300, 598)
    s.sync(0.09, 0.12)
    s.go(375, 540, 9)
    s.sync(0.25, 0.27)
    s.go(450, 470, 9)
    s.go(580, 470, 9)
    s.go(450, 470, 9)
    s.sync(0.42, 0.44)
    s.go(375, 400, 9)
    s.go(300, 330, 9)
    s.go(272, 285)
    s.go(300, 212)
    return s


@stage(19)
def s19():
    s = Stage(19, "the way crumbles behind you", frames=480, pad=200)
    islands = [(180, 560), (460, 460), (200, 330)]
    s.blink([(320, 700), islands[0]], 90, [(1, 200)])
    s.blink([islands[0], islands[1]], 90, [(1, 250)])
    s.blink([islands[1], islands[2]], 90, [(1, 310)])
    s.blink([islands[2], (400, 230)], 90, [(1, 370)])
    for k, (x, y) in enumerate(islands):
        s.plate(f"island{k + 1}", 52, at=(x, y))
    s.path([(400, 230), (460, 215)], 90)
    s.star(1, 180, 560)
    s.star(2, 470, 470)
    s.star(3, 190, 320)
    s.goal_at(470, 210)
    s.go(182, 562)
    s.go(466, 466)
    s.go(196, 326)
    s.go(400, 230)
    s.go(465, 213)
    return s


@stage(20)
def s20():
    s = Stage(20, "two bridges take turns", frames=260, pad=240)
    s.path([(320, up_from_pad(100)), (320, 600), (140, 600)], 100)
    s.path([(500, 600), (560, 600)], 80)
    s.path([(140, 300), (500, 300)], 100)
    s.plate("island", 55, at=(320, 450))
    s.path([(200, 450), (440, 450)], 60)
    left, right = [(1, 130)], [(131, 260)]
    s.blink([(140, 600), (140, 300)], 90, left)
    s.blink([(500, 600), (500, 300)], 90, right)
    s.goal_at(140, 215)
    s.path([(140, 300), (140, 225)], 100)
    s.star(1, 545, 600)
    s.star(2, 320, 450)
    s.star(3, 500, 290)
    s.go(320, 600)
    s.go(150, 600)
    s.go(145, 450, 9)
    s.go(320, 452, 9)
    s.sync(0.52, 0.55)
    s.go(500, 450, 9)
    s.go(500, 600, 9)
    s.go(540, 600)
    s.go(500, 590)
    s.go(500, 310, 10)
    s.go(150, 300, 10)
    s.go(140, 222)
    return s


# ---- 21-24: bridges that open and close

@stage(21)
def s21():
    s = Stage(21, "a drawbridge", frames=300, pad=240)
    s.path([(320, up_from_pad(110)), (320, 560)], 110)
    s.path([(320, 360), (320, 215)], 110)
    s.plate("island", 50, at=(548, 520))
    s.piece("bridge", [(0, 0), (0, -200)], 100,
            motion=lambda ph: {"x": 320, "y": 560,
                               "rotation": keyed(ph, [(0, 0), (0.3, 0), (0.45, 80), (0.78, 80), (0.93, 0)])})
    s.star(1, 295, 598)
    s.star(2, 548, 505)
    s.star(3, 348, 290)
    s.goal_at(320, 205)
    s.go(320, 560)
    s.go(320, 400)
    s.sync(0.29, 0.3)
    s.ride_until("bridge", 0.45, 0.46)
    s.go(548, 510)
    s.go(530, 520)
    s.sync(0.79, 0.8)
    s.ride("bridge", (0, -180), 8)
    s.ride_until("bridge", 0.93, 0.94)
    s.go(320, 350, 9)
    s.go(346, 295)
    s.go(320, 212)
    return s


@stage(22)
def s22():
    s = Stage(22, "two drawbridges out of step", frames=300, pad=240)
    s.path([(320, up_from_pad(110)), (320, 600)], 110)
    s.path([(320, 440), (180, 440)], 80)
    s.plate("island", 60, at=(320, 440))
    s.path([(320, 260), (320, 215)], 110)
    s.piece("bridgeA", [(0, 0), (0, -150)], 96,
            motion=lambda ph: {"x": 320, "y": 600,
                               "rotation": keyed(ph, [(0, 0), (0.25, 0), (0.35, -85), (0.85, -85), (0.95, 0)])})
    s.piece("bridgeB", [(0, 0), (0, -165)], 96,
            motion=lambda ph: {"x": 320, "y": 425,
                               "rotation": keyed(ph, [(0, 85), (0.35, 85), (0.45, 0), (0.75, 0), (0.85, 85)])})
    s.star(1, 320, 440)
    s.star(2, 185, 440)
    s.star(3, 350, 300)
    s.goal_at(320, 205)
    s.go(320, 600)
    s.go(320, 460, 9)
    s.go(190, 440)
    s.go(320, 440)
    s.sync(0.46, 0.47)
    s.go(348, 330, 9)
    s.go(348, 300)
    s.go(320, 212, 9)
    return s


@stage(23)
def s23():
    s = Stage(23, "doors that part and meet", frames=360, pad=220)
    s.path([(320, up_from_pad(110)), (320, 590)], 110)
    s.path([(320, 370), (320, 215)], 110)
    s.path([(320, 300), (160, 300)], 70)
    opening = [(0, 0), (0.3, 0), (0.42, 1), (0.72, 1), (0.84, 0)]
    s.piece("doorL", [(0, -110), (0, 110)], 52,
            motion=lambda ph: {"x": 295 - 150 * keyed(ph, opening), "y": 480})
    s.piece("doorR", [(0, -110), (0, 110)], 52,
            motion=lambda ph: {"x": 345 + 150 * keyed(ph, opening), "y": 480})
    s.star(1, 295, 600)
    s.ledge("ledge", 46, at=(560, 440))
    s.star(2, 556, 440)
    s.star(3, 165, 300)
    s.goal_at(320, 205)
    s.go(298, 600)
    s.go(345, 520, 9)
    s.ride("doorR", (0, -40), 10)
    s.ride_until("doorR", 0.45, 0.46)
    s.go(530, 440, 6)
    s.go(500, 440, 6)
    s.ride("doorR", (0, -40), 5)
    s.ride_until("doorR", 0.86, 0.87)
    s.go(340, 380, 9)
    s.go(320, 300, 9)
    s.go(168, 300, 9)
    s.go(320, 300, 9)
    s.go(320, 212, 9)
    return s


@stage(24)
def s24():
    s = Stage(24, "a bridge swings under a block", frames=300, pad=240)
    s.path([(320, up_from_pad(100)), (320, 560), (520, 560)], 100)
    s.path([(120, 360), (120, 215)], 100)
    s.path([(120, 360), (300, 360)], 80)
    s.piece("bridge", [(0, 0), (-280, 0)], 90,
            motion=lambda ph: {"x": 520, "y": 545,
                               "rotation": keyed(ph, [(0, 0), (0.25, 0), (0.37, 45), (0.7, 45), (0.82, 0)])})
    s.block(motion=lambda ph: {"x": wave(ph, 150, 280), "y": 300}, scale=0.45)
    s.star(1, 440, 540)
    s.star(2, 285, 380)
    s.star(3, 95, 280)
    s.goal_at(120, 205)
    s.go(320, 560)
    s.go(440, 545)
    s.go(500, 545)
    s.sync(0.26, 0.27)
    s.ride("bridge", (-230, 0), 30)
    s.ride_until("bridge", 0.37, 0.38)
    s.go(290, 370)
    s.go_safe([(120, 360), (100, 285), (120, 212)], speed=9)
    return s


# ---- 25-28: pieces of course that turn

@stage(25)
def s25():
    s = Stage(25, "a turning plank", frames=480, pad=300)
    s.path([(320, up_from_pad(110)), (320, 610)], 110)
    s.path([(320, 290), (320, 215)], 110)
    s.path([(320, 290), (480, 250)], 70)
    s.piece("plank", [(0, -150), (0, 150)], 100, motion=lambda ph: {"x": 320, "y": 450, "rotation": -60 + 360 * ph})
    s.star(1, 300, 600)
    s.ledge("ledge", 30, at=(545, 450))
    s.star(2, 540, 450)
    s.star(3, 478, 252)
    s.goal_at(320, 205)
    s.go(310, 600)
    s.sync(0.15, 0.16)
    s.ride("plank", (0, 60), 10)
    s.ride("plank", (0, -190), 50)
    s.ride_until("plank", 0.42, 0.43)
    s.ride("plank", (0, 150), 80)
    s.ride_until("plank", 0.665, 0.67)
    s.go(320, 290, 9)
    s.go(474, 254)
    s.go(320, 300)
    s.go(320, 212)
    return s


@stage(26)
def s26():
    s = Stage(26, "round on a turntable", frames=480, pad=200)
    s.plate("hub", 56, at=(320, 450))
    s.piece("arms", [(0, -210), (0, 210)], 90, motion=lambda ph: {"x": 320, "y": 450, "rotation": 360 * ph})
    s.plate("west", 48, at=(95, 450))
    s.plate("east", 48, at=(545, 450))
    s.path([(320, 245), (320, 180)], 100)
    s.star(1, 320, 450)
    s.star(2, 90, 450)
    s.star(3, 550, 450)
    s.goal_at(320, 175)
    s.go(320, 662, 4)
    s.ride("arms", (0, 0), 25)
    s.ride_until("arms", 0.18, 0.19)
    s.ride("arms", (0, 190), 20)
    s.ride_until("arms", 0.25, 0.255)
    s.go(92, 450, 6)
    s.go(120, 450, 6)
    s.ride("arms", (0, 0), 25)
    s.ride_until("arms", 0.68, 0.69)
    s.ride("arms", (0, 190), 20)
    s.ride_until("arms", 0.75, 0.755)
    s.go(550, 450, 6)
    s.go(522, 450, 6)
    s.ride("arms", (0, 0), 25)
    s.ride_until("arms", 0.98, 0.99)
    s.ride("arms", (0, -190), 20)
    s.go(320, 180, 8)
    return s


@stage(27)
def s27():
    s = Stage(27, "two planks turning against each other", frames=480, pad=240)
    s.path([(320, 200), (320, 185)], 100)
    s.ledge("ledge", 45, at=(505, 330))
    s.piece("lower", [(0, -120), (0, 120)], 90, motion=lambda ph: {"x": 320, "y": 540, "rotation": -72 + 360 * ph})
    s.piece("upper", [(0, -120), (0, 120)], 90, motion=lambda ph: {"x": 320, "y": 330, "rotation": 72 - 360 * ph})
    s.ledge("ledgeL", 30, at=(135, 540))
    s.ledge("ledgeU", 34, at=(140, 330))
    s.star(1, 132, 540)
    s.star(2, 505, 330)
    s.star(3, 136, 330)
    s.goal_at(320, 180)
    s.sync(0.15, 0.16)
    s.ride("lower", (0, 158), 8)
    s.ride_until("lower", 0.433, 0.436)
    s.ride("lower", (0, 110), 20)
    s.ride_until("lower", 0.7, 0.71)
    s.ride("upper", (40, 140), 60)
    s.ride_until("upper", 0.85, 0.855)
    s.go(170, 298, 4)
    s.go(468, 296, 4)
    s.go(444, 260, 4)
    s.go(416, 240, 4)
    s.go(320, 188, 6)
    return s


@stage(28)
def s28():
    s = Stage(28, "a turning cross under spinners", frames=600, pad=240)
    s.path([(320, 250), (320, 190), (180, 190)], 100)
    # the way home: a thin walk over the top and down the west edge
    s.path([(180, 190), (180, 140), (40, 140), (40, 300)], 94)
    s.piece("cross", [(0, -170), (0, 170)], 90, motion=lambda ph: {"x": 320, "y": 430, "rotation": 360 * ph},
            extra=[])
    s.piece("crossbar", [(-170, 0), (170, 0)], 90, motion=lambda ph: {"x": 320, "y": 430, "rotation": 360 * ph})
    s.slow(215, 262, 0.55, rotation=30)
    s.slow(470, 300, 0.6, rotation=0)
    s.ledge("ledgeW", 30, at=(95, 430))
    s.ledge("ledgeE", 30, at=(545, 430))
    s.star(1, 95, 430)
    s.star(2, 545, 430)
    s.star(3, 255, 200)
    s.goal_at(40, 305)
    s.go(320, 640, 6)
    s.ride("cross", (0, -100), 40)
    s.ride_until("cross", 0.24, 0.241)
    s.ride("cross", (0, -195), 9)
    s.ride("cross", (0, 0), 20)
    s.ride("crossbar", (190, 0), 30)
    s.ride_until("crossbar", 0.5, 0.502)
    s.ride("crossbar", (60, 0), 20)
    s.ride_until("crossbar", 0.72, 0.722)
    s.ride("crossbar", (170, 0), 15)
    s.go(320, 235, 8)
    s.go_safe([(300, 200), (255, 200), (180, 190)], speed=8)
    s.go(180, 140, 9)
    s.go(40, 140, 9)
    s.go(40, 300, 9)
    return s


# ---- 29-32: fast spinners

@stage(29)
def s29():
    s = Stage(29, "a fast spinner by the bend", frames=360, pad=220)
    s.path([(320, up_from_pad(110)), (320, 540), (200, 430), (200, 300), (320, 220)], 110)
    s.fast(370, 380, 0.7, rotation=0)
    s.star(1, 310, 560)
    s.star(2, 175, 420)
    s.star(3, 245, 328)
    s.goal_at(320, 210)
    s.go(312, 565)
    s.go(200, 440)
    s.go(178, 422)
    s.go(190, 400)
    s.go_safe([(245, 330), (205, 310)], speed=9)
    s.go_safe([(250, 270), (320, 215)], speed=9)
    return s


@stage(30)
def s30():
    s = Stage(30, "between two fast spinners", frames=360, pad=220)
    s.path([(320, up_from_pad(100)), (320, 215)], 100)
    s.path([(320, 560), (470, 600)], 64)
    s.fast(200, 470, 1.0, rotation=0)
    s.fast(440, 330, 1.0, rotation=45)
    s.star(1, 465, 598)
    s.star(2, 295, 470)
    s.star(3, 345, 330)
    s.goal_at(320, 205)
    s.go(330, 580)
    s.go(460, 598)
    s.go(330, 570)
    s.go_safe([(330, 540), (300, 470), (320, 420)], speed=10)
    s.go_safe([(342, 330), (330, 260)], speed=10)
    s.go(320, 212)
    return s


@stage(31)
def s31():
    s = Stage(31, "a fast spinner on patrol", frames=300, pad=200)
    s.path([(320, up_from_pad(110)), (320, 500)], 110)
    s.path([(100, 440), (540, 440), (540, 215)], 110)
    s.path([(100, 440), (100, 330)], 90)
    s.fast(motion=lambda ph: {"x": wave(ph, 130, 510), "y": 440}, scale=0.55, rotation=0)
    s.star(1, 100, 340)
    s.star(2, 320, 388)
    s.star(3, 560, 330)
    s.goal_at(540, 205)
    s.go(320, 560)
    s.go_safe([(320, 470), (100, 440), (100, 345)], speed=11)
    s.go_safe([(110, 384), (320, 384), (505, 384), (545, 360)], speed=11)
    s.go_safe([(556, 330), (540, 212)], speed=10)
    return s


@stage(32)
def s32():
    s = Stage(32, "a narrow zigzag of fast spinners", frames=360, pad=200)
    s.path([(320, up_from_pad(80)), (320, 580), (480, 500), (160, 380), (480, 260), (320, 210)], 70)
    s.fast(520, 500, 0.7, rotation=0)
    s.fast(120, 380, 0.7, rotation=45)
    s.fast(520, 260, 0.7, rotation=20)
    s.star(1, 400, 555)
    s.star(2, 165, 380)
    s.star(3, 482, 262)
    s.goal_at(320, 200)
    s.go(320, 585)
    s.go(400, 545)
    s.go_safe([(480, 500), (400, 470)], speed=9)
    s.go_safe([(160, 380), (240, 350)], speed=10)
    s.go_safe([(480, 260), (400, 235)], speed=10)
    s.go(320, 208)
    return s


# ---- 33-36: the ideas together

@stage(33)
def s33():
    s = Stage(33, "a ferry under spinners", frames=360, pad=200)
    s.path([(320, up_from_pad(100)), (320, 560)], 100)
    s.path([(95, 425), (95, 215)], 90)
    # the way home: a thin walk over the top and back to a flag above the slow spinner
    s.path([(95, 215), (95, 150), (600, 150), (600, 250), (200, 250)], 60)
    s.path([(560, 400), (560, 320)], 80)
    s.piece("ferry", [(-70, 0), (70, 0)], 90, motion=lambda ph: {"x": 320 - 195 * math.sin(2 * math.pi * ph), "y": 470})
    s.slow(215, 385, 0.6, rotation=0)
    s.fast(430, 555, 0.6, rotation=30)
    s.ledge("ledgeLow", 30, at=(215, 548))
    s.ledge("ledgeHigh", 28, at=(430, 395))
    s.star(1, 215, 548)
    s.star(2, 560, 325)
    s.star(3, 430, 395)
    s.goal_at(200, 255)
    s.go(320, 520)
    s.ride("ferry", (0, 44), 12)
    s.ride_until("ferry", 0.11, 0.115)
    s.ride("ferry", (0, 0), 10)
    s.ride_until("ferry", 0.5, 0.51)
    s.ride("ferry", (0, -43), 20)
    s.ride_until("ferry", 0.595, 0.6)
    s.ride("ferry", (40, -10), 20)
    s.ride_until("ferry", 0.72, 0.73)
    s.go(560, 330, 8)
    s.go(560, 395, 8)
    s.ride("ferry", (40, 0), 10)
    s.ride_until("ferry", 1.0 - 0.02, 0.99)
    s.ride("ferry", (-50, 0), 45)
    s.ride_until("ferry", 0.25, 0.26)
    s.go(95, 390, 8)
    s.go(95, 212, 9)
    s.go(95, 150, 9)
    s.go(600, 150, 9)
    s.go(600, 250, 9)
    s.go(200, 250, 9)
    return s


@stage(34)
def s34():
    s = Stage(34, "stepping stones between sliding blocks", frames=320, pad=220)
    s.path([(320, up_from_pad(90)), (320, 610)], 90)
    s.path([(320, 250), (320, 205)], 90)
    # the way home: a thin walk over the top and down the east side
    s.path([(320, 205), (320, 140), (600, 140), (600, 400)], 84)
    stones = [(270, 550), (370, 490), (275, 420), (340, 335)]
    spans = [[(1, 160)], [(60, 220)], [(120, 280)], [(170, 320), (1, 20)]]
    for (x, y), sp in zip(stones, spans):
        s.blink([(x, y - 1), (x, y + 1)], 120, sp)
    s.path([(370, 490), (540, 490)], 60)
    s.ledge("ledge", 42, at=(165, 415))
    s.block(motion=lambda ph: {"x": wave(ph, 150, 480, cycles=2), "y": 600}, scale=0.45)
    s.block(motion=lambda ph: {"x": wave(ph, 480, 150, cycles=2), "y": 410}, scale=0.45)
    s.star(1, 300, 614)
    s.star(2, 535, 490)
    s.star(3, 168, 415)
    s.goal_at(600, 405)
    s.go(302, 616)
    s.go_safe([(270, 550)], speed=9)
    s.sync(0.2, 0.21)
    s.go_safe([(370, 490), (530, 490)], speed=9)
    s.go_safe([(370, 490)], speed=9)
    s.go_safe([(272, 418), (172, 415)], speed=9)
    s.go_safe([(272, 418)], speed=9)
    s.sync(0.54, 0.55)
    s.go_safe([(340, 335), (320, 208)], speed=9)
    s.go(320, 140, 9)
    s.go(600, 140, 9)
    s.go(600, 400, 9)
    return s


@stage(35)
def s35():
    s = Stage(35, "a drawbridge by a fast spinner", frames=300, pad=220)
    s.path([(320, up_from_pad(90)), (320, 600)], 90)
    s.path([(320, 380), (320, 205)], 80)
    s.path([(320, 290), (180, 250)], 60)
    s.piece("bridge", [(0, 0), (0, -220)], 80,
            motion=lambda ph: {"x": 320, "y": 600,
                               "rotation": keyed(ph, [(0, -80), (0.2, -80), (0.33, 0), (0.6, 0), (0.73, -80)])})
    s.fast(440, 430, 0.75, rotation=0)
    s.fast(190, 330, 0.5, rotation=45)
    s.star(1, 300, 620)
    s.star(2, 345, 430)
    s.star(3, 185, 252)
    s.goal_at(320, 200)
    s.go(305, 622)
    s.sync(0.33, 0.34)
    s.go_safe([(330, 520), (345, 430), (320, 370)], speed=10)
    s.go_safe([(320, 300), (190, 255), (320, 290), (320, 208)], speed=10)
    return s


@stage(36)
def s36():
    s = Stage(36, "a block rides the turning plank", frames=480, pad=240)
    from stagelib import world
    s.path([(320, up_from_pad(90)), (320, 620)], 90)
    s.path([(320, 280), (320, 205)], 90)
    plank = lambda ph: {"x": 320, "y": 450, "rotation": -50 + 360 * ph}
    s.piece("plank", [(0, -160), (0, 160)], 96, motion=plank)
    s.block(motion=lambda ph: dict(zip("xy", world(plank(ph), (0, 0)))), scale=0.3)
    s.block(130, 450, 0.5)
    s.block(510, 450, 0.5)
    s.ledge("ledgeHigh", 28, at=(480, 290))
    s.ledge("ledgeLow", 28, at=(480, 610))
    s.star(1, 480, 290)
    s.star(2, 480, 610)
    s.star(3, 300, 240)
    s.goal_at(320, 200)
    s.go(320, 630)
    s.sync(0.13, 0.14)
    s.ride("plank", (22, 70), 14)
    s.ride("plank", (50, 0), 10)
    s.ride("plank", (45, -55), 8)
    s.ride("plank", (0, -195), 20)
    s.ride_until("plank", 0.264, 0.266)
    s.ride("plank", (0, -130), 10)
    s.ride_until("plank", 0.43, 0.435)
    s.ride("plank", (0, -195), 10)
    s.ride_until("plank", 0.514, 0.516)
    s.ride("plank", (-50, -40), 14)
    s.ride("plank", (-50, 40), 10)
    s.ride("plank", (0, 150), 14)
    s.ride_until("plank", 0.639, 0.641)
    s.go(302, 245)
    s.go(320, 208)
    return s


# ---- 37-40: challenges

@stage(37)
def s37():
    s = Stage(37, "a narrow S that sways past blocks", frames=240, pad=150)
    snake = [(0, 190), (0, 120), (-120, 60), (-120, -40), (110, -120), (110, -200), (0, -250)]
    sway = lambda ph: {"x": 320 + 70 * math.sin(2 * math.pi * ph), "y": 440}
    s.piece("snake", snake, 64, motion=sway)
    s.block(95, 500, 0.5)
    s.block(545, 300, 0.5)
    s.block(320, 470, 0.45)
    s.star(1, on="snake", local=(-100, 10))
    s.star(2, on="snake", local=(-7, -103))
    s.star(3, on="snake", local=(128, -112))
    s.goal_at(on="snake", local=(0, -250))
    s.go(320, 660, 5)
    s.sync(0.45, 0.46)
    for p, t in [((0, 180), 10), ((0, 120), 10), ((-120, 60), 18), ((-100, 10), 6), ((-120, -40), 10),
                 ((-7, -100), 16), ((122, -115), 16), ((110, -200), 12), ((0, -250), 16)]:
        s.ride("snake", p, t)
    return s


@stage(38)
def s38():
    s = Stage(38, "four narrow lanes", frames=720, pad=160)
    s.path([(320, up_from_pad(80)), (320, 625)], 80)
    lanes = [(576, 1, 0.0, 165), (500, -1, 0.1, 160), (424, 2, 0.3, 165), (348, -2, 0.55, 160)]
    for k, (y, cyc, off, amp) in enumerate(lanes):
        s.piece(f"lane{k + 1}", [(-105, 0), (105, 0)], 70,
                motion=lambda ph, y=y, cyc=cyc, off=off, amp=amp:
                {"x": 320 + amp * math.sin(2 * math.pi * (cyc * ph + off)), "y": y})
    # Off the last lane, a long thin walk east and up to the goal.
    s.path([(320, 306), (320, 240), (560, 240), (560, 170)], 8)
    s.fast(320, 462, 0.45, rotation=0)
    for k, (x, y) in enumerate([(36, 576), (604, 424), (36, 348)]):
        s.ledge(f"ledge{k + 1}", 18, at=(x, y))
    s.star(1, 36, 576)
    s.star(2, 604, 424)
    s.star(3, 36, 348)
    s.goal_at(560, 175)
    return s


@stage(39)
def s39():
    s = Stage(39, "a turntable between fast spinners", frames=480, pad=200)
    s.plate("hub", 50, at=(320, 450))
    s.piece("arms", [(0, -205), (0, 205)], 84, motion=lambda ph: {"x": 320, "y": 450, "rotation": -30 + 360 * ph})
    s.plate("west", 42, at=(98, 450))
    s.plate("east", 42, at=(542, 450))
    s.path([(320, 245), (320, 180)], 90)
    s.fast(120, 590, 0.6, rotation=0)
    s.fast(525, 300, 0.5, rotation=45)
    s.star(1, 98, 450)
    s.star(2, 542, 450)
    s.ledge("ledge", 26, at=(480, 275))
    s.star(3, 480, 275)
    s.goal_at(320, 172)
    return s


@stage(40)
def s40():
    s = Stage(40, "everything at once", frames=480, pad=150)
    s.path([(320, up_from_pad(80)), (320, 640)], 80)
    s.piece("slider", [(0, -45), (0, 45)], 80, motion=lambda ph: {"x": wave(ph, 190, 450, cycles=2), "y": 560})
    s.path([(190, 460), (450, 460)], 70)
    s.fast(320, 392, 0.5, rotation=0)
    s.piece("bridge", [(0, 0), (0, -190)], 56,
            motion=lambda ph: {"x": 450, "y": 460,
                               "rotation": keyed(ph, [(0, -90), (0.2, -90), (0.32, 0), (0.55, 0), (0.67, -90)])})
    s.blink([(450, 259), (450, 261)], 90, [(1, 330)])
    s.piece("turner", [(-110, 0), (110, 0)], 80, motion=lambda ph: {"x": 300, "y": 300, "rotation": 360 * ph})
    # The way home: a long narrow walk down the west side, past everything again.
    s.path([(175, 305), (100, 300), (60, 360), (60, 560), (110, 640)], 80)
    s.slow(560, 560, 0.6, rotation=0)
    s.ledge("ledge", 24, at=(520, 560))
    s.star(1, 518, 560)
    s.star(2, 320, 470)
    s.star(3, 300, 300)
    s.goal_at(110, 650)
    return s
