/*
 * Tests the three overlay passes, drawTexts, drawTiles and drawSpecialEffects, by drawing them
 * over a known cleared picture in the back buffer and reading the pixels back. OverlayStage resets
 * the GL state and the shared text renderer before each test and owns every record, while the
 * passes only receive raw pointers to those records. The readback helpers classify pixels within a
 * small tolerance, count them or find the box around them. Feedback mode checks the image quad's
 * texture coordinates, and glState snapshots show which GL settings each pass puts back.
 */
#include <gtest/gtest.h>

#include <GL/glut.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "movie/records.h"
#include "movie/timeditems.h"
#include "player/overlays.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

// Only items whose TextItem sets loadsFont load this file. Every other item gets an empty font
// name.
const std::string kFontFile = std::string(BRICK_BINARY_DIR) + "/fonts/dejavusans.txf";

using Rgb = std::array<int, 3>;

// No shade of a text colour, and not black, white or the image's colour.
const Rgb kBackground = {96, 0, 160};
const Rgb kBlack = {0, 0, 0};
const Rgb kWhite = {255, 255, 255};
// A red image shows blue: its records are uploaded without reordering.
const Rgb kRedImageShown = {0, 0, 255};
// One byte of rounding between GL's blend and the expected value.
constexpr int kTolerance = 2;

// Markers that the pass reads as "keep what the pen already has". TextItem defaults to them, so an
// item that sets neither position nor colour continues from the item before it.
const Vec2f kKeepPosition(kTextKeepPosition, kTextKeepPosition);
const Vec3f kKeepColor(kTextKeepColor, kTextKeepColor, kTextKeepColor);

// One `Text` of a chunk, in the order of its fields that the pass reads.
struct TextItem {
    // When true, addChunk names kFontFile and loads it. When false, the Text has no font file of
    // its own and relies on a font loaded earlier.
    bool loadsFont = false;
    std::string writetext;
    Vec2f position = kKeepPosition;
    // The cases expect a size of 0 to leave the previous size in force. For example, "CD" after a
    // size-4 "AB" must match a single "ABCD" at size 4.
    float size = 0.0f;
    Vec3f color = kKeepColor;
};

// One readback of the whole window, as width, height and row-major RGB triples.
struct Screen {
    int width = 0;
    int height = 0;
    // Rows from the bottom, as GL reads them.
    std::vector<Rgb> pixels;

    // No bounds check is made. y counts from the bottom row, so in a 320-wide screen (2, 1) is
    // element 1 * 320 + 2 = 322.
    Rgb at(int x, int y) const { return pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
    Rgb centre() const { return at(width / 2, height / 2); }
};

// The size comes from GLUT on every call, so it matches the viewport SetUp gave. The bytes come
// from whichever buffer is the read buffer, which SetUp makes the back buffer.
Screen readScreen()
{
    Screen screen;
    screen.width = glutGet(GLUT_WINDOW_WIDTH);
    screen.height = glutGet(GLUT_WINDOW_HEIGHT);
    const std::vector<unsigned char> bytes = readPixelBytes(0, 0, screen.width, screen.height, GL_RGB);
    // readPixelBytes returns three bytes per pixel with GL_RGB, so pixel i takes bytes 3i to 3i+2.
    screen.pixels.resize(std::size_t(screen.width) * std::size_t(screen.height));
    for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
        screen.pixels[i] = {bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]};
    }
    return screen;
}

// Each channel may differ by at most kTolerance. For example, (128, 127, 130) is near grey 128,
// while 131 in any channel is not.
bool near(const Rgb& a, const Rgb& b)
{
    for (int i = 0; i < 3; ++i) {
        if (std::abs(a[i] - b[i]) > kTolerance) {
            return false;
        }
    }
    return true;
}

