#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""End-to-end tests of the desktop game's web views: the real game in an X display (run it
under xvfb-run), the real engine, the game's own site or a stub site, xdotool for the mouse
and a stand-in xdg-open that logs what the system would open.

usage: webview_e2e.py GAME SITE_TOOL CONTENT_DIR [SCENARIO...]
Scenarios: pages, squat, play, early, errors, hostile (default: all). Prints what it measured."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

GAME, SITE_TOOL, CONTENT = sys.argv[1:4]
WANTED = sys.argv[4:] or ["pages", "squat", "play", "early", "errors", "hostile"]
# The build's site host: where links to the game's own copy of the site are opened.
PUBLIC_HOST = os.environ.get("MIRUDAN_PUBLIC_SITE_HOST", "mirudan.example.com")
HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = (0xFF, 0xF7, 0xE8)  # the ad pages' ground colour, nowhere in the game
TIME_SCALE = 10
failures = []
started = []  # every process started here, stopped at the end whatever happened


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


class Game:
    """One run of the game with its web log, opener log and window."""

    def __init__(self, work, size, args):
        self.work = work
        os.makedirs(work, exist_ok=True)
        self.log = os.path.join(work, "web.log")
        self.opened = os.path.join(work, "opened.log")
        # The compose table each opened link's program was given.
        self.opener_env = os.path.join(work, "opener-env.log")
        for f in (self.log, self.opened, self.opener_env):
            open(f, "w").close()
        bindir = os.path.join(work, "bin")
        os.makedirs(bindir, exist_ok=True)
        opener = os.path.join(bindir, "xdg-open")
        with open(opener, "w") as f:
            f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % self.opened +
                    'printf "%%s\\n" "${XCOMPOSEFILE-none}" >> "%s"\n' % self.opener_env)
        os.chmod(opener, 0o755)
        env = dict(os.environ, PATH=bindir + ":" + os.environ["PATH"], SDL_AUDIODRIVER="dummy",
                   ASAN_OPTIONS="detect_leaks=0")
        env.pop("XCOMPOSEFILE", None)
        self.err = open(os.path.join(work, "game.err"), "w")
        w, h = size
        self.proc = subprocess.Popen(
            [GAME, "--size", "%dx%d" % (w, h), "--no-audio", "--save-dir",
             os.path.join(work, "save"), "--web-log", self.log, "--time-scale", str(TIME_SCALE)]
            + args, env=env, stdout=subprocess.DEVNULL, stderr=self.err)
        started.append(self.proc)
        self.size = size
        started_line = self.wait(lambda e: e.get("engine") == "started", 30)
        if started_line is None:
            raise RuntimeError("the game's web views did not start")
        wid = str(started_line["window"])
        geo = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid],
                             capture_output=True, text=True).stdout
        vals = dict(line.split("=") for line in geo.split())
        self.x, self.y = int(vals["X"]), int(vals["Y"])
        self.w, self.h = int(vals["WIDTH"]), int(vals["HEIGHT"])
        self.wid = wid
        # No window manager gives the window the keyboard: the test does.
        subprocess.run(["xdotool", "windowfocus", wid])

    def lines(self):
        out = []
        with open(self.log) as f:
            for line in f:
                try:
                    out.append(json.loads(line))
                except ValueError:
                    pass
        return out

    def wait(self, pred, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            if self.proc.poll() is not None:
                return None
            for entry in self.lines():
                if pred(entry):
                    return entry
            time.sleep(0.05)
        return None

    def count(self, pred):
        return sum(1 for e in self.lines() if pred(e))

    def letterbox(self):
        scale = min(self.w / 640, self.h / 960)
        return scale, (self.w - 640 * scale) / 2, (self.h - 960 * scale) / 2

    def to_screen(self, sx, sy):
        scale, left, top = self.letterbox()
        return self.x + round(left + sx * scale), self.y + round(top + sy * scale)

    def click_stage(self, sx, sy):
        x, y = self.to_screen(sx, sy)
        # Two moves: the first one into the window from over a view is not always seen.
        subprocess.run(["xdotool", "mousemove", str(x - 3), str(y - 3)])
        time.sleep(0.05)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])

    def drag_stage(self, x0, y0, x1, y1, steps):
        """The pressed pointer from (x0, y0) to (x1, y1), one step a frame."""
        x, y = self.to_screen(x0, y0)
        subprocess.run(["xdotool", "mousemove", str(x - 3), str(y - 3)])
        time.sleep(0.05)
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"])
        for i in range(1, steps + 1):
            x, y = self.to_screen(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps)
            subprocess.run(["xdotool", "mousemove", str(x), str(y)])
            time.sleep(0.016)
        subprocess.run(["xdotool", "mouseup", "1"])

    def key(self, name):
        subprocess.run(["xdotool", "key", name])

    def pixels(self):
        """The window's pixels as rows of (r, g, b)."""
        raw = subprocess.run(["import", "-window", "root", "-crop",
                              "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y), "+repage",
                              "-depth", "8", "rgb:-"],
                             capture_output=True).stdout
        return raw

    def marker_counts(self, rect):
        """Marker pixels inside rect (x0, y0, x1, y1, window pixels) and outside it."""
        raw = self.pixels()
        inside = outside = 0
        x0, y0, x1, y1 = rect
        m = bytes(MARKER)
        for i in range(0, min(len(raw), self.w * self.h * 3), 3):
            if raw[i:i + 3] != m:
                continue
            p = i // 3
            x, y = p % self.w, p // self.w
            if x0 <= x < x1 and y0 <= y < y1:
                inside += 1
            elif not (x0 - 2 <= x < x1 + 2 and y0 - 2 <= y < y1 + 2):
                outside += 1
        return inside, outside

    def opened_urls(self):
        with open(self.opened) as f:
            return [line.strip() for line in f if line.strip()]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.err.close()
        return self.proc.returncode


