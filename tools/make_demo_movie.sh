#!/bin/bash
# Writes the bundled movie demo/Vavozavuzired.xmo (about a minute, eight
# sequences): a title, a full-screen picture, five scenes, then black. The brick
# figures are built here from small shell functions; the rest is written out as it
# is played. See tools/make_demo.sh.
#
# Conventions of the movie:
# - world y is up; one stud is 0.2 units, one plate 0.08; the light stands at
#   (13, 10, 8), so shadows fall towards -x and -z; the ground plane of the
#   physics is y = 0, where the middle of the terrain lies;
# - no model has id 0, and every XFunction names an empty id range (1 to 0)
#   unless it means a range, so that only its "modelids" are targets;
# - every Model and ModelTransform is given a rotation, every physics model a mass;
# - text uses the texture font that the build renders, read from the build folder
#   next to demo/ (scripts/play builds it there);
# - sound start times are movie times: the durations of the sequences before, plus
#   the time in the sequence (physics runs at about half speed, so the thuds follow
#   the falling bricks only roughly).
set -eu

out="${1:-$(cd "$(dirname "$0")/.." && pwd)/demo}/Vavozavuzired.xmo"
exec >"$out"

# ---- helpers ---------------------------------------------------------------

# model ID OBJECTID "X Y Z" [ROTATION] [extra attributes]
model() {
    printf '    <Model id="%s" objectid="%s" position="%s" rotation="%s" castshadow="true"%s/>\n' \
        "$1" "$2" "$3" "${4:-0 1 0 0}" "${5:+ $5}"
}
# physics ID OBJECTID "X Y Z" ROTATION COLLISIONTYPE MASS
physics() {
    printf '    <Model id="%s" objectid="%s" position="%s" rotation="%s" castshadow="true" physicalbased="true" collisiontype="%s" mass="%s"/>\n' \
        "$1" "$2" "$3" "$4" "$5" "$6"
}
open_transform() { printf '    <ModelTransform id="%s" position="%s" rotation="%s">\n' "$1" "$2" "${3:-0 1 0 0}"; }
close_transform() { printf '    </ModelTransform>\n'; }

# A brick figure, about 2.1 units tall, facing +z, standing on its position.
# figure BASEID "X Y Z" HEADING LEGS TORSO ARMS HEAD HAT (object ids)
# Ids: BASE outer transform (position), BASE+1 heading (rotation about y),
# BASE+2..4 torso, head, hat; BASE+5/6 and BASE+8/9 left and right hip
# (pivot, swing) with the legs BASE+7 and BASE+10; BASE+11/12 and BASE+14/15
# left and right shoulder with the arms BASE+13 and BASE+16.
figure() {
    local b=$1
    open_transform "$b" "$2"
    open_transform $((b + 1)) "0 0 0" "0 1 0 $3"
    model $((b + 2)) "$5" "0 1.08 0"
    model $((b + 3)) "$7" "0 1.68 0"
    model $((b + 4)) "$8" "0 2.0 0"
    open_transform $((b + 5)) "0.2 0.72 0"
    open_transform $((b + 6)) "0 0 0"
    model $((b + 7)) "$4" "0 -0.36 0"
    close_transform; close_transform
    open_transform $((b + 8)) "-0.2 0.72 0"
    open_transform $((b + 9)) "0 0 0"
    model $((b + 10)) "$4" "0 -0.36 0"
    close_transform; close_transform
    open_transform $((b + 11)) "0.6 1.36 0"
    open_transform $((b + 12)) "0 0 0"
    model $((b + 13)) "$6" "0 -0.24 0"
    close_transform; close_transform
    open_transform $((b + 14)) "-0.6 1.36 0"
    open_transform $((b + 15)) "0 0 0"
    model $((b + 16)) "$6" "0 -0.24 0"
    close_transform; close_transform
    close_transform
    close_transform
}
figure_parts() { local b=$1; echo "$((b + 2)) $((b + 3)) $((b + 4)) $((b + 7)) $((b + 10)) $((b + 13)) $((b + 16))"; }