std::string describe(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

using PixelTest = std::function<bool(const Rgb&)>;

// Every helper below counts pixels through this, with a predicate over one pixel.
int countIf(const Screen& screen, const PixelTest& test)
{
    return int(std::count_if(screen.pixels.begin(), screen.pixels.end(), test));
}

// Pixels that are not `colour`.
int countOther(const Screen& screen, const Rgb& colour)
{
    // A result of 0 means the whole screen shows `colour` within the tolerance.
    return countIf(screen, [&](const Rgb& p) { return !near(p, colour); });
}

// Anything the pass changed counts as ink, since kBackground is no colour the passes draw.
bool isInk(const Rgb& p) { return !near(p, kBackground); }

// The glyph texture scales the current colour, so glyph rectangles hold its shades
// (black included) from edge to edge. `colour` has channels of 0 or 255.
bool isShadeOf(const Rgb& p, const Rgb& colour)
{
    // Stays -1 until the first channel that `colour` lights is seen, then holds that pixel's
    // value. Every other lit channel must match it, and every unlit one must be near 0. For red,
    // (90, 1, 0) passes and (90, 40, 0) fails. Black passes for any colour.
    int level = -1;
    for (int i = 0; i < 3; ++i) {
        if (colour[i] == 0) {
            if (p[i] > kTolerance) {
                return false;
            }
        } else if (level < 0) {
            level = p[i];
        } else if (std::abs(p[i] - level) > kTolerance) {
            return false;
        }
    }
    return true;
}

// Separates glyph bodies from the dark edges of the glyph rectangles. Those edges are shades of
// every colour and so cannot tell two colours apart.
bool isBright(const Rgb& p) { return *std::max_element(p.begin(), p.end()) > 128; }

// Bounds of the pixels that pass the test; -1 when there are none.
struct Ink {
    int left = -1;
    int right = -1;
    int bottom = -1;
    int top = -1;
};

// Rows are scanned bottom first, so `bottom` is fixed by the first row with a hit and `top` ends
// at the last one. `right` needs no sentinel check because any x is at least 0.
Ink findInk(const Screen& screen, const PixelTest& test = isInk)
{
    Ink ink;
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            if (!test(screen.at(x, y))) {
                continue;
            }
            ink.left = ink.left < 0 ? x : std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            // Set once only, because y never decreases during the scan.
            ink.bottom = ink.bottom < 0 ? y : ink.bottom;
            ink.top = y;
        }
    }
    return ink;
}

