#!/bin/sh
# Regenerates the small sky pictures of the sky tests. Needs ImageMagick's `convert`.
# Pixels are written as plain PAM first, so every byte is exactly the one named here.
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/sky"
mkdir -p "$out"

# 2 x 2, rows from the top: opaque red, opaque green / opaque blue, yellow at a
# quarter alpha (opacity 191). Each corner differs in every channel from the others.
printf 'P7\nWIDTH 2\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' >"$out/quadrants.pam"
printf '\377\000\000\377\000\377\000\377\000\000\377\377\377\377\000\100' >>"$out/quadrants.pam"
convert "$out/quadrants.pam" -define png:exclude-chunks=date,time "PNG32:$out/quadrants.png"
rm "$out/quadrants.pam"

# 8 x 8 JPEG of one colour under the name the player reads by default.
convert -size 8x8 xc:'rgb(200,100,50)' -quality 100 "$out/test4.jpg"

# A file with an image name that holds no image.
printf 'not an image\n' >"$out/notimage.jpg"
