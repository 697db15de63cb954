#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Cuts the game's font down to the characters the content can show.

usage: subset_font.py --content DIR --out DIR [--format woff2|otf] [--code FILE]...
                      REGULAR.ttc BOLD.ttc

Every character of every string in the content's JSON files is kept, with printable
ASCII and the full-width digits (stage numbers and scores are filled in at run time),
and every character of the string literals in each --code file (texts the program
draws itself). Writes game-regular and game-bold (the first face of each collection,
the one the desktop game uses) as .woff2 for the browser, or as .otf for the desktop
with fonts.txt, which names the font each was cut from ("game-regular.otf<TAB>path").
"""
import re
import argparse
import json
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTCollection


def strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for k, v in value.items():
            yield k
            yield from strings(v)
    elif isinstance(value, list):
        for v in value:
            yield from strings(v)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--content", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--format", choices=("woff2", "otf"), default="woff2")
    ap.add_argument("--code", action="append", default=[])
    ap.add_argument("regular")
    ap.add_argument("bold")
    args = ap.parse_args()
    chars = {chr(c) for c in range(0x20, 0x7F)}
    chars |= {chr(c) for c in range(0xFF10, 0xFF1A)}  # full-width digits
    for path in sorted(pathlib.Path(args.content).rglob("*.json")):
        try:
            data = json.loads(path.read_text(encoding="utf-8"))
        except (OSError, ValueError) as e:
            sys.exit(f"subset_font.py: {path}: {e}")
        for s in strings(data):
            chars.update(s)
    for path in args.code:
        try:
            code = pathlib.Path(path).read_text(encoding="utf-8")
        except OSError as e:
            sys.exit(f"subset_font.py: {path}: {e}")
        for literal in re.findall(r'"((?:[^"\\\n]|\\.)*)"', code):
            chars.update(literal)
    text = "".join(sorted(c for c in chars if c.isprintable()))
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    flavor = args.format if args.format == "woff2" else None
    made = []
    for source, name in ((args.regular, "game-regular"), (args.bold, "game-bold")):
        try:
            font = TTCollection(source).fonts[0] if source.endswith(".ttc") else None
        except OSError as e:
            sys.exit(f"subset_font.py: cannot read the font {source}: {e}")
        if font is None:
            from fontTools.ttLib import TTFont
            font = TTFont(source)
        options = subset.Options()
        options.flavor = flavor
        options.layout_features = ["*"]
        options.name_IDs = ["*"]
        options.notdef_outline = True
        sub = subset.Subsetter(options)
        sub.populate(text=text)
        sub.subset(font)
        target = out / f"{name}.{args.format}"
        font.flavor = flavor
        font.save(str(target))
        made.append(f"{target.name}\t{pathlib.Path(source).resolve()}\n")
        print(f"{target}: {len(text)} characters, {target.stat().st_size} bytes")
    if args.format == "otf":
        (out / "fonts.txt").write_text("".join(made), encoding="utf-8")


if __name__ == "__main__":
    main()
