// The player on movies that name files no reader may trust: a full-screen image or a
// font is reported and the movie plays until Escape; a movie, object, sound, height
// map, ground or sky that is no regular file, or no image, ends it with code 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <Magick++.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "support/hostilefiles.h"

namespace {

const char* const kMovie = "hostile.xmo";
const char* const kMusic = "Loading music file...\n";
// A player started while the machine is busy can take long to start or to end.
const e2e::Duration kPatience{30000};

// One sequence showing every image, or writing with every font, of the list.
std::string tilesMovie(const std::vector<HostileName>& images)
{
    std::string movie = "<Movie>\n <Sequence duration=\"600\">\n";
    for (const HostileName& image : images) {
        movie += "  <Tiles loadimage=\"" + image.path + "\" starttime=\"0\" endtime=\"600\"/>\n";
    }
    return movie + " </Sequence>\n</Movie>\n";
}

std::string textMovie(const std::vector<HostileName>& fonts)
{
    std::string movie = "<Movie>\n <Sequence duration=\"600\">\n  <TextChunk starttime=\"0\" endtime=\"600\">\n";
    for (const HostileName& font : fonts) {
        movie += "   <Text loadfont=\"" + font.path + "\" writetext=\"Hello\" position=\"0 0\" size=\"10\"/>\n";
    }
    return movie + "  </TextChunk>\n </Sequence>\n</Movie>\n";
}

std::string objectMovie(const std::string& file)
{
    return "<Movie>\n <Objects>\n  <Object id=\"1\" filename=\"" + file +
           "\" objectname=\"Hostile\"/>\n </Objects>\n <Sequence duration=\"600\">\n </Sequence>\n</Movie>\n";
}

std::string soundMovie(const std::string& file)
{
    return "<Movie>\n <Sounds>\n  <Sound filename=\"" + file +
           "\" starttime=\"0\"/>\n </Sounds>\n <Sequence duration=\"600\">\n </Sequence>\n</Movie>\n";
}

using e2e::Stage;

class HostileMovie : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
            GTEST_SKIP() << *why;
        }
        server_.emplace(e2e::ServerKind::Xvfb);
    }

    // Each report once, in the order of the list, then the movie plays until Escape.
    void expectReportedAndPlayed(const std::string& movie, const std::vector<std::string>& reports)
    {
        Stage stage(kMovie, movie);
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = {kMovie};
        e2e::Player player(*server_, options);
        ASSERT_TRUE(player.waitForOutput(kMusic, kPatience)) << player.describe();
        const std::string out = player.out();
        std::size_t from = 0;
        for (const std::string& report : reports) {
            const std::size_t at = out.find(report, from);
            EXPECT_NE(at, std::string::npos) << report << player.describe();
            EXPECT_EQ(out.find(report, at + 1), std::string::npos) << "reported twice: " << report;
            from = at == std::string::npos ? from : at + report.size();
        }
        ASSERT_TRUE(server_->waitForWindow(kPatience)) << player.describe();
        EXPECT_TRUE(player.running()) << player.describe();
        server_->key("Escape");
        EXPECT_EQ(player.waitForExit(kPatience), 0) << player.describe();
    }

    // The message, then exit code 1; `prepare` may change the stage first.
    void expectEndedWithCodeOne(const std::string& movie, const std::string& message,
                                const std::function<void(Stage&)>& prepare = nullptr,
                                std::vector<std::string> args = {kMovie},
                                std::vector<std::pair<std::string, std::string>> env = {})
    {
        Stage stage(kMovie, movie);
        if (prepare) {
            prepare(stage);
        }
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = std::move(args);
        options.env = std::move(env);
        e2e::Player player(*server_, options);
        EXPECT_EQ(player.waitForExit(kPatience), 1) << player.describe();
        EXPECT_NE(player.out().find(message), std::string::npos) << player.describe();
    }

    std::optional<e2e::XServer> server_;
};

TEST_F(HostileMovie, FullScreenImagesAreReportedAndTheMoviePlays)
{
    const HostileFiles files;
    std::vector<HostileName> rows = files.unopenable();
    for (const HostileName& row : files.badImages()) {
        rows.push_back(row);
    }
    std::vector<std::string> reports;
    for (const HostileName& c : rows) {
        reports.push_back("Error in loading image " + c.path + "\n");
    }
    expectReportedAndPlayed(tilesMovie(rows), reports);
    EXPECT_TRUE(std::filesystem::exists(files.victim()));
    EXPECT_FALSE(std::filesystem::exists(files.path("written.png")));
}

