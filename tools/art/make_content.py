#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the game's art and layout files under content/ (all but the stages and
settings). Run it after changing the art:

    python3 tools/art/make_content.py            # writes the four files
    python3 tools/art/make_content.py --check    # exit 1 if a file is not what it writes
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from artlib import *  # noqa: E402,F401,F403

PRESS_FRAMES = 6


def face_keys():
    """Squash 1 -> 0.9 -> 1 over the press frames, with a small dip."""
    return [key(1, "out", x=0, y=0, scaleX=1, scaleY=1),
            key(3, "inOut", y=3, scaleX=0.9, scaleY=0.9),
            key(PRESS_FRAMES, y=0, scaleX=1, scaleY=1)]


def press_button(clips, cid, face_shapes, shadow_shapes):
    """A PressButton: the resting look on frame 1, a squash over frames 2..6."""
    clips[cid + "Face"] = clipdef([graphic(face_shapes)])
    clips[cid] = clipdef([graphic(shadow_shapes), inst(cid + "Face", "face", keys=face_keys())],
                         frames=PRESS_FRAMES, controller="PressButton", labels={"off": 1})


def pill_face(w, h, color, dark, label=None, size=36, icon=None, text_color=WHITE, label_dx=None):
    r = R_BUTTON
    shapes = [
        crect(0, 0, w, h, r, dark),
        rrect(-w / 2, -h / 2, w, h - 8, r, color),
        rrect(-w / 2 + 10, -h / 2 + 7, w - 20, h * 0.3, r * 0.6, "#ffffff40"),
        crect(0, 0, w, h, r, None, INK, LINE_W),
    ]
    if icon:
        shapes += icon
    if label:
        dx = label_dx if label_dx is not None else (18 if icon else 0)
        shapes += [outlined_text(label, size, dx, -3, text_color, darken(dark, 0.72), 3)
                   if text_color == WHITE else text(label, size, dx, -3, text_color)]
    return shapes


def pill_shadow(w, h):
    return [crect(0, SHADOW_DY, w, h, R_BUTTON, SHADOW)]


def round_face(r, color, dark, icon):
    return [circle(0, 0, r, dark),
            circle(0, -3, r - 3, color),
            ellipse(0, -r * 0.45, r * 0.6, r * 0.25, "#ffffff40"),
            circle(0, 0, r, None, INK, LINE_W)] + icon


def round_shadow(r):
    return [circle(0, SHADOW_DY, r, SHADOW)]


def cross_icon(s, color=WHITE, width=9):
    return [line([(-s, -s - 3), (s, s - 3)], width, color), line([(s, -s - 3), (-s, s - 3)], width, color)]


def arrow_icon(direction, s=20, color=WHITE):
    d = 1 if direction == "right" else -1
    pts = [(-s * 0.6 * d, -s - 3), (s * 0.9 * d, -3), (-s * 0.6 * d, s - 3)]
    return [poly(pts, color, color, 6)]


def pause_icon(color=INK):
    return [crect(-10, -3, 11, 32, 3, color), crect(10, -3, 11, 32, 3, color)]


def speaker_icon(on):
    c = INK if on else GREY_DARK
    shapes = [poly([(-20, -11), (-9, -11), (4, -23), (4, 17), (-9, 5), (-20, 5)], c, c, 3)]
    if on:
        shapes += [arc(6, -3, 10, -50, 50, 5, c), arc(6, -3, 19, -50, 50, 5, c)]
    else:
        shapes += [line([(11, -13), (25, 1)], 5, RED), line([(25, -13), (11, 1)], 5, RED)]
    return shapes


def bird_icon(x, y, color=WHITE, k=0.85):
    """A simple round bird for the share button."""
    return [ellipse(x, y, 15 * k, 11 * k, color), circle(x + 11 * k, y - 8 * k, 7 * k, color),
            poly([(x + 16 * k, y - 9 * k), (x + 25 * k, y - 7 * k), (x + 16 * k, y - 4 * k)], YELLOW),
            poly([(x - 12 * k, y - 2 * k), (x - 24 * k, y - 12 * k), (x - 20 * k, y + 2 * k)], color),
            circle(x + 12 * k, y - 9 * k, 1.8, INK)]


def bubble_icon(x, y, color=WHITE):
    """A speech bubble for the LINE button."""
    return [ellipse(x, y - 2, 18, 14, color), poly([(x - 8, y + 8), (x - 12, y + 18), (x + 2, y + 10)], color)]


def bag_icon(x, y, color=WHITE):
    return [crect(x, y + 3, 30, 24, 5, color), arc(x, y - 8, 8, 180, 360, 4, color)]


# ---------------------------------------------------------------- buttons

def buttons(clips):
    big = (360, 104)
    mid = (250, 84)
    small = (170, 68)
    press_button(clips, "BtnStart", pill_face(*big, ORANGE, ORANGE_DARK, "スタート", 50), pill_shadow(*big))
    next_arrow = [translate_shape(a, 82, 0) for a in arrow_icon("right", 12)]
    press_button(clips, "BtnNext", pill_face(*mid, ORANGE, ORANGE_DARK, "つぎへ", 36, next_arrow,
                                             label_dx=-16), pill_shadow(*mid))
    press_button(clips, "BtnRetry", pill_face(*mid, GREEN, GREEN_DARK, "リトライ", 36), pill_shadow(*mid))
    press_button(clips, "BtnMenu", pill_face(*mid, BLUE, BLUE_DARK, "メニュー", 36), pill_shadow(*mid))
    press_button(clips, "BtnTitle", pill_face(220, 80, BLUE, BLUE_DARK, "タイトル", 34), pill_shadow(220, 80))
    press_button(clips, "BtnTwitter", pill_face(*small, SKY, SKY_DARK, "ツイート", 24, bird_icon(-50, 1), label_dx=24),
                 pill_shadow(*small))
    press_button(clips, "BtnLine", pill_face(*small, LINE, LINE_DARK, "LINE", 28, bubble_icon(-46, -2, WHITE)),
                 pill_shadow(*small))
    press_button(clips, "BtnStore", pill_face(*small, YELLOW, YELLOW_DARK, "ストア", 28, bag_icon(-48, -3, INK),
                                              INK), pill_shadow(*small))
    press_button(clips, "BtnResume", pill_face(420, 100, GREEN, GREEN_DARK, "ゲームにもどる", 40),
                 pill_shadow(420, 100))
    press_button(clips, "BtnCancel", pill_face(250, 88, BLUE, BLUE_DARK, "キャンセル", 36), pill_shadow(250, 88))
    press_button(clips, "BtnLeft", round_face(44, ORANGE, ORANGE_DARK, arrow_icon("left")), round_shadow(44))
    press_button(clips, "BtnRight", round_face(44, ORANGE, ORANGE_DARK, arrow_icon("right")), round_shadow(44))
    press_button(clips, "BtnPause", round_face(38, CREAM, CREAM_DARK, pause_icon()), round_shadow(38))
    press_button(clips, "BtnClose", round_face(34, RED, RED_DARK, cross_icon(12)), round_shadow(34))
    # The exit button needs no press animation: one frame, the same look as the others.
    clips["BtnExit"] = clipdef([graphic(pill_shadow(250, 88) + pill_face(250, 88, RED, RED_DARK, "おわる", 36))],
                               labels={"off": 1})


