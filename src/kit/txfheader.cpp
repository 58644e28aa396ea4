#include "kit/txfheader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kit/regularfile.h"

namespace {

constexpr unsigned char kMagic[4] = {0xff, 't', 'x', 'f'};
// Written in the writer's byte order; read back swapped when the orders differ.
constexpr std::uint32_t kEndianness = 0x12345678;
constexpr std::uint32_t kEndiannessSwapped = 0x78563412;
// One byte a texel, or one bit a texel with rows padded to whole bytes.
constexpr std::uint32_t kByteFormat = 0;
constexpr std::uint32_t kBitmapFormat = 1;
// Magic, endianness, format, width, height, ascent, descent, glyph count.
constexpr int kHeaderWords = 7;
constexpr std::uint64_t kHeaderBytes = sizeof(kMagic) + kHeaderWords * 4;
// Code (2), width, height, x offset, y offset, advance, padding (1 each), x, y (2 each).
constexpr std::uint64_t kGlyphBytes = 12;

std::uint32_t wordAt(const unsigned char* bytes, bool bigEndian)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int index = bigEndian ? i : 3 - i;
        value = (value << 8) | bytes[index];
    }
    return value;
}

// The library takes power-of-two sides only.
bool sideFits(std::uint32_t side)
{
    return side > 0 && side <= std::uint32_t(kTxfLargestSide) && (side & (side - 1)) == 0;
}

}  // namespace

bool txfFileFitsItsHeader(const char* fileName)
{
    FILE* file = openRegularFile(fileName, "rb");
    if (file == nullptr) {
        return false;
    }
    const long long length = regularFileLength(file);
    unsigned char header[kHeaderBytes] = {};
    const bool whole = std::fread(header, 1, sizeof(header), file) == sizeof(header);
    std::fclose(file);
    if (length < 0 || !whole || std::memcmp(header, kMagic, sizeof(kMagic)) != 0) {
        return false;
    }
    const unsigned char* words = header + sizeof(kMagic);
    const std::uint32_t endianness = wordAt(words, false);
    if (endianness != kEndianness && endianness != kEndiannessSwapped) {
        return false;
    }
    const bool bigEndian = endianness == kEndiannessSwapped;
    const std::uint32_t format = wordAt(words + 4, bigEndian);
    const std::uint32_t width = wordAt(words + 8, bigEndian);
    const std::uint32_t height = wordAt(words + 12, bigEndian);
    const std::uint32_t glyphs = wordAt(words + 24, bigEndian);
    if (!sideFits(width) || !sideFits(height)) {
        return false;
    }
    std::uint64_t rowBytes = 0;
    if (format == kByteFormat) {
        rowBytes = width;
    } else if (format == kBitmapFormat) {
        rowBytes = (std::uint64_t(width) + 7) / 8;
    } else {
        return false;
    }
    // The glyph count is a signed word in the format; a negative one reads as huge here.
    const std::uint64_t needed = kHeaderBytes + kGlyphBytes * glyphs + rowBytes * height;
    return std::uint64_t(length) >= needed;
}
