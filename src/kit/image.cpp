#include "kit/image.h"

#include <Magick++.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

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

// A file handed to the library, its header read but no pixel decoded.
struct PingedImage {
    Magick::Blob blob;
    Magick::Image image;
};

// The file under the coder its leading bytes name; null for a file that cannot be
// read so far or whose sides are out of bounds. The library's errors come as its
// exceptions.
std::unique_ptr<PingedImage> pingFile(const std::string& fileName)
{
    if (fileName.empty()) {
        return nullptr;
    }
    std::vector<unsigned char> bytes;
    if (!readRegularFile(fileName.c_str(), bytes, kLargestFileBytes)) {
        return nullptr;
    }
    const char* coder = coderOf(bytes);
    if (coder == nullptr) {
        return nullptr;
    }
    initializeImageLibrary();
    auto pinged = std::make_unique<PingedImage>();
    pinged->blob.update(bytes.data(), bytes.size());
    std::vector<unsigned char>().swap(bytes);
    Magick::Image& image = pinged->image;
    // Warnings then stay quiet; errors still throw.
    image.quiet(true);
    // Only the first frame of an animation.
    image.subImage(0);
    image.subRange(1);
    image.magick(coder);
    image.ping(pinged->blob);
    if (!sideFits(image.columns()) || !sideFits(image.rows())) {
        return nullptr;
    }
    return pinged;
}

}  // namespace

bool readImagePixels(const std::string& fileName, ImagePixels& out, int maxSide)
{
    const LoadingFile loading(fileName.c_str());
    try {
        const std::unique_ptr<PingedImage> pinged = pingFile(fileName);
        if (pinged == nullptr) {
            return false;
        }
        Magick::Image& image = pinged->image;
        image.read(pinged->blob);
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

bool readImageSides(const std::string& fileName, int& width, int& height)
{
    const LoadingFile loading(fileName.c_str());
    try {
        const std::unique_ptr<PingedImage> pinged = pingFile(fileName);
        if (pinged == nullptr) {
            return false;
        }
        width = int(pinged->image.columns());
        height = int(pinged->image.rows());
    } catch (...) {
        return false;
    }
    return true;
}
