#!/bin/sh
# Regenerates the X3D objects of the bundled movie with awk alone:
#   crate.x3d  group "Crate": a closed box of quads with plank strips
#   rock.x3d   group "Rock":  a closed triangle mesh, a bumpy icosphere
#   house.x3d  group "House": a closed house of quads and gable triangles, with
#                             a door, windows and a chimney
#   tree.x3d   group "Tree":  a trunk of quads under a cone of triangles
# Every shadow-casting face set is closed, every face has at most four corners,
# and the corners run counter-clockwise seen from outside, as the shadow volumes
# need. Numbers are printed with four decimals; the output is deterministic.
set -eu

out="${1:-$(cd "$(dirname "$0")/.." && pwd)/demo}"
mkdir -p "$out"
export LC_ALL=C

# Shared awk helpers: a face set is built up in the arrays P (points) and
# F (faces), then written out by shape().
helpers='
function reset() { np = 0; nf = 0 }
function pt(x, y, z) { PX[np] = x; PY[np] = y; PZ[np] = z; return np++ }
function face4(a, b, c, d) { F[nf++] = a " " b " " c " " d " -1" }
function face3(a, b, c) { F[nf++] = a " " b " " c " -1" }
# a box from (x0, y0, z0) to (x1, y1, z1), six quads facing out
function box(x0, y0, z0, x1, y1, z1,    b) {
    b = np
    pt(x0, y0, z1); pt(x1, y0, z1); pt(x1, y1, z1); pt(x0, y1, z1)
    pt(x0, y0, z0); pt(x1, y0, z0); pt(x1, y1, z0); pt(x0, y1, z0)
    face4(b + 0, b + 1, b + 2, b + 3)   # +z
    face4(b + 5, b + 4, b + 7, b + 6)   # -z
    face4(b + 1, b + 5, b + 6, b + 2)   # +x
    face4(b + 4, b + 0, b + 3, b + 7)   # -x
    face4(b + 3, b + 2, b + 6, b + 7)   # +y
    face4(b + 4, b + 5, b + 1, b + 0)   # -y
}
function shape(diffuse, specular, shininess, castshadow,    i) {
    print "      <Shape>"
    print "        <Appearance>"
    printf "          <Material diffuseColor=\"%s\" ambientIntensity=\"0.5\" specularColor=\"%s\" shininess=\"%s\"/>\n", diffuse, specular, shininess
    print "        </Appearance>"
    printf "        <IndexedFaceSet castshadow=\"%s\" coordIndex=\"\n", castshadow
    for (i = 0; i < nf; i++) print "          " F[i]
    print "          \">"
    print "          <Coordinate point=\""
    for (i = 0; i < np; i++)
        printf "            %.4f %.4f %.4f%s\n", PX[i], PY[i], PZ[i], (i < np - 1 ? "," : "")
    print "            \"/>"
    print "        </IndexedFaceSet>"
    print "      </Shape>"
    reset()
}
function head(scene, group) {
    print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    print "<X3D profile=\"Interchange\" version=\"3.0\">"
    printf "  <Scene DEF=\"%s\">\n", scene
    printf "    <Group DEF=\"%s\">\n", group
    reset()
}
function tail() {
    print "    </Group>"
    print "  </Scene>"
    print "</X3D>"
}
'

# Crate: a 1 x 1 x 1 box standing on y = 0, with darker plank strips lying
# just outside the four sides and the top (drawn only, no shadow).
awk "$helpers"'
BEGIN {
    head("CrateScene", "Crate")
    box(-0.5, 0, -0.5, 0.5, 1, 0.5)
    shape("0.72 0.5 0.26", "0.15 0.12 0.08", "8", "true")
    e = 0.504; w = 0.09
    # two bands round the sides, four corner posts, a cross on the lid
    box(-e, 0.08, -e, e, 0.08 + w, e)
    box(-e, 1 - 0.08 - w, -e, e, 1 - 0.08, e)
    box(-e, 0, -e, -e + w, 1.004, -e + w); box(e - w, 0, -e, e, 1.004, -e + w)
    box(-e, 0, e - w, -e + w, 1.004, e); box(e - w, 0, e - w, e, 1.004, e)
    box(-e, 1.0, -0.05, e, 1.004, 0.05); box(-0.05, 1.0, -e, 0.05, 1.004, e)
    shape("0.42 0.26 0.12", "0.05 0.05 0.05", "4", "false")
    tail()
}' >"$out/crate.x3d"

