#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The wall between the layers of src/: each file may include only the layers below its own.

    scripts/check-layers.py [SRC_DIR]      (default: the tree's src/)
    scripts/check-layers.py --self-test    (a forbidden include is caught)

Prints every forbidden include as "file:line: ..." and exits 1; exits 0 when the wall holds.
"""
import os
import re
import sys
import tempfile

# Layer of a file (by its path under src/) -> the layers its quoted includes may name.
# Longest prefix wins. "platform" alone is the interfaces: the files directly in platform/.
ALLOWED = {
    "base": {"base"},
    "clip": {"base", "clip"},
    "platform": {"base", "platform"},
    "platform/store": {"base", "platform", "platform/store"},
    "platform/headless": {"base", "platform", "platform/store", "platform/headless"},
    "platform/sdl": {"base", "clip", "platform", "platform/store", "platform/sdl"},
    "platform/web": {"base", "clip", "platform", "platform/store", "platform/web"},
    "content": {"base", "clip", "content"},
    "game": {"base", "clip", "platform", "game"},
    "site": {"base", "site"},
    "main": None,  # main wires everything together
}
# Layers that see nothing but the standard library among <...> includes.
STANDARD_ONLY = {"base", "clip", "game"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    """The layer of a path under src/ ("game/play/x.hpp" -> "game")."""
    parts = rel.split("/")
    if parts[0] == "platform":
        if len(parts) > 2 and "platform/" + parts[1] in ALLOWED:
            return "platform/" + parts[1]
        return "platform" if len(parts) == 2 else None
    return parts[0] if parts[0] in ALLOWED else None


def check(src):
    problems = []
    for dirpath, _, files in os.walk(src):
        for name in sorted(files):
            if not name.endswith((".hpp", ".cpp", ".h")):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            own = layer_of(rel)
            if own is None or ALLOWED.get(own) is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    where = "%s:%d" % (os.path.join(os.path.basename(src), rel), number)
                    if kind == "<":
                        if own in STANDARD_ONLY and ("/" in target or target.startswith("SDL")):
                            problems.append(
                                "%s: includes <%s>: %s may use only the standard library"
                                % (where, target, own))
                        continue
                    # A file next to the includer belongs to its layer.
                    if "/" not in target and os.path.exists(os.path.join(dirpath, target)):
                        continue
                    theirs = layer_of(target)
                    if theirs is None and os.path.exists(os.path.join(src, target)):
                        theirs = target.split("/")[0]
                    if theirs is None:
                        continue  # not one of ours
                    if theirs not in ALLOWED[own]:
                        problems.append(
                            '%s: includes "%s": %s may include only %s'
                            % (where, target, own, ", ".join(sorted(ALLOWED[own]))))
    return problems


def self_test():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src")
        for rel, text in {
            "clip/timer.cpp": '#include "clip/timer.hpp"\n#include "game/play/links.hpp"\n',
            "clip/timer.hpp": "#include <vector>\n",
            "game/play/links.hpp": '#include "clip/timer.hpp"\n#include <SDL.h>\n',
            "game/x.cpp": '#include "content/loader.hpp"\n#include "platform/headless/backend.hpp"\n',
            "content/loader.hpp": "",
            "platform/platform.hpp": '#include "base/subscription.hpp"\n',
            "platform/headless/backend.hpp": '#include "platform/platform.hpp"\n',
            "main/runner/main.cpp": '#include "game/x.hpp"\n#include "platform/headless/backend.hpp"\n',
        }.items():
            path = os.path.join(src, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        got = check(src)
    want = [
        'src/clip/timer.cpp:2: includes "game/play/links.hpp": clip may include only base, clip',
        "src/game/play/links.hpp:2: includes <SDL.h>: game may use only the standard library",
        'src/game/x.cpp:1: includes "content/loader.hpp": game may include only base, clip, game, platform',
        'src/game/x.cpp:2: includes "platform/headless/backend.hpp": game may include only base, clip, game, platform',
    ]
    if sorted(got) != sorted(want):
        print("self-test failed:\n  got:\n    %s\n  wanted:\n    %s"
              % ("\n    ".join(got), "\n    ".join(want)))
        return 1
    print("self-test ok: %d forbidden includes caught" % len(want))
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    src = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "src")
    problems = check(os.path.normpath(src))
    for p in problems:
        print(p, file=sys.stderr)
    if problems:
        return 1
    print("layers ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
