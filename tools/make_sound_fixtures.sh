#!/bin/sh
# Regenerates the short sound files of the sound tests: the same 0.3 s 440 Hz tone
# as WAV, Ogg Vorbis and MP3, and a file with a sound name that holds no sound.
# Needs sox with its Ogg and MP3 formats. `-R` fixes sox's random numbers (dither,
# Ogg stream serial), so every run writes the same bytes.
set -eu

out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/sound"
mkdir -p "$out"

tone() { sox -R -n -r 22050 -c 1 "$@" synth 0.3 sine 440 vol 0.5; }
tone -b 16 "$out/tone.wav"
tone "$out/tone.ogg"
tone "$out/tone.mp3"

printf 'not a sound\n' >"$out/notsound.ogg"
