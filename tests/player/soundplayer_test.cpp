#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/sound.h"
#include "player/soundplayer.h"
#include "movie/timeditems.h"
#include "support/audioenv.h"

namespace {

// Sounds on the silent stand-in device.
class SoundPlayer : public AudioDriverTest {
protected:
    Sound* addSound(const std::string& file, float starttime)
    {
        owned.push_back(std::make_unique<Sound>());
        Sound* sound = owned.back().get();
        sound->filename = soundFixture(file);
        sound->starttime = starttime;
        sounds.push_back(sound);
        return sound;
    }

    std::vector<std::unique_ptr<Sound>> owned;
    std::vector<Sound*> sounds;
};

TEST_F(SoundPlayer, LoadsEverySoundAtStartUpWithoutPlayingAny)
{
    const Sound* music = addSound("tone.ogg", 0.0f);
    const Sound* effect = addSound("tone.mp3", 2.0f);
    initSound(sounds);
    EXPECT_NE(music->sample, nullptr);
    EXPECT_NE(effect->sample, nullptr);
    EXPECT_NE(music->sample, effect->sample);
    EXPECT_FALSE(music->played);
    EXPECT_EQ(soundChannelsPlaying(), 0);
}

TEST_F(SoundPlayer, WithoutAnAudioOutputTheMoviePlaysSilently)
{
    setenv("SDL_AUDIODRIVER", "no-such-audio", 1);
    Sound* sound = addSound("tone.wav", -1.0f);
    // A file that would end the process if anything tried to load it.
    addSound("notsound.ogg", -1.0f);
    initSound(sounds);
    updateSounds(sounds, 10.0f);
    EXPECT_EQ(sound->sample, nullptr);
    EXPECT_FALSE(sound->played);
}

struct StartCase {
    const char* name;
    float starttime;
    float t;
    bool starts;
};

const StartCase kStartCases[] = {
    {"ExactlyAtItsStartTime", 5.0f, 5.0f, false},
    {"JustAfterItsStartTime", 5.0f, 5.01f, true},
    {"BeforeItsStartTime", 5.0f, 4.0f, false},
    {"ZeroStartAtMovieStart", 0.0f, 0.0f, false},
    {"ZeroStartInTheFirstFrameAfter", 0.0f, 0.001f, true},
    {"NegativeStartAtMovieStart", -1.0f, 0.0f, true},
};

TEST_F(SoundPlayer, StartsASoundOnlyOnceTheMovieTimeIsPastItsStartTime)
{
    for (const StartCase& c : kStartCases) {
        addSound("tone.wav", c.starttime);
    }
    initSound(sounds);
    for (size_t i = 0; i < sounds.size(); ++i) {
        SCOPED_TRACE(kStartCases[i].name);
        updateSounds({sounds[i]}, kStartCases[i].t);
        EXPECT_EQ(sounds[i]->played, kStartCases[i].starts);
    }
}

TEST_F(SoundPlayer, StartsEachSoundOnceAndSoundsDueTogetherInTheSameFrame)
{
    Sound* first = addSound("tone.wav", 1.0f);
    Sound* second = addSound("tone.ogg", 1.0f);
    initSound(sounds);
    // Held, so that only a second start could change the count, not the tones' end.
    soundHoldMixing(true);
    updateSounds(sounds, 1.5f);
    EXPECT_TRUE(first->played);
    EXPECT_TRUE(second->played);
    EXPECT_EQ(soundChannelsPlaying(), 2);
    updateSounds(sounds, 1.6f);
    updateSounds(sounds, 1.7f);
    EXPECT_EQ(soundChannelsPlaying(), 2);
}

TEST_F(SoundPlayer, SoundsNamingOneFileShareOneSampleAndSoundTogether)
{
    for (int i = 0; i < 10; ++i) {
        addSound("tone.ogg", 1.0f);
    }
    initSound(sounds);
    soundHoldMixing(true);
    ASSERT_NE(sounds.front()->sample, nullptr);
    for (const Sound* sound : sounds) {
        EXPECT_EQ(sound->sample, sounds.front()->sample);
    }
    updateSounds(sounds, 1.5f);
    EXPECT_EQ(soundChannelsPlaying(), 10);
}

TEST_F(SoundPlayer, ASoundThatWasNotLoadedNeverPlays)
{
    initSound(sounds);
    Sound* unloaded = addSound("tone.wav", -1.0f);
    updateSounds(sounds, 10.0f);
    EXPECT_FALSE(unloaded->played);
    EXPECT_EQ(soundChannelsPlaying(), 0);
}

// What the device wrote before a frame at a movie time past the sound's start was
// mixed before the sound started, so it must be silent; the tone follows within a
// few mixing blocks. No clock is read: the file's length is the device's own time.
// The mixing is held from that frame until the length is read, so nothing mixed after
// the start can be in it however slowly the test runs.
class SoundOnTheDiskDevice : public DiskAudioTest {};

TEST_F(SoundOnTheDiskDevice, ASoundIsSilentBeforeItsMovieTimeAndSoundsAfterIt)
{
    auto sound = std::make_unique<Sound>();
    sound->filename = soundFixture("tone.wav");
    sound->starttime = 1.0f;
    const std::vector<Sound*> sounds = {sound.get()};
    initSound(sounds);
    ASSERT_NE(sound->sample, nullptr) << "the default device did not open";

    const long tenth = kBytesPerSecond / 10;
    ASSERT_TRUE(waitForBytes(devicePath, tenth));
    updateSounds(sounds, 0.5f);
    ASSERT_FALSE(sound->played);
    ASSERT_TRUE(waitForBytes(devicePath, 2 * tenth));
    soundHoldMixing(true);
    updateSounds(sounds, 1.5f);
    ASSERT_TRUE(sound->played);
    const long silentBytes = fileSize(devicePath);
    soundHoldMixing(false);
    // The 0.3 s tone and a second of mixing blocks and file buffers after it.
    ASSERT_TRUE(waitForBytes(devicePath, silentBytes + 13 * tenth));

    const std::vector<short> samples = readSamples(devicePath);
    const std::size_t silentSamples = static_cast<std::size_t>(silentBytes) / sizeof(short);
    ASSERT_GT(samples.size(), silentSamples);
    std::size_t firstSound = samples.size();
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0) {
            firstSound = i;
            break;
        }
    }
    EXPECT_GE(firstSound, silentSamples) << "sound before its start time";
    EXPECT_LT(firstSound, samples.size()) << "no sound after its start time";
    // A quarter of the samples of the 0.3 s tone at least.
    EXPECT_GT(loudSamples(samples, silentSamples), kBytesPerSecond / sizeof(short) * 3 / 10 / 4);
}

