#!/bin/sh
# Regenerates the images of the full-screen image tests. Needs ImageMagick's `convert`.
# Only pure colours and pixels written out byte by byte, so every value is known.
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/images"
mkdir -p "$out"
# No time stamps: a rerun gives the same bytes.
stamp=png:exclude-chunks=date,time

convert -size 640x480 xc:'rgb(255,0,0)' -define "$stamp" "PNG32:$out/red640x480.png"
convert -size 2048x512 xc:'rgb(0,0,255)' -define "$stamp" "PNG32:$out/blue2048x512.png"
convert -size 512x2048 xc:'rgb(0,0,255)' -define "$stamp" "PNG32:$out/blue512x2048.png"

# 3 x 2: red, green, blue on top; white, black and a red at alpha 64 (opacity 191) below.
printf 'P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n' >"$out/corners.pam"
printf '\377\000\000\377\000\377\000\377\000\000\377\377' >>"$out/corners.pam"
printf '\377\377\377\377\000\000\000\377\377\000\000\100' >>"$out/corners.pam"
convert "$out/corners.pam" -define "$stamp" "PNG32:$out/corners3x2.png"
rm "$out/corners.pam"

# A file with an image name that holds no image.
printf 'not an image\n' >"$out/notimage.png"
