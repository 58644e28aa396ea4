// The audio layer's tests run on SDL's silent stand-in device.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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
        if (audioDriverBefore.empty()) {
            unsetenv("SDL_AUDIODRIVER");
        } else {
            setenv("SDL_AUDIODRIVER", audioDriverBefore.c_str(), 1);
        }
    }

    std::string audioDriverBefore;
};