def button_at(clip, name):
    """Where the content places a named button of a clip, in stage units."""
    for f in os.listdir(CONTENT):
        if not f.endswith(".json"):
            continue
        with open(os.path.join(CONTENT, f)) as fh:
            data = json.load(fh)
        for layer in data.get("clips", {}).get(clip, {}).get("layers", []):
            if layer.get("name") == name and "at" in layer:
                return tuple(layer["at"])
    raise RuntimeError("no %s in %s" % (name, clip))


def close_launch_window(game):
    game.click_stage(*button_at("LaunchAdWindow", "cmwind_btn"))


def cancel_exit_dialog(game):
    game.click_stage(*button_at("ExitDialog", "can_btn1"))


def banner_rect(game):
    """The banner's window pixels: its viewport through the letterbox, within the window."""
    w, h = game.w, game.h
    ss = 640 / w
    hh = h * ss
    hhhhh = 960 + (hh - 960) / 2
    pad = h / w
    ps = (w - 640) / 2
    if pad < 1.5:
        vx, vy, vw, vh = -ps, 960 - 100, w, 960
    else:
        vx, vy, vw, vh = 0, hhhhh - 100, 640, 960
    scale, left, top = game.letterbox()
    x0, y0 = round(left + vx * scale), round(top + vy * scale)
    x1, y1 = round(left + (vx + vw) * scale), round(top + (vy + vh) * scale)
    return max(0, x0), max(0, y0), min(w, x1), min(h, y1)


def stage_rect(game, vx, vy, vw, vh):
    scale, left, top = game.letterbox()
    return (round(left + vx * scale), round(top + vy * scale),
            round(left + (vx + vw) * scale), round(top + (vy + vh) * scale))


def live_views(game):
    """Engine views made and not yet destroyed, by the engine's own lines."""
    lines = game.lines()
    made = {e["view"] for e in lines if e.get("op") == "create"}
    return made - {e["view"] for e in lines if e.get("engine") == "disposed"}


def is_event(kind, view=None):
    return lambda e: e.get("event") == kind and (view is None or e.get("view") == view)


def is_op(kind, view=None):
    return lambda e: e.get("op") == kind and (view is None or e.get("view") == view)


def loaded_views(game):
    """Views 1 (the launch window's interstitial) and 2 (the title's banner) loaded."""
    return all(game.wait(is_event("load-complete", v)) for v in (1, 2))


