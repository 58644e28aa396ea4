/*
 * Runs the timed actions of a sequence: each action that is due acts, records the time, and is
 * marked done unless it repeats. Particle creation repeats at every interval, adding a particle at
 * the model's world position. Visibility and physics switches finish after one run, and enabling
 * models reapplies every contact of the movie.
 */
#include "player/timedactions.h"

#include <memory>
#include <string>
#include <utility>

#include "motion/joins.h"
#include "movie/records.h"
#include "movie/timeditems.h"
#include "scene/models.h"

namespace {

void createParticle(const XFunction& action, Sequence& sequence, const Mat4x4f& inverseModelview)
{
    // Without a captured modelview the model has no place yet, so no particle is made this
    // interval.
    if (action.model == nullptr || !action.model->modelviewCaptured) {
        return;
    }
    // Both matrices act on row vectors, so the placement's translation ends in the
    // bottom row, with the camera undone.
    const Mat4x4f placement = Mat4x4f(action.model->modelview) * inverseModelview;
    std::unique_ptr<Particle> particle = std::make_unique<Particle>();
    particle->type = kCreatedParticleType;
    particle->fadetime = kCreatedParticleFadeTime;
    particle->position = Vec3f(placement[3].x, placement[3].y, placement[3].z);
    sequence.particles.push_back(std::move(particle));
}

void setTargetsVisible(const XFunction& action, bool visible)
{
    for (Model* target : action.targets) {
        if (target != nullptr) {
            target->setVisible(visible);
        }
    }
}

void setTargetsAnimatePhysics(const XFunction& action, bool animate)
{
    for (Model* target : action.targets) {
        if (target != nullptr) {
            target->animatephysics = animate;
        }
    }
}

// Gives whether the action is finished for good.
bool act(const XFunction& action, Movie* movie, Sequence& sequence, const Mat4x4f& inverseModelview)
{
    const std::string& type = action.xfunctiontype;
    // Returns false, so a new particle comes every timer1 seconds for as long as runXFunctions
    // keeps being called.
    if (type == kCreateParticles) {
        createParticle(action, sequence, inverseModelview);
        return false;
    }
    if (type == kDisableModels) {
        setTargetsVisible(action, false);
        return true;
    }
    if (type == kEnableModels) {
        setTargetsVisible(action, true);
        // A pair switches off only once both of its models are shown, and any
        // contact may have just got its second one.
        if (movie != nullptr) {
            for (Contact* contact : movie->contacts) {
                if (contact != nullptr) {
                    contact->apply();
                }
            }
        }
        return true;
    }
    if (type == kDisableAnimatePhysics) {
        setTargetsAnimatePhysics(action, false);
        return true;
    }
    if (type == kEnableAnimatePhysics) {
        setTargetsAnimatePhysics(action, true);
        return true;
    }
    // An unknown type does nothing, yet it is never done, so it is retried every interval.
    return false;
}

}  // namespace

void runXFunctions(Movie* movie, Sequence* sequence, const Mat4x4f& inverseModelview, float local)
{
    if (sequence == nullptr) {
        return;
    }
    for (XFunction* action : sequence->xfunctions) {
        // Due once local reaches lastRun + timer1: with lastRun 1.0 and timer1 0.5 it acts at
        // local 1.5 or later. The negation leaves a NaN sum or time not due.
        if (action == nullptr || action->done || !(action->lastRun + action->timer1 <= local)) {
            continue;
        }
        // The interval counts from the frame that acted, not from the due time, so late frames
        // push later runs back.
        action->lastRun = local;
        action->done = act(*action, movie, *sequence, inverseModelview);
    }
}
