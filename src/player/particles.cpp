#include "player/particles.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

unsigned int particleTexture = 0;
std::array<unsigned char, kParticleTextureSize * kParticleTextureSize * kParticleTexelBytes> particlePixels{};

namespace {

constexpr int kSpriteCentre = 32;
constexpr double kSpriteRadius = 32.0;
constexpr double kSpriteMax = 255.0;
constexpr float kHalfSide = 0.2f;
constexpr float kAlphaCutoff = 0.1f;
constexpr float kNotYetDrawn = -1.0f;
const char* const kDrawnType = "fade";

// The unit view direction, or none (zero) when the eye sits on the look-at point.
Vec3f viewDirection(const Vec3f& eye, const Vec3f& lookAt)
{
    const Vec3f d = lookAt - eye;
    const float len = length(d);
    if (!(len > 0.0f) || !std::isfinite(len)) {
        return Vec3f();
    }
    return d / len;
}

// NaN would break the sort's ordering, which std::sort may answer by reading past the list.
float sortableDistance(float distance) { return std::isnan(distance) ? 0.0f : distance; }

// A fade time not above 0 (or no number) fades out at once, at the first drawing.
float ageOf(const Particle& particle, float t)
{
    if (!(particle.fadetime > 0.0f)) {
        return 1.0f;
    }
    const float age = (t - particle.fadeStart) / particle.fadetime;
    return std::isfinite(age) ? age : 1.0f;
}

// Every particle stays listed through its first drawing, so one without fade time is
// drawn, faded out, once, and goes in the next frame.
bool fadedOut(const Particle& particle, float t)
{
    if (particle.fadeStart == kNotYetDrawn) {
        return false;
    }
    return particle.fadeStart + particle.fadetime < t || !(particle.fadetime > 0.0f);
}

bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void drawFadeSprite(float age)
{
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, particleTexture);
    // With GL's black environment colour the sprite darkens the particle's grey.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, kAlphaCutoff);
    const float shade = 1.0f - age;
    glColor4f(shade, shade, shade, shade);
    glBegin(GL_POLYGON);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-kHalfSide, -kHalfSide, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(kHalfSide, -kHalfSide, 0.0f);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(kHalfSide, kHalfSide, 0.0f);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(-kHalfSide, kHalfSide, 0.0f);
    glEnd();
}

}  // namespace

void buildParticleTexture()
{
    for (int i = 0; i < kParticleTextureSize; ++i) {
        for (int j = 0; j < kParticleTextureSize; ++j) {
            const double d = std::hypot(i - kSpriteCentre, j - kSpriteCentre);
            const double value = std::max(0.0, std::trunc(kSpriteMax - kSpriteMax * d / kSpriteRadius));
            const std::size_t at = (static_cast<std::size_t>(i) * kParticleTextureSize + j) * kParticleTexelBytes;
            for (int b = 0; b < kParticleTexelBytes; ++b) {
                particlePixels[at + b] = static_cast<unsigned char>(value);
            }
        }
    }
    glGenTextures(1, &particleTexture);
    glBindTexture(GL_TEXTURE_2D, particleTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kParticleTextureSize, kParticleTextureSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, particlePixels.data());
}

void moveParticles(const std::vector<std::unique_ptr<Particle>>& particles, float dt)
{
    for (const std::unique_ptr<Particle>& particle : particles) {
        particle->position += particle->velocity * dt;
    }
}

void drawParticles(std::vector<std::unique_ptr<Particle>>& particles, const float billboard[16], float t,
                   Vec3f eye, Vec3f lookAt)
{
    // A faded-out particle draws no pixel: all of them go before the sort, so that the
    // list holds no more than the last fade time's worth, however many emitters add to it.
    particles.erase(std::remove_if(particles.begin(), particles.end(),
                                   [t](const std::unique_ptr<Particle>& particle) { return fadedOut(*particle, t); }),
                    particles.end());

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_MODELVIEW);

    const Vec3f view = viewDirection(eye, lookAt);
    for (const std::unique_ptr<Particle>& particle : particles) {
        if (particle->fadeStart == kNotYetDrawn) {
            particle->fadeStart = t;
        }
        particle->eyeDistance = sortableDistance(dot(view, particle->position - eye));
    }
    // Stable, so that particles at equal distances keep the list's order from frame to frame.
    std::stable_sort(particles.begin(), particles.end(), ParticleDistanceGreater());

    for (const std::unique_ptr<Particle>& particle : particles) {
        if (particle->type == kDrawnType && isFinite(particle->position)) {
            glPushMatrix();
            glTranslatef(particle->position.x, particle->position.y, particle->position.z);
            glMultMatrixf(billboard);
            drawFadeSprite(ageOf(*particle, t));
            glPopMatrix();
        }
    }

    glPopAttrib();
}
