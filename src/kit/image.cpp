#include "kit/image.h"

#include <Magick++.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "kit/fatal.h"
#include "kit/regularfile.h"

namespace {

// The library's resource limits, every one set, so that what loads does not depend on
// the system's policy for the library: Debian's policy values, the most that a policy
// there lets a program set. Larger images are refused before the library allocates
// their pixels.
constexpr std::size_t kLargestSide = 16000;
// An image's pixels, 8 bytes each at the library's 16 bits a channel (10 with a
// palette), are held in memory up to kAreaPixels and kMemoryBytes, else in a file,
// memory-mapped up to kMappedBytes, of at most kDiskBytes: an image of more than
// about 134 million pixels (107 million with a palette) is refused.
constexpr MagickCore::MagickSizeType kAreaPixels = 128000000;
constexpr MagickCore::MagickSizeType kMemoryBytes = MagickCore::MagickSizeType(256) << 20;
constexpr MagickCore::MagickSizeType kMappedBytes = MagickCore::MagickSizeType(512) << 20;
constexpr MagickCore::MagickSizeType kDiskBytes = MagickCore::MagickSizeType(1) << 30;
// Room for an uncompressed image of the largest sides, four bytes a pixel, and its header.
constexpr std::size_t kLargestFileBytes = (std::size_t(1) << 30) + (std::size_t(1) << 20);

struct Signature {
    const char* coder;
    const char* leadingBytes;
    std::size_t length;
};

// The formats the player reads, told by their leading bytes and never by the name, so
// that a name cannot pick one of the library's other coders.
constexpr Signature kSignatures[] = {
    {"BMP", "BM", 2},
    {"JPEG", "\xff\xd8\xff", 3},
    {"PNG", "\x89PNG\r\n\x1a\n", 8},
    {"GIF", "GIF87a", 6},
    {"GIF", "GIF89a", 6},
};

const char* coderOf(const std::vector<unsigned char>& bytes)
{
    for (const Signature& signature : kSignatures) {
        if (bytes.size() >= signature.length &&
            std::memcmp(bytes.data(), signature.leadingBytes, signature.length) == 0) {
            return signature.coder;
        }
    }
    return nullptr;
}

void initializeImageLibrary()
{
    static const bool initialized = [] {
        Magick::InitializeMagick(nullptr);
        // The library's own refusal, should a header it decodes differ from what ping saw.
        Magick::ResourceLimits::width(kLargestSide);
        Magick::ResourceLimits::height(kLargestSide);
        Magick::ResourceLimits::area(kAreaPixels);
        Magick::ResourceLimits::memory(kMemoryBytes);
        Magick::ResourceLimits::map(kMappedBytes);
        Magick::ResourceLimits::disk(kDiskBytes);
        return true;
    }();
    (void)initialized;
}

bool sideFits(std::size_t side) { return side > 0 && side <= kLargestSide; }

}  // namespace

bool readImagePixels(const std::string& fileName, ImagePixels& out, int maxSide)
{
    if (fileName.empty()) {
        return false;
    }
    const LoadingFile loading(fileName.c_str());
    std::vector<unsigned char> bytes;
    if (!readRegularFile(fileName.c_str(), bytes, kLargestFileBytes)) {
        return false;
    }
    const char* coder = coderOf(bytes);
    if (coder == nullptr) {
        return false;
    }
    initializeImageLibrary();
    try {
        const Magick::Blob blob(bytes.data(), bytes.size());
        std::vector<unsigned char>().swap(bytes);
        Magick::Image image;
        // Warnings then stay quiet; errors still throw.
        image.quiet(true);
        // Only the first frame of an animation.
        image.subImage(0);
        image.subRange(1);
        image.magick(coder);
        image.ping(blob);
        if (!sideFits(image.columns()) || !sideFits(image.rows())) {
            return false;
        }
        image.read(blob);
        if (image.columns() == 0 || image.rows() == 0) {
            return false;
        }
        std::size_t width = image.columns();
        std::size_t height = image.rows();
        if (maxSide > 0 && (width > std::size_t(maxSide) || height > std::size_t(maxSide))) {
            image.resize(Magick::Geometry(maxSide, maxSide));
            // Clamped as well, in case the library rounds a side up past the limit.
            width = std::min(image.columns(), std::size_t(maxSide));
            height = std::min(image.rows(), std::size_t(maxSide));
        }
        std::vector<unsigned char> pixels(width * height * kImageBytesPerPixel, 0);
        image.write(0, 0, width, height, "BGRO", Magick::CharPixel, pixels.data());
        out.width = int(width);
        out.height = int(height);
        out.bytes = std::move(pixels);
    } catch (...) {
        // The library throws its own exceptions and the standard ones; with each the
        // file counts as unreadable.
        return false;
    }
    return true;
}
