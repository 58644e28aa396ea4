// Camera-facing sprites that drift at a constant velocity and fade out; one shared texture.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "kit/vec.h"
#include "movie/timeditems.h"

constexpr int kParticleTextureSize = 64;
// Red, green, blue, alpha, all four the same.
constexpr int kParticleTexelBytes = 4;

extern unsigned int particleTexture;
// Rows of kParticleTextureSize texels: a white disc whose value and alpha fall
// linearly from 255 at texel (32, 32) to 0 at distance 32.
extern std::array<unsigned char, kParticleTextureSize * kParticleTextureSize * kParticleTexelBytes>
    particlePixels;

// The sort that puts the farthest particle first.
struct ParticleDistanceGreater {
    bool operator()(const Particle* a, const Particle* b) const { return a->eyeDistance > b->eyeDistance; }
    bool operator()(const std::unique_ptr<Particle>& a, const std::unique_ptr<Particle>& b) const
    {
        return (*this)(a.get(), b.get());
    }
};

// Fills `particlePixels` and uploads them; sets no texture environment. Needs a current GL context.
void buildParticleTexture();

// Every particle, of any type and age, moves by its velocity times dt seconds.
void moveParticles(const std::vector<std::unique_ptr<Particle>>& particles, float dt);

// Frees every particle that has faded out since an earlier drawing (t past its fade
// start plus its fade time; with a fade time not above 0, any later frame), starts the
// fade of particles drawn for the first time at t, sorts the list farthest first (equal
// distances keep their order) and draws the "fade" particles as squares turned by
// `billboard` (16 floats in GL's order); a fade time not above 0 draws faded out.
// Saves and restores every GL attribute and the modelview matrix. Without a view
// direction every distance counts as 0; a particle whose position is not finite is
// not drawn.
void drawParticles(std::vector<std::unique_ptr<Particle>>& particles, const float billboard[16], float t,
                   Vec3f eye, Vec3f lookAt);
