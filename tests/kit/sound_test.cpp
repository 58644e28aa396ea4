/*
 * Exercises the sound layer through its C interface on SDL's "dummy" audio driver: starting and
 * closing, counting and choosing drivers, loading samples, handing out channels, holding the
 * mixing, routing file reads through callbacks, and mapping error codes to text. Loading and
 * holding need a started layer, and each test that starts one leaves it closed again, either by
 * calling soundClose or through the fixture. SoundDevice tests also read the bytes the device
 * writes to devicePath, so they can see what was mixed. The global callbackLog is shared by the
 * callback functions and is reset by each test that registers them.
 */
#include <gtest/gtest.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/sound.h"
#include "support/audioenv.h"

namespace {

// Every test starts from a closed layer on the silent stand-in device.
class SoundLayer : public AudioDriverTest {
protected:
    // Asserts that a driver exists, then opens at 44100 Hz with the given number of channels,
    // printing the last error's text if the start fails.
    static void start(int channels = 8)
    {
        ASSERT_GT(soundDriverCount(), 0);
        ASSERT_TRUE(soundStart(44100, channels)) << soundErrorText(soundLastError());
    }
    // Started with the mixing held, so no sound ends however slowly the test runs.
    static void startHeld(int channels = 8)
    {
        start(channels);
        soundHoldMixing(true);
    }
};

TEST_F(SoundLayer, ReportsTheInterfaceVersionThePlayerExpects)
{
    // An exact float comparison, so the layer must return exactly the literal 3.22f.
    EXPECT_EQ(soundVersion(), 3.22f);
}

struct DriverCase {
    const char* name;
    const char* audioDriver;
    SoundOutput output;
    bool hasDriver;
};

// Only the "dummy" name with System output gives a driver; an unknown driver name and Silent
// output both leave none, so the start must fail with the init error.
const DriverCase kDriverCases[] = {
    {"StandInDevice", "dummy", SoundOutput::System, true},
    {"NoSuchAudioSystem", "no-such-audio", SoundOutput::System, false},
    {"SilentOutput", "dummy", SoundOutput::Silent, false},
};

TEST_F(SoundLayer, CountsDriversOnlyWhereThereIsAnOutput)
{
    for (const DriverCase& c : kDriverCases) {
        SCOPED_TRACE(c.name);
        // The last argument 1 overwrites the previous case's value; SDL reads this variable when
        // audio starts up, so it is set before counting.
        setenv("SDL_AUDIODRIVER", c.audioDriver, 1);
        soundSetOutput(c.output);
        EXPECT_EQ(soundDriverCount() > 0, c.hasDriver);
        EXPECT_EQ(soundStart(44100, 8), c.hasDriver);
        EXPECT_EQ(soundLastError(), c.hasDriver ? kSoundOk : kSoundErrorInit);
        // Closing after every case means the next case starts from a closed layer, whatever this
        // one returned.
        soundClose();
    }
}

// SDL's stand-in devices list one device, which is also their default, so these
// check that both ways of choosing open it and write what is mixed.
class SoundDevice : public DiskAudioTest {};

TEST_F(SoundDevice, TheDefaultDeviceAndAListedOneBothStart)
{
    struct Case {
        const char* name;
        bool chooses;
        int driver;
    };
    // Choosing nothing, choosing kSoundDefaultDriver and choosing index 0 must each open the
    // single listed device.
    const Case cases[] = {
        {"no choice made: the default", false, 0},
        {"the default chosen", true, kSoundDefaultDriver},
        {"the first listed chosen", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(soundDriverCount(), 0);
        if (c.chooses) {
            soundSetDriver(c.driver);
        }
        EXPECT_EQ(soundLastError(), kSoundOk);
        ASSERT_TRUE(soundStart(44100, 8)) << soundErrorText(soundLastError());
        // Any byte at devicePath shows that the device opened and mixing reached it; the file is
        // removed afterwards so the next case waits for fresh bytes.
        EXPECT_TRUE(waitForBytes(devicePath, 1));
        soundClose();
        std::remove(devicePath.c_str());
    }
}

// A second of the device's own time is three times the tone: had the mixing moved on,
// the tone would have sounded and ended. No clock is read.
TEST_F(SoundDevice, HeldMixingKeepsASoundSilentAndWaitingUntilReleased)
{
    const long second = kBytesPerSecond;
    ASSERT_GT(soundDriverCount(), 0);
    ASSERT_TRUE(soundStart(44100, 8)) << soundErrorText(soundLastError());
    soundHoldMixing(true);
    SoundSample* sample = soundLoadSample(soundFixture("tone.wav").c_str());
    ASSERT_NE(sample, nullptr) << soundErrorText(soundLastError());
    ASSERT_GE(soundPlay(sample), 0);
    // Waiting on written bytes rather than a clock: a second of output is longer than the tone, so
    // an unheld mixer would have finished it by now.
    ASSERT_TRUE(waitForBytes(devicePath, second));
    EXPECT_EQ(soundChannelsPlaying(), 1) << "the tone moved on while held";
    const std::vector<short> held = readSamples(devicePath);
    EXPECT_EQ(loudSamples(held, 0), 0) << "sound while held";

    soundHoldMixing(false);
    // The tone, and mixing blocks and file buffers of silence written before it.
    ASSERT_TRUE(waitForBytes(devicePath, static_cast<long>(held.size() * sizeof(short)) + second));
    EXPECT_EQ(soundChannelsPlaying(), 0) << "the tone did not end once released";
    // A quarter of the samples of the 0.3 s tone at least.
    EXPECT_GT(loudSamples(readSamples(devicePath), held.size()), second / sizeof(short) * 3 / 10 / 4);
    EXPECT_EQ(soundLastError(), kSoundOk);
}

TEST_F(SoundDevice, ADriverNumberOutsideTheListDoesNotStart)
{
    // The count is one past the last valid index, so the call itself sets no error and the failure
    // shows up at start; a number below kSoundDefaultDriver is rejected at once as an invalid
    // parameter.
    soundSetDriver(soundDriverCount());
    EXPECT_FALSE(soundStart(44100, 8));
    EXPECT_EQ(soundLastError(), kSoundErrorInit);
    soundClose();
    soundSetDriver(kSoundDefaultDriver - 1);
    EXPECT_EQ(soundLastError(), kSoundErrorInvalidParameter);
}

TEST_F(SoundLayer, LoadsAndPlaysEveryFormatOfTheFixtures)
{
    startHeld();
    for (const char* name : {"tone.wav", "tone.ogg", "tone.mp3"}) {
        SCOPED_TRACE(name);
        SoundSample* sample = soundLoadSample(soundFixture(name).c_str());
        ASSERT_NE(sample, nullptr) << soundErrorText(soundLastError());
        EXPECT_GE(soundPlay(sample), 0);
    }
    // Held mixing keeps all three samples playing on three of the eight channels.
    EXPECT_EQ(soundChannelsPlaying(), 3);
    EXPECT_EQ(soundLastError(), kSoundOk);
}

struct LoadFailure {
    const char* name;
    const char* file;
    int error;
};

const LoadFailure kLoadFailures[] = {
    {"MissingFile", "no-such-file.ogg", kSoundErrorFileNotFound},
    {"NotASound", "notsound.ogg", kSoundErrorFileFormat},
};

TEST_F(SoundLayer, AFileThatDoesNotLoadGivesNoSampleAndTheReason)
{
    start();
    for (const LoadFailure& c : kLoadFailures) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(soundLoadSample(soundFixture(c.file).c_str()), nullptr);
        EXPECT_EQ(soundLastError(), c.error);
    }
}

TEST_F(SoundLayer, NothingLoadsOrPlaysBeforeTheStart)
{
    EXPECT_EQ(soundLoadSample(soundFixture("tone.wav").c_str()), nullptr);
    EXPECT_EQ(soundLastError(), kSoundErrorNotStarted);
}

TEST_F(SoundLayer, MixingIsHeldOnlyOnceStarted)
{
    soundHoldMixing(true);
    EXPECT_EQ(soundLastError(), kSoundErrorNotStarted);
}

TEST_F(SoundLayer, PlaysEachSampleOnAFreeChannelUntilNoneIsLeft)
{
    startHeld(2);
    SoundSample* sample = soundLoadSample(soundFixture("tone.wav").c_str());
    ASSERT_NE(sample, nullptr);
    const int first = soundPlay(sample);
    const int second = soundPlay(sample);
    EXPECT_GE(first, 0);
    EXPECT_GE(second, 0);
    EXPECT_NE(first, second);
    // With only two channels, the third play gets -1 and the no-free-channel error.
    EXPECT_EQ(soundPlay(sample), -1);
    EXPECT_EQ(soundLastError(), kSoundErrorNoFreeChannel);
}

// Stdio callbacks that count what the layer asks of them.
struct CallbackLog {
    // The opens, closes and bytesRead fields are counts bumped by the callbacks; refuseOpen makes
    // logOpen return null.
    int opens = 0;
    int closes = 0;
    int bytesRead = 0;
    bool refuseOpen = false;
};
// Global because the callbacks are plain function pointers with no user-data argument.
CallbackLog callbackLog;

void* logOpen(const char* name)
{
    ++callbackLog.opens;
    return callbackLog.refuseOpen ? nullptr : std::fopen(name, "rb");
}
void logClose(void* handle)
{
    ++callbackLog.closes;
    std::fclose(static_cast<FILE*>(handle));
}
int logRead(void* buffer, int size, void* handle)
{
    // An element size of 1 makes fread's result a byte count, which is added to bytesRead.
    const int got = static_cast<int>(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    callbackLog.bytesRead += got;
    return got;
}
int logSeek(void* handle, int position, signed char origin)
{
    // The origin is passed straight to fseek as its whence, so the layer's origin codes must match
    // SEEK_SET, SEEK_CUR and SEEK_END.
    return std::fseek(static_cast<FILE*>(handle), position, origin);
}
int logTell(void* handle)
{
    return static_cast<int>(std::ftell(static_cast<FILE*>(handle)));
}

TEST_F(SoundLayer, ReadsFilesOnlyThroughTheCallbacksAndClosesThem)
{
    // notsound.ogg is included so that a decode failure must still open, read and close the file
    // exactly once.
    for (const char* name : {"tone.ogg", "tone.mp3", "notsound.ogg"}) {
        SCOPED_TRACE(name);
        callbackLog = CallbackLog{};
        soundSetFileCallbacks(logOpen, logClose, logRead, logSeek, logTell);
        start();
        soundLoadSample(soundFixture(name).c_str());
        EXPECT_EQ(callbackLog.opens, 1);
        EXPECT_EQ(callbackLog.closes, 1);
        EXPECT_GT(callbackLog.bytesRead, 0);
        soundClose();
    }
}

// The sample of a file is decoded once and shared, whatever name the file is given by,
// until the layer closes, which frees it once (the sanitizer build would catch a
// second free).
TEST_F(SoundLayer, AFileNamedAgainGivesTheSameSampleWithoutReadingItAgain)
{
    callbackLog = CallbackLog{};
    soundSetFileCallbacks(logOpen, logClose, logRead, logSeek, logTell);
    startHeld(4);
    SoundSample* first = soundLoadSample(soundFixture("tone.wav").c_str());
    ASSERT_NE(first, nullptr) << soundErrorText(soundLastError());
    EXPECT_EQ(soundLoadSample(soundFixture("tone.wav").c_str()), first);
    EXPECT_EQ(callbackLog.opens, 1);
    // The same file named by other paths still returns the cached sample, so opens stays at 1.
    EXPECT_EQ(soundLoadSample(soundFixture("./tone.wav").c_str()), first);
    EXPECT_EQ(soundLoadSample(soundFixture("../sound/tone.wav").c_str()), first);
    EXPECT_EQ(callbackLog.opens, 1);
    SoundSample* another = soundLoadSample(soundFixture("tone.ogg").c_str());
    EXPECT_NE(another, nullptr);
    EXPECT_NE(another, first);
    EXPECT_EQ(callbackLog.opens, 2);
    // One sample sounds on several channels at once.
    EXPECT_GE(soundPlay(first), 0);
    EXPECT_GE(soundPlay(first), 0);
    EXPECT_EQ(soundChannelsPlaying(), 2);
    soundClose();

    // Callbacks are registered again after the close; opens reaching 3 shows that the reopened
    // layer read tone.wav anew instead of reusing the earlier sample.
    soundSetFileCallbacks(logOpen, logClose, logRead, logSeek, logTell);
    start(4);
    EXPECT_NE(soundLoadSample(soundFixture("tone.wav").c_str()), nullptr);
    EXPECT_EQ(callbackLog.opens, 3) << "a closed layer still held the sample";
}

TEST_F(SoundLayer, AFileTheOpenCallbackRefusesIsNotFound)
{
    callbackLog = CallbackLog{};
    callbackLog.refuseOpen = true;
    soundSetFileCallbacks(logOpen, logClose, logRead, logSeek, logTell);
    start();
    EXPECT_EQ(soundLoadSample(soundFixture("tone.wav").c_str()), nullptr);
    EXPECT_EQ(soundLastError(), kSoundErrorFileNotFound);
    // A refused open leaves no handle, so close must never be called.
    EXPECT_EQ(callbackLog.closes, 0);
}

TEST_F(SoundLayer, InterruptAndTerminateStillEndTheProcess)
{
    for (int signal : {SIGINT, SIGTERM}) {
        EXPECT_EXIT(
            {
                // A shell starts its background jobs with interrupts ignored; from the
                // default, SDL would put in its own handler.
                std::signal(signal, SIG_DFL);
                soundDriverCount();
                std::raise(signal);
                std::exit(0);
            },
            ::testing::KilledBySignal(signal), "")
            << signal;
    }
}

TEST_F(SoundLayer, ErrorTextsCoverCodesZeroToNineteen)
{
    EXPECT_STREQ(soundErrorText(kSoundOk), "No errors");
    EXPECT_STREQ(soundErrorText(kSoundErrorFileNotFound), "File not found");
    EXPECT_STREQ(soundErrorText(kSoundErrorFileFormat), "Unknown file format");
    EXPECT_STREQ(soundErrorText(19), "Recording not supported on this device");
    // 19 is the highest code with text; -1, 20 and 1000 sit outside 0 to 19 and all map to
    // "Unknown error".
    for (int code : {-1, 20, 1000}) {
        EXPECT_STREQ(soundErrorText(code), "Unknown error") << code;
    }
}

}  // namespace
