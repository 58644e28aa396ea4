#include "kit/image.h"

#include <Magick++.h>

#include <algorithm>
#include <cstddef>

namespace {

void initializeImageLibrary()
{
    static const bool initialized = [] {
        Magick::InitializeMagick(nullptr);
        return true;
    }();
    (void)initialized;
}

}  // namespace

bool readImagePixels(const std::string& fileName, ImagePixels& out, int maxSide)
{
    if (fileName.empty()) {
        return false;
    }
    initializeImageLibrary();
    Magick::Image image;
    // Warnings then stay quiet; errors still throw.
    image.quiet(true);
    try {
        image.read(fileName);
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
        std::vector<unsigned char> bytes(width * height * kImageBytesPerPixel, 0);
        image.write(0, 0, width, height, "BGRO", Magick::CharPixel, bytes.data());
        out.width = int(width);
        out.height = int(height);
        out.bytes = std::move(bytes);
    } catch (const Magick::Exception&) {
        return false;
    }
    return true;
}
