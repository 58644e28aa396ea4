// The player with a physics brick joined to a hidden one: the hidden body holds the
// join's point where it keeps it, so the shown brick hangs where a static brick is
// drawn in the same view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <tuple>

#include "e2e/harness.h"

namespace {

const std::string kFixtures = std::string(BRICK_FIXTURES) + "/e2e/";

// The view of both movies: eye (0, 6, 16) towards (0, 4, 0).
std::pair<int, int> screenPoint(const e2e::Rect& window, const e2e::Point3& world)
{
    return e2e::screenPoint(window, {0.0, 6.0, 16.0}, {0.0, 4.0, 0.0}, world);
}

// A brick's box, 2 units on a side, on the screen: the box with a margin, and the
// middle of its front face.
struct BrickOnScreen {
    e2e::Rect place;
    int x = 0, y = 0;

    BrickOnScreen(const e2e::Rect& window, double middleX, double middleY)
    {
        const auto [left, top] = screenPoint(window, {middleX - 1.3, middleY + 1.3, 1.3});
        const auto [right, bottom] = screenPoint(window, {middleX + 1.3, middleY - 1.3, 1.3});
        place = {left, top, right - left, bottom - top};
        std::tie(x, y) = screenPoint(window, {middleX, middleY, 1.0});
    }

    // The face is drawn and the sky above the box's top corners is black. A frame
    // drawn before the player took the full screen puts the ground at the face's
    // point instead, with the ground above the box too.
    bool shownIn(const e2e::Image& shot) const
    {
        const int right = place.x + place.width - 1;
        return shot.at(x, y) != e2e::kBlack && shot.at(place.x, place.y) == e2e::kBlack &&
               shot.at(right, place.y) == e2e::kBlack;
    }

    long differing(const e2e::Image& a, const e2e::Image& b) const
    {
        long count = 0;
        for (int row = place.y; row < place.y + place.height; ++row) {
            for (int column = place.x; column < place.x + place.width; ++column) {
                count += e2e::near(a.at(column, row), b.at(column, row), 8) ? 0 : 1;
            }
        }
        return count;
    }
};

// A movie that shows only a static brick with its middle at (0, middleY, 0), from the
// start and for good, in the view and light of the join movies. A brick's box reaches
// 1/150 above its top, so its middle sits that half higher than its origin.
std::string staticBrickMovie(double middleY)
{
    return R"(<?xml version="1.0"?>
<Movie>
 <Objects>
  <Object id="2" filename="lamp.x3d" objectname="Lamp"/>
  <PlokObject id="1" size="10 25 10" color="1"/>
 </Objects>
 <Models>
  <Model id="3" objectid="1" position="0 )" +
           std::to_string(middleY - 1.0 / 300.0) + R"( 0" rotation="0 1 0 0"/>
 </Models>
 <Sequence duration="600">
  <Camera>
   <CameraElement duration="600">
    <LookAt><Point position="0 4 0"/></LookAt>
    <Eye><Point position="0 6 16"/></Eye>
   </CameraElement>
  </Camera>
  <XFunctions><XFunction xfunctiontype="enablemodels" timer1="0" modelids="3"/></XFunctions>
 </Sequence>
</Movie>
)";
}

// The full-screen window of a player on `server`, with its console for messages.
e2e::Rect fullScreen(e2e::XServer& server, e2e::Player& player)
{
    EXPECT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
    EXPECT_TRUE(window) << player.describe();
    return window ? window->rect : e2e::Rect{};
}

// Plays `movie`, which shows the hanging brick and then a marker brick at (-5, 4, 0).
// Once the marker shows, the hanging brick must come to rest where a static brick
// with its middle at (0, middleY, 0) is drawn, up to a rim of edge pixels. Both
// pictures are of steady scenes, so how late the first frames come does not matter;
// the hanging brick is given time to come to rest, since the physics steps at most
// 51 ms a frame and so lags the movie's clock, which times the marker.
void expectHangingBrickWhereTheStaticOneWas(const std::string& movie, double middleY)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);

    e2e::Image reference;
    std::optional<BrickOnScreen> brick;
    {
        e2e::Stage stage("static.xmo", staticBrickMovie(middleY));
        stage.dir.copyIn(kFixtures + "lamp.x3d");
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = {"static.xmo"};
        e2e::Player player(server, options);
        const e2e::Rect window = fullScreen(server, player);
        ASSERT_FALSE(::testing::Test::HasFailure());
        brick.emplace(window, 0.0, middleY);
        ASSERT_TRUE(e2e::waitUntil([&] {
            reference = server.screenshot();
            return brick->shownIn(reference);
        })) << "the static brick never appeared; the last picture: "
            << reference.keep("static") << "\n" << player.describe();
        server.key("Escape");
        EXPECT_EQ(player.waitForExit(), 0) << player.describe();
    }
    // The brick's face fills most of the place.
    const e2e::Rect& place = brick->place;
    const long area = long(place.width) * place.height;
    const e2e::Rgb face = reference.at(brick->x, brick->y);
    EXPECT_GT((area - reference.countOther(place, face, 24)) * 2, area) << place << " " << face;

    e2e::PlayerOptions options;
    options.files = {{kFixtures + movie, movie}, {kFixtures + "lamp.x3d", "lamp.x3d"}};
    options.args = {movie};
    e2e::Player player(server, options);
    const BrickOnScreen marker(fullScreen(server, player), -5.0, 4.0);
    ASSERT_FALSE(::testing::Test::HasFailure());
    e2e::Image hanging;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            hanging = server.screenshot();
            return marker.shownIn(hanging);
        },
        e2e::Duration(30000)))
        << "the marker never appeared; the last picture: " << hanging.keep("marker") << "\n"
        << player.describe();
    long differing = 0;
    const bool hangs = e2e::waitUntil([&] {
        hanging = server.screenshot();
        differing = brick->differing(reference, hanging);
        return differing * 100 < area;
    });
    EXPECT_TRUE(hangs) << differing << " of " << area << " pixels differ in " << place << "; the pictures: "
                       << reference.keep("static") << " and " << hanging.keep("hanging") << "\n"
                       << player.describe();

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
