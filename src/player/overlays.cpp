#include "player/overlays.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>
#include <string>

#include "movie/records.h"
#include "movie/timeditems.h"

fntRenderer textRenderer;
bool fontBegun = false;

namespace {

bool isActive(float starttime, float endtime, float t) { return starttime < t && t < endtime; }

// Values the reader could not narrow to a float come as infinities; they would put
// NaN vertices into GL, so they count as not given.
bool isFinite(const Vec2f& v) { return std::isfinite(v.x) && std::isfinite(v.y); }
bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Projection and modelview pushed, a 2D box of the given half side filling the screen.
void beginScreen(float half)
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(-half, half, -half, half);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

void endScreen()
{
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

void drawText(Text& text)
{
    // No font before `loadFont` has run, and nothing to begin.
    if (!text.loadfont.empty() && text.font != nullptr) {
        textRenderer.setFont(text.font);
        fontBegun = true;
        textRenderer.begin();
    }
    if (text.color.x != kTextKeepColor && isFinite(text.color)) {
        glColor4f(text.color.x, text.color.y, text.color.z, 1.0f);
    }
    if (text.position.x != kTextKeepPosition && isFinite(text.position)) {
        textRenderer.start2f(text.position.x, text.position.y);
    }
    if (text.size != 0.0f && std::isfinite(text.size)) {
        textRenderer.setPointSize(text.size);
    }
    // Before any item has loaded a font the renderer has nothing to write with.
    if (!text.writetext.empty() && textRenderer.getFont() != nullptr) {
        textRenderer.puts(text.writetext.c_str());
    }
}

void drawTextChunk(TextChunk& chunk)
{
    fontBegun = false;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    beginScreen(kTextScreenHalf);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // Glyph rectangles are opaque and every chunk starts from white, whatever an
    // earlier stage may have left behind.
    glDisable(GL_BLEND);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (Text* text : chunk.texts) {
        drawText(*text);
    }
    endScreen();
    if (fontBegun) {
        textRenderer.end();
    }
    glPopAttrib();
}

void drawImage(const Tiles& image)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    beginScreen(kTilesScreenHalf);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // The texture's alpha is the image's opacity; blending would make it see-through.
    glDisable(GL_BLEND);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);
    // Only the image's part of the texture, image row 0 at the top of the screen.
    const float s = float(image.columns) / float(image.textureWidth);
    const float t = float(image.rows) / float(image.textureHeight);
    glBegin(GL_POLYGON);
    glTexCoord2f(0.0f, t);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(s, t);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(s, 0.0f);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();
    endScreen();
    glPopAttrib();
}

// Grey level for red, green and blue, and alpha, of one fade.
struct Fade {
    float grey = 0.0f;
    float alpha = 0.0f;
};

// The part of the effect that has passed, 0 to 1; computed in double so that far
// apart times do not overflow, and an infinite span gives 0 rather than NaN.
float passedFraction(const SpecialEffect& effect, float t)
{
    const double passed = double(t) - double(effect.starttime);
    const double span = double(effect.endtime) - double(effect.starttime);
    const double f = passed / span;
    if (!(f > 0.0)) {
        return 0.0f;
    }
    return f < 1.0 ? float(f) : 1.0f;
}

// False for a type that names no fade.
bool fadeOf(const std::string& type, float f, Fade& fade)
{
    if (type == kBlackFadeOut) {
        fade = Fade{0.0f, f};
    } else if (type == kBlackFadeIn) {
        fade = Fade{0.0f, 1.0f - f};
    } else if (type == kWhiteFadeOut) {
        fade = Fade{f, f};
    } else if (type == kWhiteFadeIn) {
        fade = Fade{1.0f - f, 1.0f - f};
    } else if (type == kStayBlack) {
        fade = Fade{0.0f, 1.0f};
    } else {
        return false;
    }
    return true;
}

void drawFade(const Fade& fade)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    gluOrtho2D(-kFadeScreenHalf, kFadeScreenHalf, -kFadeScreenHalf, kFadeScreenHalf);
    // Not pushed: the frame sets the modelview anew before it next needs it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Screen = grey + (1 - alpha) * picture in each colour channel.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // A textured quad would not be a plain fade, whatever an earlier stage left on.
    glDisable(GL_TEXTURE_2D);
    glColor4f(fade.grey, fade.grey, fade.grey, fade.alpha);
    glBegin(GL_QUADS);
    glVertex3f(-kFadeScreenHalf, -kFadeScreenHalf, 0.0f);
    glVertex3f(kFadeScreenHalf, -kFadeScreenHalf, 0.0f);
    glVertex3f(kFadeScreenHalf, kFadeScreenHalf, 0.0f);
    glVertex3f(-kFadeScreenHalf, kFadeScreenHalf, 0.0f);
    glEnd();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

}  // namespace

void drawTexts(const std::vector<TextChunk*>& textchunks, float t)
{
    for (TextChunk* chunk : textchunks) {
        if (isActive(chunk->starttime, chunk->endtime, t)) {
            drawTextChunk(*chunk);
        }
    }
}

void drawTiles(const std::vector<Tiles*>& tiles, float t)
{
    for (const Tiles* image : tiles) {
        // An image that could not be read has no texture and no size to map.
        const bool loaded = image->texture != 0 && image->textureWidth > 0 && image->textureHeight > 0;
        if (loaded && isActive(image->starttime, image->endtime, t)) {
            drawImage(*image);
        }
    }
}

void drawSpecialEffects(const std::vector<SpecialEffect*>& specialeffects, float t)
{
    for (const SpecialEffect* effect : specialeffects) {
        if (!isActive(effect->starttime, effect->endtime, t)) {
            continue;
        }
        Fade fade;
        if (fadeOf(effect->type, passedFraction(*effect, t), fade)) {
            drawFade(fade);
        }
    }
}
