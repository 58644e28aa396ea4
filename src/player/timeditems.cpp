#include "player/timeditems.h"

#include <GL/gl.h>
#include <Magick++.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

void initializeImageLibrary()
{
    static const bool initialized = [] {
        Magick::InitializeMagick(nullptr);
        return true;
    }();
    (void)initialized;
}

// False for a file the image library cannot read or that holds no pixels.
bool readImage(const std::string& fileName, Magick::Image& image)
{
    if (fileName.empty()) {
        return false;
    }
    initializeImageLibrary();
    // Warnings then stay quiet; errors still throw.
    image.quiet(true);
    try {
        image.read(fileName);
    } catch (const Magick::Exception&) {
        return false;
    }
    return image.columns() > 0 && image.rows() > 0;
}

}  // namespace

bool Text::loadFont()
{
    if (loadfont.empty()) {
        return false;
    }
    return font.load(loadfont.c_str(), GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR) == FNT_TRUE;
}

void Tiles::load()
{
    Magick::Image image;
    if (!readImage(loadimage, image)) {
        std::printf("Error in loading image %s\n", loadimage.c_str());
        return;
    }
    const std::size_t side = kTilesTextureSize;
    if (image.columns() > side || image.rows() > side) {
        // Fits inside the square and keeps the aspect ratio.
        image.resize(Magick::Geometry(side, side));
    }
    // Clamped as well, in case the library rounds a side up past the texture.
    const std::size_t width = std::min(image.columns(), side);
    const std::size_t height = std::min(image.rows(), side);
    columns = static_cast<int>(width);
    rows = static_cast<int>(height);
    textureWidth = kTilesTextureSize;
    textureHeight = kTilesTextureSize;

    std::vector<unsigned char> records(width * height * kTilesTexelBytes, 0);
    image.write(0, 0, width, height, "BGRO", Magick::CharPixel, records.data());
    pixels.assign(side * side * kTilesTexelBytes, 0);
    const std::size_t imageRowBytes = width * kTilesTexelBytes;
    const std::size_t textureRowBytes = side * kTilesTexelBytes;
    for (std::size_t r = 0; r < height; ++r) {
        std::memcpy(&pixels[r * textureRowBytes], &records[r * imageRowBytes], imageRowBytes);
    }

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint name = 0;
    glGenTextures(1, &name);
    texture = name;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    // Unchanged byte order: red and blue come out exchanged and the opacity lands in alpha.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTilesTextureSize, kTilesTextureSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
}
