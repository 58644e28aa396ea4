// Renders a TrueType font into a TXF texture font, the one font format that the
// player's font library reads.
//
//   maketxf <font.ttf> <out.txf> <pixel size>
//
// The file holds one byte of coverage per texel, rows from the bottom of the
// texture, and the glyphs of the character codes 32-126 and 160-255 (Latin-1).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Its four bytes all differ, so a reader can tell from them in which order the file was written.
constexpr std::uint32_t kEndianness = 0x12345678;
constexpr std::int32_t kByteFormat = 0;
// Mipmapped sampling reads beyond a glyph's box; the gap keeps neighbours out of it.
constexpr int kGlyphGap = 4;
// Sides are tried by doubling, so only 64, 128, 256, 512, 1024, 2048 and 4096 occur.
constexpr int kSmallestTexture = 64;
constexpr int kLargestTexture = 4096;
// The library keeps one glyph per byte value.
constexpr unsigned kLastCode = 255;
// Codes 127 to 159 are skipped, along with everything below 32.
constexpr unsigned kFirstPrintable = 32;
constexpr unsigned kLastAscii = 126;
constexpr unsigned kFirstLatin1 = 160;
// Width and height are each stored in one unsigned byte.
constexpr int kGlyphSideMax = 255;
// Offsets and advance are each stored in one byte and must fit the signed range.
constexpr int kSignedByteMin = -128;
constexpr int kSignedByteMax = 127;
constexpr int kPixelSizeMin = 4;
constexpr int kPixelSizeMax = 100;

// One rendered character with its metrics in pixels and, once packed, its place in the texture.
struct Glyph {
    unsigned code = 0;
    int width = 0;
    int height = 0;
    int xoffset = 0;
    // Bottom of the bitmap above the baseline.
    int yoffset = 0;
    int advance = 0;
    // Bottom-left corner in the texture, set by pack; stays 0,0 for a glyph without pixels.
    int x = 0;
    int y = 0;
    // Row by row from the top, `width` bytes a row.
    std::vector<unsigned char> coverage;
};

// Every error ends here with exit status 1.
[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "maketxf: %s\n", message.c_str());
    std::exit(1);
}

bool fitsSignedByte(int value) { return value >= kSignedByteMin && value <= kSignedByteMax; }

// Gives the glyphs in ascending code order; codes the font maps to glyph index 0, its missing
// glyph, are left out rather than drawn as boxes.
std::vector<Glyph> renderGlyphs(FT_Face face)
{
    std::vector<Glyph> glyphs;
    for (unsigned code = kFirstPrintable; code <= kLastCode; ++code) {
        const bool printable = code <= kLastAscii || code >= kFirstLatin1;
        if (!printable || FT_Get_Char_Index(face, code) == 0) {
            continue;
        }
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) {
            fail("cannot render character " + std::to_string(code));
        }
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // An empty bitmap, as for a space, is let through whatever its pixel mode, since it has no
        // coverage to copy.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0) {
            fail("character " + std::to_string(code) + " did not render in grey levels");
        }
        Glyph glyph;
        glyph.code = code;
        glyph.width = static_cast<int>(bitmap.width);
        glyph.height = static_cast<int>(bitmap.rows);
        glyph.xoffset = slot->bitmap_left;
        // A bitmap whose top is 10 rows above the baseline and that is 13 rows tall gives -3, that
        // is, 3 rows below the baseline.
        glyph.yoffset = slot->bitmap_top - glyph.height;
        // 26.6 fixed point, rounded.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (glyph.width > kGlyphSideMax || glyph.height > kGlyphSideMax || !fitsSignedByte(glyph.xoffset) ||
            !fitsSignedByte(glyph.yoffset) || !fitsSignedByte(glyph.advance)) {
            fail("character " + std::to_string(code) + " is too large for the format; use a smaller size");
        }
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width) * glyph.height, 0);
        for (int row = 0; row < glyph.height; ++row) {
            // The pitch can be larger than the width because of row padding, so rows are copied
            // one by one and only `width` bytes of each are kept.
            const unsigned char* source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
            std::copy(source, source + glyph.width,
                      glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
        }
        glyphs.push_back(std::move(glyph));
    }
    return glyphs;
}

// Shelves from the bottom of the texture up, in code order; false when they do not fit.
bool pack(std::vector<Glyph>& glyphs, int width, int height)
{
    // Starts a gap in from the edges, so no glyph touches the texture border either.
    int x = kGlyphGap;
    int y = kGlyphGap;
    int shelfHeight = 0;
    for (Glyph& glyph : glyphs) {
        // Glyphs without pixels take no room but stay in the list for their advance.
        if (glyph.width == 0 || glyph.height == 0) {
            glyph.x = 0;
            glyph.y = 0;
            continue;
        }
        // With width 64 and a glyph 20 wide at x = 44, 44 + 20 + 4 = 68 > 64, so a new shelf
        // starts above the tallest glyph of this one.
        if (x + glyph.width + kGlyphGap > width) {
            x = kGlyphGap;
            y += shelfHeight + kGlyphGap;
            shelfHeight = 0;
        }
        // Still failing on a fresh shelf means the glyph is wider than the texture, or the shelves
        // ran out of height.
        if (x + glyph.width + kGlyphGap > width || y + glyph.height + kGlyphGap > height) {
            return false;
        }
        glyph.x = x;
        glyph.y = y;
        x += glyph.width + kGlyphGap;
        shelfHeight = std::max(shelfHeight, glyph.height);
    }
    return true;
}

