#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Spectrograms of the four sounds as a phone's small speaker plays them (a 400 Hz high-pass
# stand-in), two renders one above the other, to compare a change of the synthesiser.
#   tools/synth/phone-spectrograms.sh BEFORE_DIR AFTER_DIR OUT_DIR
# BEFORE_DIR and AFTER_DIR hold ClickSE.wav, Jin.wav, Scream.wav and Bgm.wav (render them with
# mirudan-synth). Writes OUT_DIR/phone-<sound>.png. Needs sox and ImageMagick.
set -euo pipefail
if [[ $# -ne 3 ]]; then
  sed -n '3,7p' "$0" >&2
  exit 2
fi
before=$1 after=$2 out=$3
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for sound in ClickSE Jin Scream Bgm; do
  # The one-shots whole; of the music bars 8-11 (a fill, the drop and the build).
  for which in before after; do
    dir=${!which}
    case $sound in
      Bgm) trim=(trim 14 8) ;;
      *) trim=() ;;
    esac
    sox "$dir/$sound.wav" -n remix - highpass 400 "${trim[@]}" \
      spectrogram -x 900 -y 300 -z 80 -t "$sound, $which, through a 400 Hz high-pass" \
      -o "$tmp/$which.png"
  done
  convert "$tmp/before.png" "$tmp/after.png" -append "$out/phone-$sound.png"
done