def scenario_pages(work):
    """The game's own site: the banner and the interstitial where they belong, the close
    button, a link's hand-off, the reload, and no view left behind."""
    game = Game(work, (480, 720), [])
    check(loaded_views(game), "pages: the interstitial and the banner load from the game's own site")
    first = [e for e in game.lines() if e.get("op") == "load"]
    check(all(re.match(r"^https://127\.0\.0\.1:\d+/ad/android/morvek/(cm1|ad)\.html\?\d{13}$",
                       e["url"]) for e in first), "pages: URLs are https://127.0.0.1:PORT/ad/...?ms")
    time.sleep(0.5)
    inter = stage_rect(game, 52, 300, 540, 450)
    inside, _ = game.marker_counts(inter)
    check(inside > 0.3 * (inter[2] - inter[0]) * (inter[3] - inter[1]),
          "pages: the interstitial's page shows inside its rect (%d px)" % inside)
    close_launch_window(game)
    gone = game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 1, 10)
    check(gone is not None and gone.get("live") == 1,
          "pages: the close button disposes the interstitial; one view (the banner) lives on")
    time.sleep(0.5)
    rect = banner_rect(game)
    inside, outside = game.marker_counts(rect)
    check(inside > 0.3 * (rect[2] - rect[0]) * (rect[3] - rect[1]) and outside == 0,
          "pages: the banner's page at %s: %d marker px inside, %d outside" % (rect, inside, outside))
    # The banner's "ストアへ" link, after its first load: one URL to the opener, on the
    # public site (the system's browser trusts neither our certificate nor our port); the
    # view stays.
    game.click_stage(560, 900)
    ok = game.wait(is_event("location-changing", 2), 10)
    time.sleep(1.0)
    urls = game.opened_urls()
    check(ok is not None and ok["cancelled"] and
          re.match(r"^https://127\.0\.0\.1:\d+/android/index\.html$", ok.get("url", "")) and
          urls == ["https://%s/android/index.html" % PUBLIC_HOST],
          "pages: a link after the first load hands exactly one URL to the opener, on the public "
          "site: %s" % urls)
    with open(game.opener_env) as f:
        composes = [line.strip() for line in f]
    check(composes == ["none"],
          "pages: the opened link's program gets the player's compose table: %s" % composes)
    inside, _ = game.marker_counts(rect)
    check(inside > 0 and game.count(lambda e: e.get("engine") in ("load-started", "committed")
                                    and e.get("view") == 2 and "/ad/" not in e["url"]) == 0,
          "pages: the banner stays on its page")
    # 46 ticks of its 1000 ms timer: about 4.6 s at time scale 10.
    t0 = time.time()
    reload = game.wait(is_op("reload", 2), 15)
    check(reload is not None, "pages: the banner reloads after 46 s of game time (%.1f s here)"
          % (time.time() - t0))
    check(game.wait(lambda e: e.get("event") == "load-complete" and e.get("view") == 2 and
                    game.count(is_event("load-complete", 2)) >= 2, 10) is not None,
          "pages: the reload completes")
    # The exit dialog's panel opens and closes with the dialog.
    game.key("Escape")
    check(game.wait(is_event("load-complete", 3), 15) is not None, "pages: the exit dialog's panel loads")
    cancel_exit_dialog(game)
    gone = game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 3, 10)
    check(gone is not None and gone.get("live") == 1, "pages: cancel disposes the panel; no view leaks")
    # Screen changes: each screen's views go with it, the next screen's come.
    game.click_stage(*button_at("TitleScreen", "startBtn"))
    select = game.wait(lambda e: e.get("event") == "load-complete" and e["view"] > 3, 15)
    check(select is not None and live_views(game) == {select["view"]},
          "pages: on the stage select only its banner lives: %s" % live_views(game))
    game.click_stage(*button_at("StageSelect1", "titleBtn"))
    check(game.wait(lambda e: e.get("event") == "load-complete" and e["view"] > select["view"]
                    and game.count(lambda c: c.get("event") == "load-complete" and
                                   c["view"] > select["view"]) >= 2, 15) is not None,
          "pages: back on the title, its launch window and banner load again")
    live = live_views(game)
    check(len(live) == 2 and min(live) > select["view"],
          "pages: on the title again only its two new views live: %s" % live)
    code = game.stop()
    check(code == 0, "pages: the game ends cleanly on SIGTERM (exit %s)" % code)


