/*
 * Checks the terrain player code end to end: loading a height map and ground image into a Terrain,
 * building its triangle mesh and vertex normals, interpolating heights, and drawing through a
 * display list in a shared GL context. gridOf fills a Terrain's fields directly for the pure
 * geometry tests, while loaded goes through loadTerrain with fixture images. drawInFeedback
 * renders in GL feedback mode and maps each corner back to world space, so triangle counts,
 * positions, colours and texture coordinates can be checked without reading pixels. Load failures
 * are death tests that run in a fresh process and match the single line printed to standard
 * output.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "player/terrain.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/hostilefiles.h"
#include "support/testsupport.h"

namespace {

// Prefixes the name with the terrain/ folder before handing it to fixturePath.
std::string terrainFixture(const std::string& name) { return fixturePath("terrain/" + name); }

// A terrain with the given grid and heights (row by row), no image involved.
std::unique_ptr<Terrain> gridOf(int columns, int rows, std::vector<float> heights, float cellX = 2.0f,
                                float cellZ = 2.0f, float originX = -20.0f, float originZ = -20.0f)
{
    // Only the grid fields are set; nothing is loaded, and callers run buildMesh themselves before
    // asking for triangles.
    auto terrain = std::make_unique<Terrain>();
    terrain->columns = columns;
    terrain->rows = rows;
    terrain->heights = std::move(heights);
    terrain->cellX = cellX;
    terrain->cellZ = cellZ;
    terrain->originX = originX;
    terrain->originZ = originZ;
    return terrain;
}

// Loads both images from the terrain fixtures but builds no mesh, so tests that count triangles
// call buildMesh first; the fixtures checked here come out with 2-unit cells and the origin at
// (-20, -20).
std::unique_ptr<Terrain> loaded(const std::string& heightMap, const std::string& ground = "ground.png")
{
    auto terrain = std::make_unique<Terrain>();
    loadTerrain(terrainFixture(heightMap).c_str(), *terrain, terrainFixture(ground).c_str());
    return terrain;
}

// Compares each component within 1e-5 and labels every failure with what, so the failing corner or
// case is named.
void expectVecNear(const Vec3f& actual, const Vec3f& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// One drawn corner: world is rebuilt from the window position and depth, while color and texCoord
// are passed on as the feedback reported them.
struct FeedbackVertex {
    Vec3f world;
    Vec4f color;
    Vec2f texCoord;
};

// values is the count the capture returned; tests read zero as nothing drawn and require it
// positive wherever something must have been drawn.
struct Feedback {
    int values = 0;
    int polygons = 0;
    std::vector<FeedbackVertex> vertices;
};

// Draws once in feedback mode through an orthographic box of +-40 on an 80 x 80
// viewport, so window x and y are world x and y plus 40 and the depth gives world z.
Feedback drawInFeedback(Terrain& terrain)
{
    // Viewport, projection and modelview are reset here so the window-to-world mapping holds
    // whatever an earlier draw set, and the terrain's own origin translation is the only transform
    // left.
    glViewport(0, 0, 80, 80);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-40.0, 40.0, -40.0, 40.0, -40.0, 40.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const FeedbackCapture capture = captureFeedback([&] { terrain.draw(); });
    Feedback feedback;
    feedback.values = capture.values;
    for (const std::vector<FeedbackCorner>& polygon : capture.polygons) {
        // The terrain must reach the feedback buffer as separate triangles; any other polygon size
        // fails here.
        EXPECT_EQ(polygon.size(), 3u);
        ++feedback.polygons;
        for (const FeedbackCorner& corner : polygon) {
            const Vec3f& w = corner.window;
            // glOrtho with near -40 and far 40 puts eye z 40 at depth 0 and eye z -40 at depth 1,
            // so z is 40(1 - 2 depth): a corner at depth 0.25 comes back at z 20. World y, the
            // height, comes back as window y minus 40.
            feedback.vertices.push_back(
                {Vec3f(w.x - 40.0f, w.y - 40.0f, 40.0f * (1.0f - 2.0f * w.z)), corner.color, corner.texCoord});
        }
    }
    return feedback;
}

// Each test leaves the shared context as it found it.
class TerrainGL : public GLStateTest {};

TEST_F(TerrainGL, OnlyTheRedByteOfAHeightMapPixelCounts)
{
    // channels.bmp, rows from the top: (0,255,255) (255,0,0) (51,0,255) / (255,255,255) (0,0,0) (102,255,0).
    struct Case {
        const char* name;
        int x, z;
        float height;
    };
    const Case cases[] = {
        {"red 0 under full green and blue", 0, 0, 0.0f},
        {"red 255 alone", 1, 0, 3.0f},
        {"red 51 under full blue", 2, 0, 0.6f},
        {"red 255 in white", 0, 1, 3.0f},
        {"red 0 in black", 1, 1, 0.0f},
        {"red 102 under full green", 2, 1, 1.2f},
    };
    const auto terrain = loaded("channels.bmp");
    // A map of w x h pixels gives w columns, h rows and one height per pixel, read as
    // height(column, row).
    ASSERT_EQ(terrain->columns, 3);
    ASSERT_EQ(terrain->rows, 2);
    ASSERT_EQ(terrain->heights.size(), 6u);
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(terrain->height(c.x, c.z), c.height) << c.name;
    }
}

// A 21 x 21 map has 20 x 20 cells of two triangles, 800 in all, and with 2-unit cells its 21
// points span 40 units centred on the origin.
TEST_F(TerrainGL, TwentyOneSquareMapGivesEightHundredTrianglesFromMinusTwentyToTwenty)
{
    // ramp21.bmp: red 6 * (column + row), row 0 at the top of the image.
    const auto terrain = loaded("ramp21.bmp");
    EXPECT_EQ(terrain->cellX, 2.0f);
    EXPECT_EQ(terrain->cellZ, 2.0f);
    EXPECT_EQ(terrain->originX, -20.0f);
    EXPECT_EQ(terrain->originZ, -20.0f);
    terrain->buildMesh();
    ASSERT_EQ(terrain->triangleCount(), 800u);

    // The first draw only compiles the display list and emits nothing, so this call makes the
    // feedback draw below a replay of the compiled list.
    terrain->draw();
    const Feedback drawn = drawInFeedback(*terrain);
    ASSERT_GT(drawn.values, 0) << "feedback buffer overflow";
    EXPECT_EQ(drawn.polygons, 800);

    Vec2f low(1e9f, 1e9f);
    Vec2f high(-1e9f, -1e9f);
    float highestS = 0.0f;
    float highestT = 0.0f;
    for (const FeedbackVertex& v : drawn.vertices) {
        low = Vec2f(std::fmin(low.x, v.world.x), std::fmin(low.y, v.world.z));
        high = Vec2f(std::fmax(high.x, v.world.x), std::fmax(high.y, v.world.z));
        highestS = std::fmax(highestS, v.texCoord.x);
        highestT = std::fmax(highestT, v.texCoord.y);
        // Recovers the grid point from the world position: x -20 is column 0 and x 20 is column
        // 20.
        const float column = std::round((v.world.x + 20.0f) / 2.0f);
        const float row = std::round((v.world.z + 20.0f) / 2.0f);
        // Red 6(column + row) scaled to a height of at most 3: column 3, row 4 has red 42 and
        // height 42/255 times 3, about 0.494.
        EXPECT_NEAR(v.world.y, 6.0f * (column + row) / 255.0f * 3.0f, 1e-3f);
        // The texture covers the grid once and its last texel lies past the far edges.
        EXPECT_NEAR(v.texCoord.x, column / 21.0f, 1e-5f);
        EXPECT_NEAR(v.texCoord.y, row / 21.0f, 1e-5f);
    }
    EXPECT_NEAR(low.x, -20.0f, 1e-3f);
    EXPECT_NEAR(low.y, -20.0f, 1e-3f);
    EXPECT_NEAR(high.x, 20.0f, 1e-3f);
    EXPECT_NEAR(high.y, 20.0f, 1e-3f);
    // The far column 20 gets s = 20/21, about 0.952, so the texture coordinates never reach 1.
    EXPECT_NEAR(highestS, 20.0f / 21.0f, 1e-5f);
    EXPECT_NEAR(highestT, 20.0f / 21.0f, 1e-5f);
}

// A map with fewer than two points along either side keeps its heights but yields no triangles,
// yet draw still creates a display list and heightAt still reads the grid.
TEST_F(TerrainGL, MapsSmallerThanTwoByTwoGiveAnEmptyTerrain)
{
    struct Case {
        const char* file;
        int columns, rows;
    };
    const Case cases[] = {{"tiny1x1.bmp", 1, 1}, {"tiny5x1.bmp", 5, 1}, {"tiny1x5.bmp", 1, 5}};
    for (const Case& c : cases) {
        const auto terrain = loaded(c.file);
        EXPECT_EQ(terrain->columns, c.columns) << c.file;
        EXPECT_EQ(terrain->rows, c.rows) << c.file;
        EXPECT_EQ(terrain->heights.size(), static_cast<size_t>(c.columns * c.rows)) << c.file;
        terrain->buildMesh();
        EXPECT_EQ(terrain->triangleCount(), 0u) << c.file;
        // Drawn twice: the first draw compiles and the second replays, and neither puts anything
        // into the feedback buffer.
        EXPECT_EQ(drawInFeedback(*terrain).values, 0) << c.file;
        EXPECT_EQ(drawInFeedback(*terrain).values, 0) << c.file;
        EXPECT_TRUE(glIsList(terrain->displayList)) << c.file;
        // The fixtures' pixels have red 128; the origin point is on the grid even when a side has
        // a single point, while the point one cell past the last column and row lies outside and
        // gives 0.
        EXPECT_NEAR(terrain->heightAt(-20.0f, -20.0f), 128.0f / 255.0f * 3.0f, 1e-6f) << c.file;
        EXPECT_EQ(terrain->heightAt(-20.0f + 2.0f * c.columns, -20.0f + 2.0f * c.rows), 0.0f) << c.file;
    }
}

TEST(Terrain, MeshRunsColumnByColumnTwoCounterClockwiseTrianglesPerCell)
{
    // 3 columns, 4 rows, unequal cells, height 3z + x: a swap of x and z shows.
    const auto terrain = gridOf(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 2.0f, 3.0f);
    terrain->buildMesh();
    ASSERT_EQ(terrain->triangleCount(), 12u);

    struct Case {
        size_t triangle;
        std::array<std::array<int, 2>, 3> corners;
    };
    // Triangles come two per cell, cells ordered down each column of cells before the next: cell
    // (cx, cz) starts at triangle 2(cx(rows - 1) + cz). Here rows - 1 is 3, so cell (1, 0) starts
    // at 6 and cell (1, 2) ends at 11. A cell's first triangle is (x, z), (x+1, z+1), (x+1, z) and
    // its second (x, z), (x, z+1), (x+1, z+1).
    const Case cases[] = {
        {0, {{{0, 0}, {1, 1}, {1, 0}}}},
        {1, {{{0, 0}, {0, 1}, {1, 1}}}},
        {2, {{{0, 1}, {1, 2}, {1, 1}}}},
        {5, {{{0, 2}, {0, 3}, {1, 3}}}},
        {6, {{{1, 0}, {2, 1}, {2, 0}}}},
        {11, {{{1, 2}, {1, 3}, {2, 3}}}},
    };
    for (const Case& c : cases) {
        const Triangle triangle = terrain->triangle(c.triangle);
        for (int i = 0; i < 3; ++i) {
            const int x = c.corners[i][0];
            const int z = c.corners[i][1];
            const std::string what = "triangle " + std::to_string(c.triangle) + " corner " + std::to_string(i);
            // Vertex positions are x times cellX and z times cellZ without the origin (-20, -20)
            // that gridOf sets, and each corner carries its grid point's vertexNormal; index 3z +
            // x of the row-by-row heights holds the value 3z + x.
            expectVecNear(triangle.vertices[i], Vec3f(2.0f * x, static_cast<float>(3 * z + x), 3.0f * z), what);
            expectVecNear(triangle.normals[i], terrain->vertexNormal(x, z), what);
        }
    }
    for (std::size_t i = 0; i < terrain->triangleCount(); ++i) {
        const Triangle triangle = terrain->triangle(i);
        const Vec3f* v = triangle.vertices;
        const Vec3f flat0(v[0].x, 0.0f, v[0].z);
        const Vec3f flat1(v[1].x, 0.0f, v[1].z);
        const Vec3f flat2(v[2].x, 0.0f, v[2].z);
        // Winding is checked on the ground plane: the y of the cross product of the flattened
        // edges must be positive. Triangle 0 has edges (2, 0, 3) and (2, 0, 0), giving 3 times 2
        // minus 2 times 0 = 6.
        EXPECT_GT(cross(flat1 - flat0, flat2 - flat0).y, 0.0f);
    }
}

TEST(Terrain, VertexNormalStepsOneSidedAtTheEdges)
{
    // 4 columns, 3 rows:  0 1 3 6 / 0 2 4 5 / 1 1 1 2. Each expectation is
    // ((hR - hL)(b + f), -(l + r)(b + f), (l + r)(hF - hB)) made unit.
    const auto terrain = gridOf(4, 3, {0, 1, 3, 6, 0, 2, 4, 5, 1, 1, 1, 2});
    struct Case {
        const char* name;
        int x, z;
        Vec3f unnormalised;
    };
    const Case cases[] = {
        {"corner (0, 0): left and back are the point itself", 0, 0, {1, -1, 0}},
        {"corner (3, 0): right and back are the point itself", 3, 0, {3, -1, -1}},
        {"corner (3, 2): right and front are the point itself", 3, 2, {1, -1, -3}},
        {"front edge (2, 2)", 2, 2, {1, -2, -6}},
        {"inside (1, 1)", 1, 1, {8, -4, 0}},
    };
    for (const Case& c : cases) {
        expectVecNear(terrain->vertexNormal(c.x, c.z), normalize(c.unnormalised), c.name);
    }
}

TEST_F(TerrainGL, DrawnNormalsPointUpAndLeanAwayFromTheRise)
{
    // One directional light of diffuse 0.5 and nothing else: a corner lights to
    // 0.3 (emission) + 0.75 * 0.5 * max(0, drawn normal . light).
    struct Case {
        const char* name;
        std::vector<float> heights;
        Vec3f storedNormal;
        Vec3f light;
        float red;
    };
    // Drawn normals are the stored ones negated: for the slope rising towards +x the drawn normal
    // is (-sqrt(1/2), sqrt(1/2), 0), so light from (-1, 1, 0) gives a dot of 1 and red 0.3 + 0.375
    // = 0.675, while light from (1, 1, 0) gives 0 and leaves 0.3.
    const float diagonal = std::sqrt(0.5f);
    const Case cases[] = {
        {"flat, light from above", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, -1, 0}, {0, 1, 0}, 0.675f},
        {"flat, light from below", {1, 1, 1, 1, 1, 1, 1, 1, 1}, {0, -1, 0}, {0, -1, 0}, 0.3f},
        {"rising towards +x, light from -x above", {0, 1, 2, 0, 1, 2, 0, 1, 2}, {diagonal, -diagonal, 0},
         {-1, 1, 0}, 0.675f},
        {"rising towards +x, light from +x above", {0, 1, 2, 0, 1, 2, 0, 1, 2}, {diagonal, -diagonal, 0},
         {1, 1, 0}, 0.3f},
    };
    // Global ambient, light ambient and specular are zero, leaving only the material's emission
    // and the diffuse term in each corner's colour.
    const GLfloat zero[4] = {0, 0, 0, 1};
    const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 1};
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, half);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    for (const Case& c : cases) {
        // Unequal origins, so both must reach the translation.
        const auto terrain = gridOf(3, 3, c.heights, 2.0f, 2.0f, -5.0f, 7.0f);
        terrain->buildMesh();
        for (std::size_t i = 0; i < terrain->triangleCount(); ++i) {
            for (const Vec3f& normal : terrain->triangle(i).normals) {
                expectVecNear(normal, c.storedNormal, c.name);
            }
        }
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const GLfloat direction[4] = {c.light.x, c.light.y, c.light.z, 0.0f};
        // A w of 0 makes the light directional; set under the identity modelview, its direction is
        // in world space.
        glLightfv(GL_LIGHT0, GL_POSITION, direction);
        terrain->draw();
        const Feedback drawn = drawInFeedback(*terrain);
        // Four cells of two triangles give 8 triangles and 24 corners.
        ASSERT_EQ(drawn.vertices.size(), 24u) << c.name;
        for (const FeedbackVertex& v : drawn.vertices) {
            EXPECT_NEAR(v.color.x, c.red, 1e-3f) << c.name;
            EXPECT_TRUE(v.world.x > -5.001f && v.world.x < -0.999f) << c.name << " x " << v.world.x;
            EXPECT_TRUE(v.world.z > 6.999f && v.world.z < 11.001f) << c.name << " z " << v.world.z;
        }
    }
}

TEST_F(TerrainGL, FirstDrawCompilesOnlyAndLaterDrawsReplayTheList)
{
    const auto terrain = loaded("ramp21.bmp");
    terrain->buildMesh();
    // Sets the texture state a replay would change, so any execution during compiling shows in the
    // checks after the first draw.
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    EXPECT_TRUE(terrain->dirty);

    // The first draw clears dirty and compiles the list without drawing, so the feedback count is
    // 0.
    EXPECT_EQ(drawInFeedback(*terrain).values, 0);
    EXPECT_FALSE(terrain->dirty);
    EXPECT_TRUE(glIsList(terrain->displayList));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE) << "compiling executed the list";
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0) << "compiling executed the list";

    // The list is fixed once compiled.
    const GLuint list = terrain->displayList;
    // Heights and normals are wiped after compiling; the later draws still produce all 800
    // triangles and keep the same list name, so the list is not rebuilt from the data.
    terrain->normals.clear();
    terrain->heights.assign(terrain->heights.size(), 0.0f);
    EXPECT_EQ(drawInFeedback(*terrain).polygons, 800);
    EXPECT_EQ(drawInFeedback(*terrain).polygons, 800);
    EXPECT_EQ(terrain->displayList, list);

    // What the replayed list leaves behind.
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    // Whatever is drawn after the terrain starts from the state checked below, so changing what
    // the list sets reaches later drawing too.
    EXPECT_EQ(mode, GL_REPLACE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), terrain->groundTexture);
    GLfloat emission[4] = {};
    GLfloat diffuse[4] = {};
    glGetMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    EXPECT_FLOAT_EQ(emission[0], 0.3f);
    EXPECT_FLOAT_EQ(emission[3], 1.0f);
    EXPECT_FLOAT_EQ(diffuse[0], 0.75f);
    EXPECT_FLOAT_EQ(diffuse[3], 1.0f);
    GLfloat modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(modelview[12], 0.0f) << "the origin translation leaked";
    EXPECT_EQ(modelview[14], 0.0f) << "the origin translation leaked";
}

TEST_F(TerrainGL, DestroyingTheTerrainLeavesItsListAndTexture)
{
    GLuint list = 0;
    GLuint texture = 0;
    {
        // Draw creates a list even without buildMesh, and loading creates the texture; leaving the
        // scope destroys the Terrain, and both names stay valid in the context afterwards.
        const auto terrain = loaded("tiny1x1.bmp");
        terrain->draw();
        list = terrain->displayList;
        texture = terrain->groundTexture;
    }
    EXPECT_TRUE(glIsList(list));
    EXPECT_TRUE(glIsTexture(texture));
}

TEST_F(TerrainGL, GroundTextureHoldsTheImageBytesBlueFirstWithOpacityAsAlpha)
{
    // Texture bytes are the image's blue, green, red, then 255 minus its alpha: opaque red becomes
    // (0, 0, 255, 0) and (0, 128, 255) at alpha 64 becomes (255, 128, 0, 191).
    struct Case {
        const char* file;
        int width, height;
        // Expected texels, repeated over the image.
        std::vector<std::array<int, 4>> texels;
        int tolerance;
    };
    const Case cases[] = {
        // Opaque red, then (0, 128, 255) at alpha 64.
        {"ground.png", 2, 1, {{{0, 0, 255, 0}}, {{255, 128, 0, 191}}}, 0},
        // (200, 100, 50) everywhere, through a lossy format.
        {"ground.jpg", 8, 8, {{{50, 100, 200, 0}}}, 2},
    };
    for (const Case& c : cases) {
        // Alignment is set to 4 first, so reading 1 afterwards shows that loading sets
        // GL_UNPACK_ALIGNMENT to 1 and leaves it there.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        const auto terrain = loaded("tiny1x1.bmp", c.file);
        EXPECT_EQ(terrain->groundWidth, c.width) << c.file;
        EXPECT_EQ(terrain->groundHeight, c.height) << c.file;
        const size_t bytes = static_cast<size_t>(c.width * c.height * 4);
        ASSERT_EQ(terrain->groundPixels.size(), bytes) << c.file;

        GLint value = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
        EXPECT_EQ(value, 1) << c.file;
        ASSERT_TRUE(glIsTexture(terrain->groundTexture)) << c.file;
        glBindTexture(GL_TEXTURE_2D, terrain->groundTexture);
        const GLenum parameters[][2] = {{GL_TEXTURE_WRAP_S, GL_REPEAT},
                                        {GL_TEXTURE_WRAP_T, GL_REPEAT},
                                        {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                        {GL_TEXTURE_MIN_FILTER, GL_NEAREST}};
        for (const auto& p : parameters) {
            glGetTexParameteriv(GL_TEXTURE_2D, p[0], &value);
            EXPECT_EQ(static_cast<GLenum>(value), p[1]) << c.file << " parameter " << p[0];
        }

        // The texture read back as RGBA must equal the groundPixels copy the terrain keeps, byte
        // for byte.
        const std::vector<unsigned char> texture = boundTextureBytes(GL_RGBA, bytes);
        EXPECT_EQ(texture, terrain->groundPixels) << c.file;
        for (size_t i = 0; i < bytes; ++i) {
            // Byte i is channel i % 4 of texel i / 4 and the expected texels repeat: for the 2 x 1
            // PNG, byte 6 is the third byte of texel 1, 0.
            const int expected = c.texels[(i / 4) % c.texels.size()][i % 4];
            EXPECT_NEAR(texture[i], expected, c.tolerance) << c.file << " byte " << i;
        }
    }
}

TEST_F(TerrainGL, DrawnGroundBlendsTheLitColourTowardsTheBlackEnvironment)
{
    // White, unlit terrain seen from above: with GL_BLEND and a black environment
    // colour a texel (R, G, B) shows as (1 - R, 1 - G, 1 - B). The image's red
    // left texel is stored as blue, so it shows yellow.
    const auto terrain = loaded("ramp21.bmp", "ground.png");
    terrain->buildMesh();
    // This first draw only compiles; the draw after the clear renders.
    terrain->draw();

    // Looking straight down after the 90 degree turn about x, window x 40 of 320 is world x -15
    // (column 2.5) and window x 280 is x 15 (column 17.5); with s = column/21 and nearest
    // filtering these fall on texels 0 and 1 of the 2-wide image, at s of about 0.12 and 0.83.
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // After the turn eye depth is the terrain height, and heights up to 3 stay well inside the
    // depth range of -10 to 10.
    glOrtho(-20.0, 20.0, -20.0, 20.0, -10.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glColor3f(1.0f, 1.0f, 1.0f);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    terrain->draw();
    glFinish();

    struct Case {
        const char* name;
        int windowX;
        std::array<int, 3> rgb;
    };
    const Case cases[] = {
        {"left texel, image red", 40, {{255, 255, 0}}},
        {"right texel, image (0, 128, 255)", 280, {{0, 127, 255}}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> pixel = readPixelBytes(c.windowX, 120, 1, 1, GL_RGBA);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pixel[i], c.rgb[i], 2) << c.name << " channel " << i;
        }
    }
}

TEST(Terrain, HeightAtBlendsTheFourSurroundingPointsAndIsZeroOutside)
{
    // 3 columns, 2 rows: 0 1 2 / 4 5 9; cells 2 wide and 4 deep from (-20, 10).
    const auto terrain = gridOf(3, 2, {0, 1, 2, 4, 5, 9}, 2.0f, 4.0f, -20.0f, 10.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float x, z;
        float height;
    };
    // heightAt maps (x, z) to grid units ((x - originX)/cellX, (z - originZ)/cellZ) and blends the
    // four surrounding heights: the middle of the second cell is (1.5, 0.5), the average of 1, 2,
    // 5 and 9, 4.25, and the far x edge at (2, 0.5) blends 2 and 9 into 5.5. Points on the grid's
    // edges count as inside; anything past them, far away or NaN gives 0.
    const Case cases[] = {
        {"grid origin", -20.0f, 10.0f, 0.0f},
        {"far corner", -16.0f, 14.0f, 9.0f},
        {"halfway along the first row", -19.0f, 10.0f, 0.5f},
        {"middle of the second cell", -17.0f, 12.0f, 4.25f},
        {"on the far x edge", -16.0f, 12.0f, 5.5f},
        {"on the far z edge", -18.0f, 14.0f, 5.0f},
        {"just before the first column", -20.01f, 12.0f, 0.0f},
        {"just past the last column", -15.99f, 12.0f, 0.0f},
        {"just before the first row", -18.0f, 9.99f, 0.0f},
        {"just past the last row", -18.0f, 14.01f, 0.0f},
        {"far away", 1e30f, -1e30f, 0.0f},
        {"not a number", nan, 12.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(terrain->heightAt(c.x, c.z), c.height, 1e-5f) << c.name;
    }
    EXPECT_EQ(Terrain().heightAt(0.0f, 0.0f), 0.0f) << "a terrain never loaded";
}

TEST(Terrain, TestFieldIsTwentySquareSineHills)
{
    Terrain terrain;
    terrain.makeTestField();
    EXPECT_EQ(terrain.columns, 20);
    EXPECT_EQ(terrain.rows, 20);
    EXPECT_EQ(terrain.cellX, 4.0f);
    EXPECT_EQ(terrain.cellZ, 4.0f);
    EXPECT_EQ(terrain.originX, -40.0f);
    EXPECT_EQ(terrain.originZ, -40.0f);
    ASSERT_EQ(terrain.heights.size(), 400u);
    // Heights are sin(3.141x/20) - sin(3.141z/20) with the constant as the test writes it: point
    // (10, 0) gives sin(1.5705) and (0, 10) its negative.
    EXPECT_NEAR(terrain.height(10, 0), std::sin(3.141 / 2.0), 1e-6);
    EXPECT_NEAR(terrain.height(0, 10), -std::sin(3.141 / 2.0), 1e-6);
    EXPECT_NEAR(terrain.height(19, 7), std::sin(3.141 * 19 / 20) - std::sin(3.141 * 7 / 20), 1e-6);
    // World (0, -40) is grid point (10, 0) with 4-unit cells starting at -40.
    EXPECT_NEAR(terrain.heightAt(0.0f, -40.0f), std::sin(3.141 / 2.0), 1e-6);
    terrain.buildMesh();
    // 20 points a side give 19 x 19 cells, 722 triangles.
    EXPECT_EQ(terrain.triangleCount(), 2u * 19u * 19u);
}

// In the dying child: the standard output goes where the death test looks, and
// the error stream is dropped, so only what reaches stdout can match.
void loadWithStdoutCaptured(const std::string& heightMap, const std::string& ground)
{
    // Flushes every C stream first, so output buffered before the swap cannot turn up in the
    // matched text.
    std::fflush(nullptr);
    // Descriptor 1 now refers to what descriptor 2 did, the stream the death test reads.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    Terrain terrain;
    loadTerrain(heightMap.c_str(), terrain, ground.c_str());
}

TEST_F(TerrainGL, UnreadableImageEndsWithErrorInLoadingFile)
{
    // A fresh process per case: a forked child would share the parent's display connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::string heightMap;
        std::string ground;
        std::string named;
    };
    const std::string goodMap = terrainFixture("ramp21.bmp");
    const std::string goodGround = terrainFixture("ground.jpg");
    // Each case keeps the other file valid, so the message must name whichever of the two failed.
    const Case cases[] = {
        {"missing height map", terrainFixture("missing.bmp"), goodGround, terrainFixture("missing.bmp")},
        {"height map that is no image", terrainFixture("notimage.bmp"), goodGround, terrainFixture("notimage.bmp")},
        {"missing ground image", goodMap, terrainFixture("missing.jpg"), terrainFixture("missing.jpg")},
        {"ground image that is no image", goodMap, terrainFixture("notimage.bmp"), terrainFixture("notimage.bmp")},
    };
    for (const Case& c : cases) {
        // The child must exit with code 1 and print exactly one line naming the failing file; the
        // path is escaped so every character in it matches literally.
        EXPECT_EXIT(loadWithStdoutCaptured(c.heightMap, c.ground), ::testing::ExitedWithCode(1),
                    "^Error in loading file " + escapedForRegex(c.named) + "\n$")
            << c.name;
    }
}

// Height maps written by a test, in a folder named after the test: the same in a death
// test's child, which runs the test again.
class GeneratedHeightMaps : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        folder = tempFilePath(std::string("terrain-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        // The error code keeps a failed removal from throwing during teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        GLStateTest::TearDown();
    }

    // A 24-bit bitmap of the given sides, its rows padded to whole words, every
    // byte 0x80; only its header when `whole` is false.
    std::string bitmap(int width, int height, bool whole = true) const
    {
        // Each row holds 3 bytes per pixel rounded up to a multiple of 4: width 5 needs 15 bytes
        // and gets 16.
        const std::size_t rowBytes = (std::size_t(width) * 3 + 3) / 4 * 4;
        const std::string path =
            folder + "/" + std::to_string(width) + "x" + std::to_string(height) + (whole ? "" : "-header") + ".bmp";
        // The name carries the sides and whether the file is header only, so the cases of one test
        // never overwrite each other's files.
        writeBytes(path, bmpBytes(width, height, whole ? rowBytes * std::size_t(height) : 64));
        return path;
    }

    std::string folder;
};

TEST_F(GeneratedHeightMaps, AMapOfTheLargestSideLoadsWithTwoTrianglesPerCell)
{
    const std::string map = bitmap(kLargestHeightMapSide, kLargestHeightMapSide);
    Terrain terrain;
    loadTerrain(map.c_str(), terrain, terrainFixture("ground.png").c_str());
    ASSERT_EQ(terrain.columns, kLargestHeightMapSide);
    ASSERT_EQ(terrain.rows, kLargestHeightMapSide);
    terrain.buildMesh();
    const std::size_t cells = std::size_t(kLargestHeightMapSide - 1) * std::size_t(kLargestHeightMapSide - 1);
    ASSERT_EQ(terrain.triangleCount(), 2 * cells);
    // The last cell's second triangle: its far corner is the grid's far corner.
    const Triangle last = terrain.triangle(2 * cells - 1);
    const float far = 2.0f * float(kLargestHeightMapSide - 1);
    // Every byte 0x80 gives red 128, so the map is flat at 128/255 times 3: the far corner sits
    // 2(side - 1) from the grid origin on both axes and its normal points straight down.
    expectVecNear(last.vertices[2], Vec3f(far, 128.0f / 255.0f * 3.0f, far), "far corner");
    expectVecNear(last.normals[2], Vec3f(0.0f, -1.0f, 0.0f), "far corner");
}

TEST_F(GeneratedHeightMaps, ALargerMapEndsThePlayerBeforeItsPixelsAreRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int over = kLargestHeightMapSide + 1;
    struct Case {
        const char* name;
        std::string map;
    };
    // Headers alone where the map is larger: a decoder would find its pixels missing.
    const Case cases[] = {
        {"one pixel wider", bitmap(over, 2)},
        {"one pixel higher", bitmap(2, over)},
        {"one pixel larger both ways, header only", bitmap(over, over, false)},
        {"4000 a side, header only", bitmap(4000, 4000, false)},
    };
    // One side over the limit is enough, as the first two cases keep the other side at 2; each
    // case must exit with code 1 and a message naming the path and the limit.
    for (const Case& c : cases) {
        EXPECT_EXIT(loadWithStdoutCaptured(c.map, terrainFixture("ground.png")), ::testing::ExitedWithCode(1),
                    "^Error in loading file " + escapedForRegex(c.map) + ": height maps are at most " +
                        std::to_string(kLargestHeightMapSide) + " pixels a side\n$")
            << c.name;
    }
}

}  // namespace