# show TIME "IDS" / hide TIME "IDS": one timed action on the listed models
show() { printf '      <XFunction xfunctiontype="enablemodels" timer1="%s" modelid="-1" frommodelid="1" tomodelid="0" modelids="%s"/>\n' "$1" "$2"; }
hide() { printf '      <XFunction xfunctiontype="disablemodels" timer1="%s" modelid="-1" frommodelid="1" tomodelid="0" modelids="%s"/>\n' "$1" "$2"; }

# action TYPE TIME "IDS": another timed action on the listed models
action() { printf '      <XFunction xfunctiontype="%s" timer1="%s" modelid="-1" frommodelid="1" tomodelid="0" modelids="%s"/>\n' "$1" "$2" "$3"; }
# particles EVERY MODELID: a puff where the model is, every EVERY seconds
particles() { printf '      <XFunction xfunctiontype="createparticles" timer1="%s" modelid="%s" frommodelid="1" tomodelid="0"/>\n' "$1" "$2"; }
# fade TYPE START END
fade() { printf '        <SpecialEffect type="%s" starttime="%s" endtime="%s"/>\n' "$1" "$2" "$3"; }

FONT="../build/fonts/dejavusans.txf"

# swing MODELID START END PERIOD AXIS AMPLITUDE [OFFSET]: rotation keys that
# swing from +AMPLITUDE to -AMPLITUDE and back about AXIS every PERIOD seconds
# from START to END, ending at OFFSET (default 0).
swing() {
    printf '      <Animation modelid="%s" interpolationfunction="linear">\n' "$1"
    awk -v s="$2" -v e="$3" -v p="$4" -v axis="$5" -v a="$6" -v o="${7:-0}" 'BEGIN {
        half = p / 2; k = 0
        printf "        <KeyFrameRotation keytime=\"%.2f\" rotation=\"%s %.1f\"/>\n", s, axis, o
        for (t = s + half / 2; t < e - half / 2; t += half) {
            printf "        <KeyFrameRotation keytime=\"%.2f\" rotation=\"%s %.1f\" interpolationfunction=\"hermite\"/>\n", t, axis, o + (k % 2 ? -a : a)
            k++
        }
        printf "        <KeyFrameRotation keytime=\"%.2f\" rotation=\"%s %.1f\" interpolationfunction=\"hermite\"/>\n", e, axis, o
    }'
    printf '      </Animation>\n'
}

# camera DURATION INTERPOLATION "EYE POINTS; ..." "LOOKAT POINTS; ..."
camera_element() {
    printf '        <CameraElement duration="%s" eyetype="spline" lookattype="spline" interpolationfunction="%s">\n' "$1" "$2"
    printf '          <Eye>\n'
    echo "$3" | tr ';' '\n' | while read -r p; do [ -n "$p" ] && printf '            <Point position="%s"/>\n' "$p"; done
    printf '          </Eye>\n          <LookAt>\n'
    echo "$4" | tr ';' '\n' | while read -r p; do [ -n "$p" ] && printf '            <Point position="%s"/>\n' "$p"; done
    printf '          </LookAt>\n        </CameraElement>\n'
}

# ---- ids ---------------------------------------------------------------------
RED=20      # the red figure, ids 20-36
GREEN=40    # the green figure, ids 40-56
PLANE=60    # the aeroplane, ids 60-69
SCENERY="80 81 82 83 84 85 86 87"
TOWER="100 101 102 103 104"
RAIN="110 111 112 113"
CRATE=114
PAIR="115 116"
PENDULUM=117
ROCK=118
DROP=119    # the crate that the aeroplane carries and drops