def scenario_play(work):
    """Through two stages: the pause window, the result screen, the failed screen and its
    third-failure window each have exactly their own views while they show, and none once
    they are gone."""
    # At the normal pace: a run left alone does not end before the pause button is hit.
    game = Game(work, (480, 720), ["--time-scale", "1"])

    def step(what, new, act):
        """Does `act`, waits for `new` fresh views to load; then the live views must be
        exactly those."""
        before = max([e["view"] for e in game.lines() if e.get("op") == "create"] + [0])
        act()
        fresh = lambda: game.count(lambda c: c.get("event") == "load-complete" and
                                   c["view"] > before)
        done = game.wait(lambda e: fresh() >= new, 20) if new else True
        time.sleep(0.5)
        live = live_views(game)
        check(done is not None and len(live) == new and all(v > before for v in live),
              "play: %s: %d view(s) of its own live: %s" % (what, new, sorted(live)))

    def start_run():
        game.click_stage(100, 900)  # the first release starts the run
        time.sleep(0.3)

    check(loaded_views(game), "play: the title's views load")
    close_launch_window(game)
    game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 1, 10)
    step("stage select", 1, lambda: game.click_stage(*button_at("TitleScreen", "startBtn")))
    step("stage 1", 0, lambda: game.click_stage(*button_at("StageSelect1", "stage1")))
    start_run()
    step("pause window", 2, lambda: game.click_stage(584, 60))
    step("resumed", 0, lambda: game.click_stage(320, 718))
    # Up the course to the goal, as a player drags it.
    step("result screen", 2, lambda: game.drag_stage(320, 700, 320, 200, 100))
    # The exit dialog over the result: the result's panel (y 330 to 690) would show through
    # below the dialog's own (220 to 580); it is hidden while the dialog is open and shown
    # again after cancel, not reloaded.
    panel = max(live_views(game))
    band = stage_rect(game, 24, 592, 592, 90)
    band_area = (band[2] - band[0]) * (band[3] - band[1])
    showing, _ = game.marker_counts(band)
    game.key("Escape")
    dialog = game.wait(lambda e: e.get("event") == "load-complete" and e["view"] > panel, 15)
    time.sleep(0.5)
    under_dialog, _ = game.marker_counts(band)
    cancel_exit_dialog(game)
    game.wait(lambda e: dialog is not None and e.get("engine") == "disposed" and
              e.get("view") == dialog["view"], 10)
    time.sleep(0.5)
    after, _ = game.marker_counts(band)
    loads = game.count(lambda e: e.get("engine") == "load-started" and e.get("view") == panel)
    check(dialog is not None and showing > 0.3 * band_area and under_dialog == 0 and
          after > 0.3 * band_area and loads == 1 and panel in live_views(game),
          "play: the exit dialog hides the result's panel below its own (%d, %d, %d marker px "
          "before, under, after) and gives it back unreloaded (%d load)" %
          (showing, under_dialog, after, loads))
    step("next stage", 0, lambda: game.click_stage(470, 736))
    start_run()
    off_course = lambda: game.drag_stage(320, 700, 20, 700, 5)
    for failure in (1, 2):
        step("failed screen, failure %d" % failure, 2, off_course)
        step("retry", 0, lambda: game.click_stage(320, 690))
        start_run()
    step("the third failure's window", 1, off_course)
    step("failed screen after the window", 2, lambda: game.click_stage(594, 236))
    game.stop()


def scenario_squat(work):
    """A squat window gets the wide banner "ad2.html", placed through the letterbox."""
    game = Game(work, (600, 600), [])
    check(game.wait(is_event("load-complete", 2)) is not None, "squat: the wide banner loads")
    check(any(e.get("op") == "load" and "/ad2.html?" in e.get("url", "") for e in game.lines()),
          "squat: the page is ad2.html")
    close_launch_window(game)
    game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 1, 10)
    time.sleep(0.5)
    rect = banner_rect(game)
    inside, outside = game.marker_counts(rect)
    check(inside > 0.3 * (rect[2] - rect[0]) * (rect[3] - rect[1]) and outside == 0,
          "squat: the banner's page at %s: %d marker px inside, %d outside" % (rect, inside, outside))
    game.stop()


