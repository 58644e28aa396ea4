// Names and files that no reader may trust, met by every reader of the player: each
// refuses them with its own message and exit code, or carries on, and none dies of a
// signal or waits for ever.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "movie/movieloader.h"
#include "movie/timeditems.h"
#include "player/sky.h"
#include "player/soundplayer.h"
#include "player/terrain.h"
#include "scene/scenegraphloader.h"
#include "support/audioenv.h"
#include "support/hostilefiles.h"
#include "support/testsupport.h"
#include "support/timeditemfiles.h"

namespace {

std::string missingFileMessage(const std::string& name)
{
    return "^Error in loading file " + escapedForRegex(name) + "\n$";
}

// In the dying child: the standard output goes where the death test looks and the
// error stream is dropped, so only what reaches stdout can match.
void onlyStdoutSeen()
{
    std::fflush(nullptr);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDERR_FILENO);
}

std::vector<HostileName> hostileImages(const HostileFiles& files)
{
    std::vector<HostileName> rows = files.unopenable();
    for (const HostileName& row : files.badImages()) {
        rows.push_back(row);
    }
    return rows;
}

std::vector<HostileName> hostileFonts(const HostileFiles& files)
{
    std::vector<HostileName> rows = files.unopenable();
    for (const HostileName& row : files.badFonts()) {
        rows.push_back(row);
    }
    return rows;
}

using HostileItemFiles = TimedItemFilesTest;

TEST_F(HostileItemFiles, AFullScreenImageIsReportedAndThePlayerCarriesOn)
{
    const HostileFiles files;
    for (const HostileName& c : hostileImages(files)) {
        SCOPED_TRACE(c.name);
        Tiles tiles;
        tiles.loadimage = c.path;
        testing::internal::CaptureStdout();
        tiles.load();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in loading image " + c.path + "\n");
        EXPECT_EQ(tiles.texture, 0u);
    }
    // Part of a picture is still a picture.
    Tiles cut;
    cut.loadimage = files.cutJpeg();
    testing::internal::CaptureStdout();
    cut.load();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(cut.texture, 0u);
    EXPECT_EQ(cut.columns, 64);
    EXPECT_EQ(cut.rows, 64);
    EXPECT_TRUE(std::filesystem::exists(files.victim()));
    EXPECT_FALSE(std::filesystem::exists(files.path("written.png")));
}

TEST_F(HostileItemFiles, AFontIsReportedOnceAndThePlayerCarriesOn)
{
    const HostileFiles files;
    for (const HostileName& c : hostileFonts(files)) {
        SCOPED_TRACE(c.name);
        Text text;
        text.loadfont = c.path;
        testing::internal::CaptureStdout();
        EXPECT_FALSE(text.loadFont());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in loading font " + c.path + "\n");
        ASSERT_NE(text.font, nullptr);
        EXPECT_FALSE(text.font->hasGlyph('A'));
    }
}

// A fresh process per case: a forked child would share the parent's display connection.
class HostileFilesDeathTest : public AudioDriverTest {
protected:
    void SetUp() override
    {
        AudioDriverTest::SetUp();
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }

    // The same in the parent and in every child.
    static std::string folder()
    {
        return tempFilePath(std::string("hostile-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    }
};

// The three world images share one image reader: every row goes to the height map,
// one of each kind to the ground and the sky.
TEST_F(HostileFilesDeathTest, AWorldImageEndsThePlayerWithCodeOne)
{
    const HostileFiles files(folder());
    const std::string goodMap = fixturePath("terrain/ramp21.bmp");
    for (const HostileName& c : hostileImages(files)) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                onlyStdoutSeen();
                Terrain terrain;
                loadTerrain(c.path.c_str(), terrain);
            },
            testing::ExitedWithCode(1), missingFileMessage(c.path));
    }
    std::vector<HostileName> kinds = files.specialFiles();
    kinds.push_back(files.coderNames().front());
    kinds.push_back(files.badImages().front());
    kinds.push_back(files.badImages().at(1));
    for (const HostileName& c : kinds) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                onlyStdoutSeen();
                Terrain terrain;
                loadTerrain(goodMap.c_str(), terrain, c.path.c_str());
            },
            testing::ExitedWithCode(1), missingFileMessage(c.path))
            << "ground";
        EXPECT_EXIT(
            {
                onlyStdoutSeen();
                loadSkyTexture(c.path.c_str());
            },
            testing::ExitedWithCode(1), missingFileMessage(c.path))
            << "sky";
    }
}

// These readers know no coders: a name is always a file name to them.
TEST_F(HostileFilesDeathTest, AMovieOrObjectFileEndsThePlayerAsAMissingOneDoes)
{
    const HostileFiles files(folder());
    for (const HostileName& c : files.specialFiles()) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                onlyStdoutSeen();
                loadMovie(c.path.c_str());
            },
            testing::ExitedWithCode(1), missingFileMessage(c.path))
            << "movie";
        EXPECT_EXIT(
            {
                onlyStdoutSeen();
                loadX3D(c.path.c_str());
            },
            testing::ExitedWithCode(1), missingFileMessage(c.path))
            << "X3D object";
    }
}

TEST_F(HostileFilesDeathTest, ASoundFileEndsThePlayerAsAMissingOneDoes)
{
    const HostileFiles files(folder());
    for (const HostileName& c : files.specialFiles()) {
        SCOPED_TRACE(c.name);
        Sound sound;
        sound.filename = c.path;
        const std::vector<Sound*> sounds = {&sound};
        EXPECT_EXIT(
            {
                onlyStdoutSeen();
                initSound(sounds);
            },
            testing::ExitedWithCode(1), "^Error!\nFile not found\n$");
    }
}

}  // namespace