# ---------------------------------------------------------------- common pieces

def ribbon(cx, cy, w, label, color, dark, size=44):
    h = 84
    tail = 34
    shapes = [
        poly([(cx - w / 2 - tail, cy - h / 2 + 18 + SHADOW_DY), (cx - w / 2 + 10, cy - h / 2 + 18 + SHADOW_DY),
              (cx - w / 2 + 10, cy + h / 2 + 18 + SHADOW_DY), (cx - w / 2 - tail, cy + h / 2 + 18 + SHADOW_DY),
              (cx - w / 2 - tail + 20, cy + 18 + SHADOW_DY)], SHADOW),
        poly([(cx + w / 2 + tail, cy - h / 2 + 18 + SHADOW_DY), (cx + w / 2 - 10, cy - h / 2 + 18 + SHADOW_DY),
              (cx + w / 2 - 10, cy + h / 2 + 18 + SHADOW_DY), (cx + w / 2 + tail, cy + h / 2 + 18 + SHADOW_DY),
              (cx + w / 2 + tail - 20, cy + 18 + SHADOW_DY)], SHADOW),
    ]
    for side in (-1, 1):
        ex = cx + side * (w / 2 + tail)
        ix = cx + side * (w / 2 - 10)
        shapes.append(poly([(ex, cy - h / 2 + 18), (ix, cy - h / 2 + 18), (ix, cy + h / 2 + 18), (ex, cy + h / 2 + 18),
                            (ex - side * 20, cy + 18)], dark, INK, LINE_W))
    shapes += [crect(cx, cy + SHADOW_DY, w, h, R_SMALL, SHADOW),
               crect(cx, cy, w, h, R_SMALL, color, INK, LINE_W),
               crect(cx, cy - h / 2 + 14, w - 24, 10, 5, "#ffffff40")]
    shapes += [outlined_text(label, size, cx, cy - 2, WHITE, darken(dark, 0.72), 3)]
    return shapes


def menu_background(top=MINT, light=MINT_LIGHT, dark=MINT_DARK):
    """The soft patterned backdrop of the menu screens."""
    shapes = [rrect(0, 0, STAGE_W, STAGE_H, 0, top)]
    # Diagonal bands like a stack of cardboard sheets.
    for i in range(-4, 12):
        x = i * 110
        shapes.append(poly([(x, 0), (x + 48, 0), (x + 48 - 420, STAGE_H), (x - 420, STAGE_H)], light + "55"))
    # Scattered stars and dots.
    for (x, y, r) in [(60, 170, 10), (590, 230, 12), (540, 520, 8), (90, 610, 9), (600, 760, 10),
                      (40, 830, 7), (300, 150, 6), (470, 90, 7), (150, 380, 6)]:
        shapes.append(star(x, y, r, "#ffffff70", None, None))
    shapes.append(rrect(0, STAGE_H - 130, STAGE_W, 130, 0, dark + "66"))
    return shapes


def ad_slot(x, y, w, h):
    """Where an ad view opens, framed from outside so the view's square corners stay
    inside the frame; what shows when no view does."""
    return [rrect(x - 4, y - 4, w + 8, h + 8, 8, "#ffffff30", "#ffffffa0", LINE_W_SMALL),
            text("スポンサー", 22, x + w / 2, y + h / 2, INK_SOFT)]


def window(x, y, w, h, title=None, size=40):
    shapes = [rrect(x, y + 10, w, h, R_WINDOW, SHADOW),
              rrect(x, y, w, h, R_WINDOW, CREAM, INK, LINE_W),
              rrect(x + 10, y + 10, w - 20, h - 20, R_WINDOW - 8, None, CREAM_DARK, LINE_W_SMALL)]
    if title:
        shapes += [text(title, size, x + w / 2, y + 48, INK)]
    return shapes


def dim():
    return rrect(0, 0, STAGE_W, STAGE_H, 0, DIM)


# ---------------------------------------------------------------- the hero and stars

