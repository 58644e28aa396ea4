// The player animating a movie: what an animation of a missing model prints.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace {

TEST(AnimationPlayback, AnAnimationOfAMissingModelPrintsItsErrorEveryFrame)
{
    // Skipped, with the reason given, where no Xvfb server can be started.
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.files = {{std::string(BRICK_FIXTURES) + "/movies/missingmodel.xmo", "missingmodel.xmo"}};
    options.args = {"missingmodel.xmo"};
    e2e::Player player(server, options);
    const std::string line = "Error7 modellen eksistere ikke\n";
    // Three copies in a row show that the error repeats frame after frame rather than once.
    ASSERT_TRUE(player.waitForOutput(line + line + line)) << player.describe();

    // After start-up the frames write nothing but whole error lines.
    const std::string out = player.out();
    const std::string loaded = "Loading music file...\n";
    const std::size_t start = out.find(loaded);
    ASSERT_NE(start, std::string::npos) << out;
    std::string frames = out.substr(start + loaded.size());
    // The tail after the last newline is cut off, since a line may still be half written.
    frames.resize(frames.rfind('\n') + 1);
    ASSERT_GE(frames.size(), 3 * line.size());
    // Stepping in whole-line strides, any other text shifts the alignment and fails the check.
    for (std::size_t at = 0; at < frames.size(); at += line.size()) {
        ASSERT_EQ(frames.substr(at, line.size()), line) << "at byte " << at;
    }

    // Escape is expected to end the player with exit code 0.
    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

}  // namespace
