// What a sequence shows or does at given times, and the movie's sounds. The reader
// creates these records in file order and loads the fonts and images they name;
// nothing here is freed before the process ends but particles, which their sequence
// frees once they have faded out. The player draws and plays them.
//
// Each font and image file is read once for the whole run, however its name is
// spelt ("a.txf", "./a.txf", a link to it): every item that names it again shares the
// same font, or the same texture, and repeats its messages.
#pragma once

#include <plib/fnt.h>

#include <string>
#include <vector>

#include "kit/vec.h"

// Drawn with virtual functions; only pointers are kept here.
class Model;

// Markers of a `Text` that leave the renderer's pen or colour as they are (only x is tested).
constexpr float kTextKeepPosition = -1000.0f;
constexpr float kTextKeepColor = -1.0f;

// Every full-screen image goes into a texture of this side.
constexpr int kTilesTextureSize = 1024;
// Blue, green, red, opacity.
constexpr int kTilesTexelBytes = 4;

// A timed action on models.
struct XFunction {
    // -1: no model places the created particles.
    int modelid = -1;
    Model* model = nullptr;
    float lastRun = 0.0f;
    int frommodelid = 0;
    int tomodelid = 0;
    std::string xfunctiontype;
    float timer1 = 0.0f;
    bool done = false;
    std::vector<int> modelids;
    // Not owned. Each model once: showing, hiding or flagging one again changes nothing.
    std::vector<Model*> targets;

    XFunction() = default;
};

struct Particle {
    // Only "fade" particles are drawn.
    std::string type;
    Vec3f position{};
    Vec3f velocity{};
    float fadetime = 1.0f;
    // -1 until the particle is first drawn.
    float fadeStart = -1.0f;
    float eyeDistance = 0.0f;

    Particle() = default;
};

struct Text {
    // Shared by every item naming the same file, and loaded or not as the file allows;
    // null until `loadFont` has seen a name.
    fntTexFont* font = nullptr;
    // Empty: the renderer keeps its current font.
    std::string loadfont;
    std::string writetext;
    Vec2f position = Vec2f(kTextKeepPosition, kTextKeepPosition);
    // 0 keeps the current point size.
    float size = 0.0f;
    Vec3f color = Vec3f(kTextKeepColor, kTextKeepColor, kTextKeepColor);

    Text() = default;

    // Points `font` at the font of `loadfont`, read and its glyph texture built in the
    // current GL context the first time the name comes; an empty name makes no GL call.
    // A file that is no regular TXF file its header fits, or that the font library
    // refuses, prints "Error in loading font <name>" on stdout, after whatever the
    // library says on stderr, for every item naming it; the font stays unloaded. True
    // when loaded.
    bool loadFont();
};

struct TextChunk {
    float starttime = 0.0f;
    float endtime = 0.0f;
    std::vector<Text*> texts;  // owned, in file order

    TextChunk() = default;
};

// A full-screen image.
struct Tiles {
    // Shared by every item naming the same file. 0: no image, and the item draws nothing.
    unsigned int texture = 0;
    std::string loadimage;
    int textureHeight = 0;
    int textureWidth = 0;
    // The image's size in the texture, after any scaling down.
    int rows = 0;
    int columns = 0;
    float starttime = 0.0f;
    float endtime = 0.0f;

    Tiles() = default;

    // Points `texture` at the texture of `loadimage`, made the first time the name
    // comes: the image's records (rows from the top, bytes unchanged) from the top left
    // of a texture of kTilesTextureSize a side, the rest zero, uploaded as RGBA, so red
    // and blue show exchanged; no copy of the pixels is kept. An image larger than the
    // texture is scaled down to fit, keeping its aspect ratio. The texture is left bound.
    // An image that cannot be read prints "Error in loading image <name>" on stdout
    // for every item naming it and leaves `texture` 0. Needs a current GL context.
    void load();
};

// Forgets which font and image files were read, so that the next item naming one reads
// it again; the fonts and textures given out stay. The player never needs it, as its
// files stay put while it runs; tests make and remove files in one process, and a new
// file can get the identity of a removed one.
void forgetFontAndImageFiles();

struct Sound {
    // The sound layer's sample handle, set at sound start-up; shared by every sound
    // naming the same file.
    struct SoundSample* sample = nullptr;
    bool played = false;
    // Movie time, not local time.
    float starttime = 0.0f;
    std::string filename;

    Sound() = default;
};
