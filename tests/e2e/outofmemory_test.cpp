// The player on movies that need more memory than it may have: each ends with "Out of
// memory", the file it was loading and exit code 1, never with a signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <string>

#include "e2e/harness.h"

namespace {

const char* const kMovie = "movie.xmo";
// Room above what the player takes to play an empty movie: five times the 25 MB that
// this measure varies by from run to run, and small, since what a test loads before
// the player runs out grows with it. Each case needs more than the room and that
// spread together.
constexpr unsigned long long kRoomBytes = 128ull << 20;
const e2e::Duration kPatience{60000};

// `count` more names of a file of the folder, "<prefix><i><suffix>", none taking room.
void nameManyTimes(const e2e::TempDir& dir, const std::string& file, const std::string& prefix,
                   const std::string& suffix, int count)
{
    for (int i = 0; i < count; ++i) {
        std::filesystem::create_hard_link(dir.file(file), dir.file(prefix + std::to_string(i) + suffix));
    }
}

// A 300 x 300 grid of quads: 3 MB of X3D, 10.5 MB once loaded.
std::string gridX3d()
{
    const int side = 300;
    std::string index;
    std::string points;
    for (int z = 0; z <= side; ++z) {
        for (int x = 0; x <= side; ++x) {
            points += std::to_string(x) + " 0 " + std::to_string(z) + "\n";
            if (x < side && z < side) {
                const int corner = z * (side + 1) + x;
                index += std::to_string(corner) + " " + std::to_string(corner + 1) + " " +
                         std::to_string(corner + side + 2) + " " + std::to_string(corner + side + 1) + " -1\n";
            }
        }
    }
    return "<X3D><Scene DEF=\"Grid\"><Shape><IndexedFaceSet coordIndex=\"" + index + "\"><Coordinate point=\"" +
           points + "\"/></IndexedFaceSet></Shape></Scene></X3D>\n";
}

// 12 MB of silence, 8-bit mono at 8000 Hz: 265 MB once the mixer has it at 44100 Hz,
// 16-bit stereo (22.05 times the bytes), twice the room on its own.
void writeSilentWav(const std::string& path)
{
    const unsigned dataBytes = 12000000;
    std::ofstream out(path, std::ios::binary);
    auto word = [&out](unsigned value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.put(char((value >> (8 * i)) & 0xff));
        }
    };
    out << "RIFF";
    word(36 + dataBytes, 4);
    out << "WAVEfmt ";
    word(16, 4);
    word(1, 2);     // PCM
    word(1, 2);     // mono
    word(8000, 4);  // frames a second
    word(8000, 4);  // bytes a second
    word(1, 2);     // bytes a frame
    word(8, 2);     // bits a sample
    out << "data";
    word(dataBytes, 4);
    out << std::string(dataBytes, char(0x80));
}

class OutOfMemory : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
            GTEST_SKIP() << *why;
        }
        if (e2e::playerIsSanitized()) {
            GTEST_SKIP() << e2e::kSanitizedPlayerTakesNoAddressLimit;
        }
        server_.emplace(e2e::ServerKind::Xvfb);
    }

    std::optional<e2e::XServer> server_;
};

TEST_F(OutOfMemory, AMovieNamingLargeFilesEndsWithTheMessageAndCodeOne)
{
    struct Case {
        const char* name;
        std::string movie;
        std::function<void(const e2e::TempDir&)> makeFiles;
        const char* loading;  // what the message names, as a pattern
    };
    // Each Object reads its file anew, so 40 names of one grid take 420 MB, three
    // times the room. The sound layer decodes a file once however it is named: one
    // sound that alone overflows.
    const int count = 40;
    std::string objects = "<Movie>\n <Objects>\n";
    for (int i = 0; i < count; ++i) {
        objects += "  <Object id=\"" + std::to_string(i) + "\" filename=\"grid" + std::to_string(i) +
                   ".x3d\" objectname=\"Grid\"/>\n";
    }
    const Case cases[] = {
        {"X3D objects", objects + " </Objects>\n</Movie>\n",
         [](const e2e::TempDir& dir) {
             std::ofstream(dir.file("grid.x3d")) << gridX3d();
             nameManyTimes(dir, "grid.x3d", "grid", ".x3d", count);
         },
         "grid[0-9]+\\.x3d"},
        {"a sound", "<Movie>\n <Sounds>\n  <Sound filename=\"silence.wav\" starttime=\"600\"/>\n </Sounds>\n</Movie>\n",
         [](const e2e::TempDir& dir) { writeSilentWav(dir.file("silence.wav")); }, "silence\\.wav"},
    };
    const unsigned long long limit = e2e::playingAddressSpace(*server_) + kRoomBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Stage stage(kMovie, c.movie);
        c.makeFiles(stage.dir);
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = {kMovie};
        options.env = {e2e::kSilentAudio};
        options.addressSpaceLimit = limit;
        e2e::Player player(*server_, options);
        EXPECT_EQ(player.waitForExit(kPatience), 1) << player.describe();
        EXPECT_TRUE(std::regex_search(player.err(), std::regex(std::string("^Out of memory while loading ") +
                                                                c.loading + "\n$")))
            << player.describe();
    }
}

}  // namespace
