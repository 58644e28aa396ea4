/*
 * Tests the particle code against a live GL context: the sprite texture, moving particles,
 * ordering them by distance, and drawParticles, which sorts, draws, ages and drops particles.
 * ParticleList owns particles the way a sequence lists them, and keeps a pointer to each in
 * creation order. After drawParticles reorders or removes entries, tests compare list order
 * against those pointers. Geometry is checked in feedback mode through polygonsOf; colours are
 * checked by reading back the back buffer. Fixtures derived from ParticlesGL get a clean error
 * flag, a 64 x 64 viewport and a built particle texture before each test.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "movie/records.h"
#include "player/particles.h"
#include "player/timedactions.h"
#include "scene/models.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

// Read-back pixel counts use this side, and polygonsOf uses it to turn window coordinates back
// into modelview units.
constexpr int kViewportSide = 64;
// Column-major identity, passed as the billboard matrix so that each square stays in the xy plane
// with its corners unrotated.
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The particles of one test, listed as a sequence lists them; `made` names them in the
// order they were added (only those still listed may be read through it).
struct ParticleList {
    // Order matters: drawParticles sorts this vector and erases entries from it, and the tests
    // read the result back from here.
    std::vector<std::unique_ptr<Particle>> list;
    std::vector<const Particle*> made;

    // A fadeStart of -1 marks a particle not yet drawn; the tests expect drawParticles to replace
    // it with the time of its first drawing.
    Particle& add(const std::string& type, Vec3f position, float fadetime = 4.0f, float fadeStart = -1.0f)
    {
        list.push_back(std::make_unique<Particle>());
        Particle& particle = *list.back();
        particle.type = type;
        particle.position = position;
        particle.fadetime = fadetime;
        particle.fadeStart = fadeStart;
        // Each particle lives on the heap behind its unique_ptr, so this pointer stays valid when
        // `list` grows or is reordered; it dangles only once the particle is erased.
        made.push_back(&particle);
        return particle;
    }
};

// One corner as polygonsOf returns it: position in modelview units, with the colour and texture
// coordinate that feedback reported.
struct FeedbackVertex {
    Vec3f position;
    Vec4f color;
    Vec2f texCoord;
};

// Runs the drawing in feedback mode through an orthographic box of +-8 on the 64 x 64
// viewport, so positions come back in the coordinates the modelview gives them.
std::vector<std::vector<FeedbackVertex>> polygonsOf(const std::function<void()>& drawing)
{
    // The box is a cube of side 16 centred on the origin, so every corner of the tests' squares
    // lies well inside it.
    constexpr float kBox = 8.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // glOrtho multiplies the current matrix, so the identity is loaded first to make the box the
    // whole projection.
    glOrtho(-kBox, kBox, -kBox, kBox, -kBox, kBox);
    glMatrixMode(GL_MODELVIEW);
    const FeedbackCapture capture = captureFeedback(drawing);
    // Per the message, a negative count means the feedback buffer overflowed and the polygons may
    // be incomplete.
    EXPECT_GE(capture.values, 0) << "feedback buffer too small";
    std::vector<std::vector<FeedbackVertex>> polygons;
    for (const std::vector<FeedbackCorner>& corners : capture.polygons) {
        std::vector<FeedbackVertex> polygon;
        for (const FeedbackCorner& corner : corners) {
            const Vec3f& w = corner.window;
            // Inverts the viewport and ortho mapping: 16 units over 64 pixels gives 0.25, so
            // window x 32 becomes 32 * 0.25 - 8 = 0, the centre.
            const float scale = 2.0f * kBox / kViewportSide;
            // Depth runs opposite to eye z under this box: window z 0 is eye z +8, 0.5 is 0, and 1
            // is -8.
            polygon.push_back({Vec3f(w.x * scale - kBox, w.y * scale - kBox, kBox * (1.0f - 2.0f * w.z)),
                               corner.color, corner.texCoord});
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

// Each test draws into a 64 x 64 viewport.
class ParticlesGL : public GLStateTest {
protected:
    // Runs before every GL test in this file, after the base fixture's own set-up.
    void SetUp() override
    {
        GLStateTest::SetUp();
        // Acts on whichever matrix mode is current; tests that need a particular projection set it
        // themselves.
        glLoadIdentity();
        glViewport(0, 0, kViewportSide, kViewportSide);
        // Errors left by earlier tests would be blamed on this one.
        while (glGetError() != GL_NO_ERROR) {
        }
        // The name lives in the global particleTexture, so the texture is built only while no name
        // is held and is reused across tests after that.
        if (particleTexture == 0) {
            buildParticleTexture();
        }
    }
};

// Checks the sprite data, the texture object's parameters, and that building the sprite leaves the
// texture environment alone.
TEST_F(ParticlesGL, SpriteIsAWhiteDiscFallingLinearlyFromTheCentre)
{
    // Set beforehand so that the check after the rebuild can show the build did not touch the
    // environment.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Rebuilding must give a fresh name rather than reuse the old one.
    const GLuint before = particleTexture;
    buildParticleTexture();
    EXPECT_NE(particleTexture, before);
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    EXPECT_EQ(envMode, GL_MODULATE) << "the sprite sets no environment";

    struct Case {
        int row, column;
        int value;
    };
    // The values fit 255 * (1 - d / 32) cut to an integer, where d is the distance from texel (32,
    // 32). For example, d = 16 gives 127.5, which becomes 127, and (40, 40) at d = 11.31 gives
    // 164.8, which becomes 164. All channels carry the same value.
    const Case cases[] = {{32, 32, 255}, {32, 33, 247}, {33, 32, 247}, {32, 48, 127}, {40, 40, 164},
                          {32, 63, 7},   {63, 32, 7},   {32, 0, 0},    {0, 32, 0},    {0, 0, 0}};
    // Texels are stored row by row, kParticleTexelBytes bytes each; channel 3 is alpha.
    const auto texel = [](const unsigned char* bytes, int row, int column, int channel) {
        return static_cast<int>(bytes[(row * kParticleTextureSize + column) * kParticleTexelBytes + channel]);
    };
    for (const Case& c : cases) {
        for (int channel = 0; channel < kParticleTexelBytes; ++channel) {
            EXPECT_EQ(texel(particlePixels.data(), c.row, c.column, channel), c.value)
                << "texel " << c.row << "," << c.column << " channel " << channel;
        }
    }
    for (int row = 0; row < kParticleTextureSize; ++row) {
        for (int column = 0; column < kParticleTextureSize; ++column) {
            // Past distance 31.875 the value is below 1 and cut to 0.
            const int squared = (row - 32) * (row - 32) + (column - 32) * (column - 32);
            // The ring between distances 31 and 32 is left unchecked, since texels there may round
            // either way.
            if (squared >= 32 * 32) {
                ASSERT_EQ(texel(particlePixels.data(), row, column, 3), 0) << "texel " << row << "," << column;
            } else if (squared <= 31 * 31) {
                ASSERT_GT(texel(particlePixels.data(), row, column, 3), 0) << "texel " << row << "," << column;
            }
        }
    }

    // The parameters are read from the texture object itself, so it must be bound first.
    glBindTexture(GL_TEXTURE_2D, particleTexture);
    const GLenum parameters[][2] = {{GL_TEXTURE_WRAP_S, GL_CLAMP},
                                    {GL_TEXTURE_WRAP_T, GL_CLAMP},
                                    {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                    {GL_TEXTURE_MIN_FILTER, GL_NEAREST}};
    for (const auto& p : parameters) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p[0], &value);
        EXPECT_EQ(static_cast<GLenum>(value), p[1]) << "parameter " << p[0];
    }
    // The uploaded level 0 must match particlePixels byte for byte.
    const std::vector<unsigned char> texture = boundTextureBytes(GL_RGBA, particlePixels.size());
    EXPECT_EQ(texture, std::vector<unsigned char>(particlePixels.begin(), particlePixels.end()));
    GLint levelOne = 0;
    // A level whose width reads as 0 was never specified, so only level 0 exists.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOne);
    EXPECT_EQ(levelOne, 0) << "no mipmaps";
}

// moveParticles adds velocity times the step to each position. It leaves fadeStart alone and
// removes nothing, whatever the type or age.
TEST(Particles, MoveByVelocityTimesTheStepWhateverTheirTypeAndAge)
{
    struct Case {
        const char* name;
        std::string type;
        float fadeStart;
        Vec3f velocity;
        float dt;
        Vec3f moved;
    };
    // Worked case "long expired": (1, 2, 3) + (-2, 4, 0.5) * 0.5 = (0, 4, 3.25).
    const Case cases[] = {
        {"not yet drawn", "fade", -1.0f, {1, 0, 0}, 0.02f, {1.02f, 2, 3}},
        {"drawn and fading", "fade", 3.0f, {1, 0, 0}, 0.02f, {1.02f, 2, 3}},
        {"never drawn type", "", -1.0f, {1, 0, 0}, 0.02f, {1.02f, 2, 3}},
        {"long expired", "fade", -100.0f, {-2, 4, 0.5f}, 0.5f, {0, 4, 3.25f}},
        {"no step", "fade", -1.0f, {7, 7, 7}, 0.0f, {1, 2, 3}},
    };
    ParticleList all;
    for (const Case& c : cases) {
        ParticleList one;
        Particle& particle = one.add(c.type, Vec3f(1, 2, 3), 4.0f, c.fadeStart);
        particle.velocity = c.velocity;
        // Each case moves a list of one, so no other particle can affect the result.
        moveParticles(one.list, c.dt);
        EXPECT_NEAR(particle.position.x, c.moved.x, 1e-6f) << c.name;
        EXPECT_NEAR(particle.position.y, c.moved.y, 1e-6f) << c.name;
        EXPECT_NEAR(particle.position.z, c.moved.z, 1e-6f) << c.name;
        EXPECT_EQ(particle.fadeStart, c.fadeStart) << c.name;
        // The same particles are gathered into one list to check a single call moves every entry.
        all.add(c.type, Vec3f(1, 2, 3), 4.0f, c.fadeStart).velocity = c.velocity;
    }
    // The whole list moves in one call.
    moveParticles(all.list, 1.0f);
    // No particle was dropped, including the long-expired one.
    ASSERT_EQ(all.list.size(), std::size(cases));
    for (size_t i = 0; i < all.list.size(); ++i) {
        const Vec3f expected = Vec3f(1, 2, 3) + cases[i].velocity;
        EXPECT_NEAR(length(all.list[i]->position - expected), 0.0f, 1e-6f) << cases[i].name;
    }
}

// The comparison must be strict: equal distances compare false both ways, as a sort comparator
// requires.
TEST(Particles, DistanceGreaterIsStrict)
{
    Particle near;
    Particle far;
    near.eyeDistance = 1.0f;
    far.eyeDistance = 2.0f;
    const ParticleDistanceGreater greater;
    EXPECT_TRUE(greater(&far, &near));
    EXPECT_FALSE(greater(&near, &far));
    EXPECT_FALSE(greater(&near, &near));
}

// Distance is the dot product of (position - eye) with the unit view direction (lookAt - eye).
// drawParticles orders by it, largest first, keeping list order among equals.
TEST_F(ParticlesGL, SortedFarthestFirstByDepthAlongTheView)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vec3f eye, lookAt;
        // Positions in list order, and the expected order with each one's distance.
        std::vector<Vec3f> positions;
        std::vector<int> order;
        std::vector<float> distances;
    };
    // First case: the view runs down -z, so (50, -40, -4) from eye z 3 gives -7 * -1 = 7. (1, 2,
    // 5) gives -2 and comes last. Diagonal case: the direction is (0.6, 0, 0.8), so (6, 0, 8)
    // gives 10 and (-4, 0, 3) gives 0.
    const Case cases[] = {
        {"along -z from off the origin: only the depth counts",
         {1, 2, 3},
         {1, 2, -7},
         {{1, 2, 1}, {50, -40, -4}, {1, 2, 5}, {-9, 9, 0}},
         {1, 3, 0, 2},
         {7, 3, 2, -2}},
        {"along a diagonal",
         {0, 0, 0},
         {3, 0, 4},
         {{3, 0, 4}, {6, 0, 8}, {-4, 0, 3}},
         {1, 0, 2},
         {10, 5, 0}},
        {"equal depths keep the list's order",
         {0, 0, 0},
         {0, 0, -1},
         {{5, 0, -2}, {0, 0, -3}, {-5, 0, -2}, {0, 7, -2}},
         {1, 0, 2, 3},
         {3, 2, 2, 2}},
        {"no view direction: every distance 0, the order kept",
         {1, 1, 1},
         {1, 1, 1},
         {{0, 0, 0}, {5, 5, 5}, {-3, 0, 2}},
         {0, 1, 2},
         {0, 0, 0}},
        {"no number in a position: distance 0",
         {0, 0, 0},
         {0, 0, -1},
         {{0, 0, -5}, {nan, 0, 0}, {0, 0, 5}},
         {0, 1, 2},
         {5, 0, -5}},
    };
    for (const Case& c : cases) {
        ParticleList particles;
        for (const Vec3f& position : c.positions) {
            particles.add("", position);
        }
        // Empty-typed particles are not drawn, so only the sorting and the stored distances are
        // under test here.
        drawParticles(particles.list, kIdentity, 0.0f, c.eye, c.lookAt);
        ASSERT_EQ(particles.list.size(), c.order.size()) << c.name;
        for (size_t i = 0; i < c.order.size(); ++i) {
            // Compares identities, not positions, so a sort that copies values instead of moving
            // pointers would be caught.
            EXPECT_EQ(particles.list[i].get(), particles.made[c.order[i]]) << c.name << " place " << i;
            EXPECT_NEAR(particles.list[i]->eyeDistance, c.distances[i], 1e-5f) << c.name << " place " << i;
        }
    }
}

// Each fade particle becomes a square of half side 0.2, turned by the billboard's 3x3 part and
// placed under the current modelview. All four colour channels equal 1 - (t - fadeStart) /
// fadetime. For example, t = 11 with start 10 and fade time 4 gives 0.75, and a fade time of 0 or
// less gives 0.
TEST_F(ParticlesGL, FadeParticleIsACameraFacingSquareShadedByItsAge)
{
    // Fade time 4, first drawn at local time 10.
    struct Case {
        const char* name;
        float t;
        float billboard[16];
        Vec3f viewShift;
        float fadetime;
        float shade;
        // Corner offsets from the position, in the order of the texture corners (0,0) (1,0) (1,1) (0,1).
        Vec3f corners[4];
    };
    // In the turned case the billboard's first column (0, 0, -1) is where x goes, so offset (-0.2,
    // -0.2, 0) becomes (0, -0.2, 0.2).
    const Case cases[] = {
        {"first drawing", 10.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, 4.0f, 1.0f,
         {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
        {"a quarter through", 11.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, 4.0f, 0.75f,
         {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
        // x goes to -z and z to x: the square turns to face +x.
        {"turned a quarter about y", 12.0f, {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1}, {0, 0, 0}, 4.0f,
         0.5f, {{0, -0.2f, 0.2f}, {0, -0.2f, -0.2f}, {0, 0.2f, -0.2f}, {0, 0.2f, 0.2f}}},
        {"under the caller's view", 10.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {-1, 0.5f, 2}, 4.0f,
         1.0f, {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
        {"at the end of its fade time", 14.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, 4.0f,
         0.0f, {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
        {"no fade time: faded out at once", 10.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0},
         0.0f, 0.0f, {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
        {"negative fade time: faded out at once", 10.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
         {0, 0, 0}, -1.0f, 0.0f, {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
    };
    const Vec3f position(1, 2, 3);
    const Vec2f texCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Case& c : cases) {
        ParticleList particles;
        // Cases at time 10 start undrawn and take 10 as their fade start; later cases start at 10
        // already.
        Particle& particle = particles.add("fade", position, c.fadetime, c.t == 10.0f ? -1.0f : 10.0f);
        glLoadIdentity();
        glTranslatef(c.viewShift.x, c.viewShift.y, c.viewShift.z);
        const auto polygons =
            polygonsOf([&] { drawParticles(particles.list, c.billboard, c.t, Vec3f(0, 0, 8), Vec3f(0, 0, 0)); });
        // Either way the fade start must read 10 after the pass: set once on first drawing, never
        // moved afterwards.
        EXPECT_EQ(particle.fadeStart, 10.0f) << c.name;
        // Feedback records geometry before per-fragment tests, so even a square of shade 0 must
        // come back.
        ASSERT_FALSE(polygons.empty()) << c.name;
        // The quad may come back split into polygons that share corners, so corners are counted
        // across them rather than per polygon.
        int corners = 0;
        for (const auto& polygon : polygons) {
            for (const FeedbackVertex& v : polygon) {
                EXPECT_NEAR(v.color.x, c.shade, 1e-3f) << c.name;
                EXPECT_NEAR(v.color.y, c.shade, 1e-3f) << c.name;
                EXPECT_NEAR(v.color.z, c.shade, 1e-3f) << c.name;
                EXPECT_NEAR(v.color.w, c.shade, 1e-3f) << c.name;
                bool known = false;
                for (int k = 0; k < 4; ++k) {
                    // The caller's translation must sit under the billboard offset, so each corner
                    // lands at position + shift + offset.
                    const Vec3f expected = position + c.viewShift + c.corners[k];
                    if (length(v.position - expected) < 1e-3f) {
                        known = true;
                        ++corners;
                        EXPECT_NEAR(v.texCoord.x, texCorners[k].x, 1e-6f) << c.name << " corner " << k;
                        EXPECT_NEAR(v.texCoord.y, texCorners[k].y, 1e-6f) << c.name << " corner " << k;
                    }
                }
                EXPECT_TRUE(known) << c.name << ": vertex at " << v.position.x << "," << v.position.y << ","
                                   << v.position.z;
            }
        }
        // At least four matches, one per corner, even if polygons repeat shared corners.
        EXPECT_GE(corners, 4) << c.name;
    }
}

TEST_F(ParticlesGL, SpriteBlendsOverTheBackgroundAndFadesOut)
{
    // One particle at the origin, its square filling the viewport texel for pixel.
    // Over white, a texel v at shade a gives a(1 - v) * a v + 1 - a v.
    const auto overWhite = [](float shade, float v) {
        // Worked case: shade 0.75 at the centre texel (v = 1) gives alpha 0.75 and 0.75 * 0 * 0.75
        // + 0.25 = 0.25, about 64 of 255. A new particle (shade 1, v = 1) gives 0, black.
        const float alpha = shade * v;
        return (shade * (1.0f - v) * alpha + 1.0f - alpha) * 255.0f;
    };
    struct Case {
        const char* name;
        std::string type;
        float age;
        int x, y;
        float expected;
        float fadetime = 4.0f;
    };
    const Case cases[] = {
        {"new, centre: black", "fade", 0.0f, 32, 32, 0.0f},
        {"a quarter, centre", "fade", 0.25f, 32, 32, overWhite(0.75f, 1.0f)},
        {"a quarter, texel (40, 40)", "fade", 0.25f, 40, 40, overWhite(0.75f, 164.0f / 255.0f)},
        {"a quarter, texel (48, 32)", "fade", 0.25f, 32, 48, overWhite(0.75f, 127.0f / 255.0f)},
        {"a quarter, corner: alpha 0", "fade", 0.25f, 0, 0, 255.0f},
        {"a quarter, texel (60, 32): alpha under 0.1", "fade", 0.25f, 32, 60, 255.0f},
        {"nine tenths, centre: alpha test passes nothing", "fade", 0.9f, 32, 32, 255.0f},
        {"over its fade time, centre", "fade", 1.5f, 32, 32, 255.0f},
        {"empty type, new, centre", "", 0.0f, 32, 32, 255.0f},
        {"other type, new, centre", "smoke", 0.0f, 32, 32, 255.0f},
        {"no fade time, new, centre", "fade", 0.0f, 32, 32, 255.0f, 0.0f},
        {"negative fade time, new, centre", "fade", 0.0f, 32, 32, 255.0f, -1.0f},
    };
    for (const Case& c : cases) {
        // The pass sets its own state, whatever the frame left.
        glEnable(GL_LIGHTING);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_DEPTH_TEST);
        glColor4f(0.3f, 0.6f, 0.9f, 1.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // A box of +-0.2 matches the square's half side, so the square just fills the 64 x 64
        // viewport.
        glOrtho(-0.2, 0.2, -0.2, 0.2, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        // A new particle is drawn for the first time.
        ParticleList particles;
        // Age 0 means first drawn by this pass; any other age has the particle started at 10.
        particles.add(c.type, Vec3f(0, 0, 0), c.fadetime, c.age == 0.0f ? -1.0f : 10.0f);
        // Time is 10 + fade time * age. Age 0.25 with fade time 4 gives 11, so the shade is 0.75.
        drawParticles(particles.list, kIdentity, 10.0f + c.fadetime * c.age, Vec3f(0, 0, 5), Vec3f(0, 0, 0));
        glFinish();

        const std::vector<unsigned char> pixel = readPixelBytes(c.x, c.y, 1, 1, GL_RGBA);
        for (int i = 0; i < 3; ++i) {
            // Only RGB is compared, with 2 of 255 allowed for rounding in blending and texture
            // lookup.
            EXPECT_NEAR(pixel[i], c.expected, 2.0f) << c.name << " channel " << i;
        }
    }
}

// Whatever the pass changes must read back as it was, under both all-on and all-off settings, with
// no GL error left behind.
TEST_F(ParticlesGL, RestoresEveryAttributeItChanges)
{
    struct Case {
        const char* name;
        bool on;
    };
    const Case cases[] = {{"every switch on before", true}, {"every switch off before", false}};
    GLuint other = 0;
    glGenTextures(1, &other);
    for (const Case& c : cases) {
        // The same lambda switches every capability on in one case and off in the other.
        const auto set = [&](GLenum cap) { c.on ? glEnable(cap) : glDisable(cap); };
        set(GL_LIGHTING);
        set(GL_BLEND);
        set(GL_TEXTURE_2D);
        set(GL_ALPHA_TEST);
        set(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_ZERO);
        glAlphaFunc(GL_LEQUAL, 0.7f);
        // Binding texture 0 in the off case checks that the pass restores a zero binding too, not
        // just a named one.
        glBindTexture(GL_TEXTURE_2D, c.on ? other : 0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.on ? GL_DECAL : GL_MODULATE);
        glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1.0f, 2.0f, 3.0f);
        // Left selected on purpose: the pass must still move the modelview only.
        glMatrixMode(c.on ? GL_PROJECTION : GL_MODELVIEW);
        // Taken after the deliberate mode choice, so these are the values the pass must leave in
        // place.
        const std::array<float, 16> modelview = floatState(GL_MODELVIEW_MATRIX);
        const std::array<float, 16> projection = floatState(GL_PROJECTION_MATRIX);
        const std::array<float, 16> colour = floatState(GL_CURRENT_COLOR);
        const GLint mode = integerState(GL_MATRIX_MODE);

        ParticleList particles;
        // One started particle, one of empty type, and one not yet drawn, so the drawn, skipped
        // and newly started paths all run in one pass.
        particles.add("fade", Vec3f(0, 0, -1), 4.0f, 9.0f);
        particles.add("", Vec3f(0, 0, -2), 4.0f, 9.0f);
        particles.add("fade", Vec3f(0, 0, -3));
        drawParticles(particles.list, kIdentity, 10.0f, Vec3f(0, 0, 0), Vec3f(0, 0, -1));

        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        for (GLenum cap : {GL_LIGHTING, GL_BLEND, GL_TEXTURE_2D, GL_ALPHA_TEST, GL_DEPTH_TEST}) {
            EXPECT_EQ(glIsEnabled(cap), c.on) << c.name << " capability " << cap;
        }
        EXPECT_EQ(integerState(GL_BLEND_SRC), GL_ONE) << c.name;
        EXPECT_EQ(integerState(GL_BLEND_DST), GL_ZERO) << c.name;
        EXPECT_EQ(integerState(GL_ALPHA_TEST_FUNC), GL_LEQUAL) << c.name;
        EXPECT_FLOAT_EQ(floatState(GL_ALPHA_TEST_REF)[0], 0.7f) << c.name;
        EXPECT_EQ(static_cast<GLuint>(integerState(GL_TEXTURE_BINDING_2D)), c.on ? other : 0u) << c.name;
        GLint envMode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
        EXPECT_EQ(envMode, c.on ? GL_DECAL : GL_MODULATE) << c.name;
        EXPECT_EQ(floatState(GL_CURRENT_COLOR), colour) << c.name;
        EXPECT_EQ(integerState(GL_MATRIX_MODE), mode) << c.name;
        EXPECT_EQ(floatState(GL_MODELVIEW_MATRIX), modelview) << c.name;
        EXPECT_EQ(floatState(GL_PROJECTION_MATRIX), projection) << c.name;
        EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), 2) << c.name;
    }
    glDeleteTextures(1, &other);
}

// Depth equals distance here, since the eye is at the origin looking down -z. A particle is
// dropped once time minus fade start exceeds its fade time. The frame of a particle's first
// drawing never drops it.
TEST_F(ParticlesGL, EveryFadedOutParticleLeavesTheListInTheFrameThatFindsIt)
{
    struct Given {
        std::string type;
        float depth;  // along the view, which runs down -z from the origin
        float fadeStart;
        float fadetime;
    };
    struct Case {
        const char* name;
        std::vector<Given> particles;
        std::vector<float> frames;
        // Indices into `particles` still listed after the last frame, farthest first.
        std::vector<int> left;
    };
    // In the mixed case the expired ones (start 0, fade time 1) go. The live ones are left by
    // distance: 6 for index 3, 5 for index 5, then 4 for index 1.
    const Case cases[] = {
        {"exactly at its end time: kept", {{"fade", 1, -1, 4}}, {10, 14}, {0}},
        {"just past its end time: removed", {{"fade", 1, -1, 4}}, {10, 14.01f}, {}},
        {"every expired one goes, near or far, the live one stays",
         {{"fade", 5, 0, 1}, {"fade", 3, 0, 1}, {"fade", 1, 0, 100}},
         {10},
         {2}},
        {"three expired: one frame empties the list",
         {{"fade", 2, 0, 1}, {"fade", 1, 0, 1}, {"fade", 3, 0, 1}},
         {10},
         {}},
        {"expired and live mixed: the live ones sorted",
         {{"fade", 2, 0, 1}, {"fade", 4, 9, 4}, {"fade", 1, 0, 1}, {"", 6, 8, 4}, {"fade", 3, 0, 1}, {"fade", 5, -1, 4}},
         {10},
         {3, 5, 1}},
        {"an empty type gets its fade start and expires", {{"", 1, -1, 4}}, {10, 14.5f}, {}},
        {"no fade time: kept in the frame of its first drawing", {{"fade", 1, -1, 0}}, {10}, {0}},
        {"no fade time: gone in the next frame", {{"fade", 1, -1, 0}}, {10, 10.02f}, {}},
        {"no fade time: gone in the next frame, even at the same time", {{"fade", 1, -1, 0}}, {10, 10}, {}},
        {"negative fade time: kept in the frame of its first drawing", {{"fade", 1, -1, -2}}, {10}, {0}},
        {"negative fade time: gone in the next frame", {{"fade", 1, -1, -2}}, {10, 10}, {}},
    };
    for (const Case& c : cases) {
        ParticleList particles;
        for (const Given& s : c.particles) {
            particles.add(s.type, Vec3f(0, 0, -s.depth), s.fadetime, s.fadeStart);
        }
        for (float t : c.frames) {
            drawParticles(particles.list, kIdentity, t, Vec3f(0, 0, 0), Vec3f(0, 0, -1));
        }
        ASSERT_EQ(particles.list.size(), c.left.size()) << c.name;
        for (size_t i = 0; i < c.left.size(); ++i) {
            EXPECT_EQ(particles.list[i].get(), particles.made[c.left[i]]) << c.name << " place " << i;
            // Every particle left has been drawn at least once, so none still carries the
            // not-yet-drawn mark.
            EXPECT_NE(particles.list[i]->fadeStart, -1.0f) << c.name;
        }
    }
}

// Faded-out particles draw no pixel: many of them among a few live ones, overlapping,
// leave the same picture as the live ones alone, and the list keeps only the live ones.
TEST_F(ParticlesGL, DroppingFadedOutParticlesLeavesThePictureAsItWas)
{
    constexpr int kExpired = 300;
    constexpr float kNow = 20.0f;
    struct Live {
        Vec3f position;
        float fadeStart;  // -1: drawn for the first time now
        std::string type;
    };
    // Overlapping, at different ages and depths, so that the order of blending shows;
    // the last one ends its fade time exactly now.
    const Live live[] = {{{0.1f, 0.0f, -1.0f}, 17.0f, "fade"},
                         {{-0.1f, 0.05f, 2.0f}, -1.0f, "fade"},
                         {{0.0f, -0.1f, 0.5f}, 18.5f, "fade"},
                         {{0.05f, 0.1f, -3.0f}, 16.5f, ""},
                         {{-0.05f, -0.05f, 1.0f}, 16.0f, "fade"}};
    // Farthest first along the view down -z from z = 5.
    const std::vector<int> sorted = {3, 0, 2, 4, 1};
    // 300 / 5 = 60: a live particle is added at i = 0, 60, 120, 180 and 240, with expired ones on
    // each side.
    constexpr int kLiveEvery = kExpired / int(std::size(live));
    // Long gone, just gone, and gone with no fade time, in turn.
    const float fadeStarts[] = {1.0f, kNow - 4.01f, kNow - 0.5f};
    const float fadetimes[] = {4.0f, 4.0f, 0.0f};

    enum class Scene { WithExpired, LiveOnly, Empty };
    // Builds one scene from a clean buffer and projection. It checks the list after the pass and
    // returns the whole viewport's RGBA bytes.
    const auto draw = [&](Scene scene) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-0.4, 0.4, -0.4, 0.4, -10.0, 10.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glClearColor(0.2f, 0.5f, 0.8f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        ParticleList particles;
        std::vector<const Particle*> liveMade;
        // The Empty scene skips the loop, so drawParticles gets an empty list.
        for (int i = 0; i < kExpired && scene != Scene::Empty; ++i) {
            // The expired ones come before, among and after the live ones, at every
            // depth, in front of them too.
            if (i % kLiveEvery == 0) {
                const Live& l = live[size_t(i / kLiveEvery)];
                liveMade.push_back(&particles.add(l.type, l.position, 4.0f, l.fadeStart));
            }
            if (scene == Scene::WithExpired) {
                const float along = float(i % 37) / 37.0f;
                // Expired ones run along a diagonal from z 4 down to about -3.8, so some lie in
                // front of live ones with depth testing on.
                const Vec3f at(0.3f * along - 0.15f, 0.15f - 0.3f * along, 4.0f - 8.0f * along);
                particles.add("fade", at, fadetimes[i % 3], fadeStarts[i % 3]);
            }
        }
        drawParticles(particles.list, kIdentity, kNow, Vec3f(0, 0, 5), Vec3f(0, 0, 0));
        glFinish();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Each listed particle as its place in `live`, -1 for one that had faded out.
        std::vector<int> listed;
        for (const std::unique_ptr<Particle>& particle : particles.list) {
            const auto found = std::find(liveMade.begin(), liveMade.end(), particle.get());
            listed.push_back(found == liveMade.end() ? -1 : int(found - liveMade.begin()));
        }
        // Live z values -1, 2, 0.5, -3 and 1 give distances 6, 3, 4.5, 8 and 4 from z 5, hence
        // order 3, 0, 2, 4, 1.
        EXPECT_EQ(listed, liveMade.empty() ? std::vector<int>() : sorted) << listed.size() << " listed after the pass";
        glDisable(GL_DEPTH_TEST);
        return readPixelBytes(0, 0, kViewportSide, kViewportSide, GL_RGBA);
    };
    const std::vector<unsigned char> withExpired = draw(Scene::WithExpired);
    const std::vector<unsigned char> liveOnly = draw(Scene::LiveOnly);
    const std::vector<unsigned char> empty = draw(Scene::Empty);
    // Byte for byte: no expired square may change colour or hide a live one.
    EXPECT_EQ(withExpired, liveOnly);
    // The live ones do show.
    size_t changed = 0;
    // Counts pixels whose RGB differs from the empty frame; more than 1024 of the 4096 must
    // differ.
    for (size_t i = 0; i < liveOnly.size(); i += 4) {
        changed += std::equal(liveOnly.begin() + long(i), liveOnly.begin() + long(i) + 3, empty.begin() + long(i)) ? 0 : 1;
    }
    EXPECT_GT(changed, size_t(kViewportSide * kViewportSide / 4));
}

// However many emitters add to it, the list holds what they made in the last fade
// time, no more and no less: frames stepped by the test as the player steps them,
// the actions, then the particle pass. The emitter stands outside the view, so that
// the thousands of frames cost little.
TEST_F(ParticlesGL, EmittersKeepTheListToWhatTheyMadeInTheLastFadeTime)
{
    // Each case runs for `frames` frames of player time. Steps cycle through `steps`, and each
    // emitter is one kCreateParticles action.
    struct Case {
        const char* name;
        std::vector<float> timers;  // the interval of each emitter
        std::vector<float> steps;   // frame steps, in turn
        int frames;
    };
    const Case cases[] = {
        {"eight every frame, 10 frames a second", {0, 0, 0, 0, 0, 0, 0, 0}, {0.1f}, 2000},
        {"two every frame and one every half second, 25 frames a second", {0, 0.5f, 0}, {0.04f}, 2000},
        {"three every frame, uneven steps", {0, 0, 0}, {0.02f, 0.1f, 0.05f, 0.25f}, 2000},
        {"four every frame, four frames a second", {0, 0, 0, 0}, {0.25f}, 2000},
    };
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Movie movie;
        Sequence sequence;
        Model emitter;
        // Column-major translation of 100 along x puts the emitter far outside the +-1 box, so its
        // particles cost no fill.
        emitter.modelview[12] = 100.0f;
        emitter.modelviewCaptured = true;
        std::vector<std::unique_ptr<XFunction>> actions;
        for (float timer : c.timers) {
            actions.push_back(std::make_unique<XFunction>());
            actions.back()->xfunctiontype = kCreateParticles;
            actions.back()->timer1 = timer;
            actions.back()->model = &emitter;
            sequence.xfunctions.push_back(actions.back().get());
        }
        // The largest step is the slack in the bounds, since a frame may land up to one step
        // either side of a particle's end time.
        const float longestStep = *std::max_element(c.steps.begin(), c.steps.end());
        // The time of each frame and the particles made in it.
        std::vector<std::pair<float, size_t>> made;
        // Walks back from the newest frame, summing particles made at or after `since`, and stops
        // at the first older frame.
        const auto madeSince = [&made](float since) {
            size_t count = 0;
            for (auto frame = made.rbegin(); frame != made.rend() && frame->first >= since; ++frame) {
                count += frame->second;
            }
            return count;
        };
        // Accumulated in double so that 2000 small steps do not drift the frame times.
        double local = 0.0;
        for (int frame = 0; frame < c.frames; ++frame) {
            const float step = c.steps[size_t(frame) % c.steps.size()];
            local += step;
            const float t = float(local);
            const size_t before = sequence.particles.size();
            runXFunctions(&movie, &sequence, Mat4x4f::identity(), t);
            made.emplace_back(t, sequence.particles.size() - before);
            // Half a step, so particles move between frames as they would in play.
            moveParticles(sequence.particles, step * 0.5f);
            drawParticles(sequence.particles, kIdentity, t, Vec3f(0, 0, 5), Vec3f(0, 0, 0));

            // With F the fade time, at most the particles made since t - F - step may remain, and
            // at least those made since t - F + step.
            const size_t most = madeSince(t - kCreatedParticleFadeTime - longestStep);
            const size_t least = madeSince(t - kCreatedParticleFadeTime + longestStep);
            if (sequence.particles.size() > most || sequence.particles.size() < least) {
                ADD_FAILURE() << "at frame " << frame << ", " << t << " s: " << sequence.particles.size()
                              << " particles listed, made in the last fade time " << least << " to " << most;
                // Stops at the first failure so that one fault gives one message, not thousands.
                break;
            }
        }
        // The emitters did fill the list, so its lower bound above was not 0.
        EXPECT_GT(madeSince(float(local) - kCreatedParticleFadeTime + longestStep), size_t(0));
    }
}

// Only the exact type "fade" at a finite position draws a square. Every particle, drawn or not,
// gets the current time as its fade start and stays listed.
TEST_F(ParticlesGL, OnlyFadeParticlesWithAFinitePositionAreDrawn)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::string type;
        Vec3f position;
        size_t polygons;
    };
    // The type match is exact and case-sensitive: "fader" and "Fade" draw nothing.
    const Case cases[] = {
        {"fade", "fade", {0, 0, 0}, 1},
        {"empty type", "", {0, 0, 0}, 0},
        {"a type that only starts with fade", "fader", {0, 0, 0}, 0},
        {"capitalised", "Fade", {0, 0, 0}, 0},
        {"fade at infinity", "fade", {inf, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        ParticleList particles;
        particles.add(c.type, c.position);
        glLoadIdentity();
        const auto polygons =
            polygonsOf([&] { drawParticles(particles.list, kIdentity, 1.0f, Vec3f(0, 0, 5), Vec3f(0, 0, 0)); });
        // Only whether anything was drawn is compared; a drawn fade particle may arrive as one or
        // more polygons.
        EXPECT_EQ(polygons.empty() ? 0u : 1u, c.polygons) << c.name;
        ASSERT_EQ(particles.list.size(), 1u) << c.name;
        // Even undrawn particles get their fade start, which is what lets an empty type expire in
        // the expiry test.
        EXPECT_EQ(particles.list[0]->fadeStart, 1.0f) << c.name;
    }
}

}  // namespace
