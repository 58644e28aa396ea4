#!/bin/sh
# Regenerates the sounds of the bundled movie in demo/ (or in the folder given as the
# first argument), all made with sox as Ogg Vorbis: theme.ogg, a plucked tune for the
# title and the credits; thud.ogg, a brick landing; engine.ogg, the aeroplane's
# drone. `-R` fixes sox's random numbers (noise, dither, the Ogg stream serial), so
# two runs give the same bytes.
set -eu

out="${1:-$(cd "$(dirname "$0")/.." && pwd)/demo}"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

rate=22050
# note NAME LENGTH: one plucked note of the tune, faded out at its end.
note() { sox -R -n -r "$rate" -c 1 -b 16 "$tmp/$3.wav" synth "$2" pluck "$1" fade 0 "$2" 0.08 vol 0.7; }
i=0
for n in C4:0.3 E4:0.3 G4:0.3 C5:0.6 G4:0.3 A4:0.3 F4:0.3 G4:0.9 E4:0.3 G4:0.3 C5:0.3 E5:0.6 D5:0.3 C5:1.2; do
    i=$((i + 1))
    note "${n%%:*}" "${n##*:}" "$(printf 'n%02d' "$i")"
done
sox -R "$tmp"/n*.wav "$tmp/tune.wav" reverb 40 pad 0 0.8
sox -R "$tmp/tune.wav" -C 3 "$out/theme.ogg"

# A low knock with a short burst of dust.
sox -R -n -r "$rate" -c 1 -b 16 "$tmp/knock.wav" synth 0.45 sine 70-40 fade 0 0.45 0.4
sox -R -n -r "$rate" -c 1 -b 16 "$tmp/dust.wav" synth 0.45 brownnoise fade 0 0.45 0.42 lowpass 900 vol 0.6
sox -R -m "$tmp/knock.wav" "$tmp/dust.wav" "$tmp/thud.wav" vol 0.9
sox -R "$tmp/thud.wav" -C 3 "$out/thud.ogg"

# Two detuned saws through a low pass, swelling as the aeroplane comes and goes.
sox -R -n -r "$rate" -c 1 -b 16 "$tmp/engine.wav" synth 8 sawtooth 92 sawtooth 95 \
    lowpass 500 tremolo 18 30 fade q 3 8 3 vol 0.5
sox -R "$tmp/engine.wav" -C 3 "$out/engine.ogg"
