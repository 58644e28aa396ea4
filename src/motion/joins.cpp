/*
 * Applies three movie records to the physics world. A Join makes a point joint once both sides
 * have bodies, a Contact turns off collisions between two shown models, and a KeyFrameForce writes
 * velocity, position and orientation into a body.
 */
#include "motion/joins.h"

#include "scene/models.h"
#include "scene/physicsworld.h"

namespace {

bool isSet(const Vec3f& v) { return !(v.x == kForceUnset && v.y == kForceUnset && v.z == kForceUnset); }

// Below this scalar part the rotation is taken as a half turn and not applied.
constexpr double kMinRotationW = 0.01;

bool hasPhysics(const Model* model) { return model != nullptr && model->bodyIndex != -1; }

}  // namespace

void Join::create()
{
    // A modelid1 of -1 joins model0 to the world, passed to addJoint as the second body index -1.
    const bool toWorld = modelid1 == -1;
    if (!hasPhysics(model0) || (!toWorld && !hasPhysics(model1))) {
        return;
    }
    const int second = toWorld ? -1 : model1->bodyIndex;
    jointIndex = addJoint(model0->bodyIndex, second, position.x, position.y, position.z);
}

void Contact::apply()
{
    if (modelid0 == -1 || modelid1 == -1 || !hasPhysics(model0) || !hasPhysics(model1)) {
        return;
    }
    if (model0->visible && model1->visible) {
        disableCollisionPair(model0->bodyIndex, model1->bodyIndex);
    }
}

void KeyFrameForce::apply(int bodyIndex)
{
    RbBody* body = physicsBodyAt(bodyIndex);
    if (isSet(linearvelocity)) {
        rbBodySetLinearVelocity(body, linearvelocity.x, linearvelocity.y, linearvelocity.z);
    }
    if (isSet(position)) {
        rbBodySetPosition(body, position.x, position.y, position.z);
    }
    activated = true;
    // A w of 0.01 or less skips the orientation, while the identity default, with w = 1, is
    // applied.
    if (double(rotation.w) > kMinRotationW) {
        rbBodySetOrientation(body, rotation.w, rotation.v.x, rotation.v.y, rotation.v.z);
    }
    if (isSet(angularvelocity)) {
        rbBodySetAngularVelocity(body, angularvelocity.x, angularvelocity.y, angularvelocity.z);
    }
}
