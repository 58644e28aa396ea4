#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "player/particles.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

constexpr int kViewportSide = 64;
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The particles of one test, owned here and listed as a sequence lists them.
struct ParticleList {
    std::vector<std::unique_ptr<Particle>> owned;
    std::vector<Particle*> list;

    Particle& add(const std::string& type, Vec3f position, float fadetime = 4.0f, float fadeStart = -1.0f)
    {
        owned.push_back(std::make_unique<Particle>());
        Particle& particle = *owned.back();
        particle.type = type;
        particle.position = position;
        particle.fadetime = fadetime;
        particle.fadeStart = fadeStart;
        list.push_back(&particle);
        return particle;
    }
};

struct FeedbackVertex {
    Vec3f position;
    Vec4f color;
    Vec2f texCoord;
};

// Runs the drawing in feedback mode through an orthographic box of +-8 on the 64 x 64
// viewport, so positions come back in the coordinates the modelview gives them.
std::vector<std::vector<FeedbackVertex>> polygonsOf(const std::function<void()>& drawing)
{
    constexpr float kBox = 8.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-kBox, kBox, -kBox, kBox, -kBox, kBox);
    glMatrixMode(GL_MODELVIEW);
    const FeedbackCapture capture = captureFeedback(drawing);
    EXPECT_GE(capture.values, 0) << "feedback buffer too small";
    std::vector<std::vector<FeedbackVertex>> polygons;
    for (const std::vector<FeedbackCorner>& corners : capture.polygons) {
        std::vector<FeedbackVertex> polygon;
        for (const FeedbackCorner& corner : corners) {
            const Vec3f& w = corner.window;
            const float scale = 2.0f * kBox / kViewportSide;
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
    void SetUp() override
    {
        GLStateTest::SetUp();
        glLoadIdentity();
        glViewport(0, 0, kViewportSide, kViewportSide);
        // Errors left by earlier tests would be blamed on this one.
        while (glGetError() != GL_NO_ERROR) {
        }
        if (particleTexture == 0) {
            buildParticleTexture();
        }
    }
};

TEST_F(ParticlesGL, SpriteIsAWhiteDiscFallingLinearlyFromTheCentre)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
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
    const Case cases[] = {{32, 32, 255}, {32, 33, 247}, {33, 32, 247}, {32, 48, 127}, {40, 40, 164},
                          {32, 63, 7},   {63, 32, 7},   {32, 0, 0},    {0, 32, 0},    {0, 0, 0}};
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
            if (squared >= 32 * 32) {
                ASSERT_EQ(texel(particlePixels.data(), row, column, 3), 0) << "texel " << row << "," << column;
            } else if (squared <= 31 * 31) {
                ASSERT_GT(texel(particlePixels.data(), row, column, 3), 0) << "texel " << row << "," << column;
            }
        }
    }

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
    const std::vector<unsigned char> texture = boundTextureBytes(GL_RGBA, particlePixels.size());
    EXPECT_EQ(texture, std::vector<unsigned char>(particlePixels.begin(), particlePixels.end()));
    GLint levelOne = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &levelOne);
    EXPECT_EQ(levelOne, 0) << "no mipmaps";
}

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
    const Case cases[] = {
        {"not yet drawn", "fade", -1.0f, {1, 0, 0}, 0.02f, {1.02f, 2, 3}},
        {"drawn and fading", "fade", 3.0f, {1, 0, 0}, 0.02f, {1.02f, 2, 3}},
        {"never drawn type", "", -1.0f, {1, 0, 0}, 0.02f, {1.02f, 2, 3}},
        {"long expired", "fade", -100.0f, {-2, 4, 0.5f}, 0.5f, {0, 4, 3.25f}},
        {"no step", "fade", -1.0f, {7, 7, 7}, 0.0f, {1, 2, 3}},
    };
    ParticleList particles;
    for (const Case& c : cases) {
        Particle& particle = particles.add(c.type, Vec3f(1, 2, 3), 4.0f, c.fadeStart);
        particle.velocity = c.velocity;
    }
    moveParticles(particles.list, 0.0f);
    for (size_t i = 0; i < particles.list.size(); ++i) {
        const Case& c = cases[i];
        moveParticles({particles.list[i]}, c.dt);
        const Particle& particle = *particles.list[i];
        EXPECT_NEAR(particle.position.x, c.moved.x, 1e-6f) << c.name;
        EXPECT_NEAR(particle.position.y, c.moved.y, 1e-6f) << c.name;
        EXPECT_NEAR(particle.position.z, c.moved.z, 1e-6f) << c.name;
        EXPECT_EQ(particle.fadeStart, c.fadeStart) << c.name;
    }
    // The whole list moves in one call.
    moveParticles(particles.list, 1.0f);
    EXPECT_NEAR(particles.list[0]->position.x, 2.02f, 1e-6f);
    EXPECT_NEAR(particles.list[3]->position.z, 3.75f, 1e-6f);
}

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
        drawParticles(particles.list, kIdentity, 0.0f, c.eye, c.lookAt);
        ASSERT_EQ(particles.list.size(), c.order.size()) << c.name;
        for (size_t i = 0; i < c.order.size(); ++i) {
            EXPECT_EQ(particles.list[i], particles.owned[c.order[i]].get()) << c.name << " place " << i;
            EXPECT_NEAR(particles.list[i]->eyeDistance, c.distances[i], 1e-5f) << c.name << " place " << i;
        }
    }
}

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
        {"past its fade time", 15.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}, 4.0f, -0.25f,
         {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
        {"no fade time: faded out at once", 10.0f, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0},
         0.0f, 0.0f, {{-0.2f, -0.2f, 0}, {0.2f, -0.2f, 0}, {0.2f, 0.2f, 0}, {-0.2f, 0.2f, 0}}},
    };
    const Vec3f position(1, 2, 3);
    const Vec2f texCorners[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Case& c : cases) {
        ParticleList particles;
        Particle& particle = particles.add("fade", position, c.fadetime, c.t == 10.0f ? -1.0f : 10.0f);
        glLoadIdentity();
        glTranslatef(c.viewShift.x, c.viewShift.y, c.viewShift.z);
        const auto polygons =
            polygonsOf([&] { drawParticles(particles.list, c.billboard, c.t, Vec3f(0, 0, 8), Vec3f(0, 0, 0)); });
        EXPECT_EQ(particle.fadeStart, 10.0f) << c.name;
        ASSERT_FALSE(polygons.empty()) << c.name;
        int corners = 0;
        for (const auto& polygon : polygons) {
            for (const FeedbackVertex& v : polygon) {
                // GL clamps the colour of a faded particle at 0.
                const float shade = std::fmax(c.shade, 0.0f);
                EXPECT_NEAR(v.color.x, shade, 1e-3f) << c.name;
                EXPECT_NEAR(v.color.y, shade, 1e-3f) << c.name;
                EXPECT_NEAR(v.color.z, shade, 1e-3f) << c.name;
                EXPECT_NEAR(v.color.w, shade, 1e-3f) << c.name;
                bool known = false;
                for (int k = 0; k < 4; ++k) {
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
        EXPECT_GE(corners, 4) << c.name;
    }
}

TEST_F(ParticlesGL, SpriteBlendsOverTheBackgroundAndFadesOut)
{
    // One particle at the origin, its square filling the viewport texel for pixel.
    // Over white, a texel v at shade a gives a(1 - v) * a v + 1 - a v.
    const auto overWhite = [](float shade, float v) {
        const float alpha = shade * v;
        return (shade * (1.0f - v) * alpha + 1.0f - alpha) * 255.0f;
    };
    struct Case {
        const char* name;
        std::string type;
        float age;
        int x, y;
        float expected;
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
        glOrtho(-0.2, 0.2, -0.2, 0.2, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        ParticleList particles;
        particles.add(c.type, Vec3f(0, 0, 0), 4.0f, 10.0f);
        drawParticles(particles.list, kIdentity, 10.0f + 4.0f * c.age, Vec3f(0, 0, 5), Vec3f(0, 0, 0));
        glFinish();

        const std::vector<unsigned char> pixel = readPixelBytes(c.x, c.y, 1, 1, GL_RGBA);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(pixel[i], c.expected, 2.0f) << c.name << " channel " << i;
        }
    }
}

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
        const auto set = [&](GLenum cap) { c.on ? glEnable(cap) : glDisable(cap); };
        set(GL_LIGHTING);
        set(GL_BLEND);
        set(GL_TEXTURE_2D);
        set(GL_ALPHA_TEST);
        set(GL_DEPTH_TEST);
        glBlendFunc(GL_ONE, GL_ZERO);
        glAlphaFunc(GL_LEQUAL, 0.7f);
        glBindTexture(GL_TEXTURE_2D, c.on ? other : 0);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.on ? GL_DECAL : GL_MODULATE);
        glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1.0f, 2.0f, 3.0f);
        // Left selected on purpose: the pass must still move the modelview only.
        glMatrixMode(c.on ? GL_PROJECTION : GL_MODELVIEW);
        const std::array<float, 16> modelview = floatState(GL_MODELVIEW_MATRIX);
        const std::array<float, 16> projection = floatState(GL_PROJECTION_MATRIX);
        const std::array<float, 16> colour = floatState(GL_CURRENT_COLOR);
        const GLint mode = integerState(GL_MATRIX_MODE);

        ParticleList particles;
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