def box_shapes(failed=False, s=1.0):
    """The cardboard box hero, about 64 x 64, centred on (0, 0)."""
    def P(pts):
        return [(x * s, y * s) for x, y in pts]
    sh = []
    sh.append(ellipse(0, 30 * s, 30 * s, 6 * s, SHADOW_LIGHT))
    # body
    sh.append(poly(P([(-28, -14), (28, -14), (26, 28), (-26, 28)]), CARD, INK, LINE_W * s))
    sh.append(poly(P([(-28, -14), (28, -14), (27.5, -6), (-27.5, -6)]), CARD_DARK))
    sh.append(poly(P([(-28, -14), (28, -14), (26, 28), (-26, 28)]), None, INK, LINE_W * s))
    if not failed:
        # closed flaps, with tape down the middle
        sh.append(poly(P([(-30, -14), (-2, -14), (-4, -24), (-27, -22)]), CARD_LIGHT, INK, LINE_W_SMALL * s))
        sh.append(poly(P([(30, -14), (2, -14), (4, -24), (27, -22)]), CARD_LIGHT, INK, LINE_W_SMALL * s))
        sh.append(poly(P([(-5, -24), (5, -24), (5, -10), (-5, -10)]), TAPE + "dd"))
        # face
        sh.append(ellipse(-11 * s, 5 * s, 3.6 * s, 4.6 * s, INK))
        sh.append(ellipse(11 * s, 5 * s, 3.6 * s, 4.6 * s, INK))
        sh.append(circle(-10 * s, 3.4 * s, 1.3 * s, WHITE))
        sh.append(circle(12 * s, 3.4 * s, 1.3 * s, WHITE))
        sh.append(arc(0, 10 * s, 6 * s, 25, 155, 2.6 * s, INK, 8))
        sh.append(ellipse(-18 * s, 13 * s, 4 * s, 2.4 * s, "#f08a7a90"))
        sh.append(ellipse(18 * s, 13 * s, 4 * s, 2.4 * s, "#f08a7a90"))
    else:
        # flaps burst open, dizzy eyes and a wobbly mouth
        sh.append(poly(P([(-28, -14), (-4, -14), (-18, -32), (-36, -26)]), CARD_LIGHT, INK, LINE_W_SMALL * s))
        sh.append(poly(P([(28, -14), (4, -14), (18, -32), (36, -26)]), CARD_LIGHT, INK, LINE_W_SMALL * s))
        for cx in (-11, 11):
            sh.append(line(P([(cx - 4, 1), (cx + 4, 9)]), 2.8 * s, INK))
            sh.append(line(P([(cx + 4, 1), (cx - 4, 9)]), 2.8 * s, INK))
        sh.append(line(P([(-7, 18), (-3, 15), (1, 18), (5, 15), (8, 18)]), 2.6 * s, INK))
        sh.append(poly(P([(22, -4), (26, 4), (22, 8), (18, 4)]), "#8fd0ff", INK, 2 * s))
    return sh


def star_pickup_shapes(taken):
    if not taken:
        return [circle(0, 0, 26, "#ffe27a40"),
                star(0, 3, 22, SHADOW_LIGHT, None, None),
                star(0, 0, 22, YELLOW, INK, LINE_W_SMALL),
                poly(star_pts(0, 0, 22, 0.5)[:1] + [(0, 0)] + star_pts(0, 0, 22, 0.5)[9:], "#ffffff50"),
                circle(-6, -5, 3, "#ffffffc0")]
    sh = [star(0, 0, 22, "#ffe9a040", "#ffffff80", 2)]
    for a in range(0, 360, 45):
        r0, r1 = (14, 26) if a % 90 == 0 else (12, 20)
        c, s = math.cos(math.radians(a)), math.sin(math.radians(a))
        sh.append(line([(r0 * c, r0 * s), (r1 * c, r1 * s)], 3, "#fff2b0"))
    return sh


def plays(clips):
    clips["BoxArt"] = clipdef([graphic(box_shapes())])
    clips["BoxArtFailed"] = clipdef([graphic(box_shapes(True))])
    clips["BoxHit"] = clipdef([graphic([crect(0, 0, 36, 36, 8, CLEAR)])])
    clips["CardboardBox"] = clipdef([
        inst("BoxArt", "look", frames=1),
        inst("BoxArtFailed", "look", frames=2),
        inst("BoxHit", "hitMc", frames=[1, 2], at=(0, 0)),
    ], frames=2, controller="CardboardBox", labels={"normal": 1, "failed": 2})

    clips["StarHit"] = clipdef([graphic([crect(0, 0, 40, 40, 10, CLEAR)])])
    # The untaken star bobs and glints by itself; its contact area stays put.
    clips["StarArt"] = clipdef([graphic(star_pickup_shapes(False)[1:])])
    clips["StarIdle"] = clipdef([
        inst("StarGlow", "glow", keys=[key(1, "inOut", scaleX=0.9, scaleY=0.9, alpha=0.7),
                                       key(24, "inOut", scaleX=1.15, scaleY=1.15, alpha=1),
                                       key(48, scaleX=0.9, scaleY=0.9, alpha=0.7)]),
        inst("StarArt", "art", keys=[key(1, "inOut", rotation=-6, scaleX=1, scaleY=1),
                                     key(24, "inOut", rotation=6, scaleX=1.06, scaleY=1.06),
                                     key(48, rotation=-6, scaleX=1, scaleY=1)]),
    ], frames=48)
    clips["StarGlow"] = clipdef([graphic(star_pickup_shapes(False)[:1])])
    clips["StarTaken"] = clipdef([
        graphic(star_pickup_shapes(True)[:1]),
        inst("StarSparkle", "sparkle", keys=[key(1, "inOut", rotation=0, alpha=0.9),
                                             key(30, "inOut", rotation=22, alpha=0.35),
                                             key(60, rotation=45, alpha=0.9)]),
    ], frames=60)
    clips["StarSparkle"] = clipdef([graphic(star_pickup_shapes(True)[1:])])
    clips["StarPickup"] = clipdef([
        inst("StarIdle", "look", frames=1),
        inst("StarTaken", "look", frames=2),
        inst("StarHit", "hitMc", frames=[1, 2], at=(0, 0)),
    ], frames=2, controller="StarPickup")

    # The goal: a chequered mat with a flag, about 70 x 70.
    goal = [circle(0, 0, 36, "#ffe27a38"), ellipse(0, 24, 34, 8, SHADOW_LIGHT),
            rrect(-34, 10, 68, 22, 6, WHITE, INK, LINE_W_SMALL)]
    for i in range(8):
        for j in range(2):
            if (i + j) % 2 == 0:
                goal.append(rrect(-32 + i * 8, 12 + j * 9, 8, 9, 0, BLACK))
    goal.append(rrect(-34, 10, 68, 22, 6, None, INK, LINE_W_SMALL))
    goal += [line([(-20, 16), (-20, -34)], 5, INK)]
    clips["GoalPennant"] = clipdef([graphic([poly([(0, 0), (42, 10), (0, 22)], RED, INK, LINE_W_SMALL),
                                             star(16, 10, 5, YELLOW, None, None)])])
    # The pennant flutters; the mat, the pole and the glow (the goal's bounds) stay still.
    clips["GoalFlag"] = clipdef([
        graphic(goal),
        inst("GoalPennant", "pennant", keys=[key(1, "inOut", x=-18, y=-34, scaleX=1, scaleY=1),
                                             key(20, "inOut", scaleX=0.82, scaleY=1.06),
                                             key(40, scaleX=1, scaleY=1)]),
        graphic([circle(-20, -36, 4, YELLOW, INK, 2)]),
    ], frames=40)

    # LineMove with the placeholder course's layout; each stage places its own.
    clips["LineMove"] = clipdef([
        inst("GoalFlag", "hitMc", at=(320, 222)),
        inst("StarPickup", "app1", at=(320, 590)),
        inst("StarPickup", "app2", at=(320, 470)),
        inst("StarPickup", "app3", at=(320, 350)),
    ], controller="LineMove")

    hazards(clips)


