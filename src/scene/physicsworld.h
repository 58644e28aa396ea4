// The one physics world of the process: the dynamics world, the collision space and
// its bridge, the static ground, and the tables of bodies, collision models and
// joints that models and joins refer to by index.
//
// World y is up; the ground is the plane y = 0, solid below. Index i of
// `physicsBodies` and `collisionModels` belongs to one model: a body with its box or
// sphere, or, for a model attached to another, a collision model only (its body entry
// stays none). The tables grow with need; the world's pools do not.
#pragma once

#include <vector>

#include "kit/rigidbody.h"

constexpr int kPhysicsMaxBodies = 40;
// Joints plus the contacts of one step.
constexpr int kPhysicsMaxConstraints = 500;
// On the error stream the first time a step leaves contacts out for want of room.
constexpr const char* kContactsLeftOutMessage =
    "Too many contacts at once: some are left out, and bodies may sink into each other.\n";
constexpr float kPhysicsGravityY = -9.81f;
// Largest friction force of each of a contact's two friction directions.
constexpr float kContactFrictionLimit = 30.0f;
constexpr float kContactSoftness = 0.0005f;

extern RbWorld* physicsWorld;
extern RbSpace* collisionSpace;
extern RbBridge* physicsBridge;
extern RbModel* groundModel;
extern std::vector<RbBody*> physicsBodies;    // none for an attached model's index
extern std::vector<RbModel*> collisionModels;  // parallel to physicsBodies
extern int bodyCount;                          // next free index of both tables
extern std::vector<RbJoint*> physicsJoints;
extern int jointCount;  // next free index of physicsJoints
// A body that `resetBodies` and `resetTestScene` move when someone has made it;
// nothing here does.
extern RbBody* physicsTestBody;

// Once, before anything else here; registers `shutdownPhysics` to run at exit.
void initPhysics();
// Once, right after `initPhysics`.
void addGroundPlane();
RbSpace* getCollisionSpace();

// A disabled box body at (x, y, z) with full extents (sx, sy, sz); gives its index.
int addBox(float x, float y, float z, float sx, float sy, float sz, float mass);
// A disabled sphere body of radius diameter / 2; gives its index.
int addSphere(float x, float y, float z, float diameter, float mass);
// A free index of both tables, both entries none, for a model that brings its own
// collision model (an attached model).
int newBodyIndex();
// The entries of an index, or none for an index outside the tables.
RbBody* physicsBodyAt(int index);
RbModel* collisionModelAt(int index);

// A point joint at the world point (x, y, z) between the bodies of indices a and b,
// or between a's body and the world when b is -1; gives the joint's index. An index
// without a body of its own stands for the body its collision model follows, if any;
// a missing side is the world.
int addJoint(int a, int b, float x, float y, float z);
// No more contacts between the collision models of indices a and b, for good.
void disableCollisionPair(int a, int b);
// One collision update and one world step of dt seconds. Contacts beyond the
// constraint pool are left out, which the first time is said on the error stream.
void stepPhysics(float dt);
// Releases the world, the space, the bridge and every collision model, and empties
// the tables; safe to call twice.
void shutdownPhysics();

// Helpers the player does not call.
// Enables every body of the table and starts the test body at the origin with
// velocity (1, 1, 1).
void resetBodies();
// The test body at rest at (0, 4, 0), the body of index 0 at rest at (3, 0, 2.001)
// with identity orientation.
void resetTestScene();
// Destroys every body and collision model of the tables and empties them.
void destroyBodies();
void identityMatrix16(float out[16]);
