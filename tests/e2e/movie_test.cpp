// The player reading a movie of its own: progress output and a clean end.
#include <gtest/gtest.h>

#include <string>

#include "e2e/harness.h"

namespace {

TEST(MovieStartup, ObjectsPrintTheirDotsOnOneLineThenMusicLoads)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    const std::string fixtures = BRICK_FIXTURES;
    options.files = {{fixtures + "/movies/threeobjects.xmo", "small.xmo"},
                     {fixtures + "/objects/figure.x3d", "figure.x3d"}};
    options.args = {"small.xmo"};
    e2e::Player player(server, options);
    // The whole output up to the music line must match exactly, so an extra line, or a break
    // between the dots, fails the test.
    const std::string expected =
        "The current mode is not supported in this system\n....\nLoading music file...\n";
    // Output arrives while the player runs; waiting for the last expected line first keeps the
    // comparison from seeing only part of it.
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    EXPECT_EQ(player.out(), expected);
    ASSERT_TRUE(server.waitForWindow()) << player.describe();
    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

TEST(MovieStartup, AMissingMovieEndsWithAFailureCode)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    // Default options stage no movie and pass no argument, so the player can only fail to load a
    // movie and end with code 1.
    e2e::Player player(server, {});
    EXPECT_EQ(player.waitForExit(), 1) << player.describe();
    // The message must directly follow a dot on the same line.
    EXPECT_NE(player.out().find(".Error in loading file Vavozavuzired.xmo\n"), std::string::npos) << player.describe();
}

}  // namespace