def stripes(x0, y0, w, h, band, a, b):
    """Diagonal danger stripes clipped to a rectangle (as polygons)."""
    shapes = [rrect(x0, y0, w, h, 0, a)]
    x = x0 - h
    i = 0
    while x < x0 + w:
        if i % 2 == 0:
            pts = [(x, y0 + h), (x + band, y0 + h), (x + band + h, y0), (x + h, y0)]
            clipped = clip_poly(pts, x0, y0, x0 + w, y0 + h)
            if len(clipped) >= 3:
                shapes.append(poly(clipped, b))
        x += band
        i += 1
    return shapes


def clip_poly(pts, xmin, ymin, xmax, ymax):
    def clip(points, inside, inter):
        out = []
        for i in range(len(points)):
            cur, prev = points[i], points[i - 1]
            if inside(cur):
                if not inside(prev):
                    out.append(inter(prev, cur))
                out.append(cur)
            elif inside(prev):
                out.append(inter(prev, cur))
        return out

    def ix(xc):
        return lambda p, q: (xc, p[1] + (q[1] - p[1]) * (xc - p[0]) / (q[0] - p[0]))

    def iy(yc):
        return lambda p, q: (p[0] + (q[0] - p[0]) * (yc - p[1]) / (q[1] - p[1]), yc)

    for inside, inter in ((lambda p: p[0] >= xmin, ix(xmin)), (lambda p: p[0] <= xmax, ix(xmax)),
                          (lambda p: p[1] >= ymin, iy(ymin)), (lambda p: p[1] <= ymax, iy(ymax))):
        pts = clip(pts, inside, inter)
        if not pts:
            break
    return pts


def hazards(clips):
    # Fixed block: a spiked crate in red and black.
    block = []
    for i in range(4):
        t = -24 + i * 16
        block += [poly([(t, -30), (t + 16, -30), (t + 8, -42)], GREY_DARK, INK, 2),
                  poly([(t, 30), (t + 16, 30), (t + 8, 42)], GREY_DARK, INK, 2),
                  poly([(-30, t), (-30, t + 16), (-42, t + 8)], GREY_DARK, INK, 2),
                  poly([(30, t), (30, t + 16), (42, t + 8)], GREY_DARK, INK, 2)]
    block += [crect(0, 4, 60, 60, 8, SHADOW)]
    block += stripes(-30, -30, 60, 60, 12, RED, BLACK)
    block += [crect(0, 0, 60, 60, 8, None, INK, LINE_W), crect(0, 0, 26, 26, 6, "#ffffffd0", INK, 3),
              text("!", 24, 0, -1, RED)]
    clips["HazardBlockArt"] = clipdef([graphic(block)])
    clips["HazardBlock"] = clipdef([inst("HazardBlockArt", "hitMc", at=(0, 0))],
                                   controller="Hazard", props={"turnStep": 0})

    def bar(length, hub, spiky):
        h = 28
        sh = []
        if spiky:
            for end in (-1, 1):
                x = end * length / 2
                for k in range(3):
                    y = -h / 2 + k * h / 3
                    sh.append(poly([(x, y), (x, y + h / 3), (x + end * 14, y + h / 6)], GREY_DARK, INK, 2))
        sh += stripes(-length / 2, -h / 2, length, h, 14, BLACK, RED)
        sh += [crect(0, 0, length, h, 3, None, INK, LINE_W),
               circle(0, 0, 16, hub, INK, LINE_W), circle(0, 0, 6, INK),
               circle(-length / 2 + 14, 0, 4, "#ffffffa0"), circle(length / 2 - 14, 0, 4, "#ffffffa0")]
        return sh
    clips["HazardSpinnerSlowArt"] = clipdef([graphic(bar(160, GREY, False))])
    clips["HazardSpinnerFastArt"] = clipdef([graphic(bar(160, YELLOW, True))])
    clips["HazardSpinnerSlow"] = clipdef([inst("HazardSpinnerSlowArt", "hitMc", at=(0, 0))],
                                         controller="Hazard", props={"turnStep": -2})
    clips["HazardSpinnerFast"] = clipdef([inst("HazardSpinnerFastArt", "hitMc", at=(0, 0))],
                                         controller="Hazard", props={"turnStep": -4})


# ---------------------------------------------------------------- counters

def stars_row(filled, positions, r, empty=STAR_EMPTY):
    sh = []
    for i, (x, y, rr) in enumerate(positions):
        rad = r * rr
        sh.append(star(x, y + 4, rad, SHADOW_LIGHT, None, None))
        if i < filled:
            sh.append(star(x, y, rad, YELLOW, INK, LINE_W_SMALL))
            sh.append(circle(x - rad * 0.25, y - rad * 0.25, rad * 0.14, "#ffffffc0"))
        else:
            sh.append(star(x, y, rad, empty, INK_SOFT + "90", LINE_W_SMALL))
    return sh


