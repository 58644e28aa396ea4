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

// The view of idless.xmo: eye (0, 20, 4) towards the origin.
std::pair<int, int> screenPoint(const e2e::Rect& window, double x, double y, double z)
{
    return e2e::screenPoint(window, {0.0, 20.0, 4.0}, {}, {x, y, z});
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
    const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
    ASSERT_TRUE(window) << player.describe();
    // The middles of the two bricks' top faces, and a ground point between them.
    const auto [shownX, shownY] = screenPoint(window->rect, -3.0, 3.0, 0.0);
    const auto [idlessX, idlessY] = screenPoint(window->rect, 3.0, 3.0, 0.0);
    const auto [groundX, groundY] = screenPoint(window->rect, 0.0, 0.0, 0.0);

    e2e::Image shot;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            shot = server.screenshot();
            const e2e::Rgb ground = shot.at(groundX, groundY);
            return ground != e2e::kBlack && !e2e::near(shot.at(shownX, shownY), ground, 3);
        }))
        << "the brick with an id never appeared; the last picture: " << shot.keep("scene") << "\n"
        << player.describe();
    const e2e::Rgb ground = shot.at(groundX, groundY);
    for (int dy = -3; dy <= 3; ++dy) {
        for (int dx = -3; dx <= 3; ++dx) {
            EXPECT_TRUE(e2e::near(shot.at(idlessX + dx, idlessY + dy), ground, 3))
                << "at " << idlessX + dx << ", " << idlessY + dy << ": " << shot.at(idlessX + dx, idlessY + dy)
                << " vs ground " << ground;
        }
    }
    if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "the picture: " << shot.keep("scene");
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
        // Reading the nesting up to the limit takes a busy machine a while.
        EXPECT_EQ(player.waitForExit(e2e::Duration(60000)), 1) << player.describe();
        EXPECT_NE(player.err().find(c.message), std::string::npos) << player.describe();
    }
}

}  // namespace
