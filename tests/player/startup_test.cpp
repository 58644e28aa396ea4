/*
 * Tests the player's start-up and window handling in a GL context: initGL's starting state,
 * reshape's viewport, projection and fields of view, the inverse modelview setView returns and the
 * billboard matrix built from it, keys that change nothing, and how Escape or the window's close
 * button leave the event loop with the sound layer shut. Most tests share the GLStateTest fixture;
 * the ending test runs each ending in a fresh child process with its own window, a dummy audio
 * driver and a movie holding one sound.
 */
#include <gtest/gtest.h>

#include <GL/glut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "kit/sound.h"
#include "movie/records.h"
#include "movie/timeditems.h"
#include "player/frame.h"
#include "player/main.h"
#include "player/playback.h"
#include "player/soundplayer.h"
#include "support/audioenv.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

using StartupInGL = GLStateTest;

TEST_F(StartupInGL, InitGLSetsTheRendererStartState)
{
    initGL();
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    GLint twoSided = 0;
    glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
    EXPECT_EQ(twoSided, 1);
    GLfloat clear[4] = {1, 1, 1, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // The array is filled with ones first, so a value left unread fails the check; a sum of zero
    // is taken as an all-zero clear colour.
    EXPECT_EQ(clear[0] + clear[1] + clear[2] + clear[3], 0.0f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(StartupInGL, ReshapeSetsViewportProjectionAndFieldsOfView)
{
    reshape(1024, 768);
    // pi/3 is 60 degrees vertical; fovX is fovY times the aspect 1024/768, 60 x 4/3 = 80 degrees,
    // which is 1.3962634 radians.
    EXPECT_FLOAT_EQ(fovY, 1.0471976f);
    EXPECT_FLOAT_EQ(fovX, 1.3962634f);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 1024);
    EXPECT_EQ(viewport[3], 768);
    GLfloat projection[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    // 60 degrees vertical: f = 1 / tan(30 degrees); near 1, far 100.
    const float f = float(1.0 / std::tan(3.141592653589793 / 6.0));
    EXPECT_NEAR(projection[5], f, 1e-5f);
    // Column-major perspective entries: element 0 is f over the aspect, element 10 is (far +
    // near)/(near - far) = 101/-99, element 14 is 2 far near/(near - far) = 200/-99.
    EXPECT_NEAR(projection[0], f * 768.0f / 1024.0f, 1e-5f);
    EXPECT_NEAR(projection[10], -101.0f / 99.0f, 1e-5f);
    EXPECT_NEAR(projection[14], -200.0f / 99.0f, 1e-5f);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_MODELVIEW);
}

TEST_F(StartupInGL, AWindowWithoutAreaKeepsTheLastGoodProjection)
{
    reshape(1024, 768);
    const std::array<float, 16> good = floatState(GL_PROJECTION_MATRIX);
    const float goodFovX = fovX;
    struct Case {
        const char* name;
        int w, h;
    };
    const Case cases[] = {
        {"minimised: no height", 1024, 0},
        {"no width", 0, 768},
        {"nothing at all", 0, 0},
    };
    // Width over height has no finite value when either is 0; each case must leave the last
    // projection and fovX as they were, finite, with the modelview selected.
    for (const Case& c : cases) {
        reshape(c.w, c.h);
        const std::array<float, 16> projection = floatState(GL_PROJECTION_MATRIX);
        for (int i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(projection[i])) << c.name << ", element " << i;
            EXPECT_EQ(projection[i], good[i]) << c.name << ", element " << i;
        }
        EXPECT_EQ(fovX, goodFovX) << c.name;
        EXPECT_TRUE(std::isfinite(fovX)) << c.name;
        EXPECT_EQ(integerState(GL_MATRIX_MODE), GL_MODELVIEW) << c.name;
    }
}

TEST_F(StartupInGL, ViewLooksWithUpsYAndZExchanged)
{
    // Eye 10 units along z looking at the origin with up (0, 0, 1): that up lies along the view
    // direction, yet the view is not singular and the billboard is the identity, so the up is used
    // as +y; looking straight down along -y is the case that fails.
    const Mat4x4f inverse = setView(Vec3f(0, 0, 10), Vec3f(0, 0, 0), Vec3f(0, 0, 1), Mat4x4f());
    // Elements 12 to 14 of the inverse are its translation, the eye position (0, 0, 10).
    EXPECT_NEAR(inverse.element(12), 0.0f, 1e-5f);
    EXPECT_NEAR(inverse.element(13), 0.0f, 1e-5f);
    EXPECT_NEAR(inverse.element(14), 10.0f, 1e-5f);
    float billboard[16] = {};
    billboardMatrix(inverse, billboard);
    const Mat4x4f identity = Mat4x4f::identity();
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(billboard[i], identity.element(i), 1e-6f) << "element " << i;
    }
}