def counters(clips):
    pos = [(-48, 0, 1), (0, 0, 1), (48, 0, 1)]
    clips["StarCounter"] = clipdef([graphic([crect(0, 0, 168, 64, 32, "#00000040")])] +
                                   [graphic(stars_row(k, pos, 22, "#ffffff30"), k + 1) for k in range(4)],
                                   frames=4)
    big = [(-128, 18, 0.8), (0, 0, 1), (128, 18, 0.8)]
    clips["ResultStars"] = clipdef([graphic(stars_row(k, big, 62), k + 1) for k in range(4)], frames=4)


# ---------------------------------------------------------------- windows

def interstitial_frame():
    sh = [dim()]
    sh += window(32, 236, 576, 534)
    sh += [text("おしらせ", 28, 320, 268, INK_SOFT),
           rrect(52, 300, 540, 450, R_SMALL, CREAM_DARK),
           text("スポンサー", 24, 322, 525, INK_SOFT)]
    return sh


def windows(clips):
    clips["InterstitialFrame"] = clipdef([graphic(interstitial_frame())])
    clips["LaunchAdWindow"] = clipdef([
        inst("InterstitialFrame", "frame", frames=1),
        inst("BtnClose", "cmwind_btn", frames=1, at=(594, 236)),
    ], frames=2, controller="LaunchAdWindow")

    pause = [dim()] + window(8, 124, 624, 720, "ポーズ", 44) + [
        rrect(20, 220, 600, 360, R_SMALL, CREAM_DARK), text("スポンサー", 24, 320, 400, INK_SOFT),
        text("ゲームは とまっています", 26, 320, 612, INK_SOFT)]
    clips["PauseWindow"] = clipdef([
        graphic(pause, 2),
        inst("BtnResume", "can_btn1", frames=2, at=(320, 718)),
    ], frames=2, controller="PauseWindow")

    # The card is a child of its own: the ad views of the screen beneath that it overlaps are
    # hidden while the dialog is open (web views are drawn above every clip).
    clips["ExitDialogCard"] = clipdef([graphic(window(8, 124, 624, 720, "ゲームを終了しますか？", 38) + [
        rrect(20, 220, 600, 360, R_SMALL, CREAM_DARK), text("スポンサー", 24, 320, 400, INK_SOFT),
        text("またあそんでね！", 26, 320, 716, INK_SOFT)])])
    clips["ExitDialog"] = clipdef([
        graphic([dim()], 2),
        inst("ExitDialogCard", "card", frames=2),
        inst("BtnExit", "end_btn1", frames=2, at=(175, 788)),
        inst("BtnCancel", "can_btn1", frames=2, at=(465, 788)),
    ], frames=2, controller="ExitDialog")


# ---------------------------------------------------------------- title

def title(clips):
    sh = menu_background()
    # sunburst behind the logo
    for i in range(16):
        a0 = math.radians(i * 22.5)
        a1 = math.radians(i * 22.5 + 11)
        sh.append(poly([(320, 300), (320 + 700 * math.cos(a0), 300 + 700 * math.sin(a0)),
                        (320 + 700 * math.cos(a1), 300 + 700 * math.sin(a1))], "#ffffff22"))
    # the conveyor the hero rides on
    sh += [rrect(70, 538, 500, 40, 20, SHADOW),
           rrect(70, 530, 500, 40, 20, "#5c6f78", INK, LINE_W)]
    for i in range(9):
        sh.append(circle(104 + i * 54, 550, 9, "#8fa2aa", INK, 2))
    sh += [crect(320, 286, 380, 52, 26, "#ffffffc0", INK, LINE_W_SMALL),
           text("ゆびで はこを はこぼう！", 28, 320, 285, INK)]
    sparkle = [star(170, 400, 16, YELLOW, INK, 3), star(470, 380, 12, YELLOW, INK, 3),
               star(500, 470, 9, "#ffffffd0", None, None), star(140, 480, 8, "#ffffffd0", None, None)]
    sh += sparkle
    clips["TitleScreen"] = clipdef([
        graphic(sh),
        inst("TitleLogo", "logo", at=(320, 178)),
        inst("RandomVariantClip", "deco1", at=(60, 640)),
        inst("RandomVariantClip", "deco2", at=(584, 640)),
        inst("TitleHero", "hero", at=(320, 466)),
        inst("BtnStart", "startBtn", at=(320, 660)),
        inst("BtnTwitter", "twittBtn", at=(130, 790)),
        inst("BtnLine", "lineBtn", at=(320, 790)),
        inst("BtnStore", "web_btn1", at=(510, 790)),
        inst("SoundSwitch", "myuBtn", at=(584, 60)),
        inst("PrivacyPolicyButton", "pBtn", at=(110, 60)),
    ], frames=2, controller="TitleScreen")

    # The game's name as a sticker: orange letters in a thick ink outline that drops below. The boot
    # opening shows the same clip.
    clips["TitleLogo"] = clipdef([graphic([outlined_text("ミルダン", 118, 0, 8, INK, INK, 10),
                                           outlined_text("ミルダン", 118, 0, 0, ORANGE, INK, 10)])])

    # The hero hops gently on its conveyor.
    clips["TitleHero"] = clipdef([inst("BoxArt", "box", keys=[
        key(1, "out", y=0, scaleX=2.36, scaleY=2.24),
        key(8, "inOut", y=-14, scaleX=2.26, scaleY=2.36),
        key(30, "in", y=0, scaleX=2.3, scaleY=2.3),
        key(36, "out", y=0, scaleX=2.36, scaleY=2.24),
        key(72, y=0, scaleX=2.3, scaleY=2.3)])], frames=72)

    def switch_face(on):
        return round_shadow(38) + round_face(38, CREAM if on else "#e6e0d6", CREAM_DARK, speaker_icon(on))
    clips["SoundSwitch"] = clipdef([graphic(switch_face(True), 1), graphic(switch_face(False), 2)],
                                   frames=2, controller="SoundSwitch")

    w, h = 180, 52
    rest = [crect(0, 5, w, h, 26, SHADOW), crect(0, 0, w, h, 26, "#ffffffd0", INK, LINE_W_SMALL),
            text("プライバシー", 22, 0, -1, INK_SOFT)]
    pressed = [crect(0, 5, w, h, 26, SHADOW), crect(0, 3, w, h, 26, CREAM_DARK, INK, LINE_W_SMALL),
               text("プライバシー", 22, 0, 2, INK)]
    clips["PrivacyHit"] = clipdef([graphic([crect(0, 0, w, h, 26, CLEAR)])])
    clips["PrivacyPolicyButton"] = clipdef([
        graphic(rest, 1), graphic(pressed, 2),
        inst("PrivacyHit", "hMc", frames=[1, 2], at=(0, 0)),
    ], frames=2, controller="PrivacyPolicyButton", labels={"off": 1, "on": 2})

    # Three decorations for the backgrounds, one picked at random.
    plant = [ellipse(0, 58, 34, 7, SHADOW_LIGHT),
             ellipse(-14, -6, 14, 26, GREEN, INK, 3), ellipse(14, -10, 14, 28, GREEN, INK, 3),
             ellipse(0, -22, 14, 30, "#5cc77f", INK, 3),
             line([(0, 8), (0, -30)], 3, GREEN_DARK),
             poly([(-24, 18), (24, 18), (18, 56), (-18, 56)], "#e07a4a", INK, 3),
             rrect(-27, 14, 54, 12, 4, "#f08f5c", INK, 3)]
    boxes = [ellipse(0, 58, 40, 7, SHADOW_LIGHT),
             crect(-14, 36, 44, 40, 4, CARD), rrect(-18, 16, 8, 40, 0, TAPE),
             crect(-14, 36, 44, 40, 4, None, INK, 3),
             crect(19, 40, 34, 32, 4, CARD_LIGHT, INK, 3),
             crect(0, 1, 40, 30, 4, CARD_DARK), rrect(-4, -14, 8, 30, 0, CARD_LIGHT + "c0"),
             crect(0, 1, 40, 30, 4, None, INK, 3)]
    cone = [ellipse(0, 58, 32, 7, SHADOW_LIGHT),
            rrect(-30, 46, 60, 12, 4, ORANGE_DARK, INK, 3),
            poly([(-6, -30), (6, -30), (24, 48), (-24, 48)], ORANGE, INK, 3),
            poly([(-11.5, -6), (11.5, -6), (15, 10), (-15, 10)], WHITE),
            poly([(-18.5, 24), (18.5, 24), (21, 36), (-21, 36)], WHITE)]
    clips["DecoPlant"] = clipdef([graphic(plant)])
    clips["DecoBoxes"] = clipdef([graphic(boxes)])
    clips["DecoCone"] = clipdef([graphic(cone)])
    clips["RandomVariantClip"] = clipdef([
        inst("DecoPlant", "z1", frames=1), inst("DecoBoxes", "z2", frames=2), inst("DecoCone", "z3", frames=3),
    ], frames=3, controller="RandomVariantClip")


