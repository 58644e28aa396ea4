// The bundled demo movie played from its own directory: its progress output, a
// picture of sky, terrain and coloured bricks, and a clean end.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>

#include "e2e/harness.h"

namespace {

const std::string kDemoDir = std::string(BRICK_SOURCE_DIR) + "/demo";

// The images swap red and blue on screen and the demo's were made for that, so a
// wrong swap turns the sky orange.
bool skyBlue(const e2e::Rgb& c) { return c.b > c.r + 40 && c.b >= c.g + 20; }

bool nearBlack(const e2e::Rgb& c) { return c.r + c.g + c.b < 30; }

// The saturated colour families of bricks; 0 for anything else.
char brickFamily(const e2e::Rgb& c)
{
    if (c.r >= 150 && c.g < 80 && c.b < 80) {
        return 'r';
    }
    if (c.b >= 150 && c.r < 80 && c.g + 40 < c.b) {
        return 'b';
    }
    if (c.r >= 150 && c.g >= 150 && c.b < 80) {
        return 'y';
    }
    if (c.g >= 150 && c.r < 120 && c.b < 120 && c.r + 60 < c.g) {
        return 'g';
    }
    return 0;
}

struct Picture {
    double skyTop = 0.0;       // share of sky-blue pixels in the top band
    double terrainBottom = 0.0;  // share of neither sky nor black in the bottom band
    std::map<char, long> bricks;  // pixels per family in the middle
    int families = 0;             // families with a clear number of pixels

    bool looksLikeTheMovie() const { return skyTop >= 0.9 && terrainBottom >= 0.9 && families >= 3; }
};

std::ostream& operator<<(std::ostream& os, const Picture& p)
{
    os << "sky in the top band " << p.skyTop << ", terrain in the bottom band " << p.terrainBottom
       << ", brick pixels:";
    for (const auto& [family, count] : p.bricks) {
        os << " " << family << "=" << count;
    }
    return os;
}

Picture examine(const e2e::Image& shot)
{
    const int w = shot.width();
    const int h = shot.height();
    Picture p;
    long sky = 0, top = 0;
    for (int y = 0; y < h * 15 / 100; ++y) {
        for (int x = 0; x < w; ++x, ++top) {
            sky += skyBlue(shot.at(x, y));
        }
    }
    long terrain = 0, bottom = 0;
    for (int y = h * 85 / 100; y < h; ++y) {
        for (int x = 0; x < w; ++x, ++bottom) {
            const e2e::Rgb c = shot.at(x, y);
            terrain += !skyBlue(c) && !nearBlack(c);
        }
    }
    for (int y = h / 4; y < h * 3 / 4; ++y) {
        for (int x = w * 15 / 100; x < w * 85 / 100; ++x) {
            if (const char family = brickFamily(shot.at(x, y))) {
                ++p.bricks[family];
            }
        }
    }
    p.skyTop = double(sky) / double(top);
    p.terrainBottom = double(terrain) / double(bottom);
    for (const auto& [family, count] : p.bricks) {
        p.families += count >= 150;
    }
    return p;
}

long x3dObjects(const std::string& movie)
{
    long count = 0;
    for (std::size_t at = movie.find("<Object "); at != std::string::npos; at = movie.find("<Object ", at + 1)) {
        ++count;
    }
    return count;
}

TEST(DemoMovie, ShowsSkyTerrainAndBricksAndEndsCleanlyOnEscape)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.workDir = kDemoDir;
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n", e2e::Duration(15000))) << player.describe();

    // The first sequence keeps this view for 12 s, so a late shot still qualifies.
    std::this_thread::sleep_for(std::chrono::milliseconds(3000));
    e2e::Image shot;
    Picture picture;
    const bool shown = e2e::waitUntil(
        [&] {
            shot = server.screenshot();
            picture = examine(shot);
            return picture.looksLikeTheMovie();
        },
        e2e::Duration(6000));
    if (!shown) {
        shot.writePpm(::testing::TempDir() + "demo_test_last.ppm");
    }
    EXPECT_TRUE(shown) << picture << "\nlast shot in " << ::testing::TempDir() << "demo_test_last.ppm\n"
                       << player.describe();

    server.key("Escape");
    EXPECT_EQ(player.waitForExit(e2e::Duration(10000)), 0) << player.describe();
    const std::string dots(1 + x3dObjects(e2e::readFile(kDemoDir + "/Vavozavuzired.xmo")), '.');
    EXPECT_EQ(player.out(),
              "The current mode is not supported in this system\n" + dots + "\nLoading music file...\n");
    EXPECT_EQ(player.err(), "");
}

}  // namespace
