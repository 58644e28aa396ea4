#!/bin/sh
# Regenerates the pictures of the end-to-end shadow tests in tests/fixtures/e2e: the
# three images the player reads at start from its working directory. Needs
# ImageMagick's `convert`. No output carries a date, so two runs give the same bytes.
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/e2e"
mkdir -p "$out"

# 21 x 21 black height map: flat ground at height 0 from -20 to 20.
convert -size 21x21 xc:black -type TrueColor "$out/heigh.bmp"

# Ground texture. The ground is textured in blend mode against black, so its lit
# colour is multiplied by (1 - texel): mid grey halves it and leaves room both
# above (lit) and below (shadowed). Grey keeps red and blue exchange invisible.
convert -size 16x16 xc:'rgb(128,128,128)' -quality 100 "$out/moon1024.jpg"

# Sky backdrop: black, so that only the ground and the models light up the picture.
convert -size 8x8 xc:black -quality 100 "$out/test4.jpg"

# A world that draws all black, for tests that look at the frame as a whole: a white
# ground texture in blend mode against black gives black ground.
mkdir -p "$out/dark"
cp "$out/heigh.bmp" "$out/test4.jpg" "$out/dark/"
convert -size 16x16 xc:white -quality 100 "$out/dark/moon1024.jpg"