cat <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Movie>
  <Objects>
    <Object id="50" filename="house.x3d" objectname="House"/>
    <Object id="51" filename="tree.x3d" objectname="Tree"/>
    <Object id="52" filename="crate.x3d" objectname="Crate"/>
    <Object id="53" filename="rock.x3d" objectname="Rock"/>
    <!-- figure bricks: legs, torsos, arms, heads, hats -->
    <PlokObject id="1" size="2 9 2" color="2"/>
    <PlokObject id="2" size="4 9 2" color="9"/>
    <PlokObject id="3" size="2 8 2" color="8"/>
    <PlokObject id="4" size="2 6 2" color="13"/>
    <PlokObject id="5" size="3 2 3" color="0"/>
    <PlokObject id="6" size="2 9 2" color="12"/>
    <PlokObject id="7" size="4 9 2" color="4"/>
    <PlokObject id="8" size="2 8 2" color="5"/>
    <PlokObject id="9" size="3 2 3" color="15"/>
    <!-- aeroplane: fuselage, wings, fin, tailplane, cockpit, propeller -->
    <PlokObject id="10" size="2 3 8" color="15"/>
    <PlokObject id="11" size="12 1 3" color="9"/>
    <PlokObject id="12" size="1 5 2" color="9"/>
    <PlokObject id="13" size="5 1 1.5" color="9"/>
    <PlokObject id="14" size="2 2 2" color="3"/>
    <PlokObject id="15" size="6 1 1" color="0"/>
    <!-- tower, falling bricks, gallows and pendulum -->
    <PlokObject id="20" size="4 6 4" color="9"/>
    <PlokObject id="21" size="4 6 4" color="13"/>
    <PlokObject id="22" size="4 6 4" color="3"/>
    <PlokObject id="23" size="4 6 4" color="5"/>
    <PlokObject id="24" size="4 6 4" color="10"/>
    <PlokObject id="25" size="2 3 4" color="9"/>
    <PlokObject id="26" size="2 3 4" color="13"/>
    <PlokObject id="27" size="2 3 4" color="2"/>
    <PlokObject id="28" size="2 3 4" color="15"/>
    <PlokObject id="29" size="2 3 6" color="6"/>
    <PlokObject id="30" size="2 3 6" color="11"/>
    <PlokObject id="31" size="2 32 2" color="12"/>
    <PlokObject id="32" size="12 3 2" color="12"/>
    <PlokObject id="33" size="1 20 1" color="14"/>
  </Objects>
  <Models>
    <!-- scenery: house, trees, gallows -->
EOF
model 80 50 "-3.5 0 -3.5" "0 1 0 12"
model 81 51 "-8 0 -6"
model 82 51 "6 0 -7" "0 1 0 20"
model 83 51 "-7.5 0 2.5" "0 1 0 40"
model 84 51 "8.5 0 3" "0 1 0 10"
model 85 51 "1 0 -8.5" "0 1 0 30"
model 86 31 "-5.5 1.28 2"
model 87 32 "-4.5 2.68 2"
echo '    <!-- a tower of five loose bricks (each box 0.48667 high, centre 0.00333 up) -->'
awk 'BEGIN { h = 0.48667; for (k = 0; k < 5; k++)
    printf "    <Model id=\"%d\" objectid=\"%d\" position=\"3 %.4f -2.5\" rotation=\"0 1 0 %d\" castshadow=\"true\" physicalbased=\"true\" collisiontype=\"0\" mass=\"0.8\"/>\n", 100 + k, 20 + k, h / 2 + k * (h + 0.002), (k % 2) * 90 }'
