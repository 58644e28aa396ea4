#include "scene/physicsworld.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

RbWorld* physicsWorld = nullptr;
RbSpace* collisionSpace = nullptr;
RbBridge* physicsBridge = nullptr;
RbModel* groundModel = nullptr;
std::vector<RbBody*> physicsBodies;
std::vector<RbModel*> collisionModels;
int bodyCount = 0;
std::vector<RbJoint*> physicsJoints;
int jointCount = 0;
RbBody* physicsTestBody = nullptr;

namespace {

// The plane's local z axis, its normal, becomes world +y and its local y axis world
// -z: the ground is y = 0 through the origin.
constexpr float kGroundTransform[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

bool exitHandlerRegistered = false;
bool contactsLeftOutReported = false;

void exitHandler() { shutdownPhysics(); }

int addBody(float x, float y, float z, const RbShape& shape, float mass)
{
    RbBody* body = rbBodyCreate(physicsWorld);
    rbBodySetPosition(body, x, y, z);
    rbBodySetMass(body, mass);
    RbModel* model = rbModelCreate(shape);
    rbSpaceInsert(collisionSpace, model);
    rbModelSetBody(model, body);
    const int index = newBodyIndex();
    physicsBodies[index] = body;
    collisionModels[index] = model;
    return index;
}

// The body that the model of an index moves with: its own, or for an attached model
// the one it follows.
RbBody* movingBodyAt(int index)
{
    RbBody* body = physicsBodyAt(index);
    return body != nullptr ? body : rbModelBody(collisionModelAt(index));
}

}  // namespace

void initPhysics()
{
    if (physicsWorld != nullptr) {
        return;
    }
    rbStartup();
    physicsWorld = rbWorldCreate(kPhysicsMaxBodies, kPhysicsMaxConstraints);
    rbWorldSetGravity(physicsWorld, 0.0f, kPhysicsGravityY, 0.0f);
    collisionSpace = rbSpaceCreate(RbSortX | RbSortY | RbSortZ);
    physicsBridge = rbBridgeCreate(physicsWorld, collisionSpace);
    // Every contact: box friction in two directions, slightly soft, no bounce.
    RbContactParams* params = rbBridgeContactParams(physicsBridge);
    params->friction = RbFriction::TwoDirections;
    params->frictionLimit1 = kContactFrictionLimit;
    params->frictionLimit2 = kContactFrictionLimit;
    params->softness = kContactSoftness;
    if (!exitHandlerRegistered) {
        exitHandlerRegistered = std::atexit(exitHandler) == 0;
    }
}

void addGroundPlane()
{
    if (physicsWorld == nullptr || groundModel != nullptr) {
        return;
    }
    groundModel = rbModelCreate(rbPlaneShape());
    rbModelSetTransform(groundModel, kGroundTransform);
    rbSpaceInsert(collisionSpace, groundModel);
    rbModelSetBody(groundModel, nullptr);
    // The only frozen model, so every pair it forms is still tested.
    rbModelFreeze(groundModel);
}

RbSpace* getCollisionSpace() { return collisionSpace; }

int addBox(float x, float y, float z, float sx, float sy, float sz, float mass)
{
    return addBody(x, y, z, rbBoxShape(sx, sy, sz), mass);
}

int addSphere(float x, float y, float z, float diameter, float mass)
{
    return addBody(x, y, z, rbSphereShape(diameter / 2.0f), mass);
}

int newBodyIndex()
{
    // Grows only, so entries past a count that someone lowered are never lost.
    bodyCount = std::max(bodyCount, 0);
    const size_t size = std::max(physicsBodies.size(), static_cast<size_t>(bodyCount) + 1);
    physicsBodies.resize(size, nullptr);
    collisionModels.resize(size, nullptr);
    return bodyCount++;
}

RbBody* physicsBodyAt(int index)
{
    const bool inTable = index >= 0 && index < static_cast<int>(physicsBodies.size());
    return inTable ? physicsBodies[index] : nullptr;
}

RbModel* collisionModelAt(int index)
{
    const bool inTable = index >= 0 && index < static_cast<int>(collisionModels.size());
    return inTable ? collisionModels[index] : nullptr;
}

int addJoint(int a, int b, float x, float y, float z)
{
    RbBody* second = (b == -1) ? nullptr : movingBodyAt(b);
    RbJoint* joint = rbJointCreate(physicsWorld, movingBodyAt(a), second);
    rbJointSetPoint(joint, x, y, z);
    rbJointEnable(joint);
    jointCount = std::max(jointCount, 0);
    physicsJoints.resize(std::max(physicsJoints.size(), static_cast<size_t>(jointCount) + 1),
                         nullptr);
    physicsJoints[jointCount] = joint;
    return jointCount++;
}

void disableCollisionPair(int a, int b)
{
    rbModelsDisablePair(collisionModelAt(a), collisionModelAt(b));
}

void stepPhysics(float dt)
{
    // Playing on with some contacts left out beats ending the movie; once is enough
    // to say so, as a crowd stays crowded for many steps.
    if (rbBridgeUpdate(physicsBridge) > 0 && !contactsLeftOutReported) {
        contactsLeftOutReported = true;
        std::fputs(kContactsLeftOutMessage, stderr);
    }
    rbWorldStep(physicsWorld, dt);
}

void shutdownPhysics()
{
    if (physicsWorld == nullptr) {
        return;
    }
    // The bridge's contacts live in the world, so it goes first; the world takes its
    // bodies and joints with it.
    rbBridgeDestroy(physicsBridge);
    for (RbModel* model : collisionModels) {
        rbModelDestroy(model);
    }
    rbModelDestroy(groundModel);
    rbSpaceDestroy(collisionSpace);
    rbWorldDestroy(physicsWorld);
    rbShutdown();
    physicsWorld = nullptr;
    collisionSpace = nullptr;
    physicsBridge = nullptr;
    groundModel = nullptr;
    physicsTestBody = nullptr;
    physicsBodies.clear();
    collisionModels.clear();
    bodyCount = 0;
    physicsJoints.clear();
    jointCount = 0;
    contactsLeftOutReported = false;
}

void resetBodies()
{
    for (RbBody* body : physicsBodies) {
        rbBodyEnable(body);
    }
    rbBodySetPosition(physicsTestBody, 0.0f, 0.0f, 0.0f);
    rbBodySetLinearVelocity(physicsTestBody, 1.0f, 1.0f, 1.0f);
    rbBodySetAngularVelocity(physicsTestBody, 0.0f, 0.0f, 0.0f);
}

void resetTestScene()
{
    rbBodySetPosition(physicsTestBody, 0.0f, 4.0f, 0.0f);
    rbBodySetLinearVelocity(physicsTestBody, 0.0f, 0.0f, 0.0f);
    rbBodySetAngularVelocity(physicsTestBody, 0.0f, 0.0f, 0.0f);
    RbBody* first = physicsBodyAt(0);
    rbBodySetPosition(first, 3.0f, 0.0f, 2.001f);
    rbBodySetOrientation(first, 1.0f, 0.0f, 0.0f, 0.0f);
    rbBodySetLinearVelocity(first, 0.0f, 0.0f, 0.0f);
    rbBodySetAngularVelocity(first, 0.0f, 0.0f, 0.0f);
}

void destroyBodies()
{
    // A model goes before its body, so it never follows a destroyed body.
    for (RbModel* model : collisionModels) {
        rbModelDestroy(model);
    }
    for (RbBody* body : physicsBodies) {
        if (body != physicsTestBody) {
            rbBodyDestroy(body);
        }
    }
    physicsBodies.clear();
    collisionModels.clear();
    bodyCount = 0;
}

void identityMatrix16(float out[16])
{
    for (int i = 0; i < 16; ++i) {
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}
