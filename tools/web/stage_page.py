#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Lays out the browser game's page next to the built game.

usage: stage_page.py --page SRC_DIR --out BUILD_DIR

Copies the page's own files (index.html, page.js, the manifest, icons, the service
worker) into BUILD_DIR and writes build.json: every file the first visit loads, with
its size (the loading bar counts bytes against it) and a version made of the files'
contents, which names the service worker's cache. "game" lists what the game starts
with; "later" what the page fetches once it has started.
"""
import argparse
import hashlib
import json
import pathlib
import shutil
import sys

# What the game needs before it starts, in the order the page fetches it.
GAME_FILES = ["game.wasm", "game.data", "game.js",
              "fonts/game-regular.woff2", "fonts/game-bold.woff2",
              "sounds/ClickSE.mp3", "sounds/Jin.mp3", "sounds/Scream.mp3"]
# Fetched once the game runs: the music, 40 % of the bytes, is first played in a stage.
LATER_FILES = ["sounds/Bgm.mp3"]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args()
    page, out = pathlib.Path(args.page), pathlib.Path(args.out)
    shell = []
    for src in sorted(page.rglob("*")):
        if src.is_dir():
            continue
        rel = src.relative_to(page).as_posix()
        dst = out / rel
        dst.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(src, dst)
        shell.append(rel)
    files = {}
    digest = hashlib.sha256()
    for rel in GAME_FILES + LATER_FILES + shell:
        path = out / rel
        if not path.is_file():
            sys.exit(f"stage_page.py: {path} is missing")
        data = path.read_bytes()
        digest.update(rel.encode() + b"\0" + hashlib.sha256(data).digest())
        files[rel] = len(data)
    version = digest.hexdigest()[:16]
    # The worker carries the version, so that a new build is a new worker.
    worker = out / "sw.js"
    worker.write_text(worker.read_text(encoding="utf-8").replace("@VERSION@", version),
                      encoding="utf-8")
    files["sw.js"] = worker.stat().st_size
    build = {"version": version, "game": GAME_FILES, "later": LATER_FILES, "files": files}
    (out / "build.json").write_text(json.dumps(build, indent=1) + "\n", encoding="utf-8")
    total = sum(files[f] for f in GAME_FILES)
    print(f"page in {out}: {len(files)} files, {total} bytes for the game, version {build['version']}")


if __name__ == "__main__":
    main()