// Least significant byte first; 0x12345678 goes out as 78 56 34 12.
void putInt(std::vector<unsigned char>& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<unsigned char>(value >> shift));
    }
}

void putShort(std::vector<unsigned char>& out, std::uint16_t value)
{
    out.push_back(static_cast<unsigned char>(value));
    out.push_back(static_cast<unsigned char>(value >> 8));
}

void putByte(std::vector<unsigned char>& out, int value) { out.push_back(static_cast<unsigned char>(value)); }

// Little-endian throughout; the endianness word tells a reader whether to swap.
std::vector<unsigned char> encode(const std::vector<Glyph>& glyphs, int width, int height)
{
    // Both maxima start at 0, so neither can come out negative; a glyph with yoffset -3 and height
    // 13 gives ascent 10 and descent 3.
    int maxAscent = 0;
    int maxDescent = 0;
    for (const Glyph& glyph : glyphs) {
        maxAscent = std::max(maxAscent, glyph.yoffset + glyph.height);
        maxDescent = std::max(maxDescent, -glyph.yoffset);
    }
    // Magic bytes, then seven header words, then 12 bytes a glyph, then width times height texels.
    std::vector<unsigned char> out = {0xff, 't', 'x', 'f'};
    putInt(out, kEndianness);
    putInt(out, kByteFormat);
    putInt(out, static_cast<std::uint32_t>(width));
    putInt(out, static_cast<std::uint32_t>(height));
    putInt(out, static_cast<std::uint32_t>(maxAscent));
    putInt(out, static_cast<std::uint32_t>(maxDescent));
    putInt(out, static_cast<std::uint32_t>(glyphs.size()));
    for (const Glyph& glyph : glyphs) {
        putShort(out, static_cast<std::uint16_t>(glyph.code));
        putByte(out, glyph.width);
        putByte(out, glyph.height);
        putByte(out, glyph.xoffset);
        putByte(out, glyph.yoffset);
        putByte(out, glyph.advance);
        // Padding byte, so each record is 12 bytes: a short, six bytes and two shorts.
        putByte(out, 0);
        putShort(out, static_cast<std::uint16_t>(glyph.x));
        putShort(out, static_cast<std::uint16_t>(glyph.y));
    }
    // Texture row 0 is the bottom, so each bitmap goes in upside down.
    std::vector<unsigned char> texels(static_cast<std::size_t>(width) * height, 0);
    for (const Glyph& glyph : glyphs) {
        for (int row = 0; row < glyph.height; ++row) {
            // With y = 4 and height 13, bitmap row 0, the top one, lands on texture row 16.
            const int textureRow = glyph.y + glyph.height - 1 - row;
            std::copy_n(glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width, glyph.width,
                        texels.begin() + static_cast<std::ptrdiff_t>(textureRow) * width + glyph.x);
        }
    }
    out.insert(out.end(), texels.begin(), texels.end());
    return out;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        fail("usage: maketxf <font.ttf> <out.txf> <pixel size>");
    }
    const char* fontFile = argv[1];
    const std::string outFile = argv[2];
    // Text that is not a number gives 0 and so fails the range check below.
    const int pixelSize = std::atoi(argv[3]);
    if (pixelSize < kPixelSizeMin || pixelSize > kPixelSizeMax) {
        fail("pixel size must lie between " + std::to_string(kPixelSizeMin) + " and " +
             std::to_string(kPixelSizeMax));
    }

    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        fail("cannot start FreeType");
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, fontFile, 0, &face) != 0) {
        fail(std::string("cannot read font ") + fontFile);
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        fail("cannot set the pixel size");
    }
    std::vector<Glyph> glyphs = renderGlyphs(face);
    if (glyphs.empty()) {
        fail(std::string("no Latin-1 glyphs in ") + fontFile);
    }

    // The library wants power-of-two sides; take the smallest that holds every glyph.
    int width = 0;
    int height = 0;
    // Tries 64x32, 64x64, 128x64, 128x128 and so on; pack rewrites the glyph positions on every
    // attempt, and the break right after a success leaves the positions of the size that is kept.
    for (int side = kSmallestTexture; side <= kLargestTexture && width == 0; side *= 2) {
        for (const int candidateHeight : {side / 2, side}) {
            if (pack(glyphs, side, candidateHeight)) {
                width = side;
                height = candidateHeight;
                break;
            }
        }
    }
    if (width == 0) {
        fail("the glyphs do not fit a " + std::to_string(kLargestTexture) + " texture");
    }

    const std::vector<unsigned char> bytes = encode(glyphs, width, height);
    std::ofstream out(outFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so failures while writing and while flushing both show.
    if (!out) {
        fail("cannot write " + outFile);
    }
    // Released only on success; every failing path has already left through fail.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
