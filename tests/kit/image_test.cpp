/*
 * Builds small one-colour pictures with Magick++ in memory and writes them to files for
 * readImagePixels. The tests check that readImagePixels reads BMP, JPEG, PNG and GIF by their
 * content whatever the file is called. It must refuse other formats, empty files and the names the
 * shared fixture supplies, and a refusal must leave its output untouched. It accepts sides up to
 * 16000 pixels and no more, and it reads a JPEG cut short at its full size.
 */
#include <gtest/gtest.h>

#include <Magick++.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/image.h"
#include "support/hostilefiles.h"

namespace {

// A 3 x 2 picture, all one colour, in the given format.
std::vector<unsigned char> pictureBytes(const char* format, const char* colour)
{
    // Called for every picture, so whichever test runs first finds Magick++ ready.
    Magick::InitializeMagick(nullptr);
    Magick::Image image(Magick::Geometry(3, 2), Magick::Color(colour));
    image.magick(format);
    Magick::Blob blob;
    // Encodes in the format set by magick(), so the vector holds the bytes a file of that format
    // would hold.
    image.write(&blob);
    const auto* data = static_cast<const unsigned char*>(blob.data());
    return std::vector<unsigned char>(data, data + blob.length());
}

TEST(ReadImagePixels, ReadsTheFourFormatsByTheirLeadingBytesWhateverTheName)
{
    const HostileFiles files;
    struct Case {
        const char* name;
        const char* format;
        const char* fileName;
    };
    const Case cases[] = {
        {"BMP", "BMP3", "picture.bmp"},
        {"JPEG", "JPEG", "picture.jpg"},
        {"PNG", "PNG", "picture.png"},
        {"GIF", "GIF", "picture.gif"},
        {"PNG named as a JPEG", "PNG", "picture.jpg"},
        {"PNG named as a coder choice", "PNG", "xc:red"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.path(c.fileName);
        writeBytes(path, pictureBytes(c.format, "blue"));
        ImagePixels image;
        ASSERT_TRUE(readImagePixels(path, image));
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.height, 2);
        ASSERT_EQ(image.bytes.size(), 3u * 2u * kImageBytesPerPixel);
        // Blue, green, red, opacity: blue, whatever the format and the name say.
        EXPECT_GE(image.bytes[0], 250);
        EXPECT_LE(image.bytes[2], 5);
        // picture.jpg serves two cases, so removing each file keeps a case whose write fails from
        // reading the picture before it.
        std::filesystem::remove(path);
    }
}

TEST(ReadImagePixels, RefusesNamesAndFilesThatAreNoImageOfTheFourFormats)
{
    const HostileFiles files;
    std::vector<HostileName> cases = files.unopenable();
    for (const HostileName& c : files.badImages()) {
        cases.push_back(c);
    }
    writeBytes(files.path("picture.ppm"), pictureBytes("PPM", "blue"));
    writeBytes(files.path("picture.tif"), pictureBytes("TIFF", "blue"));
    writeBytes(files.path("empty.png"), {});
    cases.push_back({"PPM, a format not read", files.path("picture.ppm")});
    cases.push_back({"TIFF, a format not read", files.path("picture.tif")});
    cases.push_back({"empty file", files.path("empty.png")});
    for (const HostileName& c : cases) {
        ImagePixels image;
        // A value no refusal may change: a failed read must leave the whole struct as it was.
        image.width = 7;
        EXPECT_FALSE(readImagePixels(c.path, image)) << c.name;
        EXPECT_EQ(image.width, 7) << c.name;
        EXPECT_TRUE(image.bytes.empty()) << c.name;
    }
    // Nothing the coders would have deleted or written.
    EXPECT_TRUE(std::filesystem::exists(files.victim()));
    EXPECT_FALSE(std::filesystem::exists(files.path("written.png")));
}

TEST(ReadImagePixels, ImagesUpTo16000PixelsASideAreRead)
{
    const HostileFiles files;
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        bool reads;
    };
    const Case cases[] = {
        {"16000 wide", 16000, 1, true},
        {"16000 high", 1, 16000, true},
        {"16001 wide", 16001, 1, false},
        {"16001 high", 1, 16001, false},
    };
    for (const Case& c : cases) {
        // Rows of three bytes a pixel, padded to four bytes.
        const std::size_t row = (std::size_t(c.width) * 3 + 3) / 4 * 4;
        const std::string path = files.path("picture.bmp");
        writeBytes(path, bmpBytes(c.width, c.height, row * c.height));
        ImagePixels image;
        EXPECT_EQ(readImagePixels(path, image), c.reads) << c.name;
        if (c.reads) {
            EXPECT_EQ(image.width, int(c.width)) << c.name;
            EXPECT_EQ(image.height, int(c.height)) << c.name;
        }
    }
}

TEST(ReadImagePixels, AJpegCutInItsPixelDataReadsAsFarAsItGoes)
{
    const HostileFiles files;
    ImagePixels whole;
    ASSERT_TRUE(readImagePixels(files.wholeJpeg(), whole));
    ImagePixels cut;
    ASSERT_TRUE(readImagePixels(files.cutJpeg(), cut));
    EXPECT_EQ(cut.width, whole.width);
    EXPECT_EQ(cut.height, whole.height);
    EXPECT_EQ(cut.bytes.size(), whole.bytes.size());
}

}  // namespace
