// scripts/play on a machine without a display: it plays on a virtual X server of its
// own and ends with the player's exit code, whether the player ends by itself before
// the screenshot or on the Escape the script presses after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kPlay = std::string(BRICK_SOURCE_DIR) + "/scripts/play";
// The script's own limit for a start is two minutes; the play itself takes a second.
constexpr e2e::Duration kPlayLimit{150000};

TEST(PlayScript, EndsWithThePlayersExitCode)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    struct Case {
        const char* name;
        const char* movie;
        int code;
    };
    const Case cases[] = {
        {"a key frame outside any Animation, which ends the player while loading",
         "<Movie>\n <Sequence duration=\"5\">\n  <KeyFramePosition keytime=\"0\" position=\"0 0 0\"/>\n"
         " </Sequence>\n</Movie>\n",
         3},
        {"a Sequence never closed, which is no well-formed XML",
         "<Movie>\n <Sequence duration=\"5\">\n</Movie>\n", 1},
        {"an empty movie, which plays until the script presses Escape", "<Movie>\n</Movie>\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::Stage stage("movie.xmo", c.movie);
        const std::string screenshot = stage.dir.file("screenshot.png");
        e2e::ProcessOptions options;
        options.argv = {kPlay, stage.dir.file("movie.xmo")};
        // No display, as on a machine without one; this build's player, not a new build.
        options.env = {{"DISPLAY", ""},
                       {"PLAYER_BINARY", e2e::findInPath(e2e::playerBinary())},
                       {"PLAY_SECONDS", "1"},
                       {"SCREENSHOT", screenshot}};
        options.stdoutPath = stage.dir.file("play.out");
        options.stderrPath = stage.dir.file("play.err");
        e2e::Process play(options);
        const std::optional<int> code = play.waitForExit(kPlayLimit);
        const std::string output = "scripts/play stdout:\n" + e2e::readFile(options.stdoutPath) +
                                   "\nscripts/play stderr:\n" + e2e::readFile(options.stderrPath);
        EXPECT_EQ(code, c.code) << output;
        if (c.code == 0) {
            EXPECT_TRUE(std::filesystem::is_regular_file(screenshot)) << "no screenshot at " << screenshot << "\n"
                                                                      << output;
        }
    }
}

}  // namespace
