// The bundled demo movie played from a copy of its directory: its progress output,
// the title, the full-screen picture, a picture of sky, terrain and coloured bricks,
// and a clean end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kDemoDir = std::string(BRICK_SOURCE_DIR) + "/demo";
const std::string kMovie = "Vavozavuzired.xmo";

// The demo and, where the movie names it, the font of this build: the movie reads
// ../build/fonts, which a sanitizer build in another folder does not fill.
class DemoCopy {
public:
    DemoCopy()
    {
        namespace fs = std::filesystem;
        fs::create_directories(dir());
        for (const auto& entry : fs::directory_iterator(kDemoDir)) {
            fs::copy_file(entry.path(), dir() + "/" + entry.path().filename().string());
        }
        fs::create_directories(root_.file("build/fonts"));
        fs::copy_file(std::string(BRICK_BINARY_DIR) + "/fonts/dejavusans.txf",
                      root_.file("build/fonts/dejavusans.txf"));
    }
    std::string dir() const { return root_.file("demo"); }

private:
    e2e::TempDir root_;
};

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

// The title's two words as the movie colours them: gold, then light blue.
const e2e::Rgb kTitleGold{255, 204, 26};
const e2e::Rgb kTitleBlue{77, 191, 255};

// Pixels of each title colour in the band where the title stands.
std::pair<long, long> titlePixels(const e2e::Image& shot)
{
    const int w = shot.width();
    const int h = shot.height();
    long gold = 0, blue = 0;
    for (int y = h * 25 / 100; y < h * 45 / 100; ++y) {
        for (int x = w / 10; x < w * 9 / 10; ++x) {
            const e2e::Rgb c = shot.at(x, y);
            gold += e2e::near(c, kTitleGold, 10);
            blue += e2e::near(c, kTitleBlue, 10);
        }
    }
    return {gold, blue};
}

// Share of a grid of points where the shot shows the picture: the file's pixels with
// red and blue exchanged, as the player shows every image.
double pictureMatch(const e2e::Image& shot, const e2e::Image& picture)
{
    long same = 0, all = 0;
    for (int gy = 1; gy < 30; ++gy) {
        for (int gx = 1; gx < 40; ++gx, ++all) {
            const int x = shot.width() * gx / 40;
            const int y = shot.height() * gy / 30;
            const e2e::Rgb file = picture.at(x, y);
            same += e2e::near(shot.at(x, y), e2e::Rgb{file.b, file.g, file.r}, 40);
        }
    }
    return double(same) / double(all);
}

long x3dObjects(const std::string& movie)
{
    long count = 0;
    for (std::size_t at = movie.find("<Object "); at != std::string::npos; at = movie.find("<Object ", at + 1)) {
        ++count;
    }
    return count;
}

// The title comes at about 2 s, the picture at about 8 s and the first scene at
// 12 s; every wait is for what the screen shows, not for a time.
TEST(DemoMovie, ShowsTheTitleThePictureAndTheSceneAndEndsCleanlyOnEscape)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    const DemoCopy demo;
    e2e::PlayerOptions options;
    options.workDir = demo.dir();
    // Sounds load on SDL's stand-in device, so a sound file that does not load ends
    // the player.
    options.env = {{"SDL_AUDIODRIVER", "dummy"}};
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();

    e2e::Image shot;
    std::pair<long, long> title;
    const bool titled = e2e::waitUntil([&] {
        shot = server.screenshot();
        title = titlePixels(shot);
        return title.first >= 300 && title.second >= 300;
    });
    EXPECT_TRUE(titled) << "title pixels: gold " << title.first << ", blue " << title.second
                        << "\nlast shot in " << shot.keep("title") << "\n" << player.describe();

    const e2e::Image picture = e2e::Image::readScaled(kDemoDir + "/postcard.png", shot.width(), shot.height());
    double match = 0.0;
    const bool pictured = e2e::waitUntil([&] {
        shot = server.screenshot();
        match = pictureMatch(shot, picture);
        return match >= 0.9;
    });
    EXPECT_TRUE(pictured) << "the picture matches at " << match * 100 << "% of the points"
                          << "\nlast shot in " << shot.keep("picture") << "\n" << player.describe();

    Picture scene;
    const bool shown = e2e::waitUntil([&] {
        shot = server.screenshot();
        scene = examine(shot);
        return scene.looksLikeTheMovie();
    });
    EXPECT_TRUE(shown) << scene << "\nlast shot in " << shot.keep("scene") << "\n" << player.describe();

    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
    const std::string dots(1 + x3dObjects(e2e::readFile(kDemoDir + "/" + kMovie)), '.');
    EXPECT_EQ(player.out(),
              "The current mode is not supported in this system\n" + dots + "\nLoading music file...\n");
    EXPECT_EQ(player.err(), "");
}

}  // namespace
