/*
 * Checks the regular-file helpers on files made in a fixture folder. openRegularFile and
 * readRegularFile must accept only regular files and refuse missing names, devices, directories
 * and fifos. readRegularFile must also refuse files past its byte limit. regularFileKey must give
 * one key to every spelling and link of a file and different keys to different files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/regularfile.h"
#include "support/hostilefiles.h"

namespace {

TEST(OpenRegularFile, OpensARegularFileAndRefusesEverythingElse)
{
    const HostileFiles files;
    writeBytes(files.path("plain.txt"), {'w', 'o', 'r', 'd', 's'});
    struct Case {
        const char* name;
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {"regular file", files.path("plain.txt"), true},
        {"missing file", files.path("missing.txt"), false},
        {"device", "/dev/zero", false},
        {"directory", files.folder(), false},
        // Would block until a writer came, were it opened at all.
        {"fifo", files.path("fifo"), false},
        {"empty name", "", false},
    };
    for (const Case& c : cases) {
        FILE* file = openRegularFile(c.path.c_str(), "rb");
        // The device and fifo cases show that refusal depends on the file's kind, not on whether
        // it could be opened.
        EXPECT_EQ(file != nullptr, c.opens) << c.name;
        if (file != nullptr) {
            // Eight zeroed bytes for a five-byte file leave a terminator for the string made from
            // them.
            char text[8] = {};
            EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 5u) << c.name;
            EXPECT_EQ(std::string(text), "words") << c.name;
            EXPECT_EQ(regularFileLength(file), 5) << c.name;
            std::fclose(file);
        }
    }
    EXPECT_EQ(openRegularFile(nullptr, "rb"), nullptr);
}

TEST(ReadRegularFile, ReadsWholeFilesUpToTheLimit)
{
    const HostileFiles files;
    writeBytes(files.path("four.bin"), {1, 2, 3, 4});
    writeBytes(files.path("empty.bin"), {});
    struct Case {
        const char* name;
        std::string path;
        std::size_t limit;
        bool reads;
        std::vector<unsigned char> bytes;
    };
    // A failed read must leave the output as it was, hence a marker value; a successful read
    // replaces it, so the empty file gives an empty vector.
    const std::vector<unsigned char> untouched = {9};
    const Case cases[] = {
        {"file at the limit", files.path("four.bin"), 4, true, {1, 2, 3, 4}},
        {"file over the limit", files.path("four.bin"), 3, false, untouched},
        {"empty file", files.path("empty.bin"), 4, true, {}},
        {"device that never ends", "/dev/zero", 1 << 20, false, untouched},
        {"fifo", files.path("fifo"), 4, false, untouched},
        {"directory", files.folder(), 4, false, untouched},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> out = untouched;
        EXPECT_EQ(readRegularFile(c.path.c_str(), out, c.limit), c.reads) << c.name;
        EXPECT_EQ(out, c.bytes) << c.name;
    }
}

// A cache keyed by it holds a file once however a movie spells the name.
TEST(RegularFileKey, EveryNameOfOneFileGivesOneKey)
{
    const HostileFiles files;
    writeBytes(files.path("a.bin"), {1});
    writeBytes(files.path("b.bin"), {1});
    ASSERT_EQ(::link(files.path("a.bin").c_str(), files.path("hard.bin").c_str()), 0);
    ASSERT_EQ(::symlink(files.path("a.bin").c_str(), files.path("soft.bin").c_str()), 0);
    const std::string key = regularFileKey(files.path("a.bin").c_str());
    struct Case {
        const char* name;
        std::string path;
        bool same;
    };
    const Case cases[] = {
        {"a dot folder before it", files.folder() + "/./a.bin", true},
        {"a doubled slash", files.folder() + "//a.bin", true},
        {"a way back up", files.folder() + "/../" + files.folder().substr(files.folder().rfind('/') + 1) + "/a.bin",
         true},
        {"a hard link", files.path("hard.bin"), true},
        {"a symbolic link", files.path("soft.bin"), true},
        {"another file with the same bytes", files.path("b.bin"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(regularFileKey(c.path.c_str()) == key, c.same) << c.name;
    }
    // What is no regular file keeps its name apart, spelling included.
    const std::string missing = regularFileKey(files.path("missing.bin").c_str());
    EXPECT_EQ(regularFileKey(files.path("missing.bin").c_str()), missing);
    // A missing file's key stays the same for one spelling, but ./ makes another key, since such
    // names are not resolved to a file.
    EXPECT_NE(regularFileKey((files.folder() + "/./missing.bin").c_str()), missing);
    EXPECT_NE(regularFileKey(files.folder().c_str()), key);
}

}  // namespace
