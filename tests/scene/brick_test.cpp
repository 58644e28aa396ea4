/*
 * Tests the brick. load sets its bounds from the size. draw compiles a display list once, sets a
 * material from a colour table and adds the box's shadow geometry to renderList on each call. What
 * the list draws is checked by rendering orthographic views over black with photograph and reading
 * colour and depth back into a Picture. Picture turns pixels into brick coordinates, and
 * regionsAtHeight and extentAtHeight gather the pixels at one height into stud caps and box
 * outlines. The BrickGL fixture clears renderList around each test and draws unlit unless a test
 * turns lighting on, while toXml and signOf are checked without GL.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene/brick.h"
#include "scene/facesets.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

// Compares component by component, with a tolerance of 1e-6 for float rounding in the computed
// corners.
void expectVec(const Vec3f& actual, const Vec3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// This GL's feedback mode loses or crashes on display lists that hold several
// primitives, so what the brick's list draws is read back from the frame instead:
// orthographic views of the square -0.5..0.5, depth -1..1.
enum class View { Front, Above, Below };

struct Picture {
    View view = View::Front;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;
    std::vector<float> depth;

    // Depth is cleared to 1.0 before drawing, so any pixel with depth below 1 was covered by the
    // brick.
    bool drawn(int px, int py) const { return depth[size_t(py) * size_t(width) + size_t(px)] < 1.0f; }
    // Red byte of a pixel, four bytes per pixel in row order.
    unsigned char red(int px, int py) const { return rgba[(size_t(py) * size_t(width) + size_t(px)) * 4]; }
    // The brick's coordinates of a pixel's centre: the two across the view and the one along it.
    Vec3f position(int px, int py) const
    {
        // The ortho volume -0.5..0.5 spans the viewport, so pixel centre px maps to -0.5 + (px +
        // 0.5) / width; with width 100, pixel 0 gives -0.495.
        const float across = -0.5f + (float(px) + 0.5f) / float(width);
        const float up = -0.5f + (float(py) + 0.5f) / float(height);
        // glOrtho with near -1 and far 1 puts window depth 0 at +1 and depth 1 at -1 along the
        // view, e.g. depth 0.48 gives 0.04.
        const float toward = 1.0f - 2.0f * depth[size_t(py) * size_t(width) + size_t(px)];
        // Undoes applyView: rotating 90 degrees about x sends the brick's (x, y, z) to (x, -z, y)
        // in view coordinates, so from above the depth is y and up is -z; from below y is minus
        // the depth and z is up.
        switch (view) {
        case View::Above:
            return Vec3f(across, toward, -up);
        case View::Below:
            return Vec3f(across, -toward, up);
        default:
            return Vec3f(across, up, toward);
        }
    }
    // The pixel that shows a point of the brick.
    std::pair<int, int> pixelOf(const Vec3f& p) const
    {
        // Inverse of position's mapping across the view, truncated to a pixel index; no depth is
        // needed because only the pixel is sought.
        const float up = view == View::Above ? -p.z : (view == View::Below ? p.z : p.y);
        return {int((p.x + 0.5f) * float(width)), int((up + 0.5f) * float(height))};
    }
};

void applyView(View view)
{
    // Resets the modelview so each view starts from the brick's own axes; a light position set
    // afterwards is taken in brick coordinates too.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (view == View::Above) {
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    } else if (view == View::Below) {
        glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
    }
}

// Draws the brick alone over black and reads colour and depth back.
Picture photograph(PlokObject& brick, View view)
{
    Picture picture;
    picture.view = view;
    GLint viewport[4] = {};
    // The picture covers the whole current viewport.
    glGetIntegerv(GL_VIEWPORT, viewport);
    picture.width = viewport[2];
    picture.height = viewport[3];
    glMatrixMode(GL_PROJECTION);
    // Saves the caller's projection; it is popped after the read-back.
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-0.5, 0.5, -0.5, 0.5, -1.0, 1.0);
    applyView(view);
    glEnable(GL_DEPTH_TEST);
    // GL_LESS against a depth cleared to 1.0 keeps the nearest face and leaves undrawn pixels at
    // exactly 1, which drawn relies on.
    glDepthFunc(GL_LESS);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    brick.draw();
    // Waits for drawing to finish before the back buffer is read.
    glFinish();
    glReadBuffer(GL_BACK);
    picture.rgba = readPixelBytes(viewport[0], viewport[1], picture.width, picture.height, GL_RGBA);
    picture.depth = readDepths(viewport[0], viewport[1], picture.width, picture.height);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // Leaves the modelview at identity, not at the caller's matrix.
    glLoadIdentity();
    return picture;
}

// A connected patch of pixels: centroid is the mean brick position of its pixels, and area is
// their count times one pixel's share of the view.
struct Region {
    Vec3f centroid;
    float area = 0.0f;
};

// Four-connected regions of the pixels seen at the given height.
std::vector<Region> regionsAtHeight(const Picture& picture, float height)
{
    // The view is 1 x 1 in brick units, so each pixel covers 1 / (width * height) of it.
    const float pixelArea = 1.0f / float(picture.width) / float(picture.height);
    std::vector<char> visited(size_t(picture.width) * size_t(picture.height), 0);
    // A pixel qualifies if it lies in the picture, was drawn, isn't yet claimed and lies within
    // 1e-3 of the height along the brick's y.
    auto wanted = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < picture.width && py < picture.height && picture.drawn(px, py) &&
               !visited[size_t(py) * size_t(picture.width) + size_t(px)] &&
               std::fabs(picture.position(px, py).y - height) < 1e-3f;
    };
    std::vector<Region> regions;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!wanted(x, y)) {
                continue;
            }
            Region region;
            int count = 0;
            std::vector<std::pair<int, int>> open = {{x, y}};
            // Marked when pushed rather than when popped, so no pixel enters the stack twice and
            // count stays exact.
            visited[size_t(y) * size_t(picture.width) + size_t(x)] = 1;
            while (!open.empty()) {
                const auto [px, py] = open.back();
                open.pop_back();
                region.centroid += picture.position(px, py);
                ++count;
                // Four neighbours only, so caps that touch only at a corner stay separate regions.
                for (const auto& [nx, ny] : {std::pair{px + 1, py}, {px - 1, py}, {px, py + 1}, {px, py - 1}}) {
                    if (wanted(nx, ny)) {
                        visited[size_t(ny) * size_t(picture.width) + size_t(nx)] = 1;
                        open.push_back({nx, ny});
                    }
                }
            }
            // count is at least 1, since the seed pixel always counts.
            region.centroid = region.centroid / float(count);
            region.area = float(count) * pixelArea;
            regions.push_back(region);
        }
    }
    return regions;
}

// The box of the pixels seen at the given height, on the two axes across the view.
void extentAtHeight(const Picture& picture, float height, Vec3f& lower, Vec3f& upper)
{
    // Starts outside the -0.5..0.5 view so the first matching pixel replaces both; if none match,
    // lower stays above upper.
    lower = Vec3f(1, 1, 1);
    upper = Vec3f(-1, -1, -1);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (picture.drawn(x, y) && std::fabs(picture.position(x, y).y - height) < 1e-3f) {
                const Vec3f p = picture.position(x, y);
                lower = Vec3f(std::min(lower.x, p.x), std::min(lower.y, p.y), std::min(lower.z, p.z));
                upper = Vec3f(std::max(upper.x, p.x), std::max(upper.y, p.y), std::max(upper.z, p.z));
            }
        }
    }
}

// Resets to an unlit white drawing state and empties renderList before and after each test, so its
// entries come only from that test's draws.
class BrickGL : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        renderList.clear();
    }
    void TearDown() override
    {
        renderList.clear();
        GLStateTest::TearDown();
    }
};

// load runs before the brick is returned, so callers can draw at once; color defaults to 9.
PlokObject makeBrick(const Vec3f& size, int color = 9)
{
    PlokObject brick;
    brick.size = size;
    brick.color = color;
    brick.load();
    return brick;
}

TEST_F(BrickGL, BoundsAndStudsFollowTheSize)
{
    struct Case {
        const char* name;
        Vec3f size;
        Vec3f half;  // of the box
        std::vector<float> studX;
        std::vector<float> studZ;
    };
    // half is 0.1 per unit of size across x and z and 0.04 per unit along y, so 2 x 3 x 4 gives
    // 0.2, 0.12, 0.4. Studs start 0.1 in from the lower edge and step 0.2, so 1.5 studs across
    // gives -0.05 and 0.15, the second centred on the edge.
    const Case cases[] = {
        {"2 x 3 x 4", Vec3f(2, 3, 4), Vec3f(0.2f, 0.12f, 0.4f), {-0.1f, 0.1f}, {-0.3f, -0.1f, 0.1f, 0.3f}},
        {"1 x 1 x 1", Vec3f(1, 1, 1), Vec3f(0.1f, 0.04f, 0.1f), {0.0f}, {0.0f}},
        {"1.5 studs across", Vec3f(1.5f, 3, 1), Vec3f(0.15f, 0.12f, 0.1f), {-0.05f, 0.15f}, {0.0f}},
    };
    // A pentagon of radius 0.06, corners at the multiples of 72 degrees.
    const float capArea = 2.5f * 0.06f * 0.06f * std::sin(2.0f * 3.14159265f / 5.0f);
    // Pixel centres fall up to half a pixel inside the edges.
    const float pixel = 0.005f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlokObject brick = makeBrick(c.size);
        expectVec(brick.boundsMin, Vec3f(-c.half.x, -c.half.y, -c.half.z));
        // The top bound lies a little above the box top, while the stud caps stand higher still,
        // at half.y + 0.04.
        expectVec(brick.boundsMax, Vec3f(c.half.x, c.half.y + 0.08f / 12.0f, c.half.z));

        const Picture above = photograph(brick, View::Above);
        // Stud caps are flat at 0.04 above the box top, so from above they show as regions at that
        // height.
        std::vector<Region> caps = regionsAtHeight(above, c.half.y + 0.04f);
        // Together with each cap matching some expected position below, the count check catches
        // extra or missing studs.
        ASSERT_EQ(caps.size(), c.studX.size() * c.studZ.size());
        std::vector<std::pair<float, float>> expected;
        for (float x : c.studX) {
            for (float z : c.studZ) {
                expected.push_back({x, z});
            }
        }
        for (const Region& cap : caps) {
            // The 8% tolerance leaves room for the pixel edges of a small shape.
            EXPECT_NEAR(cap.area, capArea, 0.08f * capArea);
            const bool found = std::any_of(expected.begin(), expected.end(), [&](const std::pair<float, float>& e) {
                return std::fabs(cap.centroid.x - e.first) < 0.003f && std::fabs(cap.centroid.z - e.second) < 0.003f;
            });
            EXPECT_TRUE(found) << "stud at " << cap.centroid.x << " " << cap.centroid.z;
        }
        // The studs stand on the box's top; the box spans the half extents.
        Vec3f lower;
        Vec3f upper;
        // The box top seen from above and its bottom seen from below must both span the half
        // extents.
        extentAtHeight(above, c.half.y, lower, upper);
        EXPECT_NEAR(lower.x, -c.half.x, pixel);
        EXPECT_NEAR(upper.x, c.half.x, pixel);
        EXPECT_NEAR(lower.z, -c.half.z, pixel);
        EXPECT_NEAR(upper.z, c.half.z, pixel);
        const Picture below = photograph(brick, View::Below);
        extentAtHeight(below, -c.half.y, lower, upper);
        EXPECT_NEAR(lower.x, -c.half.x, pixel);
        EXPECT_NEAR(upper.x, c.half.x, pixel);
        EXPECT_NEAR(lower.z, -c.half.z, pixel);
        EXPECT_NEAR(upper.z, c.half.z, pixel);
    }
}

// Studs face inward, in normals and winding alike: under one-sided light their outer
// sides are dark where the light falls, and only the two-sided model (which reverses
// the normals of back faces) lights them. The box faces outward either way.
TEST_F(BrickGL, StudsShowTheirOutsideOnlyUnderTwoSidedLight)
{
    struct Case {
        const char* name;
        View view;
        bool twoSided;
        Vec3f toLight;  // in the brick's coordinates
        Vec3f point;
        bool bright;
    };
    // A 1 x 1 x 1 brick: box top at y 0.04, stud of radius 0.06 up to 0.08. Seen from
    // the front, the near wall at x 0.04 faces +x and the one at x -0.04 faces -x.
    const Case cases[] = {
        {"cap, one-sided", View::Above, false, Vec3f(0, 1, 0), Vec3f(0, 0.08f, 0), false},
        {"cap, two-sided", View::Above, true, Vec3f(0, 1, 0), Vec3f(0, 0.08f, 0), true},
        {"box top, one-sided", View::Above, false, Vec3f(0, 1, 0), Vec3f(0.08f, 0.04f, 0.08f), true},
        {"box top, two-sided", View::Above, true, Vec3f(0, 1, 0), Vec3f(0.08f, 0.04f, 0.08f), true},
        {"wall towards the light, one-sided", View::Front, false, Vec3f(1, 0, 0), Vec3f(0.04f, 0.06f, 0), false},
        {"wall towards the light, two-sided", View::Front, true, Vec3f(1, 0, 0), Vec3f(0.04f, 0.06f, 0), true},
        {"wall away from the light, one-sided", View::Front, false, Vec3f(1, 0, 0), Vec3f(-0.04f, 0.06f, 0), true},
        {"wall away from the light, two-sided", View::Front, true, Vec3f(1, 0, 0), Vec3f(-0.04f, 0.06f, 0), false},
    };
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Colour 15 has a white diffuse, so the red byte follows the diffuse light alone.
        PlokObject brick = makeBrick(Vec3f(1, 1, 1), 15);
        glEnable(GL_LIGHTING);
        for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) {
            glDisable(light);
        }
        glEnable(GL_LIGHT0);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, c.twoSided ? GL_TRUE : GL_FALSE);
        // With ambient and specular black, an unlit face reads near 0 and a lit face shows diffuse
        // light only.
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT0, GL_SPECULAR, black);
        applyView(c.view);
        // w = 0 makes a directional light; set after applyView, its direction is in the brick's
        // coordinates.
        const float direction[4] = {c.toLight.x, c.toLight.y, c.toLight.z, 0};
        glLightfv(GL_LIGHT0, GL_POSITION, direction);

        const Picture picture = photograph(brick, c.view);
        const auto [px, py] = picture.pixelOf(c.point);
        // The point must fall on drawn brick, or the brightness check would read the background.
        ASSERT_TRUE(picture.drawn(px, py));
        if (c.bright) {
            EXPECT_GT(picture.red(px, py), 100);
        } else {
            EXPECT_LT(picture.red(px, py), 30);
        }
    }
}

TEST_F(BrickGL, MaterialComesFromTheColourTable)
{
    struct Case {
        int color;
        Vec3f diffuse;
        Vec3f specular;
    };
    const Case cases[] = {
        {9, Vec3f(1, 0, 0), Vec3f(0.8f, 0, 0)},
        {0, Vec3f(0.2f, 0.2f, 0.2f), Vec3f(0.16f, 0.16f, 0.16f)},
        {7, Vec3f(0.670588f, 0.992157f, 0.976471f), Vec3f(0.536471f, 0.793725f, 0.781176f)},
        {15, Vec3f(1, 1, 1), Vec3f(0.8f, 0.8f, 0.8f)},
        // Outside the table: colour 0.
        {16, Vec3f(0.2f, 0.2f, 0.2f), Vec3f(0.16f, 0.16f, 0.16f)},
        {-1, Vec3f(0.2f, 0.2f, 0.2f), Vec3f(0.16f, 0.16f, 0.16f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.color);
        PlokObject brick = makeBrick(Vec3f(1, 1, 1), c.color);
        // Presets both faces' material and shininess to values the brick doesn't use, so what is
        // read back can only come from draw.
        const float green[4] = {0, 1, 0, 0.5f};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, green);
        glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, green);
        glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
        brick.draw();
        for (GLenum face : {GL_FRONT, GL_BACK}) {
            // Specular is 0.8 times the diffuse, e.g. 0.670588 gives 0.536471; ambient and
            // emission are black and shininess is 1, on both faces.
            const std::pair<GLenum, Vec4f> expected[] = {
                {GL_DIFFUSE, Vec4f(c.diffuse.x, c.diffuse.y, c.diffuse.z, 1)},
                {GL_SPECULAR, Vec4f(c.specular.x, c.specular.y, c.specular.z, 1)},
                {GL_AMBIENT, Vec4f(0, 0, 0, 1)},
                {GL_EMISSION, Vec4f(0, 0, 0, 1)},
            };
            for (const auto& [parameter, value] : expected) {
                float got[4] = {};
                glGetMaterialfv(face, parameter, got);
                for (int k = 0; k < 4; ++k) {
                    EXPECT_NEAR(got[k], value[k], 1e-6f) << "parameter " << parameter << ", " << k;
                }
            }
            float shininess = 0.0f;
            glGetMaterialfv(face, GL_SHININESS, &shininess);
            EXPECT_FLOAT_EQ(shininess, 1.0f);
        }
    }
}

TEST_F(BrickGL, EveryDrawRecordsTheBoxOnceAndBuildsOnce)
{
    PlokObject brick = makeBrick(Vec3f(2, 3, 4));
    glTranslatef(1, 2, 3);
    brick.draw();
    // Kept to show that the second draw reuses the list and the geometry rather than building new
    // ones.
    const GLuint list = brick.displayList;
    IndexedFaceSet* box = brick.shadowGeometry;
    glTranslatef(1, 0, 0);
    brick.draw();

    EXPECT_TRUE(brick.built);
    EXPECT_TRUE(glIsList(list));
    EXPECT_EQ(brick.displayList, list);
    EXPECT_EQ(brick.shadowGeometry, box);
    ASSERT_EQ(renderList.size(), 2u);
    // modelview is column-major, so entries 12 and 13 hold the x and y translation; x of 1 then 2
    // shows each entry stores the matrix current at its draw.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(renderList[i].geometry, box);
        EXPECT_FLOAT_EQ(renderList[i].modelview[12], 1.0f + float(i));
        EXPECT_FLOAT_EQ(renderList[i].modelview[13], 2.0f);
    }
}

TEST_F(BrickGL, ShadowGeometryIsTheClosedBox)
{
    PlokObject brick = makeBrick(Vec3f(2, 3, 4));
    brick.draw();
    const IndexedFaceSet* box = brick.shadowGeometry;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->castshadow);
    // Six quads, each closed by -1, indexing eight corners.
    EXPECT_EQ(box->coordIndex, (std::vector<int>{3, 2, 1, 0, -1, 4, 5, 6, 7, -1, 1, 2, 6, 5, -1, 0, 1, 5, 4, -1,
                                                 3, 0, 4, 7, -1, 2, 3, 7, 6, -1}));
    ASSERT_NE(box->coord, nullptr);
    ASSERT_EQ(box->coord->point.size(), 8u);
    // Corners 0 and 6 lie opposite each other on the 2 x 3 x 4 box, whose half extents are 0.2,
    // 0.12 and 0.4.
    expectVec(box->coord->point[0], Vec3f(-0.2f, 0.12f, 0.4f));
    expectVec(box->coord->point[6], Vec3f(0.2f, -0.12f, -0.4f));
    ASSERT_EQ(box->faces.size(), 6u);
    // Each of a face's four edges names another face, and that face names this one back.
    for (size_t f = 0; f < 6; ++f) {
        for (int k = 0; k < 4; ++k) {
            const int other = box->faces[f]->neighbour[k];
            ASSERT_GE(other, 0) << "face " << f << " edge " << k;
            ASSERT_LT(other, 6);
            EXPECT_NE(size_t(other), f);
            const int* back = box->faces[other]->neighbour;
            EXPECT_TRUE(std::find(back, back + 4, int(f)) != back + 4) << "face " << f << " edge " << k;
        }
    }
}

// A flat or empty box still builds; its degenerate faces take their axis, so the last
// face (towards -y, degenerate in every row) leaves (0, -1, 0) and no NaN.
TEST_F(BrickGL, FlatBoxGivesNoNaNNormal)
{
    for (const Vec3f& size : {Vec3f(0, 3, 4), Vec3f(2, 3, 0), Vec3f(0, 0, 0)}) {
        SCOPED_TRACE(testing::Message() << size.x << " " << size.y << " " << size.z);
        PlokObject brick = makeBrick(size);
        // A normal the brick doesn't use, so the current normal afterwards comes from draw's last
        // normal.
        glNormal3f(0.5f, 0.5f, 0.5f);
        brick.draw();
        float normal[3] = {};
        glGetFloatv(GL_CURRENT_NORMAL, normal);
        EXPECT_EQ(normal[0], 0.0f);
        EXPECT_EQ(normal[1], -1.0f);
        EXPECT_EQ(normal[2], 0.0f);
        // A degenerate box still records one entry per draw; clearing lets the next size start
        // from zero.
        EXPECT_EQ(renderList.size(), 1u);
        renderList.clear();
    }
}

// A red brick, lit, in front of a camera over black: red where it is, black elsewhere.
TEST_F(BrickGL, RedBrickReadsBackRed)
{
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    const int width = viewport[2];
    const int height = viewport[3];
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // A perspective camera looking at the origin from above and to one side, so three faces of the
    // brick show.
    gluPerspective(45.0, double(width) / double(height), 0.1, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(0.6, 0.8, 1.5, 0, 0, 0, 0, 1, 0);

    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) {
        glDisable(light);
    }
    glEnable(GL_LIGHT0);
    const float white[4] = {1, 1, 1, 1};
    const float black[4] = {0, 0, 0, 1};
    // w = 1 makes a positional light; set after gluLookAt, its position is in brick coordinates.
    const float position[4] = {1, 2, 3, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Colour 9 has diffuse (1, 0, 0), so lit pixels have only a red byte.
    PlokObject brick = makeBrick(Vec3f(4, 3, 2), 9);
    brick.draw();
    glFinish();

    // Where the bounding box falls on the screen.
    GLdouble model[16] = {};
    GLdouble projection[16] = {};
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double left = width;
    double right = 0;
    double bottom = height;
    double topEdge = 0;
    // Projects the eight corners of the bounds, the top raised by 0.04 so the stud caps lie
    // inside, to get the brick's screen rectangle.
    for (int corner = 0; corner < 8; ++corner) {
        const double x = corner & 1 ? brick.boundsMax.x : brick.boundsMin.x;
        const double y = corner & 2 ? brick.boundsMax.y + 0.04 : brick.boundsMin.y;
        const double z = corner & 4 ? brick.boundsMax.z : brick.boundsMin.z;
        double wx = 0, wy = 0, wz = 0;
        gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz);
        left = std::min(left, wx);
        right = std::max(right, wx);
        bottom = std::min(bottom, wy);
        topEdge = std::max(topEdge, wy);
    }
    glReadBuffer(GL_BACK);
    const std::vector<unsigned char> pixels = readPixelBytes(0, 0, width, height, GL_RGBA);

    // State is restored before any ASSERT can return early and leave the projection pushed.
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    ASSERT_LT(left, right);
    ASSERT_LT(bottom, topEdge);
    int red = 0;
    int inside = 0;
    int strayOutside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            // Red means a red byte above 40 with green and blue exactly 0; black means all three
            // are 0.
            const bool isRed = p[0] > 40 && p[1] == 0 && p[2] == 0;
            const bool isBlack = p[0] == 0 && p[1] == 0 && p[2] == 0;
            // A one-pixel margin around the rectangle is left out of both counts, for edge pixels
            // the brick only partly covers.
            if (x > left + 1 && x < right - 1 && y > bottom + 1 && y < topEdge - 1) {
                ++inside;
                red += isRed;
            } else if ((x < left - 1 || x > right + 1 || y < bottom - 1 || y > topEdge + 1) && !isBlack) {
                ++strayOutside;
            }
        }
    }
    EXPECT_EQ(strayOutside, 0);
    // The box of a box seen at an angle is mostly covered by it.
    EXPECT_GT(red, inside / 2) << red << " of " << inside;
    // The origin projects to the viewport centre, so the centre pixel must fall on the brick.
    const unsigned char* centre = &pixels[(size_t(height / 2) * size_t(width) + size_t(width / 2)) * 4];
    EXPECT_GT(centre[0], 40);
}

TEST(BrickXml, WritesIdSizeAndColour)
{
    struct Case {
        int id;
        Vec3f size;
        int color;
        const char* line;
    };
    // Sizes print with six significant digits, in exponent form for 1e-05 and 1e+06 but not for
    // 0.0001; toXml needs no load.
    const Case cases[] = {
        {3, Vec3f(2, 3, 4), 9, "  <PlokObject id=\"3\" size=\"2 3 4\" color=\"9\"/>\n"},
        {-1, Vec3f(2.5f, 1, 1.0f / 3.0f), 15, "  <PlokObject id=\"-1\" size=\"2.5 1 0.333333\" color=\"15\"/>\n"},
        {0, Vec3f(0.00001f, 1000000, 0.0001f), 0, "  <PlokObject id=\"0\" size=\"1e-05 1e+06 0.0001\" color=\"0\"/>\n"},
    };
    for (const Case& c : cases) {
        PlokObject brick;
        brick.id = c.id;
        brick.size = c.size;
        brick.color = c.color;
        EXPECT_EQ(brick.toXml(), c.line);
    }
}

TEST(BrickSign, ZeroCountsAsNegative)
{
    EXPECT_EQ(signOf(2.0f), 1.0f);
    EXPECT_EQ(signOf(0.0f), -1.0f);
    EXPECT_EQ(signOf(-3.0f), -1.0f);
}

}  // namespace
