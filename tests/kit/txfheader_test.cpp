/*
 * Checks txfFileFitsItsHeader on TXF files built byte by byte with txfHeader and written to a
 * scratch path. A file passes only when its length covers the header, the glyph records and the
 * texels that its width, height, glyph count and texel format call for, and when its sides are
 * powers of two no larger than 4096. The built font must pass, and unopenable or missing paths
 * must fail.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/txfheader.h"
#include "support/hostilefiles.h"

namespace {

const std::string kBuiltFont = std::string(BRICK_BINARY_DIR) + "/fonts/dejavusans.txf";

// Header, glyph records and texels of one byte each.
std::size_t txfLength(unsigned width, unsigned height, unsigned glyphs)
{
    // For example, txfLength(64, 32, 2) is 32 + 24 + 2048 = 2104 bytes.
    return 32 + 12 * std::size_t(glyphs) + std::size_t(width) * height;
}

TEST(TxfHeader, FitsOnlyWhenTheFileHoldsWhatItsHeaderClaims)
{
    const HostileFiles files;
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        bool fits;
    };
    std::vector<unsigned char> bigEndian = txfHeader(64, 32, 2, txfLength(64, 32, 2));
    // Reverses the byte order of each four-byte word from offset 4 through 31, leaving the first
    // four bytes as txfHeader wrote them.
    for (std::size_t word = 4; word < 32; word += 4) {
        std::swap(bigEndian[word], bigEndian[word + 3]);
        std::swap(bigEndian[word + 1], bigEndian[word + 2]);
    }
    // At one bit a texel, a 64 x 32 texture needs 2048 / 8 = 256 bytes, so the length is 32 + 24 +
    // 256.
    std::vector<unsigned char> bitmap = txfHeader(64, 32, 2, 32 + 24 + 8 * 32);
    bitmap[8] = 1;
    std::vector<unsigned char> otherFormat = txfHeader(64, 32, 2, txfLength(64, 32, 2));
    otherFormat[8] = 2;
    std::vector<unsigned char> badMagic = txfHeader(64, 32, 2, txfLength(64, 32, 2));
    badMagic[1] = 'T';
    // The 65536 x 65536 case needs 2^32 texel bytes, a product that becomes 0 in 32-bit
    // arithmetic, so its 44 bytes (32 + 12 for one glyph) must still be refused.
    const Case cases[] = {
        {"exact length", txfHeader(64, 32, 2, txfLength(64, 32, 2)), true},
        {"longer than needed", txfHeader(64, 32, 2, txfLength(64, 32, 2) + 100), true},
        {"largest texture", txfHeader(4096, 4096, 1, txfLength(4096, 4096, 1)), true},
        {"written big-endian", bigEndian, true},
        {"one bit a texel", bitmap, true},
        {"one byte short", txfHeader(64, 32, 2, txfLength(64, 32, 2) - 1), false},
        {"header cut", txfHeader(64, 32, 2, 31), false},
        {"empty", {}, false},
        {"texture side above 4096", txfHeader(8192, 32, 2, txfLength(8192, 32, 2)), false},
        {"65536 x 65536 texture in 44 bytes", txfHeader(65536, 65536, 1, 44), false},
        {"texture side of 0", txfHeader(0, 32, 2, txfLength(0, 32, 2)), false},
        {"texture side not a power of two", txfHeader(48, 32, 2, txfLength(48, 32, 2)), false},
        {"2^31 glyphs in a short file", txfHeader(64, 64, 0x80000000u, 64), false},
        {"glyph count of -1", txfHeader(64, 64, 0xffffffffu, txfLength(64, 64, 0) + 4096), false},
        {"unknown texel format", otherFormat, false},
        {"not a TXF file", badMagic, false},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same path, so each check sees only that case's bytes.
        const std::string path = files.path("font.txf");
        writeBytes(path, c.bytes);
        EXPECT_EQ(txfFileFitsItsHeader(path.c_str()), c.fits) << c.name;
    }
}

TEST(TxfHeader, TheBuiltFontFitsAndNoOtherKindOfFileDoes)
{
    const HostileFiles files;
    EXPECT_TRUE(txfFileFitsItsHeader(kBuiltFont.c_str()));
    for (const HostileName& c : files.unopenable()) {
        EXPECT_FALSE(txfFileFitsItsHeader(c.path.c_str())) << c.name;
    }
    EXPECT_FALSE(txfFileFitsItsHeader(files.path("missing.txf").c_str()));
}

}  // namespace
