// The audio layer's tests run on SDL's silent stand-in device.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "kit/sound.h"
#include "support/testsupport.h"

// Path of a file in tests/fixtures/sound.
inline std::string soundFixture(const std::string& name) { return fixturePath("sound/" + name); }

// Puts the stand-in device, which has one driver wherever the tests run, in front of
// SDL for one test, and leaves the layer closed and the environment as it was.
class AudioDriverTest : public testing::Test {
protected:
    void SetUp() override
    {
        const char* before = std::getenv("SDL_AUDIODRIVER");
        audioDriverBefore = before != nullptr ? before : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    void TearDown() override
    {
        soundClose();
        restore("SDL_AUDIODRIVER", audioDriverBefore);
    }

    static void restore(const char* name, const std::string& before)
    {
        if (before.empty()) {
            unsetenv(name);
        } else {
            setenv(name, before.c_str(), 1);
        }
    }

    std::string audioDriverBefore;
};

// SDL's disk device: what is mixed lands in the file devicePath, as fast as it would
// play.
class DiskAudioTest : public AudioDriverTest {
protected:
    // 16-bit stereo at the rate the player asks for.
    static constexpr long kBytesPerSecond = 44100L * 2 * 2;

    void SetUp() override
    {
        AudioDriverTest::SetUp();
        const char* before = std::getenv("SDL_DISKAUDIOFILE");
        diskFileBefore = before != nullptr ? before : "";
        devicePath = tempFilePath("disk-audio.raw");
        std::remove(devicePath.c_str());
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", devicePath.c_str(), 1);
    }
    void TearDown() override
    {
        AudioDriverTest::TearDown();
        restore("SDL_DISKAUDIOFILE", diskFileBefore);
        std::remove(devicePath.c_str());
    }

    // Bytes in the file so far; -1 when it does not exist.
    static long fileSize(const std::string& path)
    {
        struct stat info {};
        return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
    }

    // Waits until the file holds at least `bytes`. The device writes at the pace of
    // playback, so the limit is generous for a loaded machine.
    static bool waitForBytes(const std::string& path, long bytes)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (fileSize(path) < bytes) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The file, read as 16-bit samples.
    static std::vector<short> readSamples(const std::string& path)
    {
        std::vector<short> samples;
        FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            return samples;
        }
        short sample = 0;
        while (std::fread(&sample, sizeof sample, 1, file) == 1) {
            samples.push_back(sample);
        }
        std::fclose(file);
        return samples;
    }

    // Samples from `from` on louder than a quarter of full scale, which silence and
    // dither never are.
    static long loudSamples(const std::vector<short>& samples, std::size_t from)
    {
        long loud = 0;
        for (std::size_t i = from; i < samples.size(); ++i) {
            loud += samples[i] > 8000 || samples[i] < -8000;
        }
        return loud;
    }

    std::string devicePath;
    std::string diskFileBefore;
};