TEST_F(ParticlesGL, TheNearestExpiredParticleLeavesTheListEachFrame)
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
    const Case cases[] = {
        {"exactly at its end time: kept", {{"fade", 1, -1, 4}}, {10, 14}, {0}},
        {"just past its end time: removed", {{"fade", 1, -1, 4}}, {10, 14.01f}, {}},
        {"the nearest expired goes, not the farther one or the live nearer one",
         {{"fade", 5, 0, 1}, {"fade", 3, 0, 1}, {"fade", 1, 0, 100}},
         {10},
         {0, 2}},
        {"three expired: one frame each, nearest first, two left",
         {{"fade", 2, 0, 1}, {"fade", 1, 0, 1}, {"fade", 3, 0, 1}},
         {10},
         {2, 0}},
        {"three expired: three frames empty the list",
         {{"fade", 2, 0, 1}, {"fade", 1, 0, 1}, {"fade", 3, 0, 1}},
         {10, 10, 10},
         {}},
        {"an empty type gets its fade start and expires", {{"", 1, -1, 4}}, {10, 14.5f}, {}},
        {"no fade time: kept in the frame of its first drawing", {{"fade", 1, -1, 0}}, {10}, {0}},
        {"no fade time: gone in the next frame", {{"fade", 1, -1, 0}}, {10, 10.02f}, {}},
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
            EXPECT_EQ(particles.list[i], particles.owned[c.left[i]].get()) << c.name << " place " << i;
        }
        for (const auto& particle : particles.owned) {
            EXPECT_NE(particle->fadeStart, -1.0f) << c.name;
        }
    }
}

TEST_F(ParticlesGL, OnlyFadeParticlesWithAFinitePositionAreDrawn)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::string type;
        Vec3f position;
        size_t polygons;
    };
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
        EXPECT_EQ(polygons.empty() ? 0u : 1u, c.polygons) << c.name;
        EXPECT_EQ(particles.owned[0]->fadeStart, 1.0f) << c.name;
    }
}

}  // namespace
