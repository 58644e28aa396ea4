#include <gtest/gtest.h>

#include <GL/gl.h>
#include <Magick++.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/regularfile.h"
#include "movie/timeditems.h"
#include "support/glreadback.h"
#include "support/testsupport.h"
#include "support/timeditemfiles.h"

namespace {

const std::string kFontFile = std::string(BRICK_BINARY_DIR) + "/fonts/dejavusans.txf";

using Rgba = std::array<int, 4>;

const std::size_t kTilesTextureBytes =
    static_cast<std::size_t>(kTilesTextureSize) * kTilesTextureSize * kTilesTexelBytes;

Rgba texel(const std::vector<unsigned char>& bytes, int row, int column)
{
    const std::size_t at = (static_cast<std::size_t>(row) * kTilesTextureSize + column) * kTilesTexelBytes;
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

// Textures the context holds: GL hands names out from 1 upwards, and no test makes
// nearly this many.
int liveTextures()
{
    int count = 0;
    for (GLuint name = 1; name < 65536; ++name) {
        count += glIsTexture(name) ? 1 : 0;
    }
    return count;
}

long residentBytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

TEST(XFunctionRecord, StartsWithoutModelAndWithTheRangeZeroToZero)
{
    const XFunction action;
    EXPECT_EQ(action.modelid, -1);
    EXPECT_EQ(action.model, nullptr);
    EXPECT_EQ(action.frommodelid, 0);
    EXPECT_EQ(action.tomodelid, 0);
    EXPECT_EQ(action.timer1, 0.0f);
    EXPECT_EQ(action.lastRun, 0.0f);
    EXPECT_FALSE(action.done);
    EXPECT_TRUE(action.modelids.empty());
    EXPECT_TRUE(action.targets.empty());
}

TEST(ParticleRecord, StartsUndrawnAtRestWithAOneSecondFade)
{
    const Particle particle;
    EXPECT_EQ(particle.fadeStart, -1.0f);
    EXPECT_EQ(particle.fadetime, 1.0f);
    EXPECT_EQ(particle.position, Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(particle.velocity, Vec3f(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(particle.type.empty());
}

TEST(SoundRecord, StartsUnplayedWithoutSampleAtTimeZero)
{
    const Sound sound;
    EXPECT_EQ(sound.sample, nullptr);
    EXPECT_FALSE(sound.played);
    EXPECT_EQ(sound.starttime, 0.0f);
}

TEST(TextRecord, StartsKeepingPenColourAndSize)
{
    const Text text;
    EXPECT_EQ(text.position.x, -1000.0f);
    EXPECT_EQ(text.color.x, -1.0f);
    EXPECT_EQ(text.size, 0.0f);
    const TextChunk chunk;
    EXPECT_EQ(chunk.starttime, 0.0f);
    EXPECT_EQ(chunk.endtime, 0.0f);
}

using TextLoadFont = TimedItemFilesTest;

TEST_F(TextLoadFont, WithoutLoadfontTouchesNoGLState)
{
    GLuint mine = 0;
    glGenTextures(1, &mine);
    glBindTexture(GL_TEXTURE_2D, mine);
    glDisable(GL_TEXTURE_2D);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    while (glGetError() != GL_NO_ERROR) {
    }

    Text text;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(text.loadFont());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(mine));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(integerState(GL_UNPACK_ALIGNMENT), 4);
    glDeleteTextures(1, &mine);
}

// The generated font must give plib every Latin-1 glyph, right side up and on the baseline.
TEST_F(TextLoadFont, GeneratedFontHoldsUprightLatin1Glyphs)
{
    Text text;
    text.loadfont = kFontFile;
    ASSERT_TRUE(text.loadFont()) << "no font at " << kFontFile;
    ASSERT_NE(text.font, nullptr);

    for (unsigned code = 33; code <= 255; ++code) {
        const bool control = code >= 127 && code <= 160;
        // The soft hyphen may have no ink; everything else printable must be there.
        if (!control && code != 0xAD) {
            EXPECT_TRUE(text.font->hasGlyph(static_cast<char>(code))) << "code " << code;
        }
    }

    text.font->begin();
    const GLint texture = integerState(GL_TEXTURE_BINDING_2D);
    ASSERT_TRUE(glIsTexture(static_cast<GLuint>(texture)));
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    EXPECT_EQ(width & (width - 1), 0);
    EXPECT_EQ(height & (height - 1), 0);
    const std::vector<unsigned char> alpha = boundTextureBytes(GL_ALPHA, static_cast<std::size_t>(width) * height);
    text.font->end();

    const auto inkedInRow = [&](float t, float left, float right) {
        const int row = static_cast<int>(t * static_cast<float>(height));
        int count = 0;
        for (int c = static_cast<int>(left * width); c < static_cast<int>(right * width); ++c) {
            count += alpha[static_cast<std::size_t>(row) * width + c] > 128 ? 1 : 0;
        }
        return count;
    };

    // A T's bar is its top row; upside down it would be the stem's few texels.
    float advance = 0.0f;
    float left = 0.0f, right = 0.0f, bottom = 0.0f, top = 0.0f;
    ASSERT_TRUE(
        text.font->getGlyph('T', &advance, &left, &right, &bottom, &top, nullptr, nullptr, nullptr, nullptr));
    const float texelHeight = 1.0f / static_cast<float>(height);
    const int barTexels = inkedInRow(top - texelHeight, left, right);
    const int stemTexels = inkedInRow(bottom, left, right);
    EXPECT_GT(stemTexels, 0);
    EXPECT_GT(barTexels, 3 * stemTexels);

    struct Case {
        char glyph;
        bool descends;
    };
    for (const Case& c : {Case{'A', false}, Case{'x', false}, Case{'g', true}, Case{'p', true}}) {
        float vertexBottom = 0.0f;
        float vertexTop = 0.0f;
        ASSERT_TRUE(text.font->getGlyph(c.glyph, &advance, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       &vertexBottom, &vertexTop));
        EXPECT_GT(advance, 0.0f) << c.glyph;
        EXPECT_GT(vertexTop, 0.0f) << c.glyph;
        if (c.descends) {
            EXPECT_LT(vertexBottom, 0.0f) << c.glyph;
        } else {
            EXPECT_EQ(vertexBottom, 0.0f) << c.glyph;
        }
    }
}

// Every item naming a refused file gets our report, though the file is read once; the
// font library adds its own only for a file that reaches it, again for every item.
TEST_F(TextLoadFont, RefusedFilesAreReportedForEveryItemAndLeaveNoGlyphs)
{
    const std::string notTxf = tempFilePath("notafont.txf");
    std::ofstream(notTxf) << "not a texture font\n";
    const std::string ttf = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // The built font under a name the library does not take.
    const std::string wrongName = tempFilePath("dejavusans.fnt");
    std::ifstream source(kFontFile, std::ios::binary);
    std::ofstream(wrongName, std::ios::binary) << source.rdbuf();
    struct Case {
        const char* name;
        std::string file;
        // What the library adds on stderr, when it sees the file at all.
        std::string libraryMessage;
    };
    const Case cases[] = {
        {"a TrueType file", ttf, ""},
        {"a missing file", "/nonexistent/font.txf", ""},
        {"a file that is no font", notTxf, ""},
        {"a TXF file the library refuses by its name", wrongName,
         "fnt::load: Error - Unrecognised file format for '" + wrongName + "'"},
    };
    for (const Case& c : cases) {
        std::string firstErr;
        const fntTexFont* firstFont = nullptr;
        for (const char* item : {"first item", "second item"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + item);
            Text text;
            text.loadfont = c.file;
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            EXPECT_FALSE(text.loadFont());
            const std::string err = testing::internal::GetCapturedStderr();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in loading font " + c.file + "\n");
            if (c.libraryMessage.empty()) {
                EXPECT_EQ(err, "");
            } else {
                EXPECT_NE(err.find(c.libraryMessage), std::string::npos) << err;
            }
            ASSERT_NE(text.font, nullptr);
            EXPECT_FALSE(text.font->hasGlyph('A'));
            if (firstFont == nullptr) {
                firstFont = text.font;
                firstErr = err;
            } else {
                EXPECT_EQ(err, firstErr);
                EXPECT_EQ(text.font, firstFont);
            }
        }
    }
    std::remove(notTxf.c_str());
    std::remove(wrongName.c_str());
}

// The font and its glyph texture are made for the first item naming the file; the
// others point to them, whatever name they give the file.
TEST_F(TextLoadFont, ItemsNamingOneFileShareOneFontAndItsTexture)
{
    const std::string copy = tempFilePath("shared.txf");
    std::ifstream source(kFontFile, std::ios::binary);
    std::ofstream(copy, std::ios::binary) << source.rdbuf();
    const int texturesBefore = liveTextures();

    std::vector<std::unique_ptr<Text>> texts;
    for (int i = 0; i < 200; ++i) {
        texts.push_back(std::make_unique<Text>());
        texts.back()->loadfont = copy;
        ASSERT_TRUE(texts.back()->loadFont()) << "item " << i;
        ASSERT_EQ(texts.back()->font, texts.front()->font) << "item " << i;
    }
    EXPECT_EQ(liveTextures(), texturesBefore + 1);

    // Other names of the file share it too; another file with the same bytes does not.
    const std::string link = tempFilePath("sharedlink.txf");
    ASSERT_EQ(::link(copy.c_str(), link.c_str()), 0);
    const std::string other = tempFilePath("other.txf");
    std::ifstream again(kFontFile, std::ios::binary);
    std::ofstream(other, std::ios::binary) << again.rdbuf();
    const std::string dotted = testFolder() + "/./shared.txf";
    for (const std::string& name : {dotted, link}) {
        Text text;
        text.loadfont = name;
        ASSERT_TRUE(text.loadFont()) << name;
        EXPECT_EQ(text.font, texts.front()->font) << name;
    }
    EXPECT_EQ(liveTextures(), texturesBefore + 1);
    Text another;
    another.loadfont = other;
    ASSERT_TRUE(another.loadFont());
    EXPECT_NE(another.font, texts.front()->font);
    EXPECT_EQ(liveTextures(), texturesBefore + 2);
    for (const std::string& name : {copy, link, other}) {
        std::remove(name.c_str());
    }
}

// The alpha texels of the font's glyph texture, bound as the font binds it to draw.
std::vector<unsigned char> glyphTexels(fntTexFont& font)
{
    font.begin();
    GLint width = 0;
    GLint height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> texels = boundTextureBytes(GL_ALPHA, std::size_t(width) * std::size_t(height));
    font.end();
    return texels;
}

// Items point into the store of fonts read, which grows with every new file. A fresh
// process starts with an empty store, so reading a second file there is what would move
// the first one if the store moved what it holds as it grew.
TEST_F(TextLoadFont, AnItemsFontStaysWhileAnotherFontFileIsRead)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string second = tempFilePath("second.txf");
    {
        std::ifstream source(kFontFile, std::ios::binary);
        std::ofstream(second, std::ios::binary) << source.rdbuf();
    }
    EXPECT_EXIT(
        {
            Text first;
            first.loadfont = kFontFile;
            Text other;
            other.loadfont = second;
            if (!first.loadFont()) {
                std::fprintf(stderr, "no font at %s\n", kFontFile.c_str());
                std::exit(1);
            }
            const std::vector<unsigned char> before = glyphTexels(*first.font);
            first.font->begin();
            const GLuint texture = static_cast<GLuint>(integerState(GL_TEXTURE_BINDING_2D));
            first.font->end();
            if (!other.loadFont()) {
                std::fprintf(stderr, "no font at %s\n", second.c_str());
                std::exit(1);
            }
            // A font moved away is destroyed where it was, and deletes its texture; the
            // item then points at freed memory, which only GL can be asked about.
            if (!glIsTexture(texture)) {
                std::fprintf(stderr, "the first item's glyph texture was deleted when a second font file was read\n");
                std::exit(1);
            }
            std::fprintf(stderr, "the first item's font, after a second file was read: ");
            const bool kept = glyphTexels(*first.font) == before;
            std::fprintf(stderr, "%s\n", kept ? "kept" : "its glyph texture is gone");
            std::exit(kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    std::remove(second.c_str());
}

using FontAndImageFiles = TimedItemFilesTest;

// A file changed in place keeps its identity: the items go on with what was read of
// it until the files are forgotten, and then read it again.
TEST_F(FontAndImageFiles, AFileRewrittenInPlaceIsReadAgainOnlyOnceForgotten)
{
    const auto copyInto = [](const std::string& source, const std::string& target) {
        std::ifstream from(source, std::ios::binary);
        std::ofstream(target, std::ios::binary | std::ios::trunc) << from.rdbuf();
    };
    struct Case {
        const char* name;
        std::string good;
        std::string file;
        // Loads an item naming the file; true when it got the font or image.
        std::function<bool(const std::string&)> load;
    };
    const Case cases[] = {
        {"a font", kFontFile, tempFilePath("rewritten.txf"),
         [](const std::string& file) {
             Text text;
             text.loadfont = file;
             return text.loadFont();
         }},
        {"an image", fixturePath("images/corners3x2.png"), tempFilePath("rewritten.png"),
         [](const std::string& file) {
             Tiles tiles;
             tiles.loadimage = file;
             tiles.load();
             return tiles.texture != 0;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the refusals' messages.
        const auto loads = [&c] {
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const bool loaded = c.load(c.file);
            testing::internal::GetCapturedStdout();
            testing::internal::GetCapturedStderr();
            return loaded;
        };
        std::ofstream(c.file) << "not yet what it will be\n";
        EXPECT_FALSE(loads());
        const std::string identity = regularFileKey(c.file.c_str());
        copyInto(c.good, c.file);
        ASSERT_EQ(regularFileKey(c.file.c_str()), identity) << "the rewritten file is another file";
        EXPECT_FALSE(loads()) << "read again before the files were forgotten";
        forgetFontAndImageFiles();
        EXPECT_TRUE(loads()) << "not read again after the files were forgotten";
        std::remove(c.file.c_str());
    }
}

struct TexelCase {
    int row;
    int column;
    Rgba texture;
};

// Texture channels are the image's blue, green, red and opacity.
constexpr int kUntouched = 0;
const Rgba kRedShown = {0, 0, 255, 0};
const Rgba kBlueShown = {255, 0, 0, 0};
const Rgba kEmpty = {kUntouched, kUntouched, kUntouched, kUntouched};

using TilesLoad = TimedItemFilesTest;

TEST_F(TilesLoad, TextureHoldsTheImageRecordsFromTheTopLeft)
{
    struct Case {
        const char* name;
        const char* file;
        int rows;
        int columns;
        std::vector<TexelCase> texels;
    };
    const Case cases[] = {
        {"a 3 x 2 image, top row first",
         "images/corners3x2.png",
         2,
         3,
         {{0, 0, kRedShown},
          {0, 1, {0, 255, 0, 0}},
          {0, 2, kBlueShown},
          {1, 0, {255, 255, 255, 0}},
          {1, 1, {0, 0, 0, 0}},
          {1, 2, {0, 0, 255, 191}},
          {0, 3, kEmpty},
          {2, 0, kEmpty}}},
        {"a pure red 640 x 480 image shows blue",
         "images/red640x480.png",
         480,
         640,
         {{0, 0, kRedShown}, {479, 639, kRedShown}, {479, 640, kEmpty}, {480, 0, kEmpty}, {1023, 1023, kEmpty}}},
        {"a 2048 x 512 image is scaled into 1024 x 256",
         "images/blue2048x512.png",
         256,
         1024,
         {{0, 0, kBlueShown}, {255, 1023, kBlueShown}, {256, 0, kEmpty}, {1023, 1023, kEmpty}}},
        {"a 512 x 2048 image is scaled into 256 x 1024",
         "images/blue512x2048.png",
         1024,
         256,
         {{0, 0, kBlueShown}, {1023, 255, kBlueShown}, {0, 256, kEmpty}, {1023, 1023, kEmpty}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tiles tiles;
        tiles.loadimage = fixturePath(c.file);
        tiles.load();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_EQ(tiles.rows, c.rows);
        EXPECT_EQ(tiles.columns, c.columns);
        EXPECT_EQ(tiles.textureWidth, 1024);
        EXPECT_EQ(tiles.textureHeight, 1024);
        ASSERT_NE(tiles.texture, 0u);
        EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(tiles.texture));

        const std::vector<unsigned char> uploaded = boundTextureBytes(GL_RGBA, kTilesTextureBytes);
        for (const TexelCase& t : c.texels) {
            EXPECT_EQ(texel(uploaded, t.row, t.column), t.texture) << "texel " << t.row << ", " << t.column;
        }
        int written = 0;
        for (int row = 0; row < kTilesTextureSize; ++row) {
            for (int column = 0; column < kTilesTextureSize; ++column) {
                const bool inside = row < c.rows && column < c.columns;
                written += !inside && texel(uploaded, row, column) != kEmpty;
            }
        }
        EXPECT_EQ(written, 0) << "texels outside the image are not zero";
    }
}

// Every item naming the file says so, though the file is read once.
TEST_F(TilesLoad, UnreadableImageIsReportedForEveryItemAndDrawsNothing)
{
    const std::string notImage = fixturePath("images/notimage.png");
    const std::string missing = fixturePath("images/missing.png");
    const int texturesBefore = liveTextures();
    for (const std::string& name : {notImage, missing, std::string()}) {
        for (const char* item : {"first item", "second item"}) {
            SCOPED_TRACE("image \"" + name + "\", " + item);
            Tiles tiles;
            tiles.loadimage = name;
            testing::internal::CaptureStdout();
            tiles.load();
            EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error in loading image " + name + "\n");
            EXPECT_EQ(tiles.texture, 0u);
            EXPECT_EQ(tiles.rows, 0);
            EXPECT_EQ(tiles.columns, 0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
    }
    EXPECT_EQ(liveTextures(), texturesBefore);
}

// One texture for all the items naming the file, and nothing else kept per item: the
// memory of 2,000 is that of one. Any name of the file shares it.
TEST_F(TilesLoad, ItemsNamingOneFileShareOneTextureAndKeepNoPixels)
{
    const std::string image = tempFilePath("shared8x8.png");
    Magick::InitializeMagick(nullptr);
    Magick::Image red(Magick::Geometry(8, 8), Magick::Color("red"));
    red.write("png:" + image);
    const int texturesBefore = liveTextures();

    std::vector<Tiles> items(2000);
    items[0].loadimage = image;
    items[0].load();
    ASSERT_NE(items[0].texture, 0u);
    const long residentAfterFirst = residentBytes();
    for (std::size_t i = 1; i < items.size(); ++i) {
        items[i].loadimage = image;
        items[i].load();
        // Stops at the first copy, before copies could fill the machine.
        ASSERT_EQ(items[i].texture, items[0].texture) << "item " << i;
        ASSERT_EQ(items[i].rows, 8) << "item " << i;
        ASSERT_EQ(items[i].columns, 8) << "item " << i;
        EXPECT_EQ(integerState(GL_TEXTURE_BINDING_2D), static_cast<GLint>(items[0].texture)) << "item " << i;
    }
    // A texture alone is 4 MB; the growth allows for less than one more.
    EXPECT_LT(residentBytes() - residentAfterFirst, long(kTilesTextureBytes)) << "bytes kept by 1,999 more items";
    EXPECT_EQ(liveTextures(), texturesBefore + 1);

    // Other names of the file share it too; another file with the same bytes does not.
    const std::string link = tempFilePath("shared8x8link.png");
    ASSERT_EQ(::link(image.c_str(), link.c_str()), 0);
    const std::string other = tempFilePath("other8x8.png");
    red.write("png:" + other);
    const std::string dotted = testFolder() + "/./shared8x8.png";
    for (const std::string& name : {dotted, link}) {
        Tiles tiles;
        tiles.loadimage = name;
        tiles.load();
        EXPECT_EQ(tiles.texture, items[0].texture) << name;
    }
    EXPECT_EQ(liveTextures(), texturesBefore + 1);
    Tiles another;
    another.loadimage = other;
    another.load();
    EXPECT_NE(another.texture, 0u);
    EXPECT_NE(another.texture, items[0].texture);
    EXPECT_EQ(liveTextures(), texturesBefore + 2);
    for (const std::string& name : {image, link, other}) {
        std::remove(name.c_str());
    }
}

}  // namespace