struct LoadFailure {
    const char* name;
    const char* file;
    const char* output;
};

const LoadFailure kLoadFailures[] = {
    {"NotASound", "notsound.ogg", "^Error!\nUnknown file format\n$"},
    {"MissingFile", "no-such-file.ogg", "^Error!\nFile not found\n$"},
};

TEST_F(SoundPlayer, ASoundFileThatDoesNotLoadEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const LoadFailure& c : kLoadFailures) {
        SCOPED_TRACE(c.name);
        sounds.clear();
        addSound("tone.wav", 0.0f);
        addSound(c.file, 0.0f);
        // The message goes to the output stream; sent to the error stream to be matched,
        // after what the test runner has already printed.
        EXPECT_EXIT(
            {
                std::fflush(stdout);
                dup2(STDERR_FILENO, STDOUT_FILENO);
                initSound(sounds);
            },
            testing::ExitedWithCode(1), c.output);
    }
}

// A file of the ten digits, opened at the fifth: each seek is checked by the byte it
// lands on.
class SoundFileCallbacks : public testing::Test {
protected:
    void SetUp() override
    {
        path = tempFilePath("sound-digits.bin");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("0123456789", file);
        std::fclose(file);
    }
    void TearDown() override { std::remove(path.c_str()); }

    std::string path;
};

TEST_F(SoundFileCallbacks, OpenReadTellAndCloseARealFile)
{
    void* handle = soundFileOpen(path.c_str());
    ASSERT_NE(handle, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(soundFileRead(buffer, 4, handle), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(soundFileTell(handle), 4);
    // Short at the end: only what is left.
    EXPECT_EQ(soundFileRead(buffer, 16, handle), 6);
    EXPECT_EQ(std::string(buffer, 6), "456789");
    soundFileClose(handle);
}

struct SeekCase {
    const char* name;
    int position;
    signed char mode;
    bool succeeds;
    int tell;
};

const SeekCase kSeekCases[] = {
    {"FromTheStart", 7, SEEK_SET, true, 7},
    {"FromTheCurrentPosition", -3, SEEK_CUR, true, 1},
    {"FromTheEnd", -2, SEEK_END, true, 8},
    {"BeforeTheStartFailsAndStays", -1, SEEK_SET, false, 4},
};

TEST_F(SoundFileCallbacks, SeeksFromEachOrigin)
{
    for (const SeekCase& c : kSeekCases) {
        SCOPED_TRACE(c.name);
        void* handle = soundFileOpen(path.c_str());
        ASSERT_NE(handle, nullptr);
        char skipped[4] = {};
        char byte = 0;
        ASSERT_EQ(soundFileRead(skipped, 4, handle), 4);
        EXPECT_EQ(soundFileSeek(handle, c.position, c.mode) == 0, c.succeeds);
        EXPECT_EQ(soundFileTell(handle), c.tell);
        ASSERT_EQ(soundFileRead(&byte, 1, handle), 1);
        EXPECT_EQ(byte, '0' + c.tell);
        soundFileClose(handle);
    }
}

TEST_F(SoundFileCallbacks, AMissingFileGivesNoHandle)
{
    EXPECT_EQ(soundFileOpen((path + ".missing").c_str()), nullptr);
}

TEST(SoundOrderCallback, PrintsItsMarkerLine)
{
    testing::internal::CaptureStdout();
    orderCallback();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nOrder Callback\n");
}

}  // namespace
