#!/bin/sh
# Regenerates every file of the bundled movie in demo/ (or in the folder given
# as the first argument): the pictures, the sounds, the X3D objects and the movie
# itself. Needs ImageMagick's `convert`, sox, awk and bash. The output is deterministic, so a
# second run changes no byte.
set -eu
tools="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$(cd "$tools/.." && pwd)/demo}"
mkdir -p "$out"
"$tools/make_demo_images.sh" "$out"
"$tools/make_demo_sounds.sh" "$out"
"$tools/make_demo_x3d.sh" "$out"
bash "$tools/make_demo_movie.sh" "$out"
