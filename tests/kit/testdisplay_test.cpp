// The GL tests' context: a display that never answers ends the binary with a message
// naming the display and why, after trying again for a while.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/testsupport.h"

namespace {

// A display number that no server here serves.
std::string unservedDisplay()
{
    for (int number = 900;; ++number) {
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        if (access(socket.c_str(), F_OK) != 0 && access(lock.c_str(), F_OK) != 0) {
            return ":" + std::to_string(number);
        }
    }
}

TEST(TestDisplayDeathTest, ADisplayNoServerAnswersEndsWithItsNameAndWhy)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string display = unservedDisplay();
    EXPECT_EXIT(
        {
            setenv("DISPLAY", display.c_str(), 1);
            ensureGLContext();
        },
        testing::ExitedWithCode(2),
        "GL tests could not open display '" + display + "' within [0-9]+ s: /tmp/\\.X11-unix/X" +
            display.substr(1) + ": No such file or directory");
}

}  // namespace
