#include <gtest/gtest.h>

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
        EXPECT_EQ(file != nullptr, c.opens) << c.name;
        if (file != nullptr) {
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

}  // namespace
