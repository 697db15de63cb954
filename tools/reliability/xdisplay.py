# SPDX-License-Identifier: MIT
"""A virtual X display and the game's own window on it, for the scripts beside this one."""
import os, subprocess, time


def start_xvfb(display):
    """Xvfb on the display given, or with "auto" on a free one that Xvfb picks."""
    # -noreset: with its last client gone (a killed game) Xvfb resets, and a game that
    # connects during the reset is refused.
    args = ["Xvfb", "-screen", "0", "480x720x24", "-nolisten", "tcp", "-noreset"]
    if display != "auto":
        return subprocess.Popen([args[0], display] + args[1:], stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL), display
    r, w = os.pipe()
    xvfb = subprocess.Popen(args + ["-displayfd", str(w)], pass_fds=(w,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return xvfb, ":" + number.decode().strip()


def game_window(pid, env, size, timeout=5.0):
    """The game's window as (id, x, y): the one of `size` (w, h) that is on the screen. The
    web views' windows of the same process are other sizes or kept off the screen, so the
    first or last window of the process is not always the game's. None if none shows."""
    deadline = time.time() + timeout
    while True:
        ids = subprocess.run(["xdotool", "search", "--pid", str(pid)], env=env,
                             capture_output=True, text=True).stdout.split()
        for wid in ids:
            out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", wid], env=env,
                                 capture_output=True, text=True).stdout
            g = dict(line.split("=", 1) for line in out.split() if "=" in line)
            try:
                on_screen = 0 <= int(g["X"]) < 480 and 0 <= int(g["Y"]) < 720
                if on_screen and (int(g["WIDTH"]), int(g["HEIGHT"])) == size:
                    return wid, int(g["X"]), int(g["Y"])
            except (KeyError, ValueError):
                continue
        if time.time() > deadline:
            return None
        time.sleep(0.05)


def focus(env, window):
    subprocess.run(["xdotool", "windowfocus", window[0]], env=env, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def pointer_to(window, x, y):
    """xdotool words that bring the pointer to (x, y) of the window from just beside it:
    the web views are windows of their own and take the pointer, so the game's window
    must have it when the button goes down."""
    _, wx, wy = window
    return ["mousemove", str(wx + x - 3), str(wy + y - 3), "sleep", "0.05",
            "mousemove", str(wx + x), str(wy + y)]


def click(env, window, x, y):
    subprocess.run(["xdotool"] + pointer_to(window, x, y) + ["click", "1"], env=env,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
