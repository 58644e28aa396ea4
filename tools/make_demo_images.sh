#!/bin/sh
# Regenerates the pictures of the bundled movie: the three that the player reads at
# start (the height map heigh.bmp, the ground texture moon1024.jpg and the sky
# test4.jpg) and the full-screen picture postcard.png that the movie shows. Needs ImageMagick's `convert`, awk and the
# DejaVu fonts. Every step is seeded, and no output carries a date, so two runs give
# the same bytes.
#
# Two things about how the player shows these pictures shape them:
# - Pixels reach GL in the image library's byte order, so red and blue come out
#   exchanged. Both colour pictures are therefore written with red and blue
#   swapped: what is seen on screen is the picture as it was designed.
# - The ground is textured in blend mode against a black environment colour, so
#   the lit ground colour is multiplied by (1 - texel). The ground picture is
#   therefore also negated: a dark file gives a bright ground.
set -eu

out="${1:-$(cd "$(dirname "$0")/.." && pwd)/demo}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
export LC_ALL=C

# Height map, 21 x 21 pixels = grid points 2 units apart from -20 to 20. Only
# the red byte counts (red / 255 x 3 units). The middle, |x| and |z| up to 10,
# stays at height 0, where the physics ground plane lies; a ring of rolling hills
# rises towards the edges.
awk 'BEGIN {
    print "P3 21 21 255"
    for (row = 0; row < 21; row++) {
        for (col = 0; col < 21; col++) {
            x = -20 + 2 * col; z = -20 + 2 * row
            d = sqrt(x * x + z * z)
            h = (d - 11) / 8
            if (h < 0) h = 0
            if (h > 1) h = 1
            h = h * h * (3 - 2 * h)                       # smooth step
            h = h * (0.75 + 0.25 * sin(0.9 * atan2(z, x) * 3 + 1.3))
            r = int(h * 255 + 0.5)
            if (r > 255) r = 255
            print r, int(r / 2), 40
        }
    }
}' | convert ppm:- -type TrueColor "BMP3:$out/heigh.bmp"

# Ground: a grey-beige moon plain with craters, designed as seen, 1024 x 1024.
# Crater list: centre x, centre y, radius (pixels); fixed pseudo-random numbers.
awk 'BEGIN {
    s = 12345
    for (i = 0; i < 70; i++) {
        s = (s * 16807) % 2147483647; cx = s % 1024
        s = (s * 16807) % 2147483647; cy = s % 1024
        s = (s * 16807) % 2147483647; r = 6 + (s % 1000) / 1000 * (i < 8 ? 60 : 22)
        # a darker floor, then a lighter rim just outside it
        printf "push graphic-context\nstroke none\nfill rgba(70,65,60,0.35)\ncircle %d,%d %d,%d\npop graphic-context\n", cx, cy, cx + r, cy
        printf "push graphic-context\nfill none\nstroke rgba(255,250,235,0.45)\nstroke-width %d\ncircle %d,%d %d,%d\npop graphic-context\n", (r > 30 ? 4 : 2), cx, cy, cx + r, cy
    }
}' >"$tmp/craters.mvg"
convert -seed 11 -size 256x256 plasma:grey55-grey75 -blur 0x1.5 -colorspace Gray \
    -resize 1024x1024 "$tmp/base.png"
convert -seed 12 -size 1024x1024 xc:grey50 +noise Gaussian -colorspace Gray \
    -blur 0x0.7 "$tmp/grain.png"
convert "$tmp/base.png" "$tmp/grain.png" -compose SoftLight -composite \
    "$tmp/plain.png"
convert "$tmp/plain.png" -draw "$(cat "$tmp/craters.mvg")" -blur 0x1 \
    +level-colors 'rgb(95,88,80)','rgb(235,228,212)' "$tmp/ground_seen.png"
