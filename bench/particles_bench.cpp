// Particle emitters over a long sequence: the frame's particle work late in the
// sequence against the same work early in it, for eight emitters and for one, played
// side by side in one run so that a busier machine slows both alike.
#include <GL/gl.h>

#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "figures.h"
#include "glcontext.h"
#include "movie/records.h"
#include "movie/timeditems.h"
#include "player/frame.h"
#include "player/main.h"
#include "player/particles.h"
#include "player/timedactions.h"
#include "scene/models.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// 70 s of frames at 60 a second; the early stretch starts well after the first fade
// time has filled the list, the late one ends the play.
constexpr double kFrameStep = 1.0 / 60.0;
constexpr double kPlaySeconds = 70.0;
constexpr double kEarlyFrom = 10.0;
constexpr double kEarlyTo = 25.0;
constexpr double kLateFrom = 55.0;
constexpr int kManyEmitters = 8;
const Vec3f kEye(0.0f, 5.0f, 15.0f);
const Vec3f kLookAt(0.0f, 1.0f, 0.0f);
const Vec3f kUp(0.0f, 0.0f, 1.0f);
const Vec3f kEmitterAt(0.0f, 1.0f, 0.0f);

// A sequence whose `createparticles` actions, every frame (timer1 0), all place their
// particles at one model that has been drawn, as a movie's smoke over one brick.
struct EmitterPlay {
    Movie movie;
    Sequence sequence;
    Model emitter;
    std::vector<std::unique_ptr<XFunction>> actions;
    // Milliseconds of each frame's particle work, and the particles listed after it.
    std::vector<double> early;
    std::vector<double> late;
    std::vector<double> earlyParticles;
    std::vector<double> lateParticles;

    explicit EmitterPlay(int emitters)
    {
        emitter.modelview[12] = kEmitterAt.x;
        emitter.modelview[13] = kEmitterAt.y;
        emitter.modelview[14] = kEmitterAt.z;
        emitter.modelviewCaptured = true;
        for (int i = 0; i < emitters; ++i) {
            actions.push_back(std::make_unique<XFunction>());
            actions.back()->xfunctiontype = kCreateParticles;
            actions.back()->model = &emitter;
            sequence.xfunctions.push_back(actions.back().get());
        }
    }

    // The particle part of the player's frame at local time t, from the clear to the
    // end of the drawing, the view set as the frame sets it.
    void frame(float t, float step)
    {
        const auto start = std::chrono::steady_clock::now();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        const Mat4x4f inverseView = setView(kEye, kLookAt, kUp, Mat4x4f::identity());
        float billboard[16] = {};
        billboardMatrix(inverseView, billboard);
        // The emitter's modelview holds its world place: no camera to undo.
        runXFunctions(&movie, &sequence, Mat4x4f::identity(), t);
        moveParticles(sequence.particles, step * 0.5f);
        drawParticles(sequence.particles, billboard, t, kEye, kLookAt);
        glFinish();
        const double ms = milliseconds(std::chrono::steady_clock::now() - start);
        if (t >= kEarlyFrom && t < kEarlyTo) {
            early.push_back(ms);
            earlyParticles.push_back(double(sequence.particles.size()));
        } else if (t >= kLateFrom) {
            late.push_back(ms);
            lateParticles.push_back(double(sequence.particles.size()));
        }
    }
};

struct EmitterPlays {
    EmitterPlay one{1};
    EmitterPlay many{kManyEmitters};
};

// Plays both sequences once, on the first call, frame by frame in turn, the one that
// goes first changing every frame.
const EmitterPlays& emitterPlays()
{
    static std::unique_ptr<EmitterPlays> plays;
    if (plays != nullptr) {
        return *plays;
    }
    ensureBenchGLContext(kWidth, kHeight);
    initGL();
    reshape(kWidth, kHeight);
    if (particleTexture == 0) {
        buildParticleTexture();
    }
    plays = std::make_unique<EmitterPlays>();
    const int frames = int(kPlaySeconds / kFrameStep);
    for (int i = 1; i <= frames; ++i) {
        const float t = float(i * kFrameStep);
        EmitterPlay& first = i % 2 == 0 ? plays->one : plays->many;
        EmitterPlay& second = i % 2 == 0 ? plays->many : plays->one;
        first.frame(t, float(kFrameStep));
        second.frame(t, float(kFrameStep));
    }
    glutSwapBuffers();
    return *plays;
}

double lateOverEarly(const EmitterPlay& play) { return median(play.late) / median(play.early); }

// One row per play; its time is the median late frame. The many-emitter row also gives
// its own late-over-early ratio over the single emitter's (`x_single`): 1 when the
// cost stays as level as one emitter's.
void BM_ParticleEmitters(benchmark::State& state)
{
    const EmitterPlays& plays = emitterPlays();
    const EmitterPlay& play = state.range(0) == 1 ? plays.one : plays.many;
    for (auto _ : state) {
        state.SetIterationTime(median(play.late) / 1e3);
    }
    state.counters["early_ms"] = median(play.early);
    state.counters["late_ms"] = median(play.late);
    state.counters["late_x_early"] = lateOverEarly(play);
    state.counters["particles_early"] = median(play.earlyParticles);
    state.counters["particles_late"] = median(play.lateParticles);
    if (&play != &plays.one) {
        state.counters["x_single"] = lateOverEarly(play) / lateOverEarly(plays.one);
    }
}

}  // namespace

BENCHMARK(BM_ParticleEmitters)
    ->ArgName("emitters")
    ->Arg(1)
    ->Arg(kManyEmitters)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