echo '    <!-- bricks that rain down, a crate, two joined bricks, a pendulum, a rock -->'
physics 110 25 "1.6 5 1.0" "1 0 1 30" 0 1
physics 111 26 "2.4 6 0.4" "0 1 1 50" 0 1
physics 112 27 "2.9 5.5 1.7" "1 1 0 70" 0 1
physics 113 28 "1.9 7 2.1" "0 0 1 20" 0 1
physics 114 52 "0.4 6 -0.9" "1 1 0 35" 0 3
physics 115 29 "4.2 5 0.6" "0 0 1 25" 0 1
physics 116 30 "4.2 5.5 1.95" "1 0 0 20" 0 1
physics 117 33 "-3.387 2.006 2" "0 0 1 50" 0 1
physics 118 53 "10 0.6 -2.5" "0 1 0 0" 1 4
physics $DROP 52 "-3 4.3 -16" "0 1 0 0" 0 2
echo '    <!-- the red and the green figure -->'
figure $RED "3 0 7" -144 1 2 3 4 5
figure $GREEN "3.2 0 5.2" 50 6 7 8 4 9
echo '    <!-- the aeroplane: position along a B-spline, a bank, a turning propeller -->'
open_transform 60 "-3 5 -16"
open_transform 61 "0 0 0"
model 62 10 "0 0 0"
model 63 11 "0 0.08 0.15"
model 64 12 "0 0.36 -0.65"
model 65 13 "0 0.16 -0.7"
model 66 14 "0 0.2 0.25"
open_transform 67 "0 0 0.9"
model 68 15 "0 0 0"
close_transform
close_transform
close_transform
cat <<'EOF'
  </Models>
  <Joins>
    <!-- the pendulum hangs from the gallows' beam; the two blue-pink bricks are linked -->
    <Join id="1" modelid0="117" modelid1="-1" position="-4 2.52 2"/>
    <Join id="2" modelid0="115" modelid1="116" position="4.2 5.1 1.28"/>
  </Joins>
  <Contacts>
    <!-- the two linked bricks pass through each other where they overlap -->
    <Contact id="1" modelid0="115" modelid1="116"/>
  </Contacts>
  <Sounds>
    <!-- movie times: title 0-7, picture 7-12, arrival 12-24, rain 24-34,
         pendulum 34-44, flight 44-54, dance 54-64 -->
    <Sound filename="theme.ogg" starttime="0.3"/>
    <Sound filename="thud.ogg" starttime="26.9"/>
    <Sound filename="thud.ogg" starttime="28.0"/>
    <Sound filename="thud.ogg" starttime="29.4"/>
    <Sound filename="thud.ogg" starttime="31.6"/>
    <Sound filename="engine.ogg" starttime="44.6"/>
    <Sound filename="thud.ogg" starttime="50.6"/>
    <Sound filename="theme.ogg" starttime="56.0"/>
  </Sounds>
  <Sequences>
EOF

# ---- title (7 s) -----------------------------------------------------------------
cat <<'EOF'
    <!-- title: the camera glides over the crater under the title -->
    <Sequence duration="7">
      <Camera>
EOF
camera_element 7 hermite "-6 12 20; 2 11 19; 10 10 16; 15 9 12" "0 1 0; 0 1 0; 0.5 1 0.5; 1 1 1"
cat <<'EOF'
      </Camera>
      <XFunctions>
EOF
show 0.1 "$SCENERY $TOWER"
cat <<EOF
      </XFunctions>
      <SpecialEffects>
$(fade blackfadein 0 2)
$(fade whitefadeout 5.5 7)
      </SpecialEffects>
      <!-- the second text goes on where the first ends, in its font and size -->
      <TextChunk starttime="0.8" endtime="6.8">
        <Text loadfont="$FONT" position="-37 12" size="10" color="1 0.8 0.1" writetext="BRICK"/>
        <Text color="0.3 0.75 1" writetext=" MOON"/>
      </TextChunk>
      <TextChunk starttime="2.2" endtime="6.8">
        <Text loadfont="$FONT" position="-30 0" size="4" writetext="a movie in plastic bricks"/>
      </TextChunk>
    </Sequence>
EOF

# ---- picture (5 s) -------------------------------------------------------------------
cat <<EOF
    <!-- a picture made by tools/make_demo_images.sh, in from white, out to black -->
    <Sequence duration="5">
      <Tiles loadimage="postcard.png" starttime="-1" endtime="6"/>
      <SpecialEffects>
$(fade whitefadein 0 0.8)
$(fade blackfadeout 4.2 5)
      </SpecialEffects>
    </Sequence>
