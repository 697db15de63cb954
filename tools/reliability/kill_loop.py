#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""SIGKILL at random moments while the game flushes its record, and what is left.

    tools/reliability/kill_loop.py --runner RUN [--kills 300] [--stages 40] [--seed 1]
    tools/reliability/kill_loop.py --desktop GAME [--kills 300] [--display :56] [--seed 1]

Runner: plays the committed replays of stages 1 to N one after the other (a clear flushes
up to three times) with --record, and kills the runner at a random moment after its start
(the content loaded). Each kill is checked against a reference run of the same script from
the same file, which is deterministic: the file must parse and hold the starting state or
the state of one of the reference's flushes. Then a start of the runner on the file must leave no temporary
behind. Every few runs (--fresh-every, default 2) the record starts afresh.

Desktop: starts the window game under Xvfb with its own save folder, closes the launch
window and presses the sound switch again and again (each press flushes), and kills the
game after a random time. The file must parse, hold only the keys the game writes, with
the start-up values of the first launch, and the next start must leave no temporary.

Prints the counts; exit code 1 on the first broken promise.
"""
import argparse, json, math, os, random, shutil, signal, subprocess, sys, tempfile, time

# Nothing of ours written into the source tree when the tests run these.
sys.dont_write_bytecode = True
from xdisplay import click, focus, game_window, start_xvfb

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def unquote(key):
    out, i = bytearray(), 0
    raw = key.encode()
    while i < len(raw):
        if raw[i:i + 1] == b"%":
            out.append(int(raw[i + 1:i + 3], 16))
            i += 3
        else:
            out.append(raw[i])
            i += 1
    return out.decode("utf-8", "surrogateescape")


def value(kind, text):
    if kind == "int":
        return ("int", int(text))
    if kind == "bool":
        return ("bool", text == "true")
    f = float(text)
    return ("real", "nan" if math.isnan(f) else f)


def read_record(path):
    """The record's values, or None when the file is broken (missing reads as {})."""
    if not os.path.exists(path):
        return {}
    lines = open(path, "rb").read().decode("utf-8", "surrogateescape").split("\n")
    if not lines or lines[0] != "mirudan-record 1" or lines[-1] != "":
        return None
    values = {}
    for line in lines[1:-1]:
        if line.startswith("end "):
            return values if int(line[4:]) == len(values) and line == lines[-2] else None
        key, kind, text = line.split(" ")
        values[unquote(key)] = value(kind, text)
    return None


def trace_states(trace, start):
    """The record after every flush of a trace, from `start`."""
    state, states = dict(start), []
    for line in open(trace, encoding="utf-8"):
        ev = json.loads(line)
        if ev["ev"] == "write":
            v = ev["value"]
            if ev["type"] == "real":
                v = "nan" if v == "NaN" else float(v) if not isinstance(v, str) else float(v.replace("Infinity", "inf"))
            state[ev["key"]] = (ev["type"], v)
        elif ev["ev"] == "flush":
            states.append(dict(state))
    return states


def temporaries(folder):
    return [f for f in os.listdir(folder) if ".tmp-" in f or ".corrupt-" in f]


