#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The software window's picture as the X server shows it, through our own MIT-SHM present
and through SDL's (MIRUDAN_PRESENT=sdl): the same pixels on the stage select after the walk
from the title (every rectangle redrawn on the way must reach the window), after the window
was covered by another (an expose: the whole image must be sent again), and after a
resize (a new image). Run it under xvfb-run; xdotool and ImageMagick's import read the window.

usage: present_e2e.py GAME"""
import ctypes
import hashlib
import os
import subprocess
import sys
import tempfile
import time

GAME = sys.argv[1]
failures = []
started = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if not ok:
        failures.append(what)
    return ok


def run(*args):
    return subprocess.run(list(args), capture_output=True, text=True).stdout


class Game:
    def __init__(self, work, present):
        # No session bus: SDL's start would otherwise wait, now and then, for one to be
        # launched.
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", ASAN_OPTIONS="detect_leaks=0",
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(work, "no-bus"))
        env.pop("MIRUDAN_PRESENT", None)
        if present == "sdl":
            env["MIRUDAN_PRESENT"] = "sdl"
        self.err = os.path.join(work, present + ".err")
        # The bench mode walks to the stage select by itself and stands there.
        self.proc = subprocess.Popen(
            [GAME, "--no-web-views", "--no-audio", "--size", "480x720", "--save-dir",
             os.path.join(work, present), "--bench-idle", "select", "--bench-seconds", "60"],
            env=env, stdout=subprocess.DEVNULL, stderr=open(self.err, "w"))
        started.append(self.proc)
        deadline = time.time() + 30
        self.wid = ""
        while not self.wid and time.time() < deadline:
            self.wid = run("xdotool", "search", "--onlyvisible", "--pid",
                           str(self.proc.pid)).split("\n")[0].strip()
            time.sleep(0.1)
        if not self.wid:
            self.proc.kill()
            with open(self.err) as f:
                raise RuntimeError("the game's window did not show: " + f.read()[-2000:])

    def pixels(self):
        geo = dict(line.split("=") for line in
                   run("xdotool", "getwindowgeometry", "--shell", self.wid).split())
        crop = "%sx%s+%s+%s" % (geo["WIDTH"], geo["HEIGHT"], geo["X"], geo["Y"])
        return subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", "-depth",
                               "8", "rgb:-"], capture_output=True).stdout

    def settled(self, timeout=20):
        """The window's pixels once they stop changing for half a second."""
        last, since, deadline = None, time.time(), time.time() + timeout
        while time.time() < deadline:
            now = self.pixels()
            if now != last:
                last, since = now, time.time()
            elif time.time() - since >= 0.5:
                return now
            time.sleep(0.1)
        raise RuntimeError("the window never settled")

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def cover(wid, seconds=0.3):
    """Lays a window of our own over the game's for a moment: the game's pixels under it
    are lost, and the game gets an expose and nothing else."""
    geo = dict(line.split("=") for line in run("xdotool", "getwindowgeometry", "--shell",
                                                wid).split())
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + \
        [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    for f in ("XMapRaised", "XDestroyWindow"):
        getattr(x11, f).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the display")
    w = x11.XCreateSimpleWindow(display, x11.XDefaultRootWindow(display), int(geo["X"]) + 20,
                                int(geo["Y"]) + 30, int(geo["WIDTH"]) - 40,
                                int(geo["HEIGHT"]) - 60, 0, 0, 0xff00ff)
    x11.XMapRaised(display, w)
    x11.XSync(display, 0)
    time.sleep(seconds)
    x11.XDestroyWindow(display, w)
    x11.XSync(display, 0)
    x11.XCloseDisplay(display)


def digest(raw):
    return hashlib.sha1(raw).hexdigest()[:12]


def pictures(work, present):
    game = Game(work, present)
    try:
        shots = {"select": game.settled()}
        cover(game.wid)
        shots["exposed"] = game.settled()
        subprocess.run(["xdotool", "windowsize", "--sync", game.wid, "330", "600"])
        shots["resized"] = game.settled()
        return shots
    finally:
        game.stop()


def main():
    with tempfile.TemporaryDirectory() as work:
        sdl = pictures(work, "sdl")
        own = pictures(work, "own")
    check(len(sdl["select"]) == 480 * 720 * 3, "the window is 480x720 (%d bytes)" %
          len(sdl["select"]))
    check(len(set(sdl["select"][i:i + 3] for i in range(0, 30000, 3))) > 1,
          "the stage select is drawn (not one colour)")
    check(sdl["exposed"] == sdl["select"], "SDL's path shows the same after an expose")
    for name in ("select", "exposed", "resized"):
        check(own[name] == sdl[name], "%s: our present shows what SDL's shows (%s, %s)" %
              (name, digest(own[name]), digest(sdl[name])))
    check(own["resized"] != own["select"], "the resize changed the picture")
    if failures:
        print("%d failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    try:
        code = main()
    finally:
        for p in started:
            if p.poll() is None:
                p.kill()
    sys.exit(code)