EOF

# ---- 1: arrival (12 s) --------------------------------------------------------
cat <<'EOF'
    <!-- 1: the camera flies down into the crater; the red figure walks to the house -->
    <Sequence duration="12">
      <Camera>
EOF
camera_element 8 hermite "16 10 18; 13 8 16; 10 5.5 13; 8 4 11; 6.5 3.2 10" "0 0 0; 0 0.5 0; 0 1 1; 0.5 1 2.5; 0.5 1 3"
camera_element 4 hermite "6.5 3.2 10; 4.5 2.8 9; 3 2.5 8; 2 2.4 7.5" "0.5 1 3; -0.5 1 2; -1 1.1 1.6; -1 1.2 1.5"
cat <<'EOF'
      </Camera>
      <XFunctions>
EOF
show 1.0 "$(figure_parts $RED)"
# dust from the red figure's right foot while it walks
particles 0.4 $((RED + 10))
cat <<EOF
      </XFunctions>
      <SpecialEffects>
$(fade stayblack 0 0.6)
$(fade blackfadein 0.6 2)
      </SpecialEffects>
      <Animations>
        <Animation modelid="20" interpolationfunction="linear">
          <KeyFramePosition keytime="1.5" position="3 0 7"/>
          <KeyFramePosition keytime="9" position="-1 0 1.5"/>
        </Animation>
        <Animation modelid="21" interpolationfunction="linear">
          <KeyFrameRotation keytime="9" rotation="0 1 0 -144"/>
          <KeyFrameRotation keytime="10.5" rotation="0 1 0 25" interpolationfunction="hermite"/>
        </Animation>
EOF
swing $((RED + 6)) 1.5 9 0.9 "1 0 0" 28
swing $((RED + 9)) 1.5 9 0.9 "1 0 0" -28
swing $((RED + 12)) 1.5 9 0.9 "1 0 0" -22
swing $((RED + 15)) 1.5 9 0.9 "1 0 0" 22
cat <<'EOF'
      </Animations>
    </Sequence>
EOF

# ---- 2: rain of bricks (10 s) ---------------------------------------------------
cat <<'EOF'
    <!-- 2: bricks, a crate and two linked bricks fall and tumble -->
    <Sequence duration="10">
      <Camera>
EOF
camera_element 10 linear "8 4.5 9; 9.5 4.5 6; 9.5 5 2.5; 8.5 5.5 -0.5" "2.4 0.6 1.2"
cat <<'EOF'
      </Camera>
      <XFunctions>
EOF
show 0.8 110
show 1.6 111
show 2.4 112
show 3.2 113
show 4.5 $CRATE
show 6.0 "$PAIR"
cat <<'EOF'
      </XFunctions>
    </Sequence>
EOF

# ---- 3: pendulum and rock (10 s) ------------------------------------------------
cat <<'EOF'
    <!-- 3: a pendulum swings from the gallows; a rock rolls into the tower -->
    <Sequence duration="10">
      <Camera>
EOF
camera_element 4 linear "-0.5 2.6 8.5; -1.2 2.6 8; -1.8 2.6 7.6; -2.4 2.7 7.2" "-4 1.5 2"
camera_element 6 hermite "-2.4 2.7 7.2; 2 3.2 7.5; 5 3.2 6; 7 3 4.5" "-4 1.5 2; 0 1 -1; 5 1 -2.5; 4.5 0.8 -2.5"
cat <<'EOF'
      </Camera>
      <XFunctions>
EOF
show 0.3 $PENDULUM
show 4.0 $ROCK
cat <<'EOF'
      </XFunctions>
      <Animations>
        <!-- one push: the rock rolls towards -x, spinning as it rolls -->
        <Animation modelid="118" interpolationfunction="linear">
          <KeyFrameForce keytime="4.6" linearvelocity="-7 0 0" angularvelocity="0 0 14"/>
        </Animation>
      </Animations>
    </Sequence>
EOF

