// The timed actions of the playing sequence: showing and hiding models, switching
// their key-frame driving of physics, and emitting particles where a model stands.
#pragma once

#include "kit/vec.h"

struct Movie;
struct Sequence;

// The types an XFunction may name, compared with case.
constexpr const char* kCreateParticles = "createparticles";
constexpr const char* kDisableModels = "disablemodels";
constexpr const char* kEnableModels = "enablemodels";
constexpr const char* kDisableAnimatePhysics = "disableanimatephysics";
constexpr const char* kEnableAnimatePhysics = "enableanimatephysics";

// What a created particle is.
constexpr const char* kCreatedParticleType = "fade";
constexpr float kCreatedParticleFadeTime = 4.0f;

// Runs every action of `sequence` that is due at `local` seconds, in list order.
// `inverseModelview` must belong to the same frame as the models' captured
// modelviews (the previous one), so that the camera cancels out of particle
// positions. A particle action whose model is missing or has not been drawn yet
// adds nothing, but still waits its full interval before the next try.
void runXFunctions(Movie* movie, Sequence* sequence, const Mat4x4f& inverseModelview, float local);