def runner_loop(a, rng, work):
    script = os.path.join(work, "clears.txt")
    with open(script, "w") as out:
        for n in range(1, a.stages + 1):
            out.write(open(os.path.join(ROOT, "replays", f"stage{n:02d}.txt")).read())
            out.write("\n")
    folder = os.path.join(work, "save")
    record = os.path.join(folder, "r.record")
    counts = {"kills": 0, "at start": 0, "between": 0, "at the end": 0, "ended first": 0}
    # Starting the runner (loading the content) comes before any flush: kills are spread
    # over the rest. The quickest of a few starts, as the first reads a cold disk.
    startup = 1e9
    for _ in range(3):
        t0 = time.time()
        subprocess.run([a.runner], input=b"tick 1\n", check=True, stdout=subprocess.DEVNULL)
        startup = min(startup, time.time() - t0)
    i = 0
    while counts["kills"] < a.kills:
        if i % a.fresh_every == 0:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        i += 1
        start = read_record(record)
        # The reference: the same script from a copy of the same file.
        ref = os.path.join(work, "ref")
        shutil.rmtree(ref, ignore_errors=True)
        os.makedirs(ref)
        if os.path.exists(record):
            shutil.copy(record, os.path.join(ref, "r.record"))
        t0 = time.time()
        subprocess.run([a.runner, "--record", os.path.join(ref, "r.record"), "--trace",
                        os.path.join(ref, "trace"), script], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        duration = time.time() - t0
        states = [start] + trace_states(os.path.join(ref, "trace"), start)
        # The run that is killed, at a random moment after the content has loaded.
        p = subprocess.Popen([a.runner, "--record", record, "--trace", os.devnull, script],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        # The start-up time was measured once, perhaps while other tests crowded the machine:
        # it never pushes the kill window past this round's own run.
        time.sleep(rng.uniform(min(startup, duration / 2) * 0.9, duration))
        p.send_signal(signal.SIGKILL)
        err = p.communicate()[1].decode("utf-8", "replace")
        killed = p.returncode == -signal.SIGKILL
        if not killed and p.returncode != 0:
            return fail(f"the run to be killed failed by itself (status {p.returncode}): {err.strip()}",
                        record)
        # A run that ended before its kill is no kill: the next round tries again.
        counts["kills" if killed else "ended first"] += 1
        if counts["ended first"] > 50 + 5 * a.kills:
            return fail("the runs keep ending before their kill", record)
        got = read_record(record)
        n = counts["kills"]
        if got is None:
            return fail(f"kill {n}: the record is broken", record)
        if got not in states:
            return fail(f"kill {n}: the record holds a state that was never flushed", record)
        if killed:
            counts["at start" if got == start else
                   "at the end" if got == states[-1] else "between"] += 1
        # The next start cleans up after the killed writer.
        subprocess.run([a.runner, "--record", record], input=b"tick 1\n", check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        left = temporaries(folder)
        if left:
            return fail(f"kill {n}: left after the next start: {left}", record)
    print(f"runner kill loop: {counts['kills']} SIGKILLs over {a.stages} stages of clears; "
          f"record intact every time: {counts['at start']} at the starting state, "
          f"{counts['between']} at a flush between, {counts['at the end']} at the last flush "
          f"({counts['ended first']} runs ended before their kill, not counted); "
          f"no temporary left after the next start")
    return 0


def desktop_loop(a, rng, work):
    xvfb, a.display = start_xvfb(a.display)
    env = dict(os.environ, DISPLAY=a.display)
    folder = os.path.join(work, "save")
    os.makedirs(folder)
    allowed = {"ct", "sh", "sw", "ssh", "ssw", "hhhh", "hhhhh", "pad", "ps", "soundd"}
    first, presses, kills, changed = None, 0, 0, 0
    switch = None  # the sound switch as the record held it before this launch
    try:
        time.sleep(1)
        for i in range(a.kills):
            err = os.path.join(work, "stderr")
            with open(err, "wb") as to:
                p = subprocess.Popen([a.desktop, "--save-dir", folder, "--no-audio", "--size",
                                      "400x600"], env=env, stdout=subprocess.DEVNULL, stderr=to)
            # A loaded machine may take a while to show it.
            window = game_window(p.pid, env, (400, 600), timeout=30)
            if not window:
                ended = p.poll()
                p.kill()
                p.wait()
                print(open(err, "rb").read()[-2000:].decode("utf-8", "replace"))
                return fail(f"launch {i + 1}: the game's window did not appear"
                            f"{'' if ended is None else f' (it ended with {ended})'}", folder)
            focus(env, window)
            time.sleep(0.5)
            # Nothing of an earlier writer is left once this one has started.
            left = [f for f in temporaries(folder) if f".tmp-{p.pid}-" not in f]
            if left:
                return fail(f"kill {i + 1}: left after the next start: {left}", folder)
            deadline = time.time() + rng.uniform(0.2, 2.5)
            # Close the launch window, then press the sound switch until the kill.
            click(env, window, 371, 149)
            while time.time() < deadline:
                click(env, window, 365, 37)
                presses += 1
                time.sleep(rng.uniform(0, 0.08))
            p.send_signal(signal.SIGKILL)
            p.wait()
            kills += 1
            files = [f for f in os.listdir(folder) if f.endswith(".record")]
            if not files:
                continue
            got = read_record(os.path.join(folder, files[0]))
            if got is None:
                return fail(f"kill {i + 1}: the record is broken", os.path.join(folder, files[0]))
            if not set(got) <= allowed or ("soundd" in got and got["soundd"][0] != "bool"):
                return fail(f"kill {i + 1}: keys the game never writes: {sorted(got)}", folder)
            measured = {k: v for k, v in got.items() if k != "soundd"}
            if measured and first is None:
                first = measured
            if measured and measured != first:
                return fail(f"kill {i + 1}: start-up values changed: {measured} vs {first}", folder)
            if got.get("soundd") != switch:
                changed += 1
            switch = got.get("soundd")
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)
    # The presses must reach the game and its flushes the disk, or nothing was tested.
    if kills >= 5 and changed == 0:
        return fail(f"{kills} kills and the sound switch never changed on disk", folder)
    print(f"desktop kill loop: {kills} SIGKILLs during {presses} presses of the sound switch; "
          f"record intact every time ({changed} with the switch changed since the launch), "
          f"no temporary left after the next start")
    return 0


def fail(message, path):
    print("kill loop: " + message)
    if os.path.isfile(path):
        print(open(path, "rb").read()[:2000].decode("utf-8", "replace"))
    return 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner")
    ap.add_argument("--desktop")
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--stages", type=int, default=40)
    ap.add_argument("--fresh-every", type=int, default=2)
    ap.add_argument("--display", default=":56")
    ap.add_argument("--seed", type=int, default=1)
    a = ap.parse_args()
    rng = random.Random(a.seed)
    work = tempfile.mkdtemp(prefix="mirudan-kill-")
    try:
        if a.runner:
            return runner_loop(a, rng, work)
        if a.desktop:
            return desktop_loop(a, rng, work)
        ap.error("give --runner or --desktop")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