# ---- 4: flight (10 s) -------------------------------------------------------------
cat <<'EOF'
    <!-- 4: an aeroplane trailing smoke flies over on a B-spline and drops a crate;
         the green figure waves -->
    <Sequence duration="10">
      <Camera>
EOF
camera_element 10 linear "9.5 2.2 9.5; 9 2.3 10; 8.5 2.4 10.5; 8 2.5 11" "-2.5 4.5 -12; -1.5 4.5 -5; 0.5 4 1; 2 4.2 7; 2.5 4.5 12"
cat <<'EOF'
      </Camera>
      <XFunctions>
EOF
# The crate hangs under the aeroplane: its body follows the same path until it is
# let go, and then falls as a body of its own.
action enableanimatephysics 0.1 $DROP
show 0.2 "62 63 64 65 66 68 $DROP"
show 1.0 "$(figure_parts $GREEN)"
particles 0.12 62
action disableanimatephysics 5.0 $DROP
hide 9.8 "62 63 64 65 66 68"
cat <<'EOF'
      </XFunctions>
      <Animations>
        <Animation modelid="119" interpolationfunction="bspline">
          <KeyFramePosition keytime="0.5" position="-3 4.3 -16"/>
          <KeyFramePosition keytime="2" position="-2 4.3 -7"/>
          <KeyFramePosition keytime="4" position="0 3.3 -1"/>
          <KeyFramePosition keytime="6" position="2 3.8 5"/>
          <KeyFramePosition keytime="8" position="3 4.3 12"/>
          <KeyFramePosition keytime="9.5" position="2 4.8 20"/>
        </Animation>
        <Animation modelid="60" interpolationfunction="bspline">
          <KeyFramePosition keytime="0.5" position="-3 5 -16"/>
          <KeyFramePosition keytime="2" position="-2 5 -7"/>
          <KeyFramePosition keytime="4" position="0 4 -1"/>
          <KeyFramePosition keytime="6" position="2 4.5 5"/>
          <KeyFramePosition keytime="8" position="3 5 12"/>
          <KeyFramePosition keytime="9.5" position="2 5.5 20"/>
        </Animation>
        <Animation modelid="67" interpolationfunction="linear" loop="true">
          <KeyFrameRotation keytime="0" rotation="0 0 1 0"/>
          <KeyFrameRotation keytime="0.1" rotation="0 0 1 120"/>
          <KeyFrameRotation keytime="0.2" rotation="0 0 1 240"/>
          <KeyFrameRotation keytime="0.3" rotation="0 0 1 359"/>
        </Animation>
        <Animation modelid="61" interpolationfunction="linear">
          <KeyFrameRotation keytime="0" rotation="0 0 1 -12"/>
          <KeyFrameRotation keytime="4" rotation="0 0 1 14" interpolationfunction="hermite"/>
          <KeyFrameRotation keytime="9.5" rotation="0 0 1 -10" interpolationfunction="hermite"/>
        </Animation>
        <Animation modelid="55" interpolationfunction="linear" loop="true">
          <KeyFrameRotation keytime="0" rotation="0 0 1 -130"/>
          <KeyFrameRotation keytime="0.4" rotation="0 0 1 -165" interpolationfunction="hermite"/>
          <KeyFrameRotation keytime="0.8" rotation="0 0 1 -130" interpolationfunction="hermite"/>
        </Animation>
      </Animations>
    </Sequence>
EOF

# ---- 5: dance and farewell (10 s) ---------------------------------------------------
cat <<'EOF'
    <!-- 5: both figures hop and spin in a burst of sparks; the fallen bricks vanish;
         the camera rises under the credits -->
    <Sequence duration="10">
      <Camera>
EOF
camera_element 10 hermite "8 2.5 11; 10 4 6; 9 6 0; 5 8 -6; 0 10 -9" "1 1 3; 1 1 3; 1 1 2; 0 1 0; -1 0 -1"
cat <<'EOF'
      </Camera>
      <XFunctions>
