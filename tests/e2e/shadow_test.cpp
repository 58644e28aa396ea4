// The player drawing the shadowed scene: the ground, a brick that a timed action
// shows and its shadow on the ground, one never shown that casts none, and the report
// of a model without its object.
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


// Every pixel of a 7 x 7 square around the point within 3 of the colour.
void expectAround(const e2e::Image& shot, std::pair<int, int> point, const e2e::Rgb& colour, const char* what)
{
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const int x = point.first + dx;
            const int y = point.second + dy;
            EXPECT_TRUE(e2e::near(shot.at(x, y), colour, 3))
                << what << " at " << x << ", " << y << ": " << shot.at(x, y) << " vs ground " << colour;
        }
    }
}

// Both bricks are 2 units on a side; the light at (13, 10, 8) from a brick throws the
// shadow of its middle 2.6 towards -x and 1.6 towards -z: Model 1's, shown, to
// (-2.6, 0, -1.6), Model 2's, hidden, would fall at (2.4, 0, -1.6). The mirror point of
// Model 1's shadow lies on the light's side, off both bricks and both shadows as the
// camera sees them. One picture holds every check, whenever it is taken.
TEST(ShadowPlayback, AShownBrickDarkensTheGroundAwayFromTheLightAndAHiddenOneNothing)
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
    const auto shown = screenPoint(window->rect, {0.0, 3.0, 0.0});
    const auto shadow = screenPoint(window->rect, {-2.6, 0.0, -1.6});
    const auto lit = screenPoint(window->rect, {2.6, 0.0, 1.6});
    const auto hidden = screenPoint(window->rect, {5.0, 3.0, 0.0});
    const auto hiddenShadow = screenPoint(window->rect, {2.4, 0.0, -1.6});

    e2e::Image shot;
    ASSERT_TRUE(e2e::waitUntil([&] {
        shot = server.screenshot();
        const e2e::Rgb ground = shot.at(lit.first, lit.second);
        return ground != e2e::kBlack && !e2e::near(shot.at(shown.first, shown.second), ground, 3);
    })) << "the shown brick never appeared\n" << player.describe();
    const e2e::Rgb ground = shot.at(lit.first, lit.second);
    const int litLuminance = luminance(ground);
    // A region, not a speck: every pixel of a small square around the point.
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            const e2e::Rgb shaded = shot.at(shadow.first + dx, shadow.second + dy);
            EXPECT_LT(luminance(shaded) * 10, litLuminance * 7)
                << "at " << shadow.first + dx << ", " << shadow.second + dy << ": " << shaded << " vs lit " << ground;
        }
    }
    expectAround(shot, hidden, ground, "the hidden brick");
    expectAround(shot, hiddenShadow, ground, "the hidden brick's shadow");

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
