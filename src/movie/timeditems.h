// What a sequence shows or does at given times, and the movie's sounds. The reader
// creates these records in file order and loads the fonts and images they name;
// nothing here is freed before the process ends. The player draws and plays them.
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
    fntTexFont font;
    // Empty: the renderer keeps its current font.
    std::string loadfont;
    std::string writetext;
    Vec2f position = Vec2f(kTextKeepPosition, kTextKeepPosition);
    // 0 keeps the current point size.
    float size = 0.0f;
    Vec3f color = Vec3f(kTextKeepColor, kTextKeepColor, kTextKeepColor);

    Text() = default;
    // The font owns a GL texture that a copy would delete twice.
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    // Loads `loadfont` into `font` and builds its glyph texture in the current GL
    // context; an empty name makes no GL call. A file that is no regular TXF file its
    // header fits, or that the font library refuses, prints "Error in loading font <name>"
    // on stdout and leaves the font unloaded. True when loaded.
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
    // kTilesTextureSize squared texels of blue, green, red, opacity; empty until loaded.
    std::vector<unsigned char> pixels;
    // 0: no image, and the item draws nothing.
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

    // Reads `loadimage` into `pixels` (rows from the top, record bytes unchanged) and
    // uploads them as RGBA, so red and blue show exchanged. An image larger than the
    // texture is scaled down to fit, keeping its aspect ratio. An image that cannot be
    // read prints "Error in loading image <name>" on stdout and leaves `texture` 0.
    // Needs a current GL context.
    void load();
};

struct Sound {
    // The sound layer's sample handle, set at sound start-up.
    struct SoundSample* sample = nullptr;
    bool played = false;
    // Movie time, not local time.
    float starttime = 0.0f;
    std::string filename;

    Sound() = default;
};
