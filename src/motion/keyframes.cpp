#include "motion/keyframes.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "kit/quaternion.h"
#include "motion/curves.h"
#include "motion/joins.h"
#include "scene/models.h"

namespace {

const char* const kHermite = "hermite";
const char* const kBspline = "bspline";

// Search bounds of the key lookups: keys beyond them never count.
constexpr float kNoPreviousKeyTime = -100000.0f;
constexpr float kNoNextKeyTime = 100000.0f;

// Starting values of the loop's key range, replaced by the first and the last key.
constexpr float kLoopFirstStart = 100000.0f;
constexpr float kLoopLastStart = -1.0f;

// A spline key at this point stands for the model's own position.
const Vec3f kModelOwnPosition(-100.0f, -100.0f, -100.0f);

// The time wrapped back into the key range; the rotation keys decide the range when
// there are any. List order, not time order, picks the first and the last key.
float loopTime(const Animation& animation, float t)
{
    float firstKey = 0.0f;
    float lastKey = 0.0f;
    if (!animation.rotations.empty()) {
        firstKey = animation.rotations.front()->keytime;
        lastKey = animation.rotations.back()->keytime;
    } else if (!animation.positions.empty()) {
        firstKey = animation.positions.front()->keytime;
        lastKey = animation.positions.back()->keytime;
    } else {
        return t;
    }
    float first = kLoopFirstStart;
    float last = kLoopLastStart;
    if (firstKey < first) {
        first = firstKey;
    }
    if (lastKey > last) {
        last = lastKey;
    }
    if (!(t > last) || first == last) {
        return t;
    }
    const float span = last - first;
    // Kept a float: a count beyond the int range would be undefined as an int.
    const float rounds = std::trunc((t - first) / span);
    return t - span * rounds;
}

// The segment's fraction, eased when the key that ends it asks for it.
float segmentFraction(float t, float previousTime, float nextTime, const std::string& nextInterpolation)
{
    const float fraction = (t - previousTime) / (nextTime - previousTime);
    return nextInterpolation == kHermite ? hermiteEase(fraction) : fraction;
}

void evaluatePositionKeys(const Animation& animation, float t)
{
    const KeyFramePosition* previous = nullptr;
    const KeyFramePosition* next = nullptr;
    float previousBound = kNoPreviousKeyTime;
    float nextBound = kNoNextKeyTime;
    for (const KeyFramePosition* key : animation.positions) {
        // Inclusive on both sides: a key at t is the previous one, and of equal
        // times the later in the list wins.
        if (key->keytime <= t && key->keytime >= previousBound) {
            previous = key;
            previousBound = key->keytime;
        } else if (key->keytime >= t && key->keytime <= nextBound) {
            next = key;
            nextBound = key->keytime;
        }
    }
    if (previous == nullptr || next == nullptr) {
        return;
    }
    const float f = segmentFraction(t, previous->keytime, next->keytime, next->interpolationfunction);
    animation.model->position = previous->position * (1.0f - f) + next->position * f;
}

void evaluateRotationKeys(const Animation& animation, float t)
{
    const KeyFrameRotation* previous = nullptr;
    const KeyFrameRotation* next = nullptr;
    float previousBound = kNoPreviousKeyTime;
    float nextBound = kNoNextKeyTime;
    for (const KeyFrameRotation* key : animation.rotations) {
        // Strict on both sides: a key at t is ignored, and of equal times the
        // earlier in the list wins.
        if (key->keytime < t && key->keytime > previousBound) {
            previous = key;
            previousBound = key->keytime;
        } else if (key->keytime > t && key->keytime < nextBound) {
            next = key;
            nextBound = key->keytime;
        }
    }
    if (previous == nullptr || next == nullptr) {
        return;
    }
    const float f = segmentFraction(t, previous->keytime, next->keytime, next->interpolationfunction);
    animation.model->rotation = slerp(previous->rotation, next->rotation, f);
}

}  // namespace

void evaluateAnimations(const std::vector<Animation*>& animations, float t)
{
    for (Animation* animation : animations) {
        const float s = animation->loop ? loopTime(*animation, t) : t;
        if (animation->interpolationfunction == kBspline) {
            evaluateSplinePath(*animation, s);
        } else {
            evaluateKeyFrames(*animation, s);
            applyForceKeys(*animation, s);
        }
    }
}

void evaluateSplinePath(Animation& animation, float t)
{
    if (int(animation.positions.size()) < kSplineMinPoints || animation.model == nullptr) {
        return;
    }
    const float first = animation.positions.front()->keytime;
    const float last = animation.positions.back()->keytime;
    if (!(first < t && t < last)) {
        return;
    }
    if (animation.splineKnots.empty()) {
        std::vector<Vec3f> points;
        for (const KeyFramePosition* key : animation.positions) {
            points.push_back(key->position == kModelOwnPosition ? animation.model->position : key->position);
        }
        buildSpline(animation.splinePoints, animation.splineKnots, points);
    }
    evaluateSpline(animation.splinePoints, animation.splineKnots, (t - first) / (last - first),
                   animation.model->position);
}

void evaluateKeyFrames(const Animation& animation, float t)
{
    if (animation.model == nullptr) {
        return;
    }
    evaluatePositionKeys(animation, t);
    evaluateRotationKeys(animation, t);
}

void applyForceKeys(Animation& animation, float t)
{
    if (animation.model == nullptr) {
        std::printf("Error%d modellen eksistere ikke\n", animation.modelid);
        // Written every frame; flushed so that it shows while the movie plays.
        std::fflush(stdout);
        return;
    }
    const Model* model = dynamic_cast<const Model*>(animation.model);
    if (model == nullptr || !model->physicalbased) {
        return;
    }
    KeyFrameForce* chosen = nullptr;
    float bound = kNoPreviousKeyTime;
    for (KeyFrameForce* key : animation.forces) {
        // Of keys passed within one frame only the latest acts; the others never do.
        if (key->keytime <= t && key->keytime >= bound) {
            chosen = key;
            bound = key->keytime;
        }
    }
    if (chosen != nullptr && !chosen->activated) {
        chosen->apply(model->bodyIndex);
    }
}