// A clean stage as the frame leaves it before the overlays, and owners for the records
// that the passes only borrow.
class OverlayStage : public GLStateTest {
protected:
    // Each test starts with a full-window viewport, both buffers on back, identity matrices, and
    // no texturing, blending or culling. Lighting and depth testing are on, as the frame leaves
    // them, so each pass must switch off what would spoil a flat overlay.
    void SetUp() override
    {
        GLStateTest::SetUp();
        glViewport(0, 0, glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        for (GLenum capability : {GL_TEXTURE_2D, GL_BLEND, GL_CULL_FACE}) {
            glDisable(capability);
        }
        // As start-up leaves them for the whole run.
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        resetRenderer();
        // GL keeps error flags until they are read. Draining them here means a later glGetError
        // check sees only what the pass under test raised.
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // The text renderer and fontBegun are shared across draws, and the pen carries over from one
    // draw to the next. Every case calls this so that it starts with no font, the pen at the
    // origin, point size 10 and no font begun.
    static void resetRenderer()
    {
        textRenderer.setFont(nullptr);
        textRenderer.start2f(0.0f, 0.0f);
        textRenderer.setPointSize(10.0f);
        fontBegun = false;
    }

    // A picture whose depth is nearer than anything: overlays must ignore it.
    static void clearTo(const Rgb& colour)
    {
        // Converts 0–255 channels to GL's 0–1 range. The clear alpha is always 1.
        glClearColor(float(colour[0]) / 255.0f, float(colour[1]) / 255.0f, float(colour[2]) / 255.0f, 1.0f);
        // A clear depth of 0 puts the nearest possible depth everywhere. An overlay that still
        // depth-tests with the usual less-than test would lose every fragment. The default of 1 is
        // restored right after the clear.
        glClearDepth(0.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glClearDepth(1.0);
    }

    // A grey picture with three equal channels, which the fade arithmetic in FadePass relies on.
    static void clearTo(int grey) { clearTo(Rgb{grey, grey, grey}); }

    // The chunk and its texts go into fixture-owned vectors, so they live until the test ends.
    // Only raw pointers reach chunk->texts and the pass. A failed font load is reported with
    // EXPECT, so the test still draws.
    TextChunk* addChunk(float starttime, float endtime, const std::vector<TextItem>& items)
    {
        chunks.push_back(std::make_unique<TextChunk>());
        TextChunk* chunk = chunks.back().get();
        chunk->starttime = starttime;
        chunk->endtime = endtime;
        for (const TextItem& item : items) {
            texts.push_back(std::make_unique<Text>());
            Text* text = texts.back().get();
            text->loadfont = item.loadsFont ? kFontFile : std::string();
            text->writetext = item.writetext;
            text->position = item.position;
            text->size = item.size;
            text->color = item.color;
            if (item.loadsFont) {
                EXPECT_TRUE(text->loadFont()) << "no font at " << kFontFile;
            }
            chunk->texts.push_back(text);
        }
        return chunk;
    }

    // A texture of 0 after load() means the reader refused the file, and the EXPECT reports which
    // fixture it was.
    Tiles* addImage(const std::string& fixture, float starttime, float endtime)
    {
        images.push_back(std::make_unique<Tiles>());
        Tiles* image = images.back().get();
        image->loadimage = fixturePath(fixture);
        image->starttime = starttime;
        image->endtime = endtime;
        image->load();
        EXPECT_NE(image->texture, 0u) << fixture;
        return image;
    }

    // What the reader leaves for an image file it cannot read.
    Tiles* addUnreadableImage(float starttime, float endtime)
    {
        // load() is never called, so this Tiles keeps whatever it was constructed with. That is
        // the state a failed read leaves for the pass.
        images.push_back(std::make_unique<Tiles>());
        Tiles* image = images.back().get();
        image->starttime = starttime;
        image->endtime = endtime;
        return image;
    }

    // Effects load nothing. The pass acts on `type` and the span alone.
    SpecialEffect* addEffect(const std::string& type, float starttime, float endtime)
    {
        effects.push_back(std::make_unique<SpecialEffect>());
        SpecialEffect* effect = effects.back().get();
        effect->type = type;
        effect->starttime = starttime;
        effect->endtime = endtime;
        return effect;
    }

    // Vectors of unique_ptr keep each record at a fixed address as the vectors grow, so pointers
    // handed out earlier stay valid.
    std::vector<std::unique_ptr<Text>> texts;
    std::vector<std::unique_ptr<TextChunk>> chunks;
    std::vector<std::unique_ptr<Tiles>> images;
    std::vector<std::unique_ptr<SpecialEffect>> effects;
};

// A bold line of capitals that covers a good part of the text box.
const TextItem kBigText = {true, "MMMM", Vec2f(-50.0f, 0.0f), 8.0f, kKeepColor};

using OverlayTimeSpan = OverlayStage;

// The same three-item setup serves all three passes. Each item spans 2 to 4, and the cases probe
// both ends of that span.
TEST_F(OverlayTimeSpan, EachPassDrawsOnlyStrictlyBetweenStartAndEnd)
{
    struct Pass {
        const char* name;
        std::function<void(float)> draw;
    };
    const std::vector<TextChunk*> textchunks = {addChunk(2.0f, 4.0f, {kBigText})};
    const std::vector<Tiles*> tiles = {addImage("images/red640x480.png", 2.0f, 4.0f)};
    const std::vector<SpecialEffect*> specialeffects = {addEffect(kStayBlack, 2.0f, 4.0f)};
    const Pass passes[] = {
        {"text", [&](float t) { drawTexts(textchunks, t); }},
        {"image", [&](float t) { drawTiles(tiles, t); }},
        {"fade", [&](float t) { drawSpecialEffects(specialeffects, t); }},
    };
    struct Case {
        float t;
        bool drawn;
    };
    // Both ends are excluded. At t = 2 and t = 4 nothing is drawn, while 2.001 and 3.999 are
    // drawn.
    const Case cases[] = {{1.0f, false}, {2.0f, false}, {2.001f, true}, {3.0f, true},
                          {3.999f, true}, {4.0f, false}, {5.0f, false}};
    for (const Pass& pass : passes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(pass.name) + " at t = " + std::to_string(c.t));
            // The text pass moves the pen on every draw. Without this reset, later cases would
            // write further and further to the right.
            resetRenderer();
            clearTo(kBackground);
            pass.draw(c.t);
            // "Drawn" means at least one pixel differs from the background.
            EXPECT_EQ(countOther(readScreen(), kBackground) > 0, c.drawn);
        }
    }
}

using OverlayOrder = OverlayStage;

// The frame calls the passes in this order: images cover text, fades cover both.
TEST_F(OverlayOrder, LaterPassesCoverEarlierOnesOverTheWholeScreen)
{
    // Each case expects the whole screen to be one colour, with no trace of the layers underneath.
    struct Case {
        const char* name;
        bool text;
        bool image;
        const char* effect;
        Rgb screen;
    };
    const Case cases[] = {
        {"a full-screen image covers text", true, true, nullptr, kRedImageShown},
        {"stayblack covers text", true, false, kStayBlack, kBlack},
        {"stayblack covers text and image", true, true, kStayBlack, kBlack},
        {"a finished white fade-in leaves the image", true, true, kWhiteFadeIn, kRedImageShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRenderer();
        std::vector<TextChunk*> textchunks;
        std::vector<Tiles*> tiles;
        std::vector<SpecialEffect*> specialeffects;
        if (c.text) {
            // Records from earlier cases stay in the fixture's vectors. Only this case's pointers
            // go into the local lists that are passed to the passes.
            textchunks.push_back(addChunk(0.0f, 10.0f, {kBigText}));
        }
        if (c.image) {
            tiles.push_back(addImage("images/red640x480.png", 0.0f, 10.0f));
        }
        // Near 5 a float step is about 4.8e-7, so 5 + 1e-6 is still a distinct end just past t =
        // 5. The fade has all but finished there, and a white fade-in at that point adds almost
        // nothing.
        if (c.effect != nullptr) {
            // t sits at the very end of the effect's span.
            specialeffects.push_back(addEffect(c.effect, 0.0f, 5.0f + 1e-6f));
        }
        // The passes run in the frame's order: text, then images, then fades.
        clearTo(kBackground);
        drawTexts(textchunks, 5.0f);
        drawTiles(tiles, 5.0f);
        drawSpecialEffects(specialeffects, 5.0f);
        const Screen screen = readScreen();
        EXPECT_EQ(countOther(screen, c.screen), 0) << "centre " << describe(screen.centre());
    }
}

using FadePass = OverlayStage;

// The screen becomes grey + (1 - alpha) * picture; a black and a white picture pin both.
TEST_F(FadePass, GreyAndAlphaFollowTheTypeAndThePassedFraction)
{
    // The expected screen is 255 * (grey + (1 - alpha) * picture / 255). For example, a black
    // fade-out at t = 3 of a 2–4 span has passed half its span, so grey is 0 and alpha is 0.5.
    // Over 255 that gives 127.5, which rounds to 128.
    struct Case {
        const char* type;
        float t;
        float grey;
        float alpha;
    };
    // Every effect runs from 2 to 4.
    const Case cases[] = {
        {kBlackFadeOut, 3.0f, 0.0f, 0.5f},   {kBlackFadeOut, 2.5f, 0.0f, 0.25f}, {kBlackFadeIn, 2.5f, 0.0f, 0.75f},
        {kWhiteFadeOut, 3.0f, 0.5f, 0.5f},   {kWhiteFadeOut, 3.5f, 0.75f, 0.75f}, {kWhiteFadeIn, 2.5f, 0.75f, 0.75f},
        {kStayBlack, 2.5f, 0.0f, 1.0f},      {kStayBlack, 3.9f, 0.0f, 1.0f},
        // Outside the span nothing is drawn.
        {kStayBlack, 4.0f, 0.0f, 0.0f},      {kWhiteFadeOut, 1.0f, 0.0f, 0.0f},
        // A type that names no fade leaves the picture as it is.
        {"sepia", 3.0f, 0.0f, 0.0f},         {"", 3.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        // Over 0 the screen shows grey alone, and over 255 it shows grey + 1 - alpha, which pins
        // both values. 64 checks a value in between. For example, a white fade-out at t = 3.5 over
        // 64 gives 191.25 + 16 = 207.
        for (const int picture : {0, 255, 64}) {
            SCOPED_TRACE(std::string("\"") + c.type + "\" at t = " + std::to_string(c.t) + " over " +
                         std::to_string(picture));
            // Each case draws a single effect. Earlier ones are freed, and `list` holds the only
            // pointer that is used.
            effects.clear();
            const std::vector<SpecialEffect*> list = {addEffect(c.type, 2.0f, 4.0f)};
            clearTo(picture);
            drawSpecialEffects(list, c.t);
            // lround picks the nearest byte, and near() absorbs GL's rounding of the blend.
            const int level = int(std::lround(255.0f * (c.grey + (1.0f - c.alpha) * float(picture) / 255.0f)));
            const Screen screen = readScreen();
            EXPECT_EQ(countOther(screen, {level, level, level}), 0) << "centre " << describe(screen.centre());
        }
    }
}

// Each active effect blends over the result of the ones before it. Over white at t = 3, two half
// fades give 255 * 0.5 * 0.5 = 63.75, which rounds to 64. A stayblack that ends at 3 is not
// strictly active, so it leaves 128.
TEST_F(FadePass, EffectsActiveTogetherCompoundInListOrder)
{
    struct Effect {
        const char* type;
        float starttime;
        float endtime;
    };
    struct Case {
        const char* name;
        std::vector<Effect> list;
        int screen;
    };
    // At t = 3 over a white picture.
    const Case cases[] = {
        {"two half black fades leave a quarter", {{kBlackFadeOut, 2, 4}, {kBlackFadeIn, 2, 4}}, 64},
        {"white fade over black", {{kStayBlack, 0, 9}, {kWhiteFadeOut, 2, 4}}, 128},
        {"black over white fade", {{kWhiteFadeOut, 2, 4}, {kStayBlack, 0, 9}}, 0},
        {"an unknown type after a fade adds nothing", {{kBlackFadeOut, 2, 4}, {"sepia", 2, 4}}, 128},
        {"an ended effect adds nothing", {{kBlackFadeOut, 2, 4}, {kStayBlack, 0, 3}}, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SpecialEffect*> list;
        for (const Effect& e : c.list) {
            list.push_back(addEffect(e.type, e.starttime, e.endtime));
        }
        clearTo(255);
        drawSpecialEffects(list, 3.0f);
        const Screen screen = readScreen();
        EXPECT_EQ(countOther(screen, {c.screen, c.screen, c.screen}), 0) << "centre " << describe(screen.centre());
    }
}

// Infinite times reach the records when a number is too large for a float.
TEST_F(FadePass, InfiniteTimesGiveAFiniteFade)
{
    // INFINITY comes from <cmath> and stands in the records as a start or end time.
    const float inf = INFINITY;
    struct Case {
        const char* type;
        float starttime;
        float endtime;
        int screen;
    };
    // The last span, 3e38 minus -3e38, is 6e38, beyond the float range. Yet t = 3 sits almost
    // exactly halfway through it, so the half fade value of 128 is expected.
    const Case cases[] = {
        {kBlackFadeOut, -inf, 4.0f, 255},
        {kBlackFadeIn, 0.0f, inf, 0},
        {kWhiteFadeIn, -inf, inf, 255},
        {kBlackFadeOut, -3.0e38f, 3.0e38f, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " from " + std::to_string(c.starttime));
        effects.clear();
        const std::vector<SpecialEffect*> list = {addEffect(c.type, c.starttime, c.endtime)};
        clearTo(255);
        drawSpecialEffects(list, 3.0f);
        // No infinite or NaN value may reach GL as an error. Only the centre pixel is compared,
        // within the tolerance.
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_TRUE(near(readScreen().centre(), {c.screen, c.screen, c.screen}));
    }
}

using TilesPass = OverlayStage;

// Both fixtures fill the screen, and each shows its red and blue exchanged. A Tiles that was never
// read adds nothing, whatever its position in the list.
TEST_F(TilesPass, LaterImagesCoverEarlierOnesAndUnreadImagesDrawNothing)
{
    struct Case {
        const char* name;
        std::vector<const char*> files;  // nullptr: an image that could not be read
        Rgb centre;
    };
    const Case cases[] = {
        {"one image", {"images/red640x480.png"}, kRedImageShown},
        {"the later image covers", {"images/red640x480.png", "images/blue512x2048.png"}, {255, 0, 0}},
        {"the later image covers, other order", {"images/blue512x2048.png", "images/red640x480.png"}, kRedImageShown},
        {"an unread image alone", {nullptr}, kBackground},
        {"an unread image over a read one", {"images/red640x480.png", nullptr}, kRedImageShown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Tiles*> tiles;
        for (const char* file : c.files) {
            // A null file name in the case stands for an image that could not be read.
            tiles.push_back(file != nullptr ? addImage(file, 0.0f, 10.0f) : addUnreadableImage(0.0f, 10.0f));
        }
        clearTo(kBackground);
        drawTiles(tiles, 5.0f);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const Screen screen = readScreen();
        EXPECT_EQ(countOther(screen, c.centre), 0) << "centre " << describe(screen.centre());
    }
}

// Only the image's part of the texture is stretched over the screen, row 0 at the top.
TEST_F(TilesPass, ImageFillsTheScreenUpright)
{
    // A 3 by 2 image stretched over the screen. Each third of the width shows one column, the top
    // half shows image row 0 and the bottom half shows row 1.
    const std::vector<Tiles*> tiles = {addImage("images/corners3x2.png", 0.0f, 10.0f)};
    clearTo(kBackground);
    drawTiles(tiles, 5.0f);
    const Screen screen = readScreen();
    const int w = screen.width;
    const int h = screen.height;
    // Image pixels with red and blue exchanged; the translucent one is drawn opaque.
    struct Case {
        const char* name;
        int x;
        int y;
        Rgb colour;
    };
    // w / 6 lies in the middle of the left column. Rows h / 2 + 1 and h / 2 - 2 sit on either side
    // of the seam between the image's two rows.
    const Case cases[] = {
        {"top left: red", 0, h - 1, {0, 0, 255}},          {"top middle: lime", w / 2, h - 1, {0, 255, 0}},
        {"top right: blue", w - 1, h - 1, {255, 0, 0}},     {"bottom left: white", 0, 0, kWhite},
        {"bottom middle: black", w / 2, 0, kBlack},        {"bottom right: translucent red", w - 1, 0, {0, 0, 255}},
        {"just above the middle row", w / 6, h / 2 + 1, {0, 0, 255}},
        {"just below the middle row", w / 6, h / 2 - 2, kWhite},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screen.at(c.x, c.y), c.colour) << c.name;
    }
}

TEST_F(TilesPass, A640By480ImageUsesTheTextureUpToItsSize)
{
    // 0.625 is 640 / 1024 and 0.46875 is 480 / 1024. The expected coordinates therefore cover only
    // the image's part of a 1024 by 1024 texture, with t = 0 at the top of the screen.
    const std::vector<Tiles*> tiles = {addImage("images/red640x480.png", 0.0f, 10.0f)};
    // Per vertex: window x, y, z, RGBA colour, STRQ texture coordinates.
    constexpr int kVertexFloats = 11;
    // One quad needs 2 + 4 * 11 = 46 floats, or 70 if it is split into two triangles, so 256
    // leaves room.
    std::vector<float> buffer(256, 0.0f);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    // In feedback mode nothing is rasterized. The transformed vertices are written into `buffer`
    // instead.
    glRenderMode(GL_FEEDBACK);
    drawTiles(tiles, 5.0f);
    // glRenderMode returns the number of values written, or a negative count when the buffer
    // overflowed.
    const int count = glRenderMode(GL_RENDER);
    ASSERT_GT(count, 0) << "feedback buffer too small";

    const float w = float(glutGet(GLUT_WINDOW_WIDTH));
    const float h = float(glutGet(GLUT_WINDOW_HEIGHT));
    struct Corner {
        const char* name;
        float x;
        float y;
        float s;
        float t;
    };
    const Corner corners[] = {{"bottom left", 0, 0, 0, 0.46875f},
                              {"bottom right", w, 0, 0.625f, 0.46875f},
                              {"top right", w, h, 0.625f, 0},
                              {"top left", 0, h, 0, 0}};
    // The polygon may come back split into triangles; every vertex must be a corner.
    std::vector<bool> seen(std::size(corners), false);
    int i = 0;
    while (i < count) {
        // Every primitive must be a polygon token followed by its vertex count. Any other token
        // fails at once.
        ASSERT_EQ(int(buffer[std::size_t(i)]), GL_POLYGON_TOKEN);
        const int vertices = int(buffer[std::size_t(i + 1)]);
        i += 2;
        for (int v = 0; v < vertices; ++v, i += kVertexFloats) {
            // Window x and y come first. Elements 7 and 8 are s and t, after the 4 colour values.
            const float* vertex = &buffer[std::size_t(i)];
            const auto corner = std::find_if(std::begin(corners), std::end(corners), [&](const Corner& c) {
                return std::abs(vertex[0] - c.x) < 1e-3f && std::abs(vertex[1] - c.y) < 1e-3f;
            });
            ASSERT_NE(corner, std::end(corners)) << "vertex at " << vertex[0] << ", " << vertex[1];
            EXPECT_FLOAT_EQ(vertex[7], corner->s) << corner->name;
            EXPECT_FLOAT_EQ(vertex[8], corner->t) << corner->name;
            seen[std::size_t(corner - std::begin(corners))] = true;
        }
    }
    EXPECT_EQ(seen, std::vector<bool>(std::size(corners), true)) << "the image covers the screen";
}

using TextPass = OverlayStage;

// Each case must draw exactly what one Text writing "ABCD" in red at (-50, 40), size 4 draws.
TEST_F(TextPass, ItemsOfAChunkContinueFromEachOther)
{
    const Vec3f red(1.0f, 0.0f, 0.0f);
    const Vec2f start(-50.0f, 40.0f);
    struct Case {
        const char* name;
        std::vector<TextItem> items;
    };
    const Case cases[] = {
        {"the second text continues the first", {{true, "AB", start, 4.0f, red}, {false, "CD"}}},
        {"a colour given before the text", {{false, "", kKeepPosition, 0.0f, red}, {true, "ABCD", start, 4.0f}}},
        {"an x of -1000 keeps the pen whatever the y",
         {{true, "A", start, 4.0f, red}, {false, "BCD", Vec2f(kTextKeepPosition, -20.0f)}}},
        {"an item that sets nothing in between",
         {{true, "A", start, 4.0f, red}, {false, ""}, {false, "B"}, {false, "C"}, {false, "D"}}},
    };
    clearTo(kBackground);
    // The reference run: every case below must match it pixel for pixel.
    drawTexts({addChunk(0.0f, 10.0f, {{true, "ABCD", start, 4.0f, red}})}, 5.0f);
    const Screen reference = readScreen();
    const Ink ink = findInk(reference);
    const Rgb red255 = {255, 0, 0};
    // Every ink pixel must be a shade of red, and at least one must be bright, so the glyphs are
    // more than dark rectangles.
    EXPECT_EQ(countIf(reference, [&](const Rgb& p) { return isInk(p) && !isShadeOf(p, red255); }), 0);
    EXPECT_GT(countIf(reference, isBright), 0);
    // The line starts at (-50, 40) of the -60..60 box.
    EXPECT_NEAR(ink.left, reference.width * 10 / 120, 3);
    EXPECT_NEAR(ink.bottom, reference.height * 100 / 120, 3);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRenderer();
        clearTo(kBackground);
        drawTexts({addChunk(0.0f, 10.0f, c.items)}, 5.0f);
        const Screen screen = readScreen();
        // Counts pixels that differ exactly, with no tolerance, because the same glyphs at the
        // same place must give the same bytes.
        int differing = 0;
        for (std::size_t i = 0; i < screen.pixels.size(); ++i) {
            differing += screen.pixels[i] != reference.pixels[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
    }
}

TEST_F(TextPass, AColourChangesOnlyLaterItemsOfItsChunk)
{
    const Rgb green = {0, 255, 0};
    // White "AB" at size 6, then an item that only sets green, then "CD" written in that green.
    TextChunk* first = addChunk(
        0.0f, 10.0f,
        {{true, "AB", Vec2f(-50.0f, 20.0f), 6.0f}, {false, "", kKeepPosition, 0.0f, Vec3f(0, 1, 0)}, {false, "CD"}});
    // Sets a position but no colour, so its colour shows what a new chunk starts from.
    TextChunk* second = addChunk(0.0f, 10.0f, {{false, "EF", Vec2f(-50.0f, -30.0f)}});

    clearTo(kBackground);
    drawTexts({first}, 5.0f);
    const Screen screen = readScreen();
    const auto isWhiteOrGreen = [&](const Rgb& p) { return isShadeOf(p, kWhite) || isShadeOf(p, green); };
    EXPECT_EQ(countIf(screen, [&](const Rgb& p) { return isInk(p) && !isWhiteOrGreen(p); }), 0);
    // Dark edge pixels are shades of both white and green. isBright keeps only glyph bodies, so
    // the two boxes can be told apart.
    const Ink white = findInk(screen, [](const Rgb& p) { return isBright(p) && isShadeOf(p, kWhite); });
    const Ink greenInk = findInk(screen, [&](const Rgb& p) { return isBright(p) && isShadeOf(p, green); });
    ASSERT_GE(white.left, 0);
    ASSERT_GE(greenInk.left, 0);
    EXPECT_LT(white.right, greenInk.left) << "white AB, then green CD";

    clearTo(kBackground);
    drawTexts({second}, 5.0f);
    const Screen next = readScreen();
    // No green may carry over from `first`, even though the colour was changed inside it.
    EXPECT_EQ(countIf(next, [](const Rgb& p) { return isInk(p) && !isShadeOf(p, kWhite); }), 0)
        << "the next chunk starts from white";
    EXPECT_GT(countIf(next, isBright), 0);
    // Glyphs from the font's texture, not blank rectangles: the chunk that began the
    // font ended it, so writing binds the texture again.
    EXPECT_GT(countIf(next, [](const Rgb& p) { return near(p, kBlack); }), 0);
}

// Nothing resets the pen: a chunk that never sets a position moves right every frame.
TEST_F(TextPass, PenCarriesOverToTheNextChunkAndFrame)
{
    // Places the pen at x = -55 with size 6. The following chunk keeps x, so its y of 30 must not
    // move the glyph.
    TextChunk* placing = addChunk(0.0f, 10.0f, {{true, "I", Vec2f(-55.0f, 0.0f), 6.0f}});
    TextChunk* following = addChunk(0.0f, 10.0f, {{false, "I", Vec2f(kTextKeepPosition, 30.0f)}});

    clearTo(kBackground);
    drawTexts({placing}, 5.0f);
    const Ink placed = findInk(readScreen());
    ASSERT_GE(placed.left, 0);

    std::vector<Ink> frames;
    for (int frame = 0; frame < 3; ++frame) {
        clearTo(kBackground);
        drawTexts({following}, 5.0f);
        frames.push_back(findInk(readScreen()));
        ASSERT_GE(frames.back().left, 0) << "frame " << frame;
        // The same rows as the placed glyph show that the y given together with a kept x was
        // ignored.
        EXPECT_EQ(frames.back().bottom, placed.bottom) << "frame " << frame;
        EXPECT_EQ(frames.back().top, placed.top) << "frame " << frame;
    }
    // One glyph advance. Each further frame must move right by the same amount, within one pixel
    // of rounding.
    const int advance = frames[0].left - placed.left;
    EXPECT_GT(advance, 0);
    EXPECT_NEAR(frames[1].left - frames[0].left, advance, 1);
    EXPECT_NEAR(frames[2].left - frames[1].left, advance, 1);
}

TEST_F(TextPass, WritesNothingWithoutAUsableFont)
{
    struct Case {
        const char* name;
        std::string loadfont;
    };
    // An empty font name, and an image file that the font reader refuses.
    const Case cases[] = {
        {"no item has loaded a font yet", ""},
        {"the item's font file was refused", fixturePath("images/notimage.png")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetRenderer();
        TextChunk* chunk = addChunk(0.0f, 10.0f, {{false, "ABC", Vec2f(-50.0f, 0.0f), 8.0f, Vec3f(1, 1, 0)}});
        // Replaces the empty name that addChunk gave this item, which has loadsFont false.
        chunk->texts.front()->loadfont = c.loadfont;
        testing::internal::CaptureStderr();
        // Called in both cases. Its result is ignored, and its error output is captured and
        // dropped.
        chunk->texts.front()->loadFont();
        testing::internal::GetCapturedStderr();
        clearTo(kBackground);
        drawTexts({chunk}, 5.0f);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // With no usable font the pass draws nothing at all, not even blank glyph rectangles.
        EXPECT_EQ(countOther(readScreen(), kBackground), 0);
    }
}

// Infinite values reach the records when a number is too large for a float; they
// must not send NaN vertices, so they count as not given.
TEST_F(TextPass, InfiniteValuesAreIgnored)
{
    const float inf = INFINITY;
    // The first item of `infinite` sets the same position and size as `reference` but writes
    // nothing. The second item writes "AB" with an infinite x, size and red channel, and those
    // values must be ignored.
    TextChunk* reference = addChunk(0.0f, 10.0f, {{true, "AB", Vec2f(-50.0f, 0.0f), 6.0f}});
    TextChunk* infinite = addChunk(
        0.0f, 10.0f,
        {{true, "", Vec2f(-50.0f, 0.0f), 6.0f}, {false, "AB", Vec2f(inf, 0.0f), inf, Vec3f(inf, 0.0f, 0.0f)}});
    clearTo(kBackground);
    drawTexts({reference}, 5.0f);
    const Ink expected = findInk(readScreen());
    resetRenderer();
    clearTo(kBackground);
    drawTexts({infinite}, 5.0f);
    const Ink drawn = findInk(readScreen());
    EXPECT_EQ(drawn.left, expected.left);
    EXPECT_EQ(drawn.right, expected.right);
    EXPECT_EQ(drawn.top, expected.top);
    // An infinite red channel must not tint the text, so every ink pixel is still a shade of
    // white.
    EXPECT_EQ(countIf(readScreen(), [](const Rgb& p) { return isInk(p) && !isShadeOf(p, kWhite); }), 0);
}

using OverlayState = OverlayStage;

// GL state a pass could leave behind, by name.
std::map<std::string, std::vector<float>> glState()
{
    // Each setting is stored under a readable name. Comparing two maps then compares every setting
    // and names the one that differs.
    std::map<std::string, std::vector<float>> state;
    const auto integer = [&](const char* name, GLenum pname) {
        GLint value = 0;
        glGetIntegerv(pname, &value);
        state[name] = {float(value)};
    };
    const auto floats = [&](const char* name, GLenum pname, int count) {
        std::vector<float> values(std::size_t(count), 0.0f);
        glGetFloatv(pname, values.data());
        state[name] = values;
    };
    for (GLenum capability : {GL_LIGHTING, GL_DEPTH_TEST, GL_TEXTURE_2D, GL_BLEND, GL_ALPHA_TEST}) {
        // Keyed by the capability's numeric value. glIsEnabled returns 0 or 1.
        state["enabled " + std::to_string(capability)] = {float(glIsEnabled(capability))};
    }
    integer("texture binding", GL_TEXTURE_BINDING_2D);
    integer("blend source", GL_BLEND_SRC);
    integer("blend destination", GL_BLEND_DST);
    integer("matrix mode", GL_MATRIX_MODE);
    integer("projection depth", GL_PROJECTION_STACK_DEPTH);
    integer("modelview depth", GL_MODELVIEW_STACK_DEPTH);
    floats("current colour", GL_CURRENT_COLOR, 4);
    floats("projection", GL_PROJECTION_MATRIX, 16);
    floats("modelview", GL_MODELVIEW_MATRIX, 16);
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    state["texture environment"] = {float(mode)};
    return state;
}

TEST_F(OverlayState, EveryPassRestoresWhatItChanges)
{
    // The second item sets blue, so the pass changes the current colour and must put it back.
    const std::vector<TextChunk*> textchunks = {
        addChunk(0.0f, 10.0f, {kBigText, {false, "X", kKeepPosition, 0.0f, Vec3f(0, 0, 1)}})};
    const std::vector<Tiles*> tiles = {addImage("images/red640x480.png", 0.0f, 10.0f)};
    const std::vector<SpecialEffect*> specialeffects = {addEffect(kWhiteFadeOut, 0.0f, 10.0f)};
    // The 4 by 4 identity in GL's column-major order.
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    struct Case {
        const char* name;
        std::function<void()> draw;
        bool leavesIdentityModelview;
    };
    const Case cases[] = {
        {"text", [&] { drawTexts(textchunks, 5.0f); }, false},
        {"image", [&] { drawTiles(tiles, 5.0f); }, false},
        {"fade", [&] { drawSpecialEffects(specialeffects, 5.0f); }, true},
    };
    // A texture of the test's own is bound before each draw. A pass that leaves its own texture
    // bound then shows up as a changed binding.
    GLuint unrelated = 0;
    glGenTextures(1, &unrelated);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings differ from the defaults, so a pass that resets them instead of restoring
        // them fails. The current colour and texture environment are treated the same way.
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(1.0f, 2.0f, 3.0f);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-1, 1, -1, 1, 1, 10);
        glEnable(GL_LIGHTING);
        glEnable(GL_DEPTH_TEST);
        glBindTexture(GL_TEXTURE_2D, unrelated);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        glColor4f(0.2f, 0.4f, 0.6f, 0.8f);
        std::map<std::string, std::vector<float>> expected = glState();
        // The fade pass is expected to leave the modelview at identity rather than restore the
        // translation.
        if (c.leavesIdentityModelview) {
            expected["modelview"] = identity;
        }

        c.draw();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The floats are compared exactly, so a restored matrix must match the snapshot bit for
        // bit.
        EXPECT_EQ(glState(), expected);
    }
    glDeleteTextures(1, &unrelated);
    // The loop leaves projection as the matrix mode, so modelview is selected again for what runs
    // next.
    glMatrixMode(GL_MODELVIEW);
}

}  // namespace