EOF
hide 6.0 "$RAIN $CRATE $PAIR $DROP"
hide 7.5 "$ROCK $PENDULUM"
cat <<EOF
      </XFunctions>
      <Particles>
EOF
# sparks over the two figures, flying out and up, the last ones lasting longest
awk 'BEGIN { for (k = 0; k < 16; k++) { a = k * 3.14159 / 8
    printf "        <Particle type=\"fade\" position=\"%.2f %.2f %.2f\" velocity=\"%.2f %.2f %.2f\" fadetime=\"%.1f\"/>\n",
        1 + 0.3 * cos(a), 2.6, 3.3 + 0.3 * sin(a), 1.2 * cos(a), 0.8 + (k % 4) * 0.25, 1.2 * sin(a), 3 + (k % 5) }
}'
cat <<EOF
      </Particles>
      <SpecialEffects>
$(fade blackfadeout 8.5 10)
      </SpecialEffects>
      <TextChunk starttime="2" endtime="9.8">
        <Text loadfont="$FONT" position="-52 42" size="7" color="1 0.8 0.1" writetext="Starring"/>
        <Text position="-52 32" size="5" color="1 1 1" writetext="the red figure, the green figure"/>
        <Text position="-52 25" writetext="and a great many bricks"/>
      </TextChunk>
      <TextChunk starttime="4.5" endtime="9.8">
        <Text loadfont="$FONT" position="-48 -45" size="3.5" color="0.3 0.75 1" writetext="Pictures, sounds and bricks: our own scripts"/>
      </TextChunk>
      <Animations>
        <Animation modelid="20" interpolationfunction="linear" loop="true">
          <KeyFramePosition keytime="0" position="-1 0 1.5"/>
          <KeyFramePosition keytime="0.3" position="-1 0.6 1.5"/>
          <KeyFramePosition keytime="0.6" position="-1 0 1.5" interpolationfunction="hermite"/>
        </Animation>
        <Animation modelid="40" interpolationfunction="linear" loop="true">
          <KeyFramePosition keytime="0" position="3.2 0 5.2"/>
          <KeyFramePosition keytime="0.35" position="3.2 0.7 5.2"/>
          <KeyFramePosition keytime="0.7" position="3.2 0 5.2" interpolationfunction="hermite"/>
        </Animation>
        <Animation modelid="21" interpolationfunction="linear" loop="true">
          <KeyFrameRotation keytime="0" rotation="0 1 0 25"/>
          <KeyFrameRotation keytime="0.8" rotation="0 1 0 145"/>
          <KeyFrameRotation keytime="1.6" rotation="0 1 0 265"/>
          <KeyFrameRotation keytime="2.4" rotation="0 1 0 385"/>
        </Animation>
        <Animation modelid="41" interpolationfunction="linear" loop="true">
          <KeyFrameRotation keytime="0" rotation="0 1 0 50"/>
          <KeyFrameRotation keytime="0.9" rotation="0 1 0 -70"/>
          <KeyFrameRotation keytime="1.8" rotation="0 1 0 -190"/>
          <KeyFrameRotation keytime="2.7" rotation="0 1 0 -310"/>
        </Animation>
EOF
swing $((RED + 12)) 0 10 0.6 "0 0 1" 15 150
swing $((RED + 15)) 0 10 0.6 "0 0 1" -15 -150
swing $((GREEN + 12)) 0 10 0.7 "0 0 1" 15 150
swing $((GREEN + 15)) 0 10 0.7 "0 0 1" -15 -150
cat <<'EOF'
      </Animations>
    </Sequence>
EOF

# ---- the end: black from here on ---------------------------------------------------
cat <<'EOF'
    <!-- the last sequence goes on playing after the movie: it stays black -->
    <Sequence duration="1">
      <SpecialEffects>
        <SpecialEffect type="stayblack" starttime="-1" endtime="1000000"/>
      </SpecialEffects>
    </Sequence>
  </Sequences>
</Movie>
EOF