def stub(work, mode, cert, key):
    proc = subprocess.Popen([sys.executable, os.path.join(HERE, "stub_site.py"), "--root",
                             os.path.join(CONTENT, "site"), "--cert", cert, "--key", key,
                             "--mode", mode], stdout=subprocess.PIPE, stderr=open(
                                 os.path.join(work, "stub-%s.err" % mode), "w"), text=True)
    started.append(proc)
    port = int(proc.stdout.readline())
    return proc, port


def scenario_errors(work, cert, key):
    """Server down, HTTP 500, a page that stalls past our timeout, redirects without end, a
    certificate the game does not trust: the ignoring views stay, the closing panel closes
    itself."""
    for mode in ("down", "500", "stall", "loop", "badcert"):
        server = None
        if mode == "down":
            port = free_port()
        else:
            server, port = stub(work, "site" if mode == "badcert" else mode, cert, key)
        args = ["--site-host", "127.0.0.1:%d" % port]
        if mode != "badcert":
            args += ["--site-cert", cert]
        game = Game(os.path.join(work, mode), (480, 720), args)
        errs = all(game.wait(is_event("load-error", v), 20) for v in (1, 2))
        check(errs, "errors/%s: the interstitial and the banner get a load error" % mode)
        if mode == "stall":
            check(game.count(lambda e: e.get("engine") == "timeout") >= 2,
                  "errors/stall: it is our timeout that ends them")
        check(game.count(is_op("dispose")) == 0, "errors/%s: ignoring views stay open" % mode)
        close_launch_window(game)
        game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 1, 10)
        game.key("Escape")
        closed = game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 3, 25)
        check(closed is not None and game.count(is_event("load-error", 3)) == 1,
              "errors/%s: the exit dialog's panel closes on its load error" % mode)
        check(game.opened_urls() == [], "errors/%s: nothing is opened" % mode)
        if mode == "stall":
            # The title goes while its banner's page has not come: the banner goes with it.
            cancel_exit_dialog(game)
            time.sleep(0.3)
            game.click_stage(*button_at("TitleScreen", "startBtn"))
            gone = game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 2, 10)
            select = game.wait(lambda e: e.get("engine") == "placed" and e["view"] > 3, 10)
            check(gone is not None and select is not None and live_views(game) == {select["view"]},
                  "errors/stall: leaving the title disposes its banner before its page came; "
                  "only the select's banner lives: %s" % live_views(game))
        shown = [e["view"] for e in game.lines() if e.get("engine") == "shown"]
        check(shown == [], "errors/%s: a view whose page never came never shows: %s" % (mode, shown))
        game.stop()
        if server:
            server.kill()
            server.wait()


def scenario_early(work, cert, key):
    """Before its first load-complete a view follows its page's links itself: nothing goes
    to the opener."""
    server, port = stub(work, "early", cert, key)
    # At the normal pace: our 15 s timeout leaves time to tap while the banner still loads.
    game = Game(work, (480, 720), ["--site-host", "127.0.0.1:%d" % port, "--site-cert", cert,
                                   "--time-scale", "1"])
    game.wait(lambda e: e.get("engine") == "placed" and e.get("view") == 2, 20)
    time.sleep(1.5)
    check(game.count(is_event("load-complete", 2)) == 0, "early: the banner is still loading")
    game.click_stage(320, 910)
    change = game.wait(is_event("location-changing", 2), 10)
    check(change is not None and not change["cancelled"] and change["url"].endswith("/ad/next.html"),
          "early: the tapped link is a location change the game does not cancel: %s" % change)
    check(game.wait(is_event("load-complete", 2), 10) is not None,
          "early: the view goes to the link's page and completes there")
    time.sleep(0.5)
    check(game.opened_urls() == [], "early: nothing goes to the opener")
    game.stop()
    server.kill()
    server.wait()


