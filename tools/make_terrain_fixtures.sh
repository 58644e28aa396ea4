#!/bin/sh
# Regenerates the small height maps and ground images of the terrain tests.
# Needs ImageMagick's `convert`. Pixels are written as plain PPM/PAM text first,
# so every byte of every image is exactly the one named here.
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/terrain"
mkdir -p "$out"

# 21 x 21: red rises by 6 per column and per row (0 at the top left, 240 at the
# bottom right); green and blue vary the other way so that only red can match.
awk 'BEGIN {
    print "P3 21 21 255"
    for (z = 0; z < 21; z++)
        for (x = 0; x < 21; x++)
            print 6 * (x + z), 255 - 12 * x, 12 * z
}' | convert ppm:- -type TrueColor "$out/ramp21.bmp"

# 3 x 2: red 0 and 255 next to every other green and blue.
printf 'P3 3 2 255\n0 255 255  255 0 0  51 0 255\n255 255 255  0 0 0  102 255 0\n' |
    convert ppm:- -type TrueColor "$out/channels.bmp"

# Height maps too small for a single cell.
for size in 1x1 5x1 1x5; do
    convert -size "$size" xc:'rgb(128,0,0)' -type TrueColor "$out/tiny$size.bmp"
done

# 2 x 1 ground: opaque red, then orange-blue at a quarter alpha (opacity 191).
printf 'P7\nWIDTH 2\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' >"$out/ground.pam"
printf '\377\000\000\377\000\200\377\100' >>"$out/ground.pam"
convert "$out/ground.pam" -define png:exclude-chunks=date,time "PNG32:$out/ground.png"
rm "$out/ground.pam"

# 8 x 8 JPEG of one colour: what the player reads as its ground by default.
convert -size 8x8 xc:'rgb(200,100,50)' -quality 100 "$out/ground.jpg"

# A file with an image name that holds no image.
printf 'not an image\n' >"$out/notimage.bmp"
