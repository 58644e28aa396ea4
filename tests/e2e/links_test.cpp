// The player with movies that test its links and its nesting limits: a brick without
// an id stays hidden while an action shows another, and nesting too deep for either
// reader ends the player with a message, not a signal.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kFixtures = std::string(BRICK_FIXTURES) + "/e2e/";

// Where the view of idless.xmo (eye (0, 20, 4) towards the origin, up +y, 60 degrees
// high) shows a world point, in screen pixels from the top left.
std::pair<int, int> screenPoint(const e2e::Rect& window, double x, double y, double z)
{
    const double eye[3] = {0.0, 20.0, 4.0};
    const double length = std::sqrt(20.0 * 20.0 + 4.0 * 4.0);
    const double forward[3] = {-eye[0] / length, -eye[1] / length, -eye[2] / length};
    // forward x (0, 1, 0), normalised, and side x forward.
    const double sideLength = std::sqrt(forward[2] * forward[2] + forward[0] * forward[0]);
    const double side[3] = {-forward[2] / sideLength, 0.0, forward[0] / sideLength};
    const double up[3] = {side[1] * forward[2] - side[2] * forward[1], side[2] * forward[0] - side[0] * forward[2],
                          side[0] * forward[1] - side[1] * forward[0]};
    const double offset[3] = {x - eye[0], y - eye[1], z - eye[2]};
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const double depth = dot(offset, forward);
    const double halfHeight = std::tan(30.0 * 3.14159265358979 / 180.0);
    const double aspect = double(window.width) / double(window.height);
    const double ndcX = dot(offset, side) / depth / (halfHeight * aspect);
    const double ndcY = dot(offset, up) / depth / halfHeight;
    return {window.x + int((ndcX + 1.0) / 2.0 * window.width), window.y + int((1.0 - ndcY) / 2.0 * window.height)};
}

bool near(const e2e::Rgb& a, const e2e::Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(LinkPlayback, ABrickWithoutAnIdStaysHiddenWhileAnActionShowsAnother)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.files = {{kFixtures + "idless.xmo", "idless.xmo"}, {kFixtures + "lamp.x3d", "lamp.x3d"}};
    options.args = {"idless.xmo"};
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    std::optional<e2e::Window> window;
    ASSERT_TRUE(e2e::waitUntil([&] {
        window = server.waitForWindow(e2e::Duration(0));
        return window && window->rect.covers(server.screen());
    })) << player.describe();
    // The middles of the two bricks' top faces, and a ground point between them.
    const auto [shownX, shownY] = screenPoint(window->rect, -3.0, 3.0, 0.0);
    const auto [idlessX, idlessY] = screenPoint(window->rect, 3.0, 3.0, 0.0);
    const auto [groundX, groundY] = screenPoint(window->rect, 0.0, 0.0, 0.0);

    e2e::Image shot;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            shot = server.screenshot();
            const e2e::Rgb ground = shot.at(groundX, groundY);
            return ground != e2e::kBlack && !near(shot.at(shownX, shownY), ground, 3);
        },
        e2e::Duration(15000)))
        << "the brick with an id never appeared\n" << player.describe();
    const e2e::Rgb ground = shot.at(groundX, groundY);
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            EXPECT_TRUE(near(shot.at(idlessX + dx, idlessY + dy), ground, 3))
                << "at " << idlessX + dx << ", " << idlessY + dy << ": " << shot.at(idlessX + dx, idlessY + dy)
                << " vs ground " << ground;
        }
    }
    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

// The player reads a movie (and its object) written into a folder of the test's own.
struct DeepCase {
    const char* name;
    std::string movie;
    std::string object;  // empty: none
    const char* message;
};

std::string nested(int levels, const std::string& open, const std::string& close)
{
    std::string text;
    text.reserve(size_t(levels) * (open.size() + close.size() + 1));
    for (int i = 0; i < levels; ++i) {
        text += open + "\n";
    }
    for (int i = 0; i < levels; ++i) {
        text += close;
    }
    return text;
}

TEST(LinkPlayback, NestingTooDeepForEitherReaderEndsThePlayerWithAMessage)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    const std::string sequence = "<Sequence duration='600'/>";
    const DeepCase cases[] = {
        {"200,000 ModelTransforms",
         "<Movie><PlokObject id='1' size='1 1 1'/>\n" +
             nested(200000, "<ModelTransform position='0.01 0 0'>", "</ModelTransform>") + sequence + "</Movie>\n",
         "", "Error in loading file deep.xmo: ModelTransform elements nested deeper than"},
        {"400,000 X3D Groups", "<Movie><Object id='1' filename='deep.x3d' objectname='World'/>" + sequence + "</Movie>\n",
         "<X3D><Scene DEF='World'>\n" + nested(400000, "<Group>", "</Group>") + "</Scene></X3D>\n",
         "Error in loading file deep.x3d: Group and Transform elements nested deeper than"},
    };
    for (const DeepCase& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::TempDir sources;
        std::ofstream(sources.file("deep.xmo")) << c.movie;
        e2e::PlayerOptions options;
        options.files = {{sources.file("deep.xmo"), "deep.xmo"}};
        if (!c.object.empty()) {
            std::ofstream(sources.file("deep.x3d")) << c.object;
            options.files.push_back({sources.file("deep.x3d"), "deep.x3d"});
        }
        options.args = {"deep.xmo"};
        e2e::XServer server(e2e::ServerKind::Xvfb);
        e2e::Player player(server, options);
        EXPECT_EQ(player.waitForExit(e2e::Duration(30000)), 1) << player.describe();
        EXPECT_NE(player.err().find(c.message), std::string::npos) << player.describe();
    }
}

}  // namespace
