#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""SIGKILL at random moments while the game flushes its record, and what is left.

    tools/reliability/kill_loop.py --runner RUN [--kills 300] [--stages 40] [--seed 1]
    tools/reliability/kill_loop.py --desktop GAME [--kills 300] [--display :56] [--seed 1]

Runner: plays the committed replays of stages 1 to N one after the other (a clear flushes
up to three times) with --record, and kills the runner after a random time. Each kill is
checked against a reference run of the same script from the same file, which is
deterministic: the file must parse and hold the starting state or the state of one of the
reference's flushes. Then a start of the runner on the file must leave no temporary
behind. Every few kills (--fresh-every, default 10) the record starts afresh.

Desktop: starts the window game under Xvfb with its own save folder, closes the launch
window and presses the sound switch again and again (each press flushes), and kills the
game after a random time. The file must parse, hold only the keys the game writes, with
the start-up values of the first launch, and the next start must leave no temporary.

Prints the counts; exit code 1 on the first broken promise.
"""
import argparse, json, math, os, random, shutil, signal, subprocess, sys, tempfile, time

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
    counts = {"kills": 0, "at start": 0, "at a flush": 0}
    # Starting the runner (loading the content) comes before any flush: kills are spread
    # over the rest.
    t0 = time.time()
    subprocess.run([a.runner], input=b"tick 1\n", check=True, stdout=subprocess.DEVNULL)
    startup = time.time() - t0
    for i in range(a.kills):
        if i % a.fresh_every == 0:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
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
        # The run that is killed.
        p = subprocess.Popen([a.runner, "--record", record, "--trace", os.devnull, script],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(startup * 0.8, max(startup, duration) * 1.05))
        p.send_signal(signal.SIGKILL)
        p.wait()
        counts["kills"] += 1
        got = read_record(record)
        if got is None:
            return fail(f"kill {i + 1}: the record is broken", record)
        if got not in states:
            return fail(f"kill {i + 1}: the record holds a state that was never flushed", record)
        counts["at start" if got == start else "at a flush"] += 1
        # The next start cleans up after the killed writer.
        subprocess.run([a.runner, "--record", record], input=b"tick 1\n", check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        left = temporaries(folder)
        if left:
            return fail(f"kill {i + 1}: left after the next start: {left}", record)
    print(f"runner kill loop: {counts['kills']} SIGKILLs over {a.stages} stages of clears; "
          f"record intact every time ({counts['at a flush']} at a later flushed state, "
          f"{counts['at start']} equal to the starting state), no temporary left after the next start")
    return 0


def desktop_loop(a, rng, work):
    xvfb, a.display = start_xvfb(a.display)
    env = dict(os.environ, DISPLAY=a.display)
    folder = os.path.join(work, "save")
    os.makedirs(folder)
    allowed = {"ct", "sh", "sw", "ssh", "ssw", "hhhh", "hhhhh", "pad", "ps", "soundd"}
    first, presses, kills = None, 0, 0
    try:
        time.sleep(1)
        for i in range(a.kills):
            p = subprocess.Popen([a.desktop, "--save-dir", folder, "--no-audio", "--size", "400x600"],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.8)
            # Nothing of an earlier writer is left once this one has started.
            left = [f for f in temporaries(folder) if f".tmp-{p.pid}-" not in f]
            if left:
                return fail(f"kill {i + 1}: left after the next start: {left}", folder)
            wid = subprocess.run(["xdotool", "search", "--pid", str(p.pid)], env=env,
                                 capture_output=True, text=True).stdout.split()
            target = ["--window", wid[-1]] if wid else []
            deadline = time.time() + rng.uniform(0.2, 2.5)
            subprocess.run(["xdotool", "mousemove"] + target + ["371", "149", "click", "1"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            while time.time() < deadline:
                subprocess.run(["xdotool", "mousemove"] + target + ["365", "37", "click", "1"],
                               env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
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
    finally:
        xvfb.terminate()
        xvfb.wait(timeout=10)
    print(f"desktop kill loop: {kills} SIGKILLs during {presses} presses of the sound switch; "
          f"record intact every time, no temporary left after the next start")
    return 0


def fail(message, path):
    print("kill loop: " + message)
    if os.path.isfile(path):
        print(open(path, "rb").read()[:2000].decode("utf-8", "replace"))
    return 1


def start_xvfb(display):
    """A virtual display: the one given, or with "auto" a free one that Xvfb picks."""
    args = ["Xvfb", "-screen", "0", "480x720x24", "-nolisten", "tcp"]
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--runner")
    ap.add_argument("--desktop")
    ap.add_argument("--kills", type=int, default=300)
    ap.add_argument("--stages", type=int, default=40)
    ap.add_argument("--fresh-every", type=int, default=10)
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