# ---------------------------------------------------------------- stage select

def stage_tiles(clips):
    s = 100
    base = [crect(0, SHADOW_DY, s, s, R_BUTTON, SHADOW)]
    locked = base + [crect(0, 0, s, s, R_BUTTON, GREY, INK, LINE_W),
                     crect(0, -s / 2 + 12, s - 20, 12, 6, "#ffffff40"),
                     arc(0, -8, 14, 180, 360, 7, INK_SOFT), line([(-14, -8), (-14, -2)], 7, INK_SOFT, "butt"),
                     line([(14, -8), (14, -2)], 7, INK_SOFT, "butt"),
                     crect(0, 12, 42, 34, 7, YELLOW_DARK, INK, LINE_W_SMALL),
                     circle(0, 9, 4.5, INK), line([(0, 12), (0, 20)], 4, INK)]
    layers = [graphic(locked, 1)]
    tile = base + [crect(0, 0, s, s, R_BUTTON, CREAM, INK, LINE_W),
                   rrect(-s / 2 + 4, 14, s - 8, s / 2 - 18, R_BUTTON - 4, CREAM_DARK),
                   crect(0, -s / 2 + 12, s - 20, 12, 6, "#ffffffa0"),
                   text("{stage}", 42, 0, -13, INK)]
    layers.append(graphic(tile, [2, 5]))
    for k in range(4):
        layers.append(graphic(stars_row(k, [(-26, 28, 1), (0, 25, 1), (26, 28, 1)], 11), k + 2))
    clips["StageButton"] = clipdef(layers, frames=5)


def stage_select(clips):
    stage_tiles(clips)
    for page, first in ((1, 1), (2, 21)):
        sh = menu_background()
        sh += ribbon(320, 84, 400, "ステージセレクト", ORANGE, ORANGE_DARK, 40)
        sh += [crect(320, 176, 150, 40, 20, "#ffffff80"),
               text(f"{first} 〜 {first + 19}", 24, 320, 175, INK_SOFT)]
        layers = [graphic(sh)]
        for i in range(20):
            n = first + i
            col, row = i % 4, i // 4
            layers.append(inst("StageButton", f"stage{n}", at=(125 + col * 130, 258 + row * 112),
                               props={"stage": n}))
        layers.append(inst("BtnTitle", "titleBtn", at=(320, 806)))
        if page == 1:
            layers.append(inst("BtnRight", "rightBtn", at=(560, 806)))
        else:
            layers.append(inst("BtnLeft", "leftBtn", at=(80, 806)))
        clips[f"StageSelect{page}"] = clipdef(layers, controller="StageSelectPage", props={"firstStage": first})


# ---------------------------------------------------------------- result and failed

