// The full-screen passes over the finished 3D picture: text, then images, then fades.
// Each draws the items of its list whose time span holds t strictly and leaves the GL
// state as it found it, except that a drawn fade leaves the modelview the identity.
#pragma once

#include <plib/fnt.h>

#include <vector>

struct TextChunk;
struct Tiles;
struct SpecialEffect;

// Half the side of each pass's orthographic screen box.
constexpr float kTextScreenHalf = 60.0f;
constexpr float kTilesScreenHalf = 1.0f;
constexpr float kFadeScreenHalf = 10.0f;

// The fades a `SpecialEffect` names; any other type draws nothing.
constexpr const char* kBlackFadeOut = "blackfadeout";
constexpr const char* kBlackFadeIn = "blackfadein";
constexpr const char* kWhiteFadeOut = "whitefadeout";
constexpr const char* kWhiteFadeIn = "whitefadein";
constexpr const char* kStayBlack = "stayblack";

// Shared by every `Text` and never reset: the font, pen and point size that one item
// leaves stay in force for the next item, chunk and frame.
extern fntRenderer textRenderer;
// Set when an item of the chunk being drawn has begun its font, so the chunk ends it.
extern bool fontBegun;

void drawTexts(const std::vector<TextChunk*>& textchunks, float t);
void drawTiles(const std::vector<Tiles*>& tiles, float t);
void drawSpecialEffects(const std::vector<SpecialEffect*>& specialeffects, float t);
