#!/bin/bash
# SPDX-License-Identifier: MIT
# Plays the real game headless to every screen and window and puts the shots side by side
# in docs/contact-sheet.png. Needs the desktop game built and ImageMagick's montage.
#
#   bash tools/art/contact_sheet.sh [path/to/mirudan] [out.png]
set -euo pipefail

here=$(cd "$(dirname "$0")/../.." && pwd)
game=${1:-$here/build/src/platform/sdl/mirudan}
out=${2:-$here/docs/contact-sheet.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -x "$game" ] || { echo "contact_sheet.sh: no game at $game (build the target 'mirudan' first)" >&2; exit 2; }

# Some progress, so the stage select shows every look of its buttons.
{
    echo "mirudan-record 1"
    stars=(3 2 3 1 0 3 2 1 2)
    for n in $(seq 1 9); do
        echo "stage$n int 1"
        echo "stage${n}s int ${stars[$((n - 1))]}"
    done
    echo "best int 9"
    echo "end 19"
} >"$work/progress.rec"

to_title='tick 30
click cm/cmwind_btn
tick 10'
to_stage7="$to_title
click title/startBtn
tick 10
click colection/stage7
tick 5"
run7="$to_stage7
tap 320 500
tick 2"
fail7="$run7
drag 320 700 520 700 12
tick 1"

shots=(
    "boot|tick 4"
    "title + launch ad|tick 30"
    "title|$to_title"
    "title, sound off|$to_title
click title/myuBtn
tick 10"
    "stage select 1|$to_title
click title/startBtn
tick 10"
    "stage select 2|$to_title
click title/startBtn
tick 10
click colection/rightBtn
tick 10"
    "waiting|$to_stage7"
    "run|$run7
drag 320 700 320 420 80"
    "pause|$run7
drag 320 700 320 540 30
click game7/pauseBtn
tick 10"
    "box off course|$fail7
tick 20"
    "failed|$fail7
until label failed 120
tick 10"
    "failed, 3rd time|$fail7
until label failed 120
click failed/retryBtn
tick 5
tap 320 500
tick 2
drag 320 700 520 700 12
until label failed 120
click failed/retryBtn
tick 5
tap 320 500
tick 2
drag 320 700 520 700 12
until label failed 120
tick 10"
    "result|$run7
drag 320 700 320 215 110
until label result 120
tick 10"
    "exit dialog|$to_title
click title/startBtn
tick 10
key back
tick 10"
)

files=()
for i in "${!shots[@]}"; do
    name=${shots[$i]%%|*}
    script=${shots[$i]#*|}
    printf 'record load %s\n%s\n' "$work/progress.rec" "$script" >"$work/$i.txt"
    SDL_AUDIODRIVER=dummy "$game" --no-audio --save-dir "$work/save$i" --screenshot "$work/$i.png" \
        --script "$work/$i.txt" >/dev/null
    files+=(-label "$name" "$work/$i.png")
done

montage "${files[@]}" -tile 7x2 -geometry 320x480+8+8 -pointsize 20 -fill '#eeeeee' \
    -background '#2a2f33' "$out"
echo "wrote $out"