# Rock: an icosahedron split once (80 triangles, 42 points), each point pushed
# in or out by a fixed bump, centred on the origin, radius about 0.5.
awk "$helpers"'
function key(a, b) { return (a < b) ? a "_" b : b "_" a }
function mid(a, b,    k, x, y, z, l) {
    k = key(a, b)
    if (k in M) return M[k]
    x = (PX[a] + PX[b]) / 2; y = (PY[a] + PY[b]) / 2; z = (PZ[a] + PZ[b]) / 2
    l = sqrt(x * x + y * y + z * z)
    M[k] = pt(x / l, y / l, z / l)
    return M[k]
}
BEGIN {
    head("RockScene", "Rock")
    t = (1 + sqrt(5)) / 2; l = sqrt(1 + t * t)
    pt(-1, t, 0); pt(1, t, 0); pt(-1, -t, 0); pt(1, -t, 0)
    pt(0, -1, t); pt(0, 1, t); pt(0, -1, -t); pt(0, 1, -t)
    pt(t, 0, -1); pt(t, 0, 1); pt(-t, 0, -1); pt(-t, 0, 1)
    for (i = 0; i < np; i++) { PX[i] /= l; PY[i] /= l; PZ[i] /= l }
    split("0 11 5 0 5 1 0 1 7 0 7 10 0 10 11 1 5 9 5 11 4 11 10 2 10 7 6 7 1 8 3 9 4 3 4 2 3 2 6 3 6 8 3 8 9 4 9 5 2 4 11 6 2 10 8 6 7 9 8 1", T, " ")
    n = 0
    for (i = 1; i <= 60; i += 3) {
        a = T[i]; b = T[i + 1]; c = T[i + 2]
        ab = mid(a, b); bc = mid(b, c); ca = mid(c, a)
        G[n++] = a " " ab " " ca; G[n++] = b " " bc " " ab
        G[n++] = c " " ca " " bc; G[n++] = ab " " bc " " ca
    }
    for (i = 0; i < n; i++) { split(G[i], V, " "); face3(V[1], V[2], V[3]) }
    for (i = 0; i < np; i++) {
        r = 0.5 * (1 + 0.13 * sin(i * 2.399 + 0.7) + 0.07 * sin(i * 5.1 + 2.0))
        PX[i] *= r; PY[i] *= r * 0.95; PZ[i] *= r
    }
    shape("0.55 0.52 0.48", "0.2 0.2 0.2", "12", "true")
    tail()
}' >"$out/rock.x3d"

