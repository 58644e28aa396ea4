// The frame's wiring of its two times: sounds start by movie time, while text, images
// and fades follow the local time of the playing sequence.
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/clock.h"
#include "movie/records.h"
#include "movie/timeditems.h"
#include "player/emptyground.h"
#include "player/frame.h"
#include "player/main.h"
#include "player/playback.h"
#include "player/soundplayer.h"
#include "scene/physicsworld.h"
#include "support/audioenv.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

const std::string kFontFile = std::string(BRICK_BINARY_DIR) + "/fonts/dejavusans.txf";

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// Two sequences of 10 s; the second holds every timed item, so its local times are
// its movie times less 10. The text, the image and the fade each have a span of their
// own, and the sound starts in the middle of the first of them.
constexpr float kFirstDuration = 10.0f;
constexpr float kSecondDuration = 10.0f;
constexpr float kSoundStart = 11.0f;
constexpr float kTextFrom = 1.0f, kTextTo = 4.5f;
constexpr float kImageFrom = 4.5f, kImageTo = 7.5f;
constexpr float kFadeFrom = 7.5f, kFadeTo = 10.0f;

struct Shown {
    long text = 0;   // pixels of the text's green
    long image = 0;  // pixels of the image's colour as shown (blue)
    long black = 0;
};

// Mesa's software renderer keeps the back buffer as it was drawn when it swaps; the
// front buffer is the window, which an earlier death test's child may have taken
// down with it.
Shown readShown()
{
    glFinish();
    glReadBuffer(GL_BACK);
    const std::vector<unsigned char> rgb = readPixelBytes(0, 0, kWidth, kHeight, GL_RGB);
    Shown shown;
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        const int r = rgb[i], g = rgb[i + 1], b = rgb[i + 2];
        shown.text += r < 40 && g > 215 && b < 40;
        shown.image += r < 40 && g < 40 && b > 215;
        shown.black += r + g + b == 0;
    }
    return shown;
}

class FrameTimes : public AudioDriverTest {
protected:
    void SetUp() override
    {
        AudioDriverTest::SetUp();
        ensureGLContext(kWidth, kHeight);
        saveGLState();
        // The frames draw the ground as it is before any is loaded.
        emptyGround();
        initPhysics();
        initGL();
        reshape(kWidth, kHeight);

        auto* first = new Sequence();
        first->duration = kFirstDuration;
        auto* second = new Sequence();
        second->duration = kSecondDuration;

        auto* chunk = new TextChunk();
        chunk->starttime = kTextFrom;
        chunk->endtime = kTextTo;
        auto* text = new Text();
        text->loadfont = kFontFile;
        text->writetext = "WWWW";
        text->position = Vec2f(-60.0f, -20.0f);
        text->size = 40.0f;
        text->color = Vec3f(0.0f, 1.0f, 0.0f);
        ASSERT_TRUE(text->loadFont());
        chunk->texts.push_back(text);
        second->textchunks.push_back(chunk);

        auto* image = new Tiles();
        image->loadimage = fixturePath("images/red640x480.png");
        image->starttime = kImageFrom;
        image->endtime = kImageTo;
        image->load();
        second->tiles.push_back(image);

        auto* fade = new SpecialEffect();
        fade->type = "stayblack";
        fade->starttime = kFadeFrom;
        fade->endtime = kFadeTo;
        second->specialeffects.push_back(fade);

        sound = new Sound();
        sound->filename = soundFixture("tone.wav");
        sound->starttime = kSoundStart;

        played.sequences = {first, second};
        played.sounds = {sound};
        initSound(played.sounds);
        ASSERT_NE(sound->sample, nullptr);
        movie = &played;
    }
    void TearDown() override
    {
        movie = nullptr;
        shutdownPhysics();
        emptyGround();
        restoreGLState();
        AudioDriverTest::TearDown();
    }

    // One frame at a movie time from `second` to just under a second later: the
    // timer is set as if it had started `second` seconds ago.
    Shown frameAt(int second)
    {
        timer.currentMs = clockMilliseconds();
        timer.startMs = timer.currentMs - 1000LL * second;
        display();
        const float t = timer.elapsed();
        EXPECT_GE(t, float(second) - 0.002f);
        EXPECT_LT(t, float(second) + 1.0f);
        return readShown();
    }

    Movie played;
    Sound* sound = nullptr;
};

TEST_F(FrameTimes, SoundsFollowMovieTimeAndOverlaysTheSequencesLocalTime)
{
    // Movie time 10: the second sequence from local time 0, the sound not yet due.
    frameAt(10);
    EXPECT_FALSE(sound->played) << "the sound started before its movie time";

    // Movie time 12: local time 2, past the sound's start.
    const Shown text = frameAt(12);
    EXPECT_TRUE(sound->played) << "the sound did not start at movie time 12";
    EXPECT_GT(text.text, 200) << "no text at local time 2";
    EXPECT_EQ(text.image, 0);

    // Movie time 15: local time 5.
    const Shown image = frameAt(15);
    EXPECT_GT(image.image, kWidth * kHeight * 9 / 10) << "no image at local time 5";

    // Movie time 18: local time 8.
    const Shown fade = frameAt(18);
    EXPECT_EQ(fade.black, kWidth * kHeight) << "no fade to black at local time 8";
}

}  // namespace
