/*
 * Tests IndexedFaceSet against a live GL context: what `finish` builds (flat normals with their
 * index, per-face planes, corner lists and edge neighbours), how `draw` compiles and records
 * itself in renderList, and how `drawShadowVolume` and `drawSilhouetteQuads` emit shadow-volume
 * walls. Drawn geometry comes back through GL feedback (captureTriangles, captureQuads,
 * captureFeedback) and pixels through readPixelBytes, and is compared with corners, colours or a
 * hand-written reference list. Face sets are filled in first and then `finish` runs; only after it
 * are faces, made normals and drawing checked. GL tests derive from FaceSetGL, which resets the
 * modelview and empties renderList before each test.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "scene/facesets.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

// Distance under which two points count as one; through `near` it rules every corner comparison
// here, including the edge matching in expectWatertight.
constexpr float kTolerance = 1e-3f;

bool near(const Vec3f& a, const Vec3f& b) { return length(a - b) < kTolerance; }

bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void expectNear(const Vec3f& actual, const Vec3f& expected)
{
    // EXPECT rather than ASSERT, so a wrong corner is reported with both vectors printed and the
    // caller goes on checking the rest.
    EXPECT_TRUE(near(actual, expected)) << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") != ("
                                        << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

std::vector<Polygon> captureTriangles(const std::function<void()>& drawing)
{
    // Every polygon that feedback reports while `drawing` runs, each as its list of corners;
    // captureQuads and the normal and pixel tests build on this.
    return capturePolygons(drawing, true);
}

// Quads come back from feedback split into the triangles (A, B, D) and (B, C, D).
std::vector<Polygon> captureQuads(const std::function<void()>& drawing)
{
    // Pairs triangles back into quads: a triangle (A, B, D) followed by (B, C, D) becomes (A, B,
    // C, D), so shadow walls compare corner for corner with `wall`.
    const std::vector<Polygon> triangles = captureTriangles(drawing);
    std::vector<Polygon> quads;
    for (size_t i = 0; i < triangles.size(); ++i) {
        // A polygon that already comes back with four corners is kept as it is.
        if (triangles[i].size() == 4) {
            quads.push_back(triangles[i]);
            continue;
        }
        // The pairing fails for a lone last triangle, a polygon that is not a triangle, or a next
        // triangle whose first corner is not B or whose last corner is not D.
        if (i + 1 >= triangles.size() || triangles[i].size() != 3 || triangles[i + 1].size() != 3 ||
            !near(triangles[i][1], triangles[i + 1][0]) || !near(triangles[i][2], triangles[i + 1][2])) {
            ADD_FAILURE() << "feedback polygon " << i << " is not half of a quad";
            // The quads paired so far are returned, so a later size check in the caller also fails
            // instead of reading past them.
            return quads;
        }
        // Corners as (A, B, C, D): C is the middle corner of the second triangle.
        quads.push_back({triangles[i][0], triangles[i][1], triangles[i + 1][1], triangles[i][2]});
        // Skips the second half, which is already folded into this quad.
        ++i;
    }
    return quads;
}

// A face set of the points and polygons alone, before `finish`.
IndexedFaceSet* makeUnfinishedFaceSet(std::vector<Vec3f> points, std::vector<int> coordIndex)
{
    // Left unfinished so a test can set normalIndex, normalPerVertex or a Normal the way a file
    // would, and then call `finish` itself.
    IndexedFaceSet* faceSet = new IndexedFaceSet();
    faceSet->coord = new Coordinate();
    faceSet->coord->point = std::move(points);
    faceSet->coordIndex = std::move(coordIndex);
    return faceSet;
}

IndexedFaceSet* makeFaceSet(std::vector<Vec3f> points, std::vector<int> coordIndex, bool castshadow)
{
    IndexedFaceSet* faceSet = makeUnfinishedFaceSet(std::move(points), std::move(coordIndex));
    // Set before `finish`: PlanesOfClosedAndUnclosedPolygons expects no faces at all when it is
    // false.
    faceSet->castshadow = castshadow;
    faceSet->finish();
    return faceSet;
}

// The brick's shadow box: corners and faces as the brick builds them, every face
// counter-clockwise seen from outside; faces +z, -z, +x, +y, -x, -y.
IndexedFaceSet* makeBox(float hx, float hy, float hz)
{
    // Points 0 to 3 lie at +z and 4 to 7 at -z, from half-sizes. The first face 3 2 1 0 runs
    // (-hx,-hy), (hx,-hy), (hx,hy), (-hx,hy) at z = hz, counter-clockwise seen from +z.
    return makeFaceSet({{-hx, hy, hz}, {hx, hy, hz}, {hx, -hy, hz}, {-hx, -hy, hz}, {-hx, hy, -hz}, {hx, hy, -hz},
                        {hx, -hy, -hz}, {-hx, -hy, -hz}},
                       {3, 2, 1, 0, -1, 4, 5, 6, 7, -1, 1, 2, 6, 5, -1, 0, 1, 5, 4, -1, 3, 0, 4, 7, -1, 2, 3, 7, 6, -1},
                       true);
}

// A brick of 1 x 3 x 1 studs and plates.
IndexedFaceSet* makeBrickBox() { return makeBox(0.1f, 0.12f, 0.1f); }

IndexedFaceSet* makeTetrahedron()
{
    // A closed mesh where each edge is shared by exactly two faces, each face wound outward: 0 2 1
    // gives (0,1,0) × (1,0,0) = (0,0,-1), away from corner 3.
    return makeFaceSet({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
                       {0, 2, 1, -1, 0, 1, 3, -1, 0, 3, 2, -1, 1, 2, 3, -1}, true);
}

// Two pentagons (split into fans for the shadow faces) and five quadrilaterals.
IndexedFaceSet* makePentagonalPrism()
{
    // Points 0 to 4 go round the unit circle in the xz plane at y = 0, and 5 to 9 are the same
    // circle at y = 1.
    std::vector<Vec3f> points;
    for (int level = 0; level < 2; ++level) {
        for (int i = 0; i < 5; ++i) {
            const float angle = float(i) * 2.0f * 3.14159265f / 5.0f;
            points.push_back(Vec3f(std::cos(angle), float(level), std::sin(angle)));
        }
    }
    // The bottom runs 0 to 4 and the top runs back 9 to 5, so the bottom faces -y and the top +y,
    // both out of the prism.
    std::vector<int> index = {0, 1, 2, 3, 4, -1, 9, 8, 7, 6, 5, -1};
    for (int i = 0; i < 5; ++i) {
        // Wraps the last side round: i = 4 gives the quad 4 9 5 0.
        const int j = (i + 1) % 5;
        index.insert(index.end(), {i, i + 5, j + 5, j, -1});
    }
    return makeFaceSet(points, index, true);
}

// A column-major identity; as the modelview with Mat4x4f::identity() as inverse camera, the tests
// expect walls cast from the light exactly as given.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The wall over the edge from corner a to corner b of a lit face.
Polygon wall(const Vec3f& a, const Vec3f& b, const Vec3f& light)
{
    // The edge's corners are swapped first, then each is pushed 20 units along its ray from the
    // light. With a = (0,0,0), b = (1,0,0) and the light at (0,0,5), the far corners are (0,0,-20)
    // and (1,0,-20).
    return {b, a, a + normalize(a - light) * 20.0f, b + normalize(b - light) * 20.0f};
}

void expectSameWalls(const std::vector<Polygon>& actual, const std::vector<Polygon>& expected)
{
    // ASSERT so a count mismatch stops before the loop indexes past the shorter list; the walls
    // must come in the same order and from the same first corner.
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t w = 0; w < actual.size(); ++w) {
        SCOPED_TRACE("wall " + std::to_string(w));
        for (int c = 0; c < 4; ++c) {
            expectNear(actual[w][c], expected[w][c]);
        }
    }
}

// Every side edge of a wall is the side edge of exactly one other wall, run the
// other way, so the walls close around the volume.
void expectWatertight(const std::vector<Polygon>& walls)
{
    // For a wall (b, a, a', b') the side edges are a → a' and b' → b; next to a silhouette corner,
    // two walls share that corner's side in opposite directions.
    struct Edge {
        Vec3f from;
        Vec3f to;
    };
    std::vector<Edge> sides;
    for (const Polygon& q : walls) {
        sides.push_back({q[1], q[2]});
        sides.push_back({q[3], q[0]});
    }
    for (size_t s = 0; s < sides.size(); ++s) {
        int reversed = 0;
        int repeated = 0;
        for (size_t t = 0; t < sides.size(); ++t) {
            // Counts every edge running the other way, which in a closed volume is the
            // neighbouring wall's side.
            reversed += near(sides[t].from, sides[s].to) && near(sides[t].to, sides[s].from);
            // A second copy in the same direction would mean two walls overlapping on one side.
            repeated += t != s && near(sides[t].from, sides[s].from) && near(sides[t].to, sides[s].to);
        }
        EXPECT_EQ(reversed, 1) << "side edge " << s;
        EXPECT_EQ(repeated, 0) << "side edge " << s;
    }
}

// Walls of a convex volume face away from the middle of all their corners.
void expectFrontsFaceOut(const std::vector<Polygon>& walls)
{
    // The average of all corners: each corner adds 1 / (4 × wall count), so four corners per wall
    // are assumed; with no walls neither loop runs.
    Vec3f middle;
    for (const Polygon& q : walls) {
        for (const Vec3f& p : q) {
            middle += p / float(walls.size() * 4);
        }
    }
    for (size_t w = 0; w < walls.size(); ++w) {
        const Polygon& q = walls[w];
        // The right-handed normal of the first two edges, following the wall's own winding.
        const Vec3f front = cross(q[1] - q[0], q[2] - q[1]);
        const Vec3f centre = (q[0] + q[1] + q[2] + q[3]) / 4.0f;
        // A positive dot product means the wall faces away from the middle, that is out of a
        // convex volume.
        EXPECT_GT(dot(front, centre - middle), 0.0f) << "wall " << w;
    }
}

std::vector<bool> litFlags(const IndexedFaceSet& faceSet)
{
    // In face order, so the expected flags line up with the faces as `finish` built them, e.g. +z,
    // -z, +x, +y, -x, -y for makeBox.
    std::vector<bool> flags;
    for (const std::unique_ptr<Face>& face : faceSet.faces) {
        flags.push_back(face->lit);
    }
    return flags;
}

class FaceSetGL : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        // Starts each test from an identity modelview, so the modelview that `draw` records holds
        // only the test's own transforms.
        glLoadIdentity();
        // renderList gathers one entry per draw across tests; emptied here so the counts checked
        // start at zero.
        renderList.clear();
    }
};

// ---- Normals -----------------------------------------------------------------

struct NormalCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    // The polygons as read, in makeUnfinishedFaceSet's points kNormalPoints.
    std::vector<int> coordIndex;
    // The normalIndex that `finish` must leave. Where coordIndex ends in -1 it carries two more
    // entries past that end, which take the last polygon's normal.
    std::vector<int> normalIndex;
    // Indexed by run number, counting every negative entry, so a run that only exists between two
    // negatives (as in StrayEndsAndSingleCornersStayInStep) still holds a place, even if
    // unchecked.
    std::vector<Vec3f> polygonNormals;  // one per run between negative entries
    // What the file gave besides: a normalIndex without a Normal names nothing.
    std::vector<int> fileNormalIndex = {};
    // After `finish` normalPerVertex must be true whatever this was.
    bool fileNormalPerVertex = true;
};

// A triangle facing +z (0 1 2), a quadrilateral facing +x (3 4 5 6), a point on
// the line through 0 and 1 (7).
const std::vector<Vec3f> kNormalPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0},
                                          {0, 1, 0}, {0, 1, 1}, {0, 0, 1}, {2, 0, 0}};
// The flat normal of triangle 0 1 2: (1,0,0) × (-1,1,0) = (0,0,1).
const Vec3f kUp(0, 0, 1);
// The flat normal of quad 3 4 5 6: (0,1,0) × (0,0,1) = (1,0,0).
const Vec3f kRight(1, 0, 0);

// Each entry of the made normalIndex numbers the corners in order and keeps the negatives where
// they stand. A polygon of fewer than three usable corners takes the previous polygon's normal,
// collinear corners give (0,1,0), and a corner outside the points, like 99, still gets an entry.
const NormalCase kNormalCases[] = {
    {"TriangleThenQuad", {0, 1, 2, -1, 3, 4, 5, 6, -1}, {0, 1, 2, -1, 3, 4, 5, 6, -1, 7, 8}, {kUp, kRight, kRight}},
    {"UnclosedQuad", {3, 4, 5, 6}, {0, 1, 2, 3}, {kRight}},
    {"TwoCornersKeepThePreviousNormal", {0, 1, 2, -1, 3, 4, -1, 3, 4, 5, 6}, {0, 1, 2, -1, 3, 4, -1, 5, 6, 7, 8},
     {kUp, kUp, kRight}},
    {"CollinearCornersPointUp", {0, 1, 7, -1}, {0, 1, 2, -1, 3, 4}, {Vec3f(0, 1, 0), Vec3f(0, 1, 0)}},
    {"StrayEndsAndSingleCornersStayInStep",
     {-1, 0, 1, 2, -1, -1, 5, -1, 3, 4, 5, 6},
     {-1, 0, 1, 2, -1, -1, 3, -1, 4, 5, 6, 7},
     {Vec3f(), kUp, kUp, kUp, kRight}},
    {"CornersOutsideThePointsArePassedOver", {0, 99, 1, 2, -1}, {0, 1, 2, 3, -1, 4, 5}, {kUp, kUp}},
    {"AFileNormalIndexIsReplaced",
     {0, 1, 2, -1, 3, 4, 5, 6, -1},
     {0, 1, 2, -1, 3, 4, 5, 6, -1, 7, 8},
     {kUp, kRight, kRight},
     {6, 5, 4, -1, 0, 1, 2, 3, -1}},
    {"AFileNormalIndexOfPolygonsIsReplaced",
     {0, 1, 2, -1, 3, 4, 5, 6, -1},
     {0, 1, 2, -1, 3, 4, 5, 6, -1, 7, 8},
     {kUp, kRight, kRight},
     {3, 0},
     false},
};

TEST(FaceSetNormals, FlatNormalsFollowThePolygons)
{
    for (const NormalCase& c : kNormalCases) {
        SCOPED_TRACE(c.name);
        // Unfinished so the file's normalIndex and normalPerVertex can be set before `finish`
        // replaces them.
        IndexedFaceSet* faceSet = makeUnfinishedFaceSet(kNormalPoints, c.coordIndex);
        faceSet->normalIndex = c.fileNormalIndex;
        faceSet->normalPerVertex = c.fileNormalPerVertex;
        faceSet->finish();
        // The normals are made by `finish` even though none were given.
        ASSERT_NE(faceSet->normal, nullptr);
        EXPECT_EQ(faceSet->normalIndex, c.normalIndex);
        EXPECT_TRUE(faceSet->normalPerVertex) << "the made normals go corner by corner";
        const std::vector<Vec3f>& normals = faceSet->normal->vector;
        size_t polygon = 0;
        // The polygon counter steps on every negative entry, so polygonNormals is read by run
        // number, matching the way its table is laid out.
        for (size_t i = 0; i < faceSet->normalIndex.size(); ++i) {
            const int n = faceSet->normalIndex[i];
            if (n < 0) {
                ++polygon;
                continue;
            }
            // ASSERT so a made index outside the made normals stops before reading past them.
            ASSERT_LT(size_t(n), normals.size());
            ASSERT_LT(polygon, c.polygonNormals.size());
            expectNear(normals[n], c.polygonNormals[polygon]);
        }
    }
}

// castshadow is never set in this test, and it expects no faces built.
TEST(FaceSetNormals, GivenNormalsAreKept)
{
    IndexedFaceSet faceSet;
    faceSet.coord = new Coordinate();
    faceSet.coord->point = kNormalPoints;
    faceSet.coordIndex = {0, 1, 2, -1};
    Normal* given = new Normal();
    given->vector = {Vec3f(0, 0, -1)};
    faceSet.normal = given;
    faceSet.normalIndex = {0, 0, 0, -1};
    faceSet.finish();
    // The given Normal must stay the same object, with its single vector and its index untouched.
    EXPECT_EQ(faceSet.normal, given);
    EXPECT_EQ(given->vector.size(), 1u);
    EXPECT_EQ(faceSet.normalIndex, (std::vector<int>{0, 0, 0, -1}));
    EXPECT_TRUE(faceSet.faces.empty());
}

// ---- Shadow faces and neighbours ---------------------------------------------

TEST(FaceSetShadowFaces, BoxFacesAreLinkedBothWaysOverEveryEdge)
{
    // Six faces of four corners, and for every edge of every face the neighbour holds the same two
    // corners in either order and points back at this face.
    const IndexedFaceSet* box = makeBrickBox();
    ASSERT_EQ(box->faces.size(), 6u);
    for (size_t j = 0; j < box->faces.size(); ++j) {
        const Face& face = *box->faces[j];
        ASSERT_EQ(face.cornerCount(), 4);
        for (int k = 0; k < 4; ++k) {
            const int m = face.neighbour[k];
            ASSERT_GE(m, 0) << "face " << j << " edge " << k;
            ASSERT_NE(size_t(m), j);
            const Face& other = *box->faces[m];
            const int a = face.vertex[k];
            const int b = face.vertex[(k + 1) % 4];
            bool linked = false;
            for (int l = 0; l < 4; ++l) {
                const int c = other.vertex[l];
                const int d = other.vertex[(l + 1) % 4];
                // Edges match by point index in either direction, not by position.
                const bool sameEdge = (a == c && b == d) || (a == d && b == c);
                linked = linked || (sameEdge && other.neighbour[l] == int(j));
            }
            EXPECT_TRUE(linked) << "face " << j << " edge " << k;
        }
    }
}

// Points 4 to 7 give the second and third face corners of their own, so only edge 0-1 is shared.
TEST(FaceSetShadowFaces, EdgesMatchInEitherDirectionAndTheLastSharerWins)
{
    const std::vector<Vec3f> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, -1, 0},
                                       {1, -1, 0}, {0, 0, 1}, {1, 0, 1}};
    // Edge 0-1 in the same direction.
    const IndexedFaceSet* same = makeFaceSet(points, {0, 1, 2, 3, -1, 0, 1, 5, 4, -1}, true);
    // Both faces run 0 → 1 and are still linked, so winding does not have to be opposite.
    EXPECT_EQ(same->faces[0]->neighbour[0], 1);
    EXPECT_EQ(same->faces[1]->neighbour[0], 0);

    // Three faces on edge 0-1: the first keeps the last, both others point back.
    const IndexedFaceSet* three = makeFaceSet(points, {0, 1, 2, 3, -1, 1, 0, 4, 5, -1, 0, 1, 7, 6, -1}, true);
    // The first face ends linked to the third, and the second face stays linked to the first.
    EXPECT_EQ(three->faces[0]->neighbour[0], 2);
    EXPECT_EQ(three->faces[1]->neighbour[0], 0);
    EXPECT_EQ(three->faces[2]->neighbour[0], 0);
}

// The neighbour rule as written, every edge against every edge of every other face.
void findNeighboursByEveryPair(std::vector<Face>& faces)
{
    // Reference rule: a slot already linked is skipped, and the break leaves only the inner loop,
    // so a later face sharing the same edge overwrites both links. That is how the last sharer
    // wins.
    for (size_t j = 0; j < faces.size(); ++j) {
        Face& face = faces[j];
        const int corners = face.cornerCount();
        for (int k = 0; k < corners; ++k) {
            if (face.neighbour[k] != -1) {
                continue;
            }
            const int a = face.vertex[k];
            // Wraps to the first corner, using the face's own corner count of 3 or 4.
            const int b = face.vertex[(k + 1) % corners];
            for (size_t m = 0; m < faces.size(); ++m) {
                if (m == j) {
                    continue;
                }
                Face& other = faces[m];
                const int otherCorners = other.cornerCount();
                for (int l = 0; l < otherCorners; ++l) {
                    const int c = other.vertex[l];
                    const int d = other.vertex[(l + 1) % otherCorners];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        face.neighbour[k] = int(m);
                        other.neighbour[l] = int(j);
                        break;
                    }
                }
            }
        }
    }
}

// Small pools of corners make edges that one to four faces share, corners repeated
// within a face, repeated faces, and fans of larger polygons.
TEST(FaceSetShadowFaces, NeighboursMatchTheRuleOnRandomMeshes)
{
    // A fixed seed makes every run build the same 3000 meshes, so a failing mesh number can be
    // repeated.
    std::mt19937 random(7);
    // A number in [0, n); the slight modulo bias does not matter for building meshes.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };
    for (int mesh = 0; mesh < 3000; ++mesh) {
        // 3 to 10 points on a 5 × 5 × 5 integer grid; edges match by index, so points that
        // coincide still count as separate corners.
        const int pool = 3 + pick(8);
        std::vector<Vec3f> points;
        for (int p = 0; p < pool; ++p) {
            points.emplace_back(float(pick(5)), float(pick(5)), float(pick(5)));
        }
        std::vector<int> coordIndex;
        std::vector<int> polygon;
        // 1 to 24 polygons; in one case out of six the previous polygon is repeated as is, which
        // makes duplicate faces.
        for (int f = 1 + pick(24); f > 0; --f) {
            if (polygon.empty() || pick(6) != 0) {
                polygon.clear();
                // 3 to 6 corners, with 5 and 6 only possible through the one-in-four branch, so
                // larger polygons that fan are rarer.
                for (int c = 3 + (pick(4) == 0 ? pick(4) : pick(2)); c > 0; --c) {
                    polygon.push_back(pick(pool));
                }
            }
            coordIndex.insert(coordIndex.end(), polygon.begin(), polygon.end());
            coordIndex.push_back(-1);
        }
        // In one mesh out of three the last polygon is left without its closing -1.
        if (pick(3) == 0) {
            coordIndex.pop_back();
        }
        const IndexedFaceSet* faceSet = makeFaceSet(points, coordIndex, true);
        std::vector<Face> expected;
        for (const std::unique_ptr<Face>& face : faceSet->faces) {
            // Copies the faces as `finish` built them, fans included, then clears every neighbour
            // slot so the brute-force rule fills them again.
            expected.push_back(*face);
            std::fill(std::begin(expected.back().neighbour), std::end(expected.back().neighbour), -1);
        }
        findNeighboursByEveryPair(expected);
        ASSERT_EQ(faceSet->faces.size(), expected.size());
        for (size_t j = 0; j < expected.size(); ++j) {
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(faceSet->faces[j]->neighbour[k], expected[j].neighbour[k])
                    << "mesh " << mesh << " face " << j << " edge " << k;
            }
        }
    }
}

TEST(FaceSetShadowFaces, PlanesOfClosedAndUnclosedPolygons)
{
    const std::vector<Vec3f> points = {{0, 0, 2}, {1, 0, 2}, {1, 1, 2}, {0, 1, 2}};
    const IndexedFaceSet* quad = makeFaceSet(points, {0, 1, 2, 3}, true);
    ASSERT_EQ(quad->faces.size(), 1u);
    expectNear(quad->faces[0]->normal, Vec3f(0, 0, 1));
    // The plane keeps normal · p + offset = 0: (0,0,1) · (0,0,2) = 2, so the offset is -2.
    EXPECT_FLOAT_EQ(quad->faces[0]->offset, -2.0f);

    // A last polygon needs no closing -1 for its plane, whatever its corner count.
    const IndexedFaceSet* triangles = makeFaceSet(points, {0, 1, 2, -1, 0, 2, 3}, true);
    ASSERT_EQ(triangles->faces.size(), 2u);
    expectNear(triangles->faces[0]->normal, Vec3f(0, 0, 1));
    expectNear(triangles->faces[1]->normal, Vec3f(0, 0, 1));
    EXPECT_FLOAT_EQ(triangles->faces[1]->offset, -2.0f);

    // With castshadow false `finish` builds no faces, even for a closed polygon.
    const IndexedFaceSet* flat = makeFaceSet(points, {0, 1, 2, 3, -1}, false);
    EXPECT_TRUE(flat->faces.empty());
}

TEST(FaceSetShadowFaces, TrianglesCloseFromTheirLastCornerAndLargerPolygonsFan)
{
    // Each triangle uses corner slots 0 to 2; slot 3 has no edge and must keep -1.
    const IndexedFaceSet* tetrahedron = makeTetrahedron();
    ASSERT_EQ(tetrahedron->faces.size(), 4u);
    for (const std::unique_ptr<Face>& face : tetrahedron->faces) {
        EXPECT_EQ(face->cornerCount(), 3);
        EXPECT_GE(face->neighbour[0], 0);
        EXPECT_GE(face->neighbour[1], 0);
        EXPECT_GE(face->neighbour[2], 0);
        EXPECT_EQ(face->neighbour[3], -1);
    }

    const std::vector<Vec3f> pentagon = {{0, 0, 0}, {2, 0, 0}, {3, 1, 0}, {1, 2, 0}, {-1, 1, 0}};
    const IndexedFaceSet* fan = makeFaceSet(pentagon, {0, 1, 2, 3, 4, -1}, true);
    ASSERT_EQ(fan->faces.size(), 3u);
    // A pentagon fans from its first corner: (0,1,2), (0,2,3), (0,3,4).
    const int corners[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (int f = 0; f < 3; ++f) {
        SCOPED_TRACE("fan triangle " + std::to_string(f));
        const Face& face = *fan->faces[f];
        EXPECT_EQ(face.vertex[0], corners[f][0]);
        EXPECT_EQ(face.vertex[1], corners[f][1]);
        EXPECT_EQ(face.vertex[2], corners[f][2]);
        EXPECT_EQ(face.vertex[3], -1);
        // The pentagon runs counter-clockwise in the xy plane, so each fan triangle keeps its
        // normal along +z.
        EXPECT_GT(face.normal.z, 0.0f);
    }
    // The diagonals join the fan; the empty slots join nothing.
    EXPECT_EQ(fan->faces[0]->neighbour[2], 1);
    EXPECT_EQ(fan->faces[1]->neighbour[0], 0);
    EXPECT_EQ(fan->faces[1]->neighbour[2], 2);
    EXPECT_EQ(fan->faces[2]->neighbour[0], 1);
    // Two triangles with no point in common: no edge matches, so every slot stays -1.
    const IndexedFaceSet* apart = makeFaceSet({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}},
                                              {0, 1, 2, -1, 3, 4, 5, -1}, true);
    for (const std::unique_ptr<Face>& face : apart->faces) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(face->neighbour[k], -1);
        }
    }
}

TEST(FaceSetShadowFaces, PrintNeighboursWritesOneLinePerFace)
{
    // The two quads share edge 0-1 in opposite directions, as edge 0 of each.
    const IndexedFaceSet* pair = makeFaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, -1, 0}, {1, -1, 0}},
                                             {0, 1, 2, 3, -1, 1, 0, 4, 5, -1}, true);
    testing::internal::CaptureStdout();
    pair->printNeighbours();
    // The expected text must match byte for byte, spacing included: the face index, then n0 to n3
    // from its four neighbour slots.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Triangle: 0n0: 1 n1: -1 n2: -1 n3: -1 \n"
              "Triangle: 1n0: 0 n1: -1 n2: -1 n3: -1 \n");
}

// ---- Drawing -----------------------------------------------------------------

TEST_F(FaceSetGL, FirstDrawCompilesOnlyAndEveryDrawRecordsItself)
{
    // castshadow false: only drawing is tested here, no shadow faces.
    IndexedFaceSet* square = makeFaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, -1}, false);
    const auto drawMoved = [square] {
        glTranslatef(1, 2, 3);
        square->draw();
    };

    // The first draw of a dirty face set compiles its list and draws nothing; it still records
    // itself.
    EXPECT_TRUE(captureTriangles(drawMoved).empty());
    EXPECT_FALSE(square->dirty);
    EXPECT_TRUE(glIsList(square->displayList));
    ASSERT_EQ(renderList.size(), 1u);
    EXPECT_EQ(renderList[0].geometry, square);
    // Elements 12 to 14 of the recorded column-major modelview hold its translation.
    EXPECT_EQ(Vec3f(renderList[0].modelview[12], renderList[0].modelview[13], renderList[0].modelview[14]),
              Vec3f(1, 2, 3));

    const std::vector<Polygon> drawn = captureTriangles(drawMoved);
    // The square comes back from feedback as two triangles.
    ASSERT_EQ(drawn.size(), 2u);
    for (const Polygon& triangle : drawn) {
        for (const Vec3f& corner : triangle) {
            EXPECT_TRUE(near(corner, Vec3f(1, 2, 3)) || near(corner, Vec3f(2, 2, 3)) || near(corner, Vec3f(2, 3, 3)) ||
                        near(corner, Vec3f(1, 3, 3)));
        }
    }
    // Every draw appends one entry, the compiling one included.
    EXPECT_EQ(renderList.size(), 2u);
}

TEST_F(FaceSetGL, AnEmptyFaceSetCompilesAnEmptyList)
{
    // No points and no polygons: the list is still made, just empty.
    IndexedFaceSet empty;
    empty.finish();
    empty.draw();
    EXPECT_TRUE(glIsList(empty.displayList));
    EXPECT_TRUE(captureTriangles([&empty] { empty.draw(); }).empty());
    // One entry from the compiling draw and one from the captured draw.
    EXPECT_EQ(renderList.size(), 2u);
}

// Every list of a face set may be wrong; what names nothing is passed over.
TEST_F(FaceSetGL, UntrustedIndicesAreSkippedEverywhere)
{
    // Without a normalIndex the corners look their normals up by point, or by
    // polygon, and most points and polygons have none.
    const std::vector<int> normalIndices[] = {{0, 50, -3}, {}};
    // Every combination of per-vertex or per-polygon normals with a bad normalIndex or none at
    // all.
    for (const bool perVertex : {true, false}) {
        for (const std::vector<int>& normalIndex : normalIndices) {
            SCOPED_TRACE(std::to_string(normalIndex.size()) + (perVertex ? " per vertex" : " per polygon"));
            IndexedFaceSet faceSet;
            faceSet.normalPerVertex = perVertex;
            faceSet.coord = new Coordinate();
            faceSet.coord->point = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
            // Corner 9 names no point, -7 ends a polygon like -1, and the second polygon is the
            // first one wound back.
            faceSet.coordIndex = {0, 1, 2, 9, -1, -7, 2, 1, 0};
            faceSet.normal = new Normal();
            faceSet.normal->vector = {Vec3f(0, 0, 1)};
            faceSet.normalIndex = normalIndex;
            faceSet.texCoord = new TextureCoordinate();
            faceSet.texCoord->point = {Vec2f(0.5f, 0.5f)};
            // Entry 5 names no texture coordinate, and two entries cover fewer corners than there
            // are.
            faceSet.texCoordIndex = {0, 5};
            faceSet.castshadow = true;
            faceSet.finish();
            // Two faces for two polygons, the out-of-range corner 9 left out of the first.
            EXPECT_EQ(faceSet.faces.size(), 2u);

            // The first draw only compiles, so the capture below sees the second one.
            faceSet.draw();
            const std::vector<Polygon> drawn = captureTriangles([&faceSet] { faceSet.draw(); });
            ASSERT_EQ(drawn.size(), 2u);
            for (const Polygon& triangle : drawn) {
                for (const Vec3f& corner : triangle) {
                    // Skipped or wrong lookups must not leave NaN or infinite corners.
                    EXPECT_TRUE(isFinite(corner));
                }
            }
        }
    }

    // Without points nothing is drawn, no face is built and no normal is made up.
    IndexedFaceSet pointless;
    pointless.coordIndex = {0, 1, 2, -1};
    pointless.castshadow = true;
    pointless.finish();
    EXPECT_TRUE(pointless.faces.empty());
    pointless.draw();
    EXPECT_TRUE(captureTriangles([&pointless] { pointless.draw(); }).empty());
    EXPECT_TRUE(captureQuads([&pointless] {
                    // Drawing the shadow volume must not emit any wall either.
                    pointless.drawShadowVolume(kIdentity, kLightPosition, Mat4x4f::identity());
                }).empty());
}

struct PolygonNormalCase {
    const char* name;
    std::vector<int> coordIndex;
    // Whether kGivenNormals are handed over in a Normal node.
    bool withNormal;  // kGivenNormals in a Normal node
    // The file's normalIndex, one entry per polygon; empty means polygon f takes normal f.
    std::vector<int> normalIndex;
    // The expected colour, and so normal, of each drawn triangle: a quad contributes two equal
    // entries.
    std::vector<Vec3f> triangleNormals;  // as drawn: k - 2 triangles for k corners
};

// None of them is the flat normal of a polygon of kNormalPoints.
const Vec3f kGivenA(0.6f, 0.8f, 0.0f);
// Each is a unit vector: 0.6² + 0.8² = 1.
const Vec3f kGivenB(0.0f, 0.6f, 0.8f);
const Vec3f kGivenC(0.8f, 0.0f, 0.6f);
const std::vector<Vec3f> kGivenNormals = {kGivenA, kGivenB, kGivenC};

// Polygons count from zero including empty ones: in EmptyPolygonsCount the leading empty polygon
// takes kGivenA, the triangle kGivenB, the empty one between two negatives kGivenC, and the quad,
// past the three normals, its flat kRight.
const PolygonNormalCase kPolygonNormalCases[] = {
    {"InPolygonOrderWithoutAnIndex", {0, 1, 2, -1, 3, 4, 5, 6, -1}, true, {}, {kGivenA, kGivenB, kGivenB}},
    {"ThroughTheIndex", {0, 1, 2, -1, 3, 4, 5, 6, -1}, true, {2, 0}, {kGivenC, kGivenA, kGivenA}},
    {"CornersOutsideThePointsAreLeftOut", {0, 99, 1, 2, -1, 3, 4, 5, 6}, true, {1, 1}, {kGivenB, kGivenB, kGivenB}},
    {"OutOfRangeOrNegativeKeepsTheFlatNormal",
     {0, 1, 2, -1, 3, 4, 5, 6, -1, 0, 1, 2},
     true,
     {3, -1, 1},
     {kUp, kRight, kRight, kGivenB}},
    {"AShortIndexLeavesTheRestFlat", {0, 1, 2, -1, 3, 4, 5, 6, -1, 0, 1, 2}, true, {1}, {kGivenB, kRight, kRight, kUp}},
    {"MorePolygonsThanNormals",
     {0, 1, 2, -1, 3, 4, 5, 6, -1, 0, 1, 2, -1, 3, 4, 5},
     true,
     {},
     {kGivenA, kGivenB, kGivenB, kGivenC, kRight}},
    {"EmptyPolygonsCount", {-1, 0, 1, 2, -1, -1, 3, 4, 5, 6}, true, {}, {kGivenB, kRight, kRight}},
    {"WithoutANormalTheFlatNormals", {0, 1, 2, -1, 3, 4, 5, 6, -1}, false, {}, {kUp, kRight, kRight}},
    // The index names normals that were never given: the made ones light every polygon.
    {"WithoutANormalTheIndexNamesNone", {0, 1, 2, -1, 3, 4, 5, 6, -1}, false, {3, 0}, {kUp, kRight, kRight}},
};

// A face set whose normals are not per vertex gives every corner of polygon f the
// normal its entry f names, and the flat normal where that names none. Three
// lights along x, y and z, one colour channel each, make a corner's colour its
// normal.
TEST_F(FaceSetGL, NormalsPerPolygonGoToEveryCornerOfTheirPolygon)
{
    // All lighting and matrix state is saved here and restored at the end, so later tests see the
    // fixture's state.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A box around the points of kNormalPoints, so every triangle lands inside the view.
    glOrtho(-5.0, 5.0, -5.0, 5.0, -5.0, 5.0);
    glMatrixMode(GL_MODELVIEW);
    glRotatef(30.0f, 1.0f, 1.0f, 0.0f);  // no polygon seen edge on
    glEnable(GL_LIGHTING);
    // With no ambient or specular light and a white diffuse material, only the diffuse term n · l
    // of each light is left.
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, none);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    // Lights 3 to 7 are switched off so nothing else adds to the colour.
    for (int axis = 0; axis < 8; ++axis) {
        const GLenum light = GLenum(GL_LIGHT0 + axis);
        if (axis >= 3) {
            glDisable(light);
            continue;
        }
        // w = 0 makes each light directional along one axis: red = n · x, green = n · y, blue = n
        // · z, which equals the normal because every normal here is a unit vector with no negative
        // component.
        GLfloat direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        GLfloat colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        direction[axis] = 1.0f;
        colour[axis] = 1.0f;
        glLightfv(light, GL_POSITION, direction);  // turned with the face set
        glLightfv(light, GL_DIFFUSE, colour);
        glLightfv(light, GL_AMBIENT, none);
        glLightfv(light, GL_SPECULAR, none);
        glEnable(light);
    }

    for (const PolygonNormalCase& c : kPolygonNormalCases) {
        SCOPED_TRACE(c.name);
        IndexedFaceSet faceSet;
        faceSet.coord = new Coordinate();
        faceSet.coord->point = kNormalPoints;
        faceSet.coordIndex = c.coordIndex;
        if (c.withNormal) {
            faceSet.normal = new Normal();
            faceSet.normal->vector = kGivenNormals;
        }
        faceSet.normalIndex = c.normalIndex;
        faceSet.normalPerVertex = false;
        faceSet.finish();
        // The first draw only compiles; the captured second draw gives the corner colours.
        faceSet.draw();
        const FeedbackCapture drawn = captureFeedback([&faceSet] { faceSet.draw(); });
        ASSERT_EQ(drawn.polygons.size(), c.triangleNormals.size());
        for (size_t t = 0; t < drawn.polygons.size(); ++t) {
            SCOPED_TRACE("triangle " + std::to_string(t));
            ASSERT_EQ(drawn.polygons[t].size(), 3u);
            for (const FeedbackCorner& corner : drawn.polygons[t]) {
                // Each corner of a triangle must carry its polygon's normal as its colour, not a
                // blend of different normals.
                expectNear(Vec3f(corner.color.x, corner.color.y, corner.color.z), c.triangleNormals[t]);
            }
        }
    }

    glMatrixMode(GL_PROJECTION);
    // Restores the projection before the modelview and attributes, in the reverse order of the
    // pushes.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// The list as one GL_POLYGON per polygon, every corner with what its entries name:
// the pixels the compiled face set must give.
GLuint polygonPerPolygonList(const IndexedFaceSet& set)
{
    // The tex position counts corners only, while normalIndex is read by position in coordIndex,
    // negatives included, which is how a per-vertex normalIndex mirrors coordIndex.
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    const std::vector<Vec3f>& points = set.coord->point;
    size_t texPosition = 0;
    // A GL_POLYGON is opened ahead of time and reopened after every negative entry; a trailing -1
    // leaves one empty begin/end pair.
    glBegin(GL_POLYGON);
    for (size_t i = 0; i < set.coordIndex.size(); ++i) {
        const int e = set.coordIndex[i];
        if (e < 0) {
            glEnd();
            glBegin(GL_POLYGON);
            continue;
        }
        const size_t texEntry = texPosition++;
        if (set.texCoord && texEntry < set.texCoordIndex.size()) {
            const int t = set.texCoordIndex[texEntry];
            if (t >= 0 && size_t(t) < set.texCoord->point.size()) {
                glTexCoord2f(set.texCoord->point[t].x, set.texCoord->point[t].y);
            }
        }
        if (i < set.normalIndex.size()) {
            const int n = set.normalIndex[i];
            // normalIndex is only non-empty in fields that also have a Normal, so `normal` is set
            // whenever this is reached.
            if (n >= 0 && size_t(n) < set.normal->vector.size()) {
                const Vec3f& v = set.normal->vector[n];
                glNormal3f(v.x, v.y, v.z);
            }
        }
        // Corners are not range-checked here; every field index names its own point.
        glVertex3f(points[e].x, points[e].y, points[e].z);
    }
    glEnd();
    glEndList();
    return list;
}

// FlatNormals has no Normal node; SmoothNormalsWithoutIndex gives normals and texture coordinates
// but no normalIndex; SomeWithoutNormal drops a quarter of the normal entries and has no texture.
enum class Corners { FlatNormals, SmoothNormalsAndTexture, SomeWithoutNormal, SmoothNormalsWithoutIndex };

// Polygons of 3 to 7 corners over a 7 x 5 grid, bent out of their planes, wound
// either way, with every corner a point of its own.
IndexedFaceSet* makePolygonField(Corners corners)
{
    IndexedFaceSet* set = new IndexedFaceSet();
    set->coord = new Coordinate();
    if (corners != Corners::FlatNormals) {
        set->normal = new Normal();
    }
    if (corners == Corners::SmoothNormalsAndTexture || corners == Corners::SmoothNormalsWithoutIndex) {
        set->texCoord = new TextureCoordinate();
    }
    // 35 cells, row by row; the cell number varies corner count, winding and the starting angle.
    int cell = 0;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 7; ++column, ++cell) {
            // cell % 5 gives 3 to 7 corners, so cell 0 is a triangle and cell 4 a heptagon.
            const int count = 3 + cell % 5;
            // Every third cell, 0, 3, 6 and so on, runs clockwise, so both windings are drawn.
            const float turn = cell % 3 == 0 ? -1.0f : 1.0f;
            for (int k = 0; k < count; ++k) {
                const float angle = turn * float(k) * 6.2831853f / float(count) + 0.3f * float(cell);
                // Corners lie 0.48 from the cell centre (column - 3, row - 2), and z waves with
                // the angle, so polygons are bent out of their planes.
                const Vec3f point(float(column) - 3.0f + 0.48f * std::cos(angle), float(row) - 2.0f + 0.48f * std::sin(angle),
                                  0.25f * std::sin(3.0f * angle + float(cell)));
                // Each corner is a new point, so point, normal and texture entries all share this
                // one index.
                const int index = int(set->coord->point.size());
                set->coord->point.push_back(point);
                set->coordIndex.push_back(index);
                if (set->normal) {
                    // Every corner where (cell + k) % 4 == 1, e.g. corner 1 of cell 0, gets -1
                    // instead of a normal.
                    const bool missing = corners == Corners::SomeWithoutNormal && (cell + k) % 4 == 1;
                    // Without an index the normals still go in point order, so a corner can find
                    // its normal by its point.
                    if (corners != Corners::SmoothNormalsWithoutIndex) {
                        set->normalIndex.push_back(missing ? -1 : index);
                    }
                    // Each normal tilts out from the cell centre: (cos, sin, 2) normalised.
                    set->normal->vector.push_back(normalize(Vec3f(std::cos(angle), std::sin(angle), 2.0f)));
                }
                if (set->texCoord) {
                    set->texCoordIndex.push_back(index);
                    set->texCoord->point.push_back(Vec2f(point.x * 0.37f, point.y * 0.41f + point.z));
                }
            }
            set->coordIndex.push_back(-1);
            // Keeps normalIndex in step with coordIndex, negative for negative.
            if (set->normal && corners != Corners::SmoothNormalsWithoutIndex) {
                set->normalIndex.push_back(-1);
            }
        }
    }
    set->finish();
    return set;
}

// A lit, textured view of the field from above and to the side.
void setUpFieldView(GLuint texture)
{
    setUpLitView(0.6, 6.5f);
    glRotatef(-35.0f, 1.0f, 0.2f, 0.0f);
    // Polygons wound the other way show their backs, so both sides are lit.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const GLfloat grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, grey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, none);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 20.0f);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    // The texture colour is multiplied by the lit colour, so a wrong normal or texture coordinate
    // both show in the pixels.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// A 16 × 16 RGBA texture whose colour changes from texel to texel, so a shifted texture coordinate
// changes pixels.
GLuint makeCheckerTexture()
{
    std::vector<unsigned char> texels;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const unsigned char c = (x + y) % 2 ? 255 : 60;
            texels.insert(texels.end(), {c, static_cast<unsigned char>(255 - c / 2), static_cast<unsigned char>(x * 16), 255});
        }
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Linear filters without mipmaps; a mipmapping min filter would leave the single-level texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return texture;
}

struct PixelCase {
    const char* name;
    Corners corners;
    // Needed where the field under test has no normalIndex to write out.
    Corners reference;  // the field whose lists say what to draw, written out
};

// Each field is compared with a reference field of the same corners, normals and texture
// coordinates.
const PixelCase kPixelCases[] = {
    {"FlatNormals", Corners::FlatNormals, Corners::FlatNormals},
    {"SmoothNormalsAndTexture", Corners::SmoothNormalsAndTexture, Corners::SmoothNormalsAndTexture},
    {"SomeCornersWithoutNormal", Corners::SomeWithoutNormal, Corners::SomeWithoutNormal},
    // Each corner takes the normal of its point, as if normalIndex were coordIndex.
    {"SmoothNormalsWithoutIndex", Corners::SmoothNormalsWithoutIndex, Corners::SmoothNormalsAndTexture},
};

// The compiled list draws exactly the pixels of one polygon per polygon, and leaves
// GL's current normal and texture coordinate as those would.
TEST_F(FaceSetGL, CompiledPolygonsGiveThePixelsOfOnePolygonEach)
{
    // One texture for all cases, deleted after the loop.
    const GLuint texture = makeCheckerTexture();
    for (const PixelCase& c : kPixelCases) {
        SCOPED_TRACE(c.name);
        IndexedFaceSet* field = makePolygonField(c.corners);
        // A second field is built for the reference, so the list is written from its entries and
        // not from what `finish` did to the tested one.
        const GLuint reference = polygonPerPolygonList(*makePolygonField(c.reference));
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        setUpFieldView(texture);

        const auto render = [](const std::function<void()>& drawing) {
            // Both are set before each draw, so the state compared afterwards is what the drawing
            // left behind.
            glNormal3f(0.0f, 0.0f, 1.0f);
            glTexCoord2f(0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            drawing();
            const std::array<float, 16> normal = floatState(GL_CURRENT_NORMAL);
            const std::array<float, 16> texCoord = floatState(GL_CURRENT_TEXTURE_COORDS);
            // The pixels are followed by 12 bytes of current normal and 8 of texture coordinate,
            // 20 bytes in all.
            std::vector<unsigned char> pixels = readPixelBytes(0, 0, 320, 240, GL_RGBA);
            pixels.insert(pixels.end(), reinterpret_cast<const unsigned char*>(normal.data()),
                          reinterpret_cast<const unsigned char*>(normal.data() + 3));
            pixels.insert(pixels.end(), reinterpret_cast<const unsigned char*>(texCoord.data()),
                          reinterpret_cast<const unsigned char*>(texCoord.data() + 2));
            return pixels;
        };
        // The reference is drawn first, with the same view and cleared buffers.
        const std::vector<unsigned char> expected = render([reference] { glCallList(reference); });
        // The first draw only compiles; the rendered second draw is the one compared.
        field->draw();
        const std::vector<unsigned char> actual = render([field] { field->draw(); });
        // Pops the view's attributes before the next case sets its own.
        glPopAttrib();

        ASSERT_EQ(actual.size(), expected.size());
        size_t differing = 0;
        size_t covered = 0;
        // Only the 320 × 240 RGBA pixels; the 20 state bytes after them are compared below.
        for (size_t i = 0; i < 320 * 240 * 4; i += 4) {
            differing += !std::equal(&actual[i], &actual[i] + 4, &expected[i]);
            // Non-black reference pixels show how much of the view the field covers.
            covered += expected[i] != 0 || expected[i + 1] != 0 || expected[i + 2] != 0;
        }
        EXPECT_EQ(differing, 0u);
        // 320 × 240 / 5 = 15360 pixels, so an empty or clipped field cannot pass by drawing
        // nothing.
        EXPECT_GT(covered, 320u * 240u / 5u) << "the field must fill much of the view";
        // The last 20 bytes hold the current normal and texture coordinate after each draw.
        EXPECT_TRUE(std::equal(actual.end() - 20, actual.end(), expected.end() - 20))
            << "current normal or texture coordinate";
    }
    glDeleteTextures(1, &texture);
}

// ---- Shadow volumes ------------------------------------------------------------

TEST_F(FaceSetGL, FacesTowardsTheLightAreLitAndALightInThePlaneIsNot)
{
    IndexedFaceSet* box = makeBrickBox();
    // Faces +z, +x and +y are lit, so the light lies beyond the box on all three positive axes.
    box->markLitFaces(kLightPosition);
    EXPECT_EQ(litFlags(*box), (std::vector<bool>{true, false, true, true, false, false}));
    // In the plane of the +x face (x = 0.1) and in front of +y and +z.
    box->markLitFaces(Vec3f(0.1f, 5, 5));
    EXPECT_EQ(litFlags(*box), (std::vector<bool>{true, false, false, true, false, false}));
}

// The brick at the origin: a wall over each box edge between a lit and an unlit face.
std::vector<Polygon> brickWallsAtOrigin(const IndexedFaceSet& box, const Vec3f& light)
{
    // The lit faces +z, +x and +y meet the unlit ones on six edges. Each edge runs in its lit
    // face's winding, e.g. 3 → 2 of the +z face where it meets -y; the list is in the order the
    // walls are expected to come out.
    const std::vector<Vec3f>& p = box.coord->point;
    return {wall(p[3], p[2], light), wall(p[0], p[3], light), wall(p[2], p[6], light),
            wall(p[6], p[5], light), wall(p[5], p[4], light), wall(p[4], p[0], light)};
}

// Identity modelview and inverse camera: the walls come from kLightPosition as given.
TEST_F(FaceSetGL, BrickAtTheOriginDrawsSixWallsFacingOut)
{
    IndexedFaceSet* box = makeBrickBox();
    const std::vector<Polygon> walls =
        captureQuads([box] { box->drawShadowVolume(kIdentity, kLightPosition, Mat4x4f::identity()); });
    expectSameWalls(walls, brickWallsAtOrigin(*box, kLightPosition));
    expectFrontsFaceOut(walls);
    expectWatertight(walls);
}

// A camera and a placement as GL builds them: the item's modelview is camera times
// placement, the inverse camera is kept row by row.
struct Placement {
    // Column-major, as read back from GL.
    float modelview[16] = {};
    // The inverse of the camera matrix alone, built with invertAffine.
    Mat4x4f inverseCamera;
};

Placement placeUnderCamera(const std::function<void()>& place)
{
    Placement placement;
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The camera: two turns and a move back by (3, 4, 20), read back before any placement.
    glRotatef(25, 1, 0, 0);
    glRotatef(-40, 0, 1, 0);
    glTranslatef(-3, -4, -20);
    float camera[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, camera);
    placement.inverseCamera = invertAffine(Mat4x4f(camera));
    // Multiplies the placement onto the camera, so modelview is camera times placement.
    place();
    glGetFloatv(GL_MODELVIEW_MATRIX, placement.modelview);
    // The capture that follows draws with an identity modelview again, so walls compare against
    // the brick at the origin.
    glLoadIdentity();
    return placement;
}

// The test expects the same walls as at the origin: moving the brick leaves the light at the same
// offset from it.
TEST_F(FaceSetGL, AMovedBrickKeepsTheLightAtTheSameOffset)
{
    IndexedFaceSet* box = makeBrickBox();
    const Placement moved = placeUnderCamera([] { glTranslatef(5, 0, 5); });
    const std::vector<Polygon> walls =
        captureQuads([&] { box->drawShadowVolume(moved.modelview, kLightPosition, moved.inverseCamera); });
    expectSameWalls(walls, brickWallsAtOrigin(*box, kLightPosition));
}

// Turning the brick turns the light the other way in the brick's own frame.
TEST_F(FaceSetGL, ATurnedBrickSeesTheLightTurnedBack)
{
    IndexedFaceSet* box = makeBrickBox();
    const Placement turned = placeUnderCamera([] {
        glTranslatef(5, 0, 5);
        glRotatef(90, 0, 1, 0);
    });
    const std::vector<Polygon> walls =
        captureQuads([&] { box->drawShadowVolume(turned.modelview, kLightPosition, turned.inverseCamera); });
    // (13, 10, 8) turned -90 degrees about y: the +z, +y and -x faces see it.
    EXPECT_EQ(litFlags(*box), (std::vector<bool>{true, false, false, true, true, false}));
    const Vec3f light(-8, 10, 13);
    box->markLitFaces(light);
    // The expected walls come from the silhouette drawn directly with the turned-back light.
    const std::vector<Polygon> expected = captureQuads([&] { box->drawSilhouetteQuads(light); });
    EXPECT_EQ(expected.size(), 6u);
    expectSameWalls(walls, expected);
}

// A single quad's four edges have no neighbour, so although it is lit, none of them is a
// silhouette edge.
TEST_F(FaceSetGL, OpenEdgesAndCornersAtTheLightGiveNoWall)
{
    IndexedFaceSet* single = makeFaceSet({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, -1}, true);
    EXPECT_TRUE(captureQuads([single] {
                    single->drawShadowVolume(kIdentity, kLightPosition, Mat4x4f::identity());
                }).empty());
    EXPECT_TRUE(single->faces[0]->lit);

    // Only the +z face lit, the light on its corner 3: the two walls through that
    // corner are left out, the other two stay, and nothing is NaN.
    IndexedFaceSet* box = makeBrickBox();
    // Only the +z face is lit, set by hand rather than by markLitFaces.
    for (size_t f = 0; f < box->faces.size(); ++f) {
        box->faces[f]->lit = f == 0;
    }
    const Vec3f corner = box->coord->point[3];
    const std::vector<Polygon> walls = captureQuads([&] { box->drawSilhouetteQuads(corner); });
    const std::vector<Vec3f>& p = box->coord->point;
    // Edges 3 → 2 and 0 → 3 meet at the light, so a ray from it has no direction; only 2 → 1 and 1
    // → 0 remain.
    expectSameWalls(walls, {wall(p[2], p[1], corner), wall(p[1], p[0], corner)});
}

TEST_F(FaceSetGL, ClosedMeshesGiveWatertightVolumes)
{
    const struct {
        const char* name;
        IndexedFaceSet* mesh;
    } meshes[] = {{"tetrahedron", makeTetrahedron()},
                  {"cube", makeBox(1, 1, 1)},
                  {"pentagonal prism", makePentagonalPrism()}};
    // Lights from three directions, some close to the plane of a face.
    const Vec3f lights[] = {kLightPosition, Vec3f(-3, -4, 0.5f), Vec3f(0.3f, -6, 0.2f)};
    for (const auto& m : meshes) {
        for (const Vec3f& light : lights) {
            SCOPED_TRACE(std::string(m.name) + " lit from (" + std::to_string(light.x) + ", " +
                         std::to_string(light.y) + ", " + std::to_string(light.z) + ")");
            IndexedFaceSet* mesh = m.mesh;
            const std::vector<Polygon> walls =
                captureQuads([&] { mesh->drawShadowVolume(kIdentity, light, Mat4x4f::identity()); });
            // A closed mesh lit from outside has at least three silhouette edges around it.
            EXPECT_GE(walls.size(), 3u);
            expectWatertight(walls);
        }
    }
}

}  // namespace