# House: 3 wide (x), 2.4 deep (z), walls 1.8 high, ridge along x at 3.0, on
# y = 0 and centred on x = z = 0. Walls and gables in one closed face set; the
# roof a separate closed slab; a chimney box; door and windows as plates lying
# just outside the walls.
awk "$helpers"'
BEGIN {
    head("HouseScene", "House")
    hx = 1.5; hz = 1.2; wh = 1.8; rh = 3.0
    b0 = pt(-hx, 0, hz); b1 = pt(hx, 0, hz); b2 = pt(hx, 0, -hz); b3 = pt(-hx, 0, -hz)
    e0 = pt(-hx, wh, hz); e1 = pt(hx, wh, hz); e2 = pt(hx, wh, -hz); e3 = pt(-hx, wh, -hz)
    r0 = pt(-hx, rh, 0); r1 = pt(hx, rh, 0)
    face4(b0, b1, e1, e0)         # front wall, +z
    face4(b2, b3, e3, e2)         # back wall, -z
    face4(b1, b2, e2, e1)         # right wall, +x
    face4(b3, b0, e0, e3)         # left wall, -x
    face3(e1, e2, r1)             # right gable
    face3(e3, e0, r0)             # left gable
    face4(e0, e1, r1, r0)         # front roof plane
    face4(e2, e3, r0, r1)         # back roof plane
    face4(b3, b2, b1, b0)         # floor, -y
    shape("0.93 0.88 0.74", "0.1 0.1 0.1", "6", "true")

    # roof slab: two boards resting on the roof planes, overhanging 0.2
    o = 0.2; s = (rh - wh) / hz; th = 0.08
    # front board
    a0 = pt(-hx - o, wh - o * s, hz + o); a1 = pt(hx + o, wh - o * s, hz + o)
    a2 = pt(hx + o, rh + 0.005, 0); a3 = pt(-hx - o, rh + 0.005, 0)
    c0 = pt(-hx - o, wh - o * s + th, hz + o); c1 = pt(hx + o, wh - o * s + th, hz + o)
    c2 = pt(hx + o, rh + th + 0.005, 0); c3 = pt(-hx - o, rh + th + 0.005, 0)
    # back board shares the ridge points
    d0 = pt(hx + o, wh - o * s, -hz - o); d1 = pt(-hx - o, wh - o * s, -hz - o)
    f0 = pt(hx + o, wh - o * s + th, -hz - o); f1 = pt(-hx - o, wh - o * s + th, -hz - o)
    face4(c0, c1, c2, c3)         # front top
    face4(f0, f1, c3, c2)         # back top
    face4(a1, a0, a3, a2)         # front underside
    face4(d1, d0, a2, a3)         # back underside
    face4(a0, a1, c1, c0)         # front edge
    face4(d0, d1, f1, f0)         # back edge
    face4(a1, a2, c2, c1)         # right end, front half
    face4(a2, d0, f0, c2)         # right end, back half
    face4(a3, a0, c0, c3)         # left end, front half
    face4(d1, a3, c3, f1)         # left end, back half
    shape("0.62 0.16 0.12", "0.2 0.1 0.1", "10", "true")

    box(0.55, 2.1, -0.75, 0.95, 3.45, -0.35)
    shape("0.55 0.5 0.48", "0.1 0.1 0.1", "6", "true")

    # door (front), two front windows, one window on each gable wall
    box(-0.35, 0, hz, 0.35, 1.35, hz + 0.02)
    shape("0.36 0.22 0.12", "0.05 0.05 0.05", "4", "false")
    box(-1.25, 0.75, hz, -0.65, 1.35, hz + 0.02); box(0.65, 0.75, hz, 1.25, 1.35, hz + 0.02)
    box(hx, 0.8, -0.35, hx + 0.02, 1.4, 0.35); box(-hx - 0.02, 0.8, -0.35, -hx, 1.4, 0.35)
    shape("0.45 0.7 0.95", "0.8 0.8 0.8", "40", "false")
    tail()
}' >"$out/house.x3d"

# Tree: a square trunk and an eight-sided cone of triangles (its base a fan of
# triangles round the centre point), on y = 0.
awk "$helpers"'
BEGIN {
    head("TreeScene", "Tree")
    box(-0.15, 0, -0.15, 0.15, 0.9, 0.15)
    shape("0.45 0.3 0.15", "0.05 0.05 0.05", "4", "true")
    n = 8; r = 1.0; y0 = 0.7; y1 = 3.4
    top = pt(0, y1, 0); mid = pt(0, y0, 0)
    for (i = 0; i < n; i++) { a = 2 * 3.14159265 * i / n; R[i] = pt(r * cos(a), y0, -r * sin(a)) }
    for (i = 0; i < n; i++) {
        j = (i + 1) % n
        face3(R[i], R[j], top)    # side, counter-clockwise from outside
        face3(R[j], R[i], mid)    # base, facing down
    }
    shape("0.16 0.5 0.2", "0.05 0.15 0.05", "6", "true")
    tail()
}' >"$out/tree.x3d"