TEST_F(StartupInGL, InverseModelviewHoldsTheEyeWherever)
{
    const Vec3f from(3, 4, -7);
    const Mat4x4f inverse = setView(from, Vec3f(-2, 0, 1), Vec3f(0, 0, 1), Mat4x4f());
    EXPECT_NEAR(inverse.element(12), from.x, 1e-4f);
    EXPECT_NEAR(inverse.element(13), from.y, 1e-4f);
    EXPECT_NEAR(inverse.element(14), from.z, 1e-4f);
    float billboard[16] = {};
    billboardMatrix(inverse, billboard);
    // The billboard keeps only the inverse's rotation: its translation entries sum to zero and
    // element 15 is 1.
    EXPECT_EQ(billboard[12] + billboard[13] + billboard[14], 0.0f);
    EXPECT_EQ(billboard[15], 1.0f);
}

TEST_F(StartupInGL, SingularViewKeepsThePreviousInverse)
{
    Mat4x4f marked = Mat4x4f::identity();
    // A recognisable previous inverse, translated to 1, 2, 3, must come back unchanged when the
    // eye sits on the look-at point or the view lines up with the up that is used.
    marked[3] = Vec4f(1, 2, 3, 1);
    struct Case {
        const char* name;
        Vec3f eye, lookAt;
    };
    const Case cases[] = {
        {"eye on the look-at point", Vec3f(1, 1, 1), Vec3f(1, 1, 1)},
        {"looking straight down", Vec3f(0, 10, 0), Vec3f(0, 0, 0)},
        {"all zeros", Vec3f(), Vec3f()},
    };
    for (const Case& c : cases) {
        const Mat4x4f inverse = setView(c.eye, c.lookAt, Vec3f(0, 0, 1), marked);
        EXPECT_EQ(inverse, marked) << c.name;
    }
}

TEST_F(StartupInGL, OtherKeysOnlyAskForARedisplay)
{
    const Vec3f eyeBefore = eye;
    const float fovBefore = fovX;
    for (unsigned char key : {'a', '2', '4', '6', '8', ' '}) {
        // Keys with no binding must leave the eye and the field of view untouched.
        keyboard(key, 10, 20);
    }
    EXPECT_EQ(eye, eyeBefore);
    EXPECT_EQ(fovX, fovBefore);
}

// What the window manager sends when its close button is pressed.
void pressCloseButton()
{
    Display* display = glXGetCurrentDisplay();
    XEvent event = {};
    event.xclient.type = ClientMessage;
    // Sent straight to the GL window with the protocol atom and delete request the window manager
    // uses for its close button; XFlush pushes it to the server at once.
    event.xclient.window = glXGetCurrentDrawable();
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XFlush(display);
}

struct Ending {
    const char* name;
    // Plain function pointer: both the captureless lambda and pressCloseButton convert to it.
    void (*end)();
};

// Escape, or the window closed, while a sound plays: the loop returns to its caller,
// which is how the player gets back to main to end, and the sound layer is closed by
// then.
TEST(StartupDeathTest, EscapeAndTheCloseButtonStopTheSoundAndLeaveTheEventLoop)
{
    // A fresh process, with a window of its own: a forked child would share the
    // parent's display connection.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Static so that the captureless lambdas given to glutIdleFunc, which takes a function
    // pointer, can reach the movie, the sound and the chosen ending.
    static Movie played;
    static Sound tone;
    static void (*end)() = nullptr;
    const Ending endings[] = {
        {"Escape", [] { keyboard(27, 0, 0); }},
        {"the close button", pressCloseButton},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        end = ending.end;
        EXPECT_EXIT(
            {
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                ensureGLContext();
                tone.filename = soundFixture("tone.wav");
                played.sounds = {&tone};
                initSound(played.sounds);
                movie = &played;
                glutDisplayFunc([] {});
                // The close button's message takes a round trip through the server,
                // and the loop idles meanwhile.
                glutIdleFunc([] {
                    // The idle callback runs repeatedly while the close message travels; the flag
                    // makes it start the tone and trigger the ending only once.
                    static bool pressed = false;
                    if (!pressed) {
                        pressed = true;
                        playSound(tone);
                        // Printed to stderr, which EXPECT_EXIT matches: one channel playing before
                        // the ending, then none and a null sample once runEventLoop has returned.
                        std::fprintf(stderr, "%d playing\n", soundChannelsPlaying());
                        end();
                    }
                });
                runEventLoop();
                std::fprintf(stderr, "returned: %d playing, %s\n", soundChannelsPlaying(),
                             tone.sample == nullptr ? "no sample" : "a sample left");
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "^1 playing\nreturned: 0 playing, no sample\n$");
    }
}

}  // namespace
