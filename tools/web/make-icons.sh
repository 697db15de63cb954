#!/usr/bin/env bash
# Makes the page's home-screen icons from the game's own art: the title's box on the
# game's warm paper colour. Needs a desktop build (mirudan-render) and ImageMagick.
#   bash tools/web/make-icons.sh [build/release]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
out=src/main/web/page/icons
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$build/tools/render/mirudan-render" clip TitleHero "$tmp/hero.png" --scale 3 --content content
mkdir -p "$out"
paper='#f6e7c8'
# Full icon: the box fills most of the square.
convert -size 512x512 "xc:$paper" \( "$tmp/hero.png" -resize 430x430 \) -gravity center \
  -geometry +0+6 -composite -depth 8 -strip "$out/icon-512.png"
# Maskable: the box inside the safe circle (80% of the square).
convert -size 512x512 "xc:$paper" \( "$tmp/hero.png" -resize 330x330 \) -gravity center \
  -geometry +0+4 -composite -depth 8 -strip "$out/icon-512-maskable.png"
convert "$out/icon-512.png" -resize 192x192 -depth 8 -strip "$out/icon-192.png"
convert "$out/icon-512.png" -resize 180x180 -depth 8 -strip "$out/icon-180.png"
ls -l "$out"