def confetti(seed, count, xs, ys, keep_out):
    """Paper bits in the palette's colours, placed by a fixed seed so the file stays stable."""
    import random
    rng = random.Random(seed)
    colours = [ORANGE, YELLOW, GREEN, BLUE, RED, SKY, WHITE]
    shapes = []
    while len(shapes) < count:
        x, y = rng.uniform(*xs), rng.uniform(*ys)
        if any(l <= x <= r and t <= y <= b for l, t, r, b in keep_out):
            continue
        w, h = rng.uniform(8, 14), rng.uniform(4, 7)
        pts = rotate_pts([(-w / 2, -h / 2), (w / 2, -h / 2), (w / 2, h / 2), (-w / 2, h / 2)], rng.uniform(0, 180))
        shapes.append(poly(translate(pts, x, y), colours[len(shapes) % len(colours)]))
    return shapes


def result(clips):
    sh = menu_background()
    for i in range(14):
        a0 = math.radians(i * 25.7)
        a1 = math.radians(i * 25.7 + 12)
        sh.append(poly([(320, 230), (320 + 600 * math.cos(a0), 230 + 600 * math.sin(a0)),
                        (320 + 600 * math.cos(a1), 230 + 600 * math.sin(a1))], "#fff6c030"))
    sh += confetti(11, 24, (20, 620), (140, 318), [(130, 150, 510, 318)])
    sh += ribbon(320, 78, 420, "ステージクリア！", ORANGE, ORANGE_DARK, 42)
    sh += [crect(320, 156, 190, 40, 20, "#ffffffc0", INK, LINE_W_SMALL),
           text("STAGE {stage}", 24, 320, 155, INK)]
    sh += ad_slot(20, 330, 600, 360)
    clips["ResultScreen"] = clipdef([
        graphic(sh),
        inst("TitleHero", "cheer", at=(566, 282), scale=0.5),
        inst("ResultStars", "star", at=(320, 248)),
        inst("BtnRetry", "retryBtn", at=(170, 736), scale=0.92),
        inst("BtnNext", "nextBtn", at=(470, 736), scale=0.92),
        # 180 + 153 + 153 wide: equal margins and gaps of 38.5.
        inst("BtnMenu", "menuBtn", at=(128.5, 818), scale=0.72),
        inst("BtnTwitter", "twittBtn", at=(333.5, 818), scale=0.9),
        inst("BtnLine", "lineBtn", at=(525, 818), scale=0.9),
    ], controller="ResultScreen", props={"stage": ""})


def failed(clips):
    bg = menu_background(DUSK, DUSK_LIGHT, DUSK_DARK)
    head = ribbon(290, 96, 320, "ざんねん…", BLUE, BLUE_DARK, 44) + ad_slot(20, 220, 600, 360) + [
        crect(290, 178, 190, 40, 20, "#ffffffc0", INK, LINE_W_SMALL),
        text("STAGE {stage}", 24, 290, 177, INK),
        text("もういちど チャレンジしよう！", 26, 320, 612, INK)]
    clips["FailedScreen"] = clipdef([
        graphic(bg),
        graphic(head, 2),
        inst("BoxArtFailed", "sadBox", frames=2, at=(548, 110), scale=1.3),
        inst("BtnRetry", "retryBtn", frames=2, at=(320, 690)),
        inst("BtnMenu", "menuBtn", frames=2, at=(320, 794)),
        inst("InterstitialFrame", "frame", frames=3),
        inst("BtnClose", "cmwind2_btn", frames=3, at=(594, 236)),
    ], frames=3, controller="FailedScreen", props={"stage": ""})


# ---------------------------------------------------------------- game screen