TEST_F(HostileMovie, FontsAreReportedOnceAndTheMoviePlays)
{
    const HostileFiles files;
    std::vector<HostileName> rows = files.unopenable();
    for (const HostileName& row : files.badFonts()) {
        rows.push_back(row);
    }
    std::vector<std::string> reports;
    for (const HostileName& c : rows) {
        reports.push_back("Error in loading font " + c.path + "\n");
    }
    expectReportedAndPlayed(textMovie(rows), reports);
}

TEST_F(HostileMovie, AMovieObjectOrSoundThatIsNoRegularFileEndsThePlayer)
{
    const HostileFiles files;
    const std::string empty = "<Movie>\n</Movie>\n";
    for (const HostileName& c : files.specialFiles()) {
        SCOPED_TRACE(c.name);
        expectEndedWithCodeOne(empty, "Error in loading file " + c.path + "\n", nullptr, {c.path});
        expectEndedWithCodeOne(objectMovie(c.path), "Error in loading file " + c.path + "\n");
        // On the silent stand-in device, so that sounds load wherever the test runs.
        expectEndedWithCodeOne(soundMovie(c.path), "Error!\nFile not found\n", nullptr, {kMovie},
                               {{"SDL_AUDIODRIVER", "dummy"}});
    }
}

TEST_F(HostileMovie, AWorldImageThatIsNoImageEndsThePlayer)
{
    const HostileFiles files;
    const std::string empty = "<Movie>\n</Movie>\n";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"BMP claiming 100000 x 100000",
         [&](const std::string& path) { std::filesystem::copy_file(files.path("huge.bmp"), path); }},
        {"JPEG cut inside its header",
         [&](const std::string& path) { std::filesystem::copy_file(files.path("header-cut.jpg"), path); }},
    };
    // One kind for each image; the unit tests give each image the others.
    const char* const images[] = {"heigh.bmp", "moon1024.jpg", "test4.jpg", "heigh.bmp"};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const char* image = images[i];
        SCOPED_TRACE(std::string(image) + " as " + c.name);
        expectEndedWithCodeOne(empty, std::string("Error in loading file ") + image + "\n", [&](Stage& stage) {
            std::filesystem::remove(stage.dir.file(image));
            c.make(stage.dir.file(image));
        });
    }
}

// A PNG one pixel wider and higher than the largest height map: refused from its header.
TEST_F(HostileMovie, AHeightMapLargerThanTheLimitEndsThePlayer)
{
    const std::string empty = "<Movie>\n</Movie>\n";
    expectEndedWithCodeOne(empty, "Error in loading file heigh.bmp: height maps are at most 1025 pixels a side\n",
                           [](Stage& stage) {
                               Magick::InitializeMagick(nullptr);
                               Magick::Image map(Magick::Geometry(1026, 1026), Magick::Color("black"));
                               map.write("png:" + stage.dir.file("heigh.bmp"));
                           });
}

// Room above what the player takes to play an empty movie: ample for one copy of each
// file that the memory-limit tests name, half of what a copy for every item takes,
// either way far more than the 25 MB that the measure varies by.
constexpr unsigned long long kRoomBytes = 512ULL << 20;
constexpr unsigned long long kMB = 1ULL << 20;

// The player started on the stage's movie under the room's address-space limit, its
// sounds on the silent device.
e2e::PlayerOptions limitedOptions(const e2e::XServer& server, const Stage& stage)
{
    e2e::PlayerOptions options;
    options.workDir = stage.dir.path();
    options.args = {kMovie};
    options.env = {e2e::kSilentAudio};
    options.addressSpaceLimit = e2e::playingAddressSpace(server) + kRoomBytes;
    return options;
}

