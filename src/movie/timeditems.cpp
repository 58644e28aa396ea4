#include "movie/timeditems.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "kit/fatal.h"
#include "kit/image.h"
#include "kit/imagetexture.h"
#include "kit/txfheader.h"

bool Text::loadFont()
{
    if (loadfont.empty()) {
        return false;
    }
    const LoadingFile loading(loadfont.c_str());
    // The font library trusts a file's header; one that claims more than the file holds
    // would make it allocate or read without end.
    if (!txfFileFitsItsHeader(loadfont.c_str()) ||
        font.load(loadfont.c_str(), GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR) != FNT_TRUE) {
        std::printf("Error in loading font %s\n", loadfont.c_str());
        return false;
    }
    return true;
}

void Tiles::load()
{
    const LoadingFile loading(loadimage.c_str());
    ImagePixels image;
    if (!readImagePixels(loadimage, image, kTilesTextureSize)) {
        std::printf("Error in loading image %s\n", loadimage.c_str());
        return;
    }
    const std::size_t side = kTilesTextureSize;
    const std::size_t width = std::size_t(image.width);
    const std::size_t height = std::size_t(image.height);
    columns = image.width;
    rows = image.height;
    textureWidth = kTilesTextureSize;
    textureHeight = kTilesTextureSize;

    const std::vector<unsigned char>& records = image.bytes;
    pixels.assign(side * side * kTilesTexelBytes, 0);
    const std::size_t imageRowBytes = width * kTilesTexelBytes;
    const std::size_t textureRowBytes = side * kTilesTexelBytes;
    for (std::size_t r = 0; r < height; ++r) {
        std::memcpy(&pixels[r * textureRowBytes], &records[r * imageRowBytes], imageRowBytes);
    }

    texture = uploadImageTexture(kTilesTextureSize, kTilesTextureSize, pixels.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}
