// The player drawing the shadowed scene: the ground, a brick that a timed action
// shows, its shadow on the ground, and the report of a model without its object.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kFixtures = std::string(BRICK_FIXTURES) + "/e2e/";

// The player's view of shadow.xmo: eye (0, 20, 4) towards the origin.
std::pair<int, int> screenPoint(const e2e::Rect& window, const e2e::Point3& world)
{
    return e2e::screenPoint(window, {0.0, 20.0, 4.0}, {}, world);
}

int luminance(const e2e::Rgb& c) { return c.r + c.g + c.b; }


// The shown brick floats at (0, 2, 0), 2 units on a side; the light at (13, 10, 8)
// from it throws the shadow of its middle to (-2.6, 0, -1.6) on the ground. The
// mirror point lies on the light's side; both are off the brick as the camera sees
// it. The hidden brick at (-5, 2, 4) would throw its shadow to (-7.6, 0, 2.4). Every
// check is on one picture of the steady scene, so how late the first frames come
// does not matter.
TEST(ShadowPlayback, AShownBrickAndItsShadowAreDrawnAndAHiddenOneLeavesTheGroundEvenlyLit)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.files = {{kFixtures + "shadow.xmo", "shadow.xmo"}, {kFixtures + "lamp.x3d", "lamp.x3d"}};
    options.args = {"shadow.xmo"};
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    // The window first maps at 800 x 600 and then goes full screen; points are
    // mapped for the full-screen view.
    const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
    ASSERT_TRUE(window) << player.describe();
    const auto [brickX, brickY] = screenPoint(window->rect, {0.0, 3.0, 0.0});
    const auto [shadowX, shadowY] = screenPoint(window->rect, {-2.6, 0.0, -1.6});
    const auto [litX, litY] = screenPoint(window->rect, {2.6, 0.0, 1.6});
    const auto [hiddenX, hiddenY] = screenPoint(window->rect, {-5.0, 3.0, 4.0});
    const auto [hiddenShadowX, hiddenShadowY] = screenPoint(window->rect, {-7.6, 0.0, 2.4});

    e2e::Image shot;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            shot = server.screenshot();
            return shot.at(litX, litY) != e2e::kBlack && !e2e::near(shot.at(brickX, brickY), shot.at(litX, litY), 3);
        }))
        << "the brick never appeared; the last picture: " << shot.keep("scene") << "\n" << player.describe();
    const e2e::Rgb ground = shot.at(litX, litY);
    const int lit = luminance(ground);
    // A region, not a speck: every pixel of a small square around the point.
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const e2e::Rgb shaded = shot.at(shadowX + dx, shadowY + dy);
            EXPECT_LT(luminance(shaded) * 10, lit * 7) << "at " << shadowX + dx << ", " << shadowY + dy << ": "
                                                       << shaded << " vs lit " << ground;
            for (const auto& [x, y] : {std::pair{hiddenX + dx, hiddenY + dy},
                                       std::pair{hiddenShadowX + dx, hiddenShadowY + dy}}) {
                EXPECT_TRUE(e2e::near(shot.at(x, y), ground, 3)) << "at " << x << ", " << y << ": " << shot.at(x, y)
                                                                 << " vs lit " << ground;
            }
        }
    }
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "the picture: " << shot.keep("scene");
    }

    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

TEST(ShadowPlayback, AModelWithoutItsObjectIsReportedTwicePerFrame)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.files = {{kFixtures + "missingobject.xmo", "missingobject.xmo"}};
    options.args = {"missingobject.xmo"};
    e2e::Player player(server, options);
    const std::string line = "Object 7 does not exist\n";
    ASSERT_TRUE(player.waitForOutput(line + line + line + line)) << player.describe();
    server.key("Escape");
    ASSERT_EQ(player.waitForExit(), 0) << player.describe();

    // Frames write nothing but whole report lines, and a frame ends only after both.
    const std::string out = player.out();
    const std::string loaded = "Loading music file...\n";
    const std::size_t start = out.find(loaded);
    ASSERT_NE(start, std::string::npos) << out;
    const std::string frames = out.substr(start + loaded.size());
    ASSERT_EQ(frames.size() % line.size(), 0u) << frames;
    for (std::size_t at = 0; at < frames.size(); at += line.size()) {
        ASSERT_EQ(frames.substr(at, line.size()), line) << "at byte " << at;
    }
    EXPECT_EQ(frames.size() / line.size() % 2, 0u) << frames.size() / line.size() << " lines";
}

}  // namespace
