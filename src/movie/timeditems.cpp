#include "movie/timeditems.h"

#include <GL/gl.h>
#include <plib/ul.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kit/fatal.h"
#include "kit/image.h"
#include "kit/imagetexture.h"
#include "kit/regularfile.h"
#include "kit/txfheader.h"

namespace {

// A font file as the font library left it, loaded or not.
struct FontFile {
    fntTexFont font;
    bool loaded = false;
    // What the library said while loading, said again for every item naming the file.
    std::vector<std::pair<ulSeverity, std::string>> libraryMessages;
};

// What an image file gives every Tiles naming it; texture 0 when it cannot be read.
struct TilesImage {
    unsigned int texture = 0;
    int rows = 0;
    int columns = 0;
};

// Every font read. A deque, so the fonts that items point to never move. Never destroyed: a
// font's destructor would call GL at exit, when the context may be gone.
std::deque<FontFile>& fonts = *new std::deque<FontFile>();
// By regularFileKey.
std::map<std::string, FontFile*> fontFiles;
std::map<std::string, TilesImage> tilesImages;

// Where the library's messages go while a font file is read.
std::vector<std::pair<ulSeverity, std::string>>* heardMessages = nullptr;

void hearLibraryMessage(ulSeverity severity, char* message)
{
    heardMessages->emplace_back(severity, message);
}

void readFontFile(const std::string& name, FontFile& file)
{
    const LoadingFile loading(name.c_str());
    // The font library trusts a file's header; one that claims more than the file holds
    // would make it allocate or read without end.
    if (!txfFileFitsItsHeader(name.c_str())) {
        return;
    }
    const ulErrorCallback before = ulGetErrorCallback();
    heardMessages = &file.libraryMessages;
    ulSetErrorCallback(hearLibraryMessage);
    file.loaded = file.font.load(name.c_str(), GL_NEAREST, GL_LINEAR_MIPMAP_LINEAR) == FNT_TRUE;
    ulSetErrorCallback(before);
    heardMessages = nullptr;
}

TilesImage readTilesImage(const std::string& name)
{
    const LoadingFile loading(name.c_str());
    ImagePixels image;
    if (!readImagePixels(name, image, kTilesTextureSize)) {
        return TilesImage{};
    }
    const std::size_t side = kTilesTextureSize;
    const std::size_t imageRowBytes = std::size_t(image.width) * kTilesTexelBytes;
    const std::size_t textureRowBytes = side * kTilesTexelBytes;
    // Only until uploaded: GL keeps its own copy.
    std::vector<unsigned char> texels(side * side * kTilesTexelBytes, 0);
    for (std::size_t r = 0; r < std::size_t(image.height); ++r) {
        std::memcpy(&texels[r * textureRowBytes], &image.bytes[r * imageRowBytes], imageRowBytes);
    }
    TilesImage made;
    made.texture = uploadImageTexture(kTilesTextureSize, kTilesTextureSize, texels.data());
    made.rows = image.height;
    made.columns = image.width;
    return made;
}

}  // namespace

bool Text::loadFont()
{
    if (loadfont.empty()) {
        return false;
    }
    auto [entry, isNew] = fontFiles.try_emplace(regularFileKey(loadfont.c_str()), nullptr);
    if (isNew) {
        entry->second = &fonts.emplace_back();
        readFontFile(loadfont, *entry->second);
    }
    FontFile& file = *entry->second;
    font = &file.font;
    for (const auto& [severity, message] : file.libraryMessages) {
        ulSetError(severity, "%s", message.c_str());
    }
    if (!file.loaded) {
        std::printf("Error in loading font %s\n", loadfont.c_str());
    }
    return file.loaded;
}

void Tiles::load()
{
    auto [entry, isNew] = tilesImages.try_emplace(regularFileKey(loadimage.c_str()));
    if (isNew) {
        entry->second = readTilesImage(loadimage);
    }
    const TilesImage& image = entry->second;
    if (image.texture == 0) {
        std::printf("Error in loading image %s\n", loadimage.c_str());
        return;
    }
    texture = image.texture;
    rows = image.rows;
    columns = image.columns;
    textureWidth = kTilesTextureSize;
    textureHeight = kTilesTextureSize;
    // As the upload leaves it, for the first item and every later one alike.
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void forgetFontAndImageFiles()
{
    fontFiles.clear();
    tilesImages.clear();
}
