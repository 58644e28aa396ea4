// Key-frame animation: each Animation of the playing sequence moves one model from
// its position and rotation keys, or along a B-spline through its position keys, and
// gives a physics-based Model's body its force keys.
#pragma once

#include <string>
#include <vector>

#include "kit/quaternion.h"
#include "kit/vec.h"

struct BaseModel;
struct KeyFrameForce;

// The key-frame records of the movie; each record's `toXml` is written by the movie writer.
struct KeyFramePosition {
    float keytime = 0.0f;
    // A bspline path takes (-100, -100, -100) for the model's own position.
    Vec3f position;
    // "hermite" eases the segment that ends at this key.
    std::string interpolationfunction;

    std::string toXml() const;
};

struct KeyFrameRotation {
    float keytime = 0.0f;
    Quaternion rotation;
    std::string interpolationfunction;

    std::string toXml() const;
};

struct Animation {
    int modelid = -1;
    BaseModel* model = nullptr;  // linked; not owned
    // "bspline" follows a B-spline through the position keys and evaluates no other key.
    std::string interpolationfunction;
    // Built at the first evaluation of a bspline path.
    std::vector<Vec3f> splinePoints;
    std::vector<float> splineKnots;
    bool loop = false;
    std::vector<KeyFramePosition*> positions;
    std::vector<KeyFrameRotation*> rotations;
    std::vector<KeyFrameForce*> forces;

    std::string toXml() const;
};

// Every animation in list order, at the sequence's local time t (wrapped into the
// key range first when the animation loops).
void evaluateAnimations(const std::vector<Animation*>& animations, float t);

// The model's position on the B-spline through the position keys, strictly between
// the first and the last key's time. The spline is built at the first such call and
// kept; a key at (-100, -100, -100) stands for the model's position at that call.
void evaluateSplinePath(Animation& animation, float t);

// Position between the latest key at or before t and the earliest after it; rotation
// between the latest key strictly before t and the earliest strictly after it. Keys
// that do not bracket t leave the model as it is.
void evaluateKeyFrames(const Animation& animation, float t);

// The latest force key at or before t acts on the Model's body, once per run. A
// missing model prints its error line instead, every time.
void applyForceKeys(Animation& animation, float t);
