/*
 * Tests the sky backdrop: loading its picture into a texture, the window of texture coordinates
 * that drawSky maps onto the viewport, the colours and depth it leaves on screen, the GL state it
 * restores or resets, and how a missing or broken picture ends the process. The SkyGL fixture
 * loads quadrants.png before each test and deletes the texture and the kept pixel bytes after it,
 * so every test starts from a known picture in a 64 by 64 viewport. The window tests go through
 * skyInFeedback, which reads back the drawn corners in feedback mode instead of pixels.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "player/sky.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

// Side of the square viewport in pixels; skyInFeedback divides window coordinates by it, so it
// must match the glViewport call in SetUp.
constexpr int kViewportSide = 64;
// Two pi, one full turn in radians, used as a field of view to make the sky's window a whole
// picture wide.
constexpr float kFullTurn = 6.2831853f;
// 80 and 60 degrees in radians; as fractions of a turn they give the expected window sizes ds80 =
// 80/360 and dt60 = 60/360 in the window test.
const float kFovX80 = 80.0f / 180.0f * 3.14159265f;
const float kFovY60 = 60.0f / 180.0f * 3.14159265f;

std::string skyFixture(const std::string& name) { return fixturePath("sky/" + name); }

// One drawn corner: its position in normalised device coordinates, -1 to 1 across the viewport,
// and the texture coordinate the sky gave it.
struct FeedbackVertex {
    Vec2f ndc;
    Vec2f texCoord;
};

// Draws the sky in feedback mode and gives every corner with its texture coordinate,
// the position in normalised device coordinates of the viewport.
std::vector<FeedbackVertex> skyInFeedback(const Vec3f& eye, const Vec3f& lookAt, float fovX, float fovY)
{
    const FeedbackCapture capture = captureFeedback([&] { drawSky(eye, lookAt, fovX, fovY); });
    std::vector<FeedbackVertex> vertices;
    for (const std::vector<FeedbackCorner>& polygon : capture.polygons) {
        for (const FeedbackCorner& corner : polygon) {
            const Vec3f& w = corner.window;
            // Maps window pixels 0..64 to -1..1: x = 64 gives 64/64*2-1 = 1 and x = 0 gives -1.
            // Corners of all polygons go into one flat list, so a corner shared by several
            // polygons appears once per polygon.
            vertices.push_back({Vec2f(w.x / kViewportSide * 2.0f - 1.0f, w.y / kViewportSide * 2.0f - 1.0f),
                                corner.texCoord});
        }
    }
    return vertices;
}

// Column-major 4 x 4 identity, compared element by element with the modelview matrix after the sky
// is drawn.
const std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Each test draws into a 64 x 64 viewport.
class SkyGL : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        glViewport(0, 0, kViewportSide, kViewportSide);
        // Every test begins with a texture already loaded, so TearDown always has one to delete
        // and the reload test can check that a new name replaces it.
        loadSkyTexture(skyFixture("quadrants.png").c_str());
    }

    // No picture is left behind for the frames of later tests to draw.
    void TearDown() override
    {
        glDeleteTextures(1, &skyTexture);
        skyTexture = 0;
        skyPixels.clear();
        GLStateTest::TearDown();
    }
};

TEST_F(SkyGL, TextureHoldsThePictureBytesBlueFirstWithOpacityAsAlpha)
{
    struct Case {
        const char* file;
        int width, height;
        // Expected texels, row by row from the top, repeated over the picture.
        std::vector<std::array<int, 4>> texels;
        // Allowed difference per byte: 2 for the JPEG, whose decoded colours may drift from those
        // it was saved with, and 0 for the PNG.
        int tolerance;
    };
    const Case cases[] = {
        // Red, green / blue, yellow at alpha 64.
        {"quadrants.png", 2, 2, {{{0, 0, 255, 0}}, {{0, 255, 0, 0}}, {{255, 0, 0, 0}}, {{0, 255, 255, 191}}}, 0},
        // (200, 100, 50) everywhere, through a lossy format.
        {"test4.jpg", 8, 8, {{{50, 100, 200, 0}}}, 2},
    };
    for (const Case& c : cases) {
        // Set to values other than the ones the load must leave, so the checks after it pass only
        // if loadSkyTexture itself sets alignment 1 and replace mode.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        const GLuint before = skyTexture;
        loadSkyTexture(skyFixture(c.file).c_str());
        // Four bytes per texel: 2 x 2 gives 16 bytes, 8 x 8 gives 256.
        const size_t bytes = static_cast<size_t>(c.width * c.height * 4);
        ASSERT_EQ(skyPixels.size(), bytes) << c.file;
        ASSERT_TRUE(glIsTexture(skyTexture)) << c.file;
        // Each load must create a new texture name rather than reuse the one SetUp or the previous
        // case made.
        EXPECT_NE(skyTexture, before) << c.file;

        GLint value = 0;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
        EXPECT_EQ(value, 1) << c.file;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
        EXPECT_EQ(value, GL_REPLACE) << c.file;
        glBindTexture(GL_TEXTURE_2D, skyTexture);
        const GLenum parameters[][2] = {{GL_TEXTURE_WRAP_S, GL_REPEAT},
                                        {GL_TEXTURE_WRAP_T, GL_REPEAT},
                                        {GL_TEXTURE_MAG_FILTER, GL_NEAREST},
                                        {GL_TEXTURE_MIN_FILTER, GL_NEAREST}};
        for (const auto& p : parameters) {
            glGetTexParameteriv(GL_TEXTURE_2D, p[0], &value);
            EXPECT_EQ(static_cast<GLenum>(value), p[1]) << c.file << " parameter " << p[0];
        }
        GLint size[2] = {};
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &size[0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &size[1]);
        EXPECT_EQ(size[0], c.width) << c.file;
        EXPECT_EQ(size[1], c.height) << c.file;

        const std::vector<unsigned char> texture = boundTextureBytes(GL_RGBA, bytes);
        // The texture must equal the kept skyPixels copy and match the expected texels, whose
        // first byte is blue and fourth is 255 minus the picture's alpha: opaque red becomes 0, 0,
        // 255, 0 and yellow at alpha 64 becomes 0, 255, 255, 191.
        EXPECT_EQ(texture, skyPixels) << c.file;
        for (size_t i = 0; i < bytes; ++i) {
            // Byte i belongs to texel i / 4, channel i % 4; the texel list repeats, so the
            // one-entry JPEG list covers all 64 texels, and for the PNG byte 13 reads texel 3,
            // channel 1, which is 255.
            const int expected = c.texels[(i / 4) % c.texels.size()][i % 4];
            EXPECT_NEAR(texture[i], expected, c.tolerance) << c.file << " byte " << i;
        }
    }
}

TEST_F(SkyGL, WindowFollowsTheHeadingAndHalfTheElevation)
{
    // NaN inputs check that a coordinate or field of view that is not a number still yields a
    // defined window.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        Vec3f eye, lookAt;
        float fovX, fovY;
        // The window: s at the right edge, its width, t at the top edge, its height.
        float s0, ds, t0, dt;
    };
    // The window's size is the field of view as a fraction of a turn: 80/360 across and 60/360
    // down.
    const float ds80 = 0.2222222f;
    const float dt60 = 1.0f / 6.0f;
    // s0 moves a quarter per quarter turn of heading: along -z is 0, +x -0.25, +z -0.5, -x 0.25,
    // and between +z and -x gives -0.625 rather than wrapping to 0.375. t0 is 0.25 when level and
    // drops by half the elevation over a turn: 45 degrees up is 0.25 - 0.125/2 = 0.1875, straight
    // up 0.125, 45 down 0.3125. Straight up or down, an eye on the look-at point and a NaN eye
    // take the heading along -z; a NaN horizontal field gives zero width.
    const Case cases[] = {
        {"along -z, level", {0, 0, 0}, {0, 0, -5}, kFovX80, kFovY60, 0.0f, ds80, 0.25f, dt60},
        {"along +x", {0, 0, 0}, {2, 0, 0}, kFovX80, kFovY60, -0.25f, ds80, 0.25f, dt60},
        {"along +z", {0, 0, 0}, {0, 0, 3}, kFovX80, kFovY60, -0.5f, ds80, 0.25f, dt60},
        {"along -x", {0, 0, 0}, {-1, 0, 0}, kFovX80, kFovY60, 0.25f, ds80, 0.25f, dt60},
        {"between +z and -x: past the half turn", {0, 0, 0}, {-1, 0, 1}, kFovX80, kFovY60, -0.625f, ds80, 0.25f,
         dt60},
        {"up at 45 degrees", {0, 0, 0}, {0, 1, -1}, kFovX80, kFovY60, 0.0f, ds80, 0.1875f, dt60},
        {"down at 45 degrees along +x, from an eye off the origin", {3, 4, 5}, {10, -3, 5}, kFovX80, kFovY60,
         -0.25f, ds80, 0.3125f, dt60},
        {"other fields of view", {0, 0, 0}, {0, 0, -1}, kFullTurn / 2.0f, kFullTurn / 4.0f, 0.0f, 0.5f, 0.25f,
         0.25f},
        {"straight up: heading as along -z", {0, 0, 0}, {0, 2, 0}, kFovX80, kFovY60, 0.0f, ds80, 0.125f, dt60},
        {"straight down: heading as along -z", {1, 1, 1}, {1, -1, 1}, kFovX80, kFovY60, 0.0f, ds80, 0.375f, dt60},
        {"eye on the look-at point", {1, 2, 3}, {1, 2, 3}, kFovX80, kFovY60, 0.0f, ds80, 0.25f, dt60},
        {"no number in the eye", {nan, 0, 0}, {0, 0, -1}, kFovX80, kFovY60, 0.0f, ds80, 0.25f, dt60},
        {"no number in the field of view", {0, 0, 0}, {0, 0, -1}, nan, kFovY60, 0.0f, 0.0f, 0.25f, dt60},
    };
    struct Corner {
        Vec2f ndc;
        bool right, bottom;
    };
    // The viewport's corners in NDC and the window edge each takes: the right gets s0 and the left
    // s0 + ds, so s grows leftward and the picture is mirrored; the bottom gets t0 + dt.
    const Corner corners[] = {
        {{-1, -1}, false, true}, {{1, -1}, true, true}, {{1, 1}, true, false}, {{-1, 1}, false, false}};
    for (const Case& c : cases) {
        const std::vector<FeedbackVertex> drawn = skyInFeedback(c.eye, c.lookAt, c.fovX, c.fovY);
        // At least four corners must be drawn, and every vertex must sit on a viewport corner, so
        // the sky is drawn as one screen-filling shape.
        ASSERT_GE(drawn.size(), 4u) << c.name;
        for (const Corner& corner : corners) {
            const float s = corner.right ? c.s0 : c.s0 + c.ds;
            const float t = corner.bottom ? c.t0 + c.dt : c.t0;
            const std::string where =
                std::string(c.name) + " corner " + std::to_string(corner.ndc.x) + "," + std::to_string(corner.ndc.y);
            int found = 0;
            for (const FeedbackVertex& v : drawn) {
                ASSERT_NEAR(std::fabs(v.ndc.x), 1.0f, 1e-4f) << c.name << ": a vertex off the viewport's corners";
                ASSERT_NEAR(std::fabs(v.ndc.y), 1.0f, 1e-4f) << c.name << ": a vertex off the viewport's corners";
                if (std::fabs(v.ndc.x - corner.ndc.x) < 1e-4f && std::fabs(v.ndc.y - corner.ndc.y) < 1e-4f) {
                    ++found;
                    EXPECT_NEAR(v.texCoord.x, s, 1e-5f) << where;
                    EXPECT_NEAR(v.texCoord.y, t, 1e-5f) << where;
                }
            }
            // Each corner must appear at least once; every copy of it from several polygons is
            // checked.
            EXPECT_GT(found, 0) << where;
        }
    }
}

TEST_F(SkyGL, PictureFillsTheViewportMirroredUprightWithRedAndBlueExchanged)
{
    // A full turn wide and half a turn high: the picture's two columns side by side,
    // its top row over the top half of the screen. The sky ignores lighting, the
    // current colour, both matrices and the depth test, and writes no depth.
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glColor3f(1.0f, 0.0f, 0.0f);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 10.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The frustum and translation would move or clip geometry drawn through them, so the pixel
    // checks pass only if the sky does not use them.
    glTranslatef(5.0f, 0.0f, 0.0f);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    // A grey clear colour and a clear depth of 1 make any pixel the sky missed, and any depth it
    // wrote, show up.
    glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // With a full turn across and half a turn down the window is one picture wide, so each picture
    // quadrant fills a screen quadrant swapped left to right; red and blue trade places because
    // the texture holds the bytes blue first.
    drawSky(Vec3f(0, 0, 0), Vec3f(0, 0, -1), kFullTurn, kFullTurn / 2.0f);
    glFinish();

    struct Case {
        const char* name;
        int x, y;
        std::array<int, 3> rgb;
    };
    // The top-right pixel 63, 63 and the first-column pixel 0, 31, one row under the midline,
    // check the edges of the quadrants as well as their centres.
    const Case cases[] = {
        {"top left: the picture's green, top right", 16, 48, {{0, 255, 0}}},
        {"top right: the picture's red, top left", 48, 48, {{0, 0, 255}}},
        {"bottom left: the picture's yellow, bottom right", 16, 16, {{0, 255, 255}}},
        {"bottom right: the picture's blue, bottom left", 48, 16, {{255, 0, 0}}},
        {"the first column, just below the middle", 0, 31, {{0, 255, 255}}},
        {"the top right pixel", 63, 63, {{0, 0, 255}}},
    };
    for (const Case& c : cases) {
        const std::vector<unsigned char> pixel = readPixelBytes(c.x, c.y, 1, 1, GL_RGBA);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pixel[i], c.rgb[i]) << c.name << " channel " << i;
        }
        const float depth = readDepths(c.x, c.y, 1, 1)[0];
        // Depth equal to the clear value 1.0 shows no depth was written; with GL_LESS, any nearer
        // fragment would have replaced it.
        EXPECT_EQ(depth, 1.0f) << c.name << ": the sky wrote depth";
    }
}

TEST_F(SkyGL, LeavesTheModelviewIdentityAndTheProjectionAsItWas)
{
    struct Case {
        const char* name;
        bool on;
    };
    // Run with every switch on and then off, so each check tells a restored value apart from one
    // the sky always sets.
    const Case cases[] = {{"every switch on before", true}, {"every switch off before", false}};
    for (const Case& c : cases) {
        const auto set = [&](GLenum cap) { c.on ? glEnable(cap) : glDisable(cap); };
        set(GL_LIGHTING);
        set(GL_DEPTH_TEST);
        set(GL_TEXTURE_2D);
        glDepthMask(c.on ? GL_TRUE : GL_FALSE);
        glColor4f(0.1f, 0.2f, 0.3f, 0.4f);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glRotatef(30.0f, 1.0f, 2.0f, 3.0f);
        glTranslatef(1.0f, 2.0f, 3.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-3.0, 5.0, -2.0, 7.0, 0.5, 50.0);
        // The projection and its stack depth are recorded for comparison; an equal depth
        // afterwards shows the sky popped whatever it pushed.
        const std::array<float, 16> projection = floatState(GL_PROJECTION_MATRIX);
        GLint depthBefore = 0;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &depthBefore);
        // Left selected on purpose: the sky must not rely on the frame's choice.
        glMatrixMode(c.on ? GL_PROJECTION : GL_MODELVIEW);

        drawSky(Vec3f(0, 0, 0), Vec3f(1, 1, 1), kFovX80, kFovY60);

        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
        GLint value = 0;
        glGetIntegerv(GL_MATRIX_MODE, &value);
        // Afterwards the modelview is selected and is the identity even though it was rotated and
        // translated; the projection and stack depth are as before; depth writes are on and
        // texturing off whatever they were; lighting, the depth test and the current colour are as
        // set.
        EXPECT_EQ(value, GL_MODELVIEW) << c.name;
        EXPECT_EQ(floatState(GL_MODELVIEW_MATRIX), kIdentity) << c.name;
        EXPECT_EQ(floatState(GL_PROJECTION_MATRIX), projection) << c.name;
        glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &value);
        EXPECT_EQ(value, depthBefore) << c.name;
        GLboolean mask = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
        EXPECT_TRUE(mask) << c.name;
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << c.name;
        EXPECT_EQ(glIsEnabled(GL_LIGHTING), c.on) << c.name;
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST), c.on) << c.name;
        GLfloat colour[4] = {};
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 0.1f) << c.name;
        EXPECT_FLOAT_EQ(colour[3], 0.4f) << c.name;
    }
}

// Runs `load` in the fixture folder `folder`, then returns to where it was.
template <typename Load>
void inFolder(const std::string& folder, Load load)
{
    // getcwd fails on a path longer than the buffer; each ASSERT here returns from inFolder only,
    // so a failed chdir skips load and leaves the working directory unchanged.
    char previous[4096] = {};
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(chdir(folder.c_str()), 0) << folder;
    load();
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(SkyGL, ReadsTest4JpgFromTheWorkingDirectoryByDefault)
{
    // With no argument loadSkyTexture must find test4.jpg in the working directory; the 8 x 8
    // size, blue 50 in byte 0 and red 200 in byte 2 identify that picture in blue-first order.
    inFolder(fixturePath("sky"), [] { loadSkyTexture(); });
    ASSERT_EQ(skyPixels.size(), 8u * 8u * 4u);
    EXPECT_NEAR(skyPixels[0], 50, 2);
    EXPECT_NEAR(skyPixels[2], 200, 2);
}

// In the dying child: the standard output goes where the death test looks, and
// the error stream is dropped, so only what reaches stdout can match.
void loadWithStdoutCaptured(const std::string& folder, const char* file)
{
    // Flushes every stream before the descriptors move, so output buffered earlier in the child is
    // not written into the matched stream.
    std::fflush(nullptr);
    // Standard output now goes to the error descriptor that EXPECT_EXIT reads; the error stream is
    // then pointed at /dev/null.
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
    // If the folder cannot be entered the child returns without exiting, which EXPECT_EXIT counts
    // as a failure.
    if (chdir(folder.c_str()) != 0) {
        return;
    }
    if (file == nullptr) {
        loadSkyTexture();
    } else {
        loadSkyTexture(file);
    }
}

TEST_F(SkyGL, UnreadablePictureEndsWithErrorInLoadingFile)
{
    // A fresh process per case: a forked child would share the parent's display connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::string folder;
        const char* file;
        std::string named;
    };
    const Case cases[] = {
        {"default picture missing from the working directory", fixturePath("terrain"), nullptr, "test4.jpg"},
        {"missing picture", fixturePath("sky"), "missing.jpg", "missing.jpg"},
        {"picture that is no image", fixturePath("sky"), "notimage.jpg", "notimage.jpg"},
    };
    for (const Case& c : cases) {
        // Anchored at both ends: the child must print exactly the one line naming the file and
        // exit with status 1; escapedForRegex keeps the name's dot literal.
        EXPECT_EXIT(loadWithStdoutCaptured(c.folder, c.file), ::testing::ExitedWithCode(1),
                    "^Error in loading file " + escapedForRegex(c.named) + "\n$")
            << c.name;
    }
}

}  // namespace