def floor_shapes():
    sh = [rrect(0, 0, STAGE_W, STAGE_H, 0, FLOOR)]
    for i in range(0, 18):
        y = 128 + i * 48
        sh.append(line([(0, y), (STAGE_W, y)], 4, FLOOR_LINE, "butt"))
        for x in (24, 616):
            sh.append(circle(x, y + 24, 4, FLOOR_RIVET))
    # faint chevrons: the belts run up the screen
    for i in range(0, 18, 2):
        y = 152 + i * 48
        for j, x in enumerate((112, 224, 336, 448, 560)):
            dx = 56 if (i // 2) % 2 else 0
            cx = x - 56 + dx
            if cx < 60 or cx > 580:
                continue
            sh.append(line([(cx - 12, y + 6), (cx, y - 6), (cx + 12, y + 6)], 5, FLOOR_LINE))
    # side rails
    sh += [rrect(0, 120, 14, 840, 0, FLOOR_DARK), rrect(626, 120, 14, 840, 0, FLOOR_DARK)]
    return sh


def hud_shapes():
    return [rrect(0, 0, STAGE_W, 120, 0, "#12363e"),
            rrect(0, 112, STAGE_W, 8, 0, "#0d2a30"),
            rrect(0, 0, STAGE_W, 10, 0, "#ffffff10")]


def game(clips):
    clips["LevelLabel"] = clipdef([graphic([
        crect(100, 0, 196, 56, 28, "#00000040"),
        text("STAGE {stage}", 28, 100, -1, CREAM)])])
    waiting = [crect(320, 474, 500, 250, R_WINDOW, SHADOW),
               crect(320, 466, 500, 250, R_WINDOW, CREAM, INK, LINE_W),
               outlined_text("STAGE {stage}", 54, 320, 410, ORANGE, INK, 4),
               text("はこを コースから はみださないでね", 22, 320, 540, INK_SOFT),
               circle(320, 700, 60, "#ffffff18"), circle(320, 700, 44, "#ffffff22")]
    clips["TapPromptText"] = clipdef([graphic([text("タップでスタート", 40, 0, 0, INK)])])
    # It breathes rather than fades, so it stays readable at every frame.
    clips["TapPrompt"] = clipdef([inst("TapPromptText", "text", keys=[
        key(1, "inOut", alpha=1, scaleX=1, scaleY=1), key(30, "inOut", alpha=0.8, scaleX=1.06, scaleY=1.06),
        key(60, alpha=1, scaleX=1, scaleY=1)])], frames=60)
    clips["GameScreen"] = clipdef([
        graphic(floor_shapes(), [1, 2]),
        graphic(waiting, 1),
        inst("TapPrompt", "prompt", frames=1, at=(320, 478)),
        inst("BoxArt", "ghostBox", frames=1, at=(320, 700)),
        inst("Course{stage}", "lineMC", frames=2, at=(0, 0)),
        inst("CardboardBox", "dBox", frames=2, at=(320, 700)),
        graphic(hud_shapes(), [1, 2]),
        inst("LevelLabel", "level", frames=[1, 2], at=(24, 60)),
        inst("StarCounter", "star", frames=[1, 2], at=(360, 60)),
        inst("BtnPause", "pauseBtn", frames=[1, 2], at=(584, 60)),
        inst("PauseWindow", "pausew", frames=[1, 2], at=(0, 0)),
    ], frames=2, controller="GameScreen")


# ---------------------------------------------------------------- app shell

def app(clips):
    logo = [circle(0, 0, 100, "#fffaf0d0")] + box_shapes(False, 2.4)
    clips["BootLogo"] = clipdef([graphic([translate_shape(s, 0, -60) for s in logo]),
                                 inst("TitleLogo", "name", at=(0, 120), scale=0.8)])
    clips["BootClip"] = clipdef([
        graphic([rrect(0, 0, STAGE_W, STAGE_H, 0, CREAM)] +
                [poly([(320, 470), (320 + 800 * math.cos(math.radians(a)), 470 + 800 * math.sin(math.radians(a))),
                       (320 + 800 * math.cos(math.radians(a + 10)), 470 + 800 * math.sin(math.radians(a + 10)))],
                      "#f6e2bf") for a in range(0, 360, 20)] +
                [text("© ミルダン", 20, 320, 900, INK_SOFT, bold=False)]),
        inst("BootLogo", "logo", frames=[1, 15], keys=[
            key(1, "out", x=320, y=470, scaleX=0.6, scaleY=0.6, alpha=0),
            key(9, "inOut", scaleX=1.08, scaleY=1.08, alpha=1),
            key(14, scaleX=1, scaleY=1, alpha=1)]),
    ], frames=15, controller="BootClip")

    # The desktop icon (512 x 512, drawn by mirudan-render at each hicolor size): the hero
    # on the menus' mint with the title's sunburst.
    icon = [rrect(0, 0, 512, 512, 112, MINT_DARK), rrect(0, 0, 512, 496, 112, MINT)]
    for a in range(0, 360, 30):
        a0, a1 = math.radians(a), math.radians(a + 14)
        icon.append(poly([(256, 270), (256 + 226 * math.cos(a0), 270 + 226 * math.sin(a0)),
                          (256 + 226 * math.cos(a1), 270 + 226 * math.sin(a1))], "#ffffff38"))
    icon += [rrect(6, 6, 500, 500, 106, None, INK, 12)]
    icon += [translate_shape(x, 256, 262) for x in box_shapes(False, 4.7)]
    clips["AppIcon"] = clipdef([graphic(icon)])

    burst = []
    pts = []
    for i in range(18):
        r = 46 if i % 2 == 0 else 30
        a = math.radians(i * 20 - 90)
        pts.append((r * math.cos(a), r * math.sin(a)))
    burst = [poly(pts, YELLOW, INK, LINE_W), outlined_text("!!", 44, 0, -2, RED, INK, 3)]
    clips["ScreamArt"] = clipdef([graphic(burst)])
    clips["ScreamClip"] = clipdef([inst("ScreamArt", "art", frames=[1, 12], keys=[
        key(1, "out", scaleX=0.3, scaleY=0.3, rotation=-10),
        key(6, "inOut", scaleX=1.2, scaleY=1.2, rotation=6),
        key(12, scaleX=1, scaleY=1, rotation=0)])], frames=12, controller="ScreamClip")

    labels = {"title": 11, "colection": 21, "colection2": 26, "failed": 31, "result": 36}
    for n in range(1, 41):
        labels[f"game{n}"] = 40 + n
    layers = [inst("BootClip", "boot", frames=1),
              inst("TitleScreen", "title", frames=11),
              inst("StageSelect1", "colection", frames=21),
              inst("StageSelect2", "colection2", frames=26),
              inst("FailedScreen", "failed", frames=31),
              inst("ResultScreen", "result", frames=36)]
    for n in range(1, 41):
        layers.append(inst("GameScreen", f"game{n}", frames=40 + n, props={"stage": n}))
    layers += [inst("LaunchAdWindow", "cm", frames=11), inst("ExitDialog", "end", frames=[11, 80])]
    clips["AppRoot"] = clipdef(layers, frames=80, controller="AppRoot", labels=labels)


def translate_shape(s, dx, dy):
    s = dict(s)
    for k in ("polygon", "polyline"):
        if k in s:
            s[k] = [[num(x + dx), num(y + dy)] for x, y in s[k]]
    if "circle" in s:
        s["circle"] = [num(s["circle"][0] + dx), num(s["circle"][1] + dy), s["circle"][2]]
    if "roundRect" in s:
        r = s["roundRect"]
        s["roundRect"] = [num(r[0] + dx), num(r[1] + dy)] + r[2:]
    if "pos" in s:
        s["pos"] = [num(s["pos"][0] + dx), num(s["pos"][1] + dy)]
    return s


def main(argv):
    out = CONTENT_DIR
    ui, play, screens, shell = {}, {}, {}, {}
    buttons(ui)
    counters(ui)
    plays(play)
    game(play)
    windows(shell)
    title(screens)
    stage_select(screens)
    result(screens)
    failed(screens)
    app(shell)
    files = [("ui.json", ui), ("play.json", play), ("screens.json", screens), ("app.json", shell)]
    if "--check" in argv:
        stale = [name for name, clips in files
                 if not content_matches(os.path.join(out, name), clips)]
        for name in stale:
            print(f"content/{name} is not what tools/art/make_content.py writes: "
                  f"run python3 tools/art/make_content.py", file=sys.stderr)
        return 1 if stale else 0
    for name, clips in files:
        write_content(os.path.join(out, name), clips)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
