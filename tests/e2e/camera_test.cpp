// The player following a camera path: a brick seen from a moving eye slides across
// the picture.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "e2e/harness.h"

namespace {

bool brickRed(const e2e::Rgb& c) { return c.r >= 100 && c.g * 2 < c.r && c.b * 2 < c.r; }

struct Blob {
    long pixels = 0;
    double centreX = 0.0;
};

Blob redBlob(const e2e::Image& shot)
{
    Blob blob;
    double sumX = 0.0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            if (brickRed(shot.at(x, y))) {
                ++blob.pixels;
                sumX += x;
            }
        }
    }
    blob.centreX = blob.pixels > 0 ? sumX / double(blob.pixels) : 0.0;
    return blob;
}

// camerapast.xmo: the eye runs from x = -8 to x = 8 in 60 s while it looks at a point
// far behind the brick, so the brick moves from the right of the picture to the left,
// some 680 pixels of a 1024 wide picture: a shift of 32 takes 3 s. Only the direction
// and a clear minimum shift are checked, never exact times.
TEST(CameraPath, ABrickPassedByTheEyeMovesAcrossThePicture)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    const std::string fixtures = BRICK_FIXTURES;
    e2e::PlayerOptions options;
    options.files = {{fixtures + "/movies/camerapast.xmo", "camerapast.xmo"},
                     {fixtures + "/e2e/lamp.x3d", "lamp.x3d"}};
    options.args = {"camerapast.xmo"};
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    // Both shots must see the same full-screen window, not the first 800 x 600 one.
    const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
    ASSERT_TRUE(window) << player.describe();

    const long minPixels = 500;
    e2e::Image first;
    Blob before;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            first = server.screenshot();
            before = redBlob(first);
            return before.pixels >= minPixels;
        }))
        << "no brick in the picture: " << before.pixels << " red pixels\n" << player.describe();

    // A clear shift in the direction the eye travels, however slowly the frames come;
    // the brick never leaves the picture on the way.
    Blob after;
    const bool shifted = e2e::waitUntil([&] {
        after = redBlob(server.screenshot());
        return after.pixels < minPixels || after.centreX < before.centreX - first.width() / 32.0;
    });
    ASSERT_GE(after.pixels, minPixels) << "the brick left the picture\n" << player.describe();
    EXPECT_TRUE(shifted) << "the brick's centre went from x = " << before.centreX << " to x = " << after.centreX;

    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

}  // namespace
