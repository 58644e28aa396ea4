// Three movie records that act on the rigid bodies of physics-based models: a point
// joint between two models or one model and the world, a pair of models that must
// not collide once both are shown, and an animation key that sets a body's motion.
#pragma once

#include <string>

#include "kit/quaternion.h"
#include "kit/vec.h"

struct Model;

struct Join {
    int jointIndex = -1;  // -1 until `create` makes a joint
    int id = -1;
    int modelid0 = -1;
    int modelid1 = -1;  // -1: the world
    Model* model0 = nullptr;  // not owned
    Model* model1 = nullptr;  // not owned
    Vec3f position;           // world point

    // Makes no joint when a model it needs is missing or has neither body nor
    // collision model, rather than joining the other side to the world.
    void create();
};

struct Contact {
    int id = -1;
    int modelid0 = -1;
    int modelid1 = -1;
    Model* model0 = nullptr;  // not owned
    Model* model1 = nullptr;  // not owned

    // Once both models are shown their pair stops colliding, for the rest of the run.
    void apply();
};

// A vector component of a force key that marks the vector as unset when all three
// components hold it.
constexpr float kForceUnset = -100.0f;

struct KeyFrameForce {
    float keytime = 0.0f;  // seconds
    Vec3f linearvelocity{kForceUnset, kForceUnset, kForceUnset};
    Vec3f position{kForceUnset, kForceUnset, kForceUnset};
    Quaternion rotation;  // the identity; a key without one still resets the orientation
    Vec3f angularvelocity{kForceUnset, kForceUnset, kForceUnset};
    bool activated = false;

    // Acts once; an index without a body of its own only marks the key activated.
    void apply(int bodyIndex);
    // Its line of the movie file; made by the movie writer with the other keys' lines.
    std::string toXml() const;
};