def scenario_hostile(work, cert, key):
    """Hostile pages: unsafe links, a redirect to a file, window.open and navigation loops,
    dialogs, 50 MB: nothing unsafe is opened or loaded, and the game keeps its pace."""
    server, port = stub(work, "hostile", cert, key)
    game = Game(work, (480, 720), ["--site-host", "127.0.0.1:%d" % port, "--site-cert", cert])
    game.wait(is_event("load-complete", 2), 20)
    time.sleep(2)
    # The banner's links, after its first load: file:, javascript:, data:, intent:, no host,
    # and a target=_blank one.
    rect = banner_rect(game)
    scale, left, top = game.letterbox()
    for i in range(6):
        sx = 30 + 60 * i
        game.click_stage(sx, 905)
        time.sleep(0.2)
    close_launch_window(game)
    closed = game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 1, 15)
    check(closed is not None, "hostile: the game answers its close button")
    game.key("Escape")
    game.wait(is_event("load-complete", 3), 25)
    cancel_exit_dialog(game)
    closed = game.wait(lambda e: e.get("engine") == "disposed" and e.get("view") == 3, 15)
    check(closed is not None, "hostile: the exit dialog's 50 MB panel loads and closes with the dialog")
    game.stop()
    server.kill()
    server.wait()
    lines = game.lines()
    opened = game.opened_urls()
    unsafe = [u for u in opened if not re.match(r"^https?://[^/?#\s]+", u)]
    check(unsafe == [], "hostile: nothing but web pages handed to the opener (%d opened, unsafe: %s)"
          % (len(opened), unsafe))
    changes = [e for e in lines if e.get("event") == "location-changing"]
    followed_bad = [e for e in changes if not e["cancelled"] and not e.get("blocked") and
                    not re.match(r"^https?://", e["url"])]
    check(followed_bad == [], "hostile: no non-web navigation is followed: %s" % followed_bad[:3])
    check(any(e.get("event") == "load-error" and e.get("view") == 1 for e in lines) and
          not any(e.get("engine") == "committed" and e.get("view") == 1 and "file:" in e["url"]
                  for e in lines),
          "hostile: the interstitial's redirect to file: ends its load in an error")
    shown = [e["url"] for e in lines if e.get("engine") == "committed"]
    check(shown != [] and all(re.match(r"^https://127\.0\.0\.1:%d/" % port, u) for u in shown),
          "hostile: every page a view showed is the site's: %s" % sorted(set(shown))[:4])
    check(any(e.get("view") == 2 and e.get("cancelled") and not re.match("^https?:", e["url"])
              for e in changes), "hostile: the banner's own non-web navigations are refused")
    flood = [e for e in lines if e.get("why") == "flood"]
    print("     hostile: %d location changes raised, %d blocked as a flood, %d opened" %
          (len(changes), len(flood), len(opened)))
    frames = [e for e in lines if "p99Ms" in e]
    if check(frames != [], "hostile: the game reported its frame intervals"):
        f = frames[-1]
        print("     hostile: frame interval p50 %.1f ms, p99 %.1f ms, max %.1f ms over %d frames "
              "(time scale %d)" % (f["p50Ms"], f["p99Ms"], f["maxMs"], f["frames"], TIME_SCALE))


def free_port():
    import socket
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def main():
    for tool in ("xdotool", "import"):
        if not shutil.which(tool):
            print("webview_e2e: needs %s" % tool)
            return 2
    if not os.environ.get("DISPLAY"):
        print("webview_e2e: needs an X display (run under xvfb-run)")
        return 2
    work = tempfile.mkdtemp(prefix="mirudan-webview-")
    try:
        # A certificate for the stub site, made by mirudan-site itself.
        certs = os.path.join(work, "certs")
        site = subprocess.Popen([SITE_TOOL, "--port", "0", "--cert-dir", certs],
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        started.append(site)
        site.stdout.readline()
        site.terminate()
        site.wait()
        cert, key = os.path.join(certs, "site-cert.pem"), os.path.join(certs, "site-key.pem")
        t0 = time.time()
        for name in WANTED:
            d = os.path.join(work, name)
            os.makedirs(d, exist_ok=True)
            s = time.time()
            if name == "pages":
                scenario_pages(d)
            elif name == "squat":
                scenario_squat(d)
            elif name == "play":
                scenario_play(d)
            elif name == "early":
                scenario_early(d, cert, key)
            elif name == "errors":
                scenario_errors(d, cert, key)
            elif name == "hostile":
                scenario_hostile(d, cert, key)
            print("     %s took %.1f s" % (name, time.time() - s), flush=True)
        print("     all took %.1f s" % (time.time() - t0))
    except Exception as e:  # a broken step is a failure, and everything started is stopped
        check(False, "the test itself stopped: %r" % e)
    finally:
        for proc in started:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if failures:
            print("kept for a look: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