convert "$tmp/ground_seen.png" -alpha off -negate -color-matrix '0 0 1  0 1 0  1 0 0' -type TrueColor \
    -strip -quality 92 -sampling-factor 1x1 "JPEG:$out/moon1024.jpg"

# Sky, 1024 x 1024: the player maps the full width to a full turn (wrapping) and
# shows rows from 0.25 of the height downwards when the camera looks level. A
# blue gradient down to a pale horizon haze, soft clouds in the band that is
# seen. The cloud layer is mirrored onto itself so that the turn has no seam.
convert -size 1024x460 gradient:'rgb(40,90,170)'-'rgb(165,200,230)' \
    -size 1024x564 gradient:'rgb(165,200,230)'-'rgb(185,195,200)' -append \
    "$tmp/grad.png"
convert -seed 21 -size 512x256 plasma:grey10-grey60 -blur 0x6 \
    -level 40%,95% "$tmp/clouds_half.png"
convert "$tmp/clouds_half.png" \( "$tmp/clouds_half.png" -flop \) +append \
    -resize 1024x256! "$tmp/clouds_row.png"
# cloud band from 0.18 to 0.43 of the height, fading at top and bottom
convert -size 1024x256 gradient:black-white -fx 'sin(3.14159 * u)' "$tmp/band.png"
convert "$tmp/clouds_row.png" "$tmp/band.png" -compose Multiply -composite \
    "$tmp/cloud_mask.png"
convert -size 1024x1024 xc:black "$tmp/cloud_mask.png" -geometry +0+184 \
    -compose Over -composite "$tmp/mask_full.png"
convert "$tmp/grad.png" \( -size 1024x1024 xc:'rgb(250,250,255)' \) \
    "$tmp/mask_full.png" -compose Over -composite "$tmp/sky_seen.png"
convert "$tmp/sky_seen.png" -color-matrix '0 0 1  0 1 0  1 0 0' -type TrueColor \
    -strip -quality 92 -sampling-factor 1x1 "JPEG:$out/test4.jpg"

# The full-screen picture between the title and the first scene, 800 x 600: the
# Earth rising over the grey horizon of the moon in a starry sky, and a line of
# text. Designed as seen, then written with red and blue swapped like the others.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
awk 'BEGIN {
    s = 4242
    for (i = 0; i < 160; i++) {
        s = (s * 16807) % 2147483647; x = s % 800
        s = (s * 16807) % 2147483647; y = s % 400
        s = (s * 16807) % 2147483647; r = (s % 3 == 0) ? 2 : 1
        printf "circle %d,%d %d,%d\n", x, y, x + r, y
    }
}' >"$tmp/stars.mvg"
convert -size 800x600 gradient:'rgb(5,8,30)'-'rgb(30,25,70)' \
    -fill 'rgb(240,240,255)' -stroke none -draw "$(cat "$tmp/stars.mvg")" \
    -fill 'rgb(40,90,200)' -draw 'circle 560,250 560,120' \
    -fill 'rgb(60,150,80)' -draw 'ellipse 530,220 60,40 0,360' -draw 'ellipse 600,290 45,30 0,360' \
    -fill 'rgba(255,255,255,0.8)' -draw 'ellipse 570,170 70,12 0,360' -draw 'ellipse 520,300 50,9 0,360' \
    -fill 'rgb(150,145,135)' -draw 'path "M 0,430 Q 200,380 400,420 T 800,400 L 800,600 L 0,600 Z"' \
    -fill 'rgb(110,105,100)' -draw 'ellipse 220,500 70,14 0,360' -draw 'ellipse 620,540 90,16 0,360' \
    -font "$font" -pointsize 44 -fill 'rgb(255,210,40)' -stroke none \
    -annotate +60+110 'Meanwhile, on the Moon...' \
    "$tmp/postcard_seen.png"
convert "$tmp/postcard_seen.png" -color-matrix '0 0 1  0 1 0  1 0 0' -type TrueColor -strip \
    -define png:exclude-chunks=date,time "PNG24:$out/postcard.png"
