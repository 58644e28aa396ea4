// The harness where a movie could mislead it: it must tell a frame drawn at the full
// screen's size by the drawing itself, not by the colours drawn.
#include <gtest/gtest.h>

#include <Magick++.h>

#include <string>

#include "e2e/harness.h"

namespace {

const std::string kDark = std::string(BRICK_FIXTURES) + "/e2e/dark/";

// Once the wait ends, a picture shows a whole frame in the movie's colour: a frame
// that covers the screen in the root's own white counts as drawn, and one that does
// not cover it yet does not count.
TEST(Harness, WaitsForTheFirstFrameDrawnAtTheFullScreensSize)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    struct Case {
        const char* name;
        const char* sequence;  // in a world that draws black
        e2e::Rgb frame;
    };
    const Case cases[] = {
        {"black", "", e2e::kBlack},
        {"a white image over it",
         " <Sequence duration=\"600\">\n  <Tiles loadimage=\"white8.png\" starttime=\"0\" endtime=\"600\"/>\n"
         " </Sequence>\n",
         e2e::kRootWhite},
    };
    e2e::XServer server(e2e::ServerKind::Xvfb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Stage stage("movie.xmo", std::string("<Movie>\n") + c.sequence + "</Movie>\n");
        for (const char* image : {"heigh.bmp", "moon1024.jpg", "test4.jpg"}) {
            stage.dir.copyIn(kDark + image, image);
        }
        Magick::InitializeMagick(nullptr);
        Magick::Image white(Magick::Geometry(8, 8), Magick::Color("white"));
        white.write("png:" + stage.dir.file("white8.png"));
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = {"movie.xmo"};
        e2e::Player player(server, options);
        ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
        const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
        ASSERT_TRUE(window) << player.describe();
        const e2e::Image shot = server.screenshot();
        EXPECT_EQ(shot.countOther(window->rect, c.frame), 0) << "the picture: " << shot.keep(c.name);
        server.key("Escape");
        EXPECT_EQ(player.waitForExit(), 0) << player.describe();
    }
}

}  // namespace
