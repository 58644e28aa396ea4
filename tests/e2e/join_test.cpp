// The player with a physics brick joined to a hidden one: the hidden body holds the
// join's point where it keeps it, so the shown brick hangs where a static brick of
// the same movie is drawn earlier.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kFixtures = std::string(BRICK_FIXTURES) + "/e2e/";

// The view of both movies: eye (0, 6, 16) towards (0, 4, 0).
std::pair<int, int> screenPoint(const e2e::Rect& window, const e2e::Point3& world)
{
    return e2e::screenPoint(window, {0.0, 6.0, 16.0}, {0.0, 4.0, 0.0}, world);
}

// Plays `movie`, which shows a static brick with its middle at (0, middleY, 0), then
// the hanging brick, then a marker brick at (-5, 4, 0). Both pictures of the place
// must agree, up to a rim of edge pixels.
void expectHangingBrickWhereTheStaticOneWas(const std::string& movie, double middleY)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.files = {{kFixtures + movie, movie}, {kFixtures + "lamp.x3d", "lamp.x3d"}};
    options.args = {movie};
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
    ASSERT_TRUE(window) << player.describe();

    // The brick's box, 2 units on a side, with a margin; the sky behind it is black.
    const auto [left, top] = screenPoint(window->rect, {-1.3, middleY + 1.3, 1.3});
    const auto [right, bottom] = screenPoint(window->rect, {1.3, middleY - 1.3, 1.3});
    const e2e::Rect place{left, top, right - left, bottom - top};
    const auto [brickX, brickY] = screenPoint(window->rect, {0.0, middleY, 1.0});
    const auto [markerX, markerY] = screenPoint(window->rect, {-5.0, 4.0, 1.0});

    e2e::Image reference;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            reference = server.screenshot();
            return reference.at(brickX, brickY) != e2e::kBlack;
        },
        e2e::Duration(15000)))
        << "the static brick never appeared\n" << player.describe();
    // The brick's face fills most of the place.
    const long area = long(place.width) * place.height;
    const e2e::Rgb face = reference.at(brickX, brickY);
    EXPECT_GT((area - reference.countOther(place, face, 24)) * 2, area) << place << " " << face;

    e2e::Image hanging;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            hanging = server.screenshot();
            return hanging.at(markerX, markerY) != e2e::kBlack;
        },
        e2e::Duration(30000)))
        << "the marker never appeared\n" << player.describe();
    long differing = 0;
    for (int y = place.y; y < place.y + place.height; ++y) {
        for (int x = place.x; x < place.x + place.width; ++x) {
            differing += e2e::near(reference.at(x, y), hanging.at(x, y), 8) ? 0 : 1;
        }
    }
    EXPECT_LT(differing * 100, area)
        << differing << " of " << place.width * place.height << " pixels differ in " << place;

    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

// Had the hidden body been woken by the join, both bricks would have fallen to the
// ground long before the marker shows.
TEST(JoinPlayback, ABrickJoinedToAHiddenOneHangsWhereAStaticBrickIsDrawn)
{
    expectHangingBrickWhereTheStaticOneWas("hangingjoin.xmo", 4.0);
}

// A force key lifts the hidden brick while the other hangs from it: the shown brick
// follows to hang from the join's new point, 2 units higher.
TEST(JoinPlayback, ABrickJoinedToAHiddenOneThatAForceKeyMovesHangsFromTheNewPoint)
{
    expectHangingBrickWhereTheStaticOneWas("movedjoin.xmo", 6.0);
}

}  // namespace