// One picture, one font and one sound, each named by many items, every item spelling
// the name its own way: held once, they take under 100 MB of the room; a copy for every
// item, or for every spelling, of any one of them would take twice the room or more.
TEST_F(HostileMovie, ItemsNamingOneFilePlayWithinAMemoryLimit)
{
    if (e2e::playerIsSanitized()) {
        GTEST_SKIP() << e2e::kSanitizedPlayerTakesNoAddressLimit;
    }
    // Each image is a texture of 1024 x 1024 x 4 bytes: 4 MB.
    constexpr int kImages = 256;
    // A font of 4096 x 4096 one-byte texels: 16 MB in its texture, some 75 MB in all.
    constexpr int kTexts = 64;
    // Two minutes at 44100 Hz, 16-bit stereo: 21 MB however short the file.
    constexpr int kSounds = 60;
    constexpr unsigned long long kSoundBytes = 120ULL * 44100 * 2 * 2;
    static_assert(kImages * 4 * kMB >= 2 * kRoomBytes && kTexts * 16 * kMB >= 2 * kRoomBytes &&
                  kSounds * kSoundBytes >= 2 * kRoomBytes);
    // As a name alone would tell files apart: "red8.png", "./red8.png", "././red8.png"...
    const auto spelling = [](int item) {
        std::string dots;
        for (int i = 0; i < item; ++i) {
            dots += "./";
        }
        return dots;
    };
    std::string movie = "<Movie>\n <Sounds>\n";
    for (int i = 0; i < kSounds; ++i) {
        movie += "  <Sound filename=\"" + spelling(i) + "silence.ogg\" starttime=\"0\"/>\n";
    }
    movie += " </Sounds>\n <Sequence duration=\"600\">\n  <TextChunk starttime=\"0\" endtime=\"600\">\n";
    for (int i = 0; i < kTexts; ++i) {
        movie += "   <Text loadfont=\"" + spelling(i) + "large.txf\" writetext=\"Hello\" position=\"0 0\" size=\"10\"/>\n";
    }
    movie += "  </TextChunk>\n";
    // Only the last image is ever shown, so that a frame stays quick; it has a
    // spelling of its own, so it shows the texture the first one made.
    for (int i = 0; i + 1 < kImages; ++i) {
        movie += "  <Tiles loadimage=\"" + spelling(i) + "red8.png\" starttime=\"1000\" endtime=\"1000\"/>\n";
    }
    movie += "  <Tiles loadimage=\"" + spelling(kImages - 1) + "red8.png\" starttime=\"0\" endtime=\"600\"/>\n";
    movie += " </Sequence>\n</Movie>\n";

    Stage stage(kMovie, movie);
    Magick::InitializeMagick(nullptr);
    Magick::Image red(Magick::Geometry(8, 8), Magick::Color("red"));
    red.write("png:" + stage.dir.file("red8.png"));
    writeBytes(stage.dir.file("large.txf"), txfHeader(4096, 4096, 1, 32 + 12 + 4096 * 4096));
    // 8000 Hz mono: 220 kB of Ogg.
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 '" + stage.dir.file("silence.ogg") + "' trim 0 120").c_str()), 0);

    e2e::Player player(*server_, limitedOptions(*server_, stage));
    ASSERT_TRUE(player.waitForOutput(kMusic, kPatience)) << player.describe();
    EXPECT_EQ(player.out().find("Error"), std::string::npos) << player.describe();
    const std::optional<e2e::Window> window = server_->waitForFullScreenWindow(kPatience);
    ASSERT_TRUE(window) << player.describe();
    // The last image covers the screen, its red shown as blue.
    e2e::Image shot;
    EXPECT_TRUE(server_->waitForColour(window->rect, e2e::Rgb{0, 0, 255}, kPatience, &shot))
        << "the image does not cover the screen\n" << player.describe();
    EXPECT_TRUE(player.running()) << player.describe();
    server_->key("Escape");
    EXPECT_EQ(player.waitForExit(kPatience), 0) << player.describe();
}

// 2,000 Models share one id that an action names 100,000 times: each Model is a
// target once, where a target for every naming would take 2,000 x 100,000 pointers of
// 8 bytes, 1.6 GB, three times the room.
TEST_F(HostileMovie, ManyModelsSharingAnIdNamedManyTimesPlayWithinAMemoryLimit)
{
    if (e2e::playerIsSanitized()) {
        GTEST_SKIP() << e2e::kSanitizedPlayerTakesNoAddressLimit;
    }
    constexpr int kModels = 2000;
    constexpr int kNamings = 100000;
    static_assert(std::size_t(kModels) * kNamings * sizeof(void*) >= 2 * kRoomBytes);
    std::string movie = "<Movie>\n <Objects>\n  <PlokObject id=\"1\" size=\"2 3 2\" color=\"1\"/>\n </Objects>\n";
    movie += " <Models>\n";
    for (int i = 0; i < kModels; ++i) {
        movie += "  <Model id=\"1\" objectid=\"1\" position=\"0 0 0\"/>\n";
    }
    movie += " </Models>\n <Sequence duration=\"600\">\n  <XFunctions>\n";
    std::string ids;
    for (int i = 0; i < kNamings; ++i) {
        ids += i == 0 ? "1" : " 1";
    }
    // Never due, so that no frame draws 2,000 bricks.
    movie += "   <XFunction xfunctiontype=\"enablemodels\" timer1=\"1000\" modelids=\"" + ids + "\"/>\n";
    movie += "  </XFunctions>\n </Sequence>\n</Movie>\n";

    Stage stage(kMovie, movie);
    e2e::Player player(*server_, limitedOptions(*server_, stage));
    ASSERT_TRUE(player.waitForOutput(kMusic, kPatience)) << player.describe();
    ASSERT_TRUE(server_->waitForFullScreenWindow(kPatience)) << player.describe();
    EXPECT_TRUE(player.running()) << player.describe();
    server_->key("Escape");
    EXPECT_EQ(player.waitForExit(kPatience), 0) << player.describe();
}

}  // namespace
