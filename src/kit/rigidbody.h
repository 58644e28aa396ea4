// Rigid bodies, point joints and collision: a handful of plain functions over opaque
// handles. It knows nothing of movies, models or scenes.
//
// A world holds bodies and joints from fixed pools; an empty pool ends the process.
// Collision models (a shape plus a placement) live in a space; a bridge turns the
// touching pairs of its space into contacts between bodies of its world, remade at
// every update and kept until the next; contacts take the constraints that joints
// leave, and those that do not fit are left out. Lengths are in world units, 16-float
// matrices are laid out as glMultMatrixf takes them (translation in elements 12-14).
//
// Every function takes a null handle as "none" and then does nothing (or gives a
// neutral answer), and ignores values that are not finite, so that no value from a
// file can stop the simulation.
#pragma once

#include <cfloat>

#include "kit/vec.h"

struct RbWorld;
struct RbBody;
struct RbJoint;
struct RbModel;
struct RbSpace;
struct RbBridge;

// Start and stop the layer for the whole process; calls nest, the last stop releases.
void rbStartup();
void rbShutdown();

// ---- World --------------------------------------------------------------------------

// A world with room for maxBodies bodies and maxConstraints constraints, the joints
// and the contacts of one bridge update together. A joint beyond the pool ends the
// process; a contact beyond it is left out.
RbWorld* rbWorldCreate(int maxBodies, int maxConstraints);
// Also destroys the world's bodies and joints; destroy its bridges first.
void rbWorldDestroy(RbWorld* world);
void rbWorldSetGravity(RbWorld* world, float x, float y, float z);
// Moves every enabled body by dt seconds under gravity, joints and contacts; a
// disabled body stays where it is, whatever joins it. An iterative solver, so the
// cost grows linearly with the constraints. A dt that is not positive does nothing.
void rbWorldStep(RbWorld* world, float dt);

// ---- Bodies -------------------------------------------------------------------------

// A body at the origin, identity orientation, mass 1 (unit inertia), disabled: it
// does not move, and takes part in no contact, until enabled. An empty body pool
// ends the process (exit code 3).
RbBody* rbBodyCreate(RbWorld* world);
// Joints on the body then hold nothing; models that followed it stay put.
void rbBodyDestroy(RbBody* body);
void rbBodySetPosition(RbBody* body, float x, float y, float z);
// The inertia scales with the mass; a mass that is not positive is ignored.
void rbBodySetMass(RbBody* body, float mass);
// A rotation quaternion, normalised here; a zero one is ignored.
void rbBodySetOrientation(RbBody* body, float w, float x, float y, float z);
void rbBodySetLinearVelocity(RbBody* body, float x, float y, float z);
void rbBodySetAngularVelocity(RbBody* body, float x, float y, float z);
bool rbBodyIsEnabled(const RbBody* body);
void rbBodyEnable(RbBody* body);
void rbBodyTransform(const RbBody* body, float out[16]);
Vec3f rbBodyPosition(const RbBody* body);

// ---- Joints -------------------------------------------------------------------------

// A point joint between a and b; a none side is the world (both none: it holds
// nothing, nor does a body joined to itself). A side whose body is disabled holds as
// the world would, at the point where that body keeps it at each step, so placing the
// body moves the point; from the first step after the body is enabled the joint holds
// both bodies. Starts switched off, its point at the world origin. An empty
// constraint pool ends the process (exit code 3).
RbJoint* rbJointCreate(RbWorld* world, RbBody* a, RbBody* b);
// The joint's point in world coordinates: each body keeps it where it is now in its
// own frame; a world side keeps it fixed in the world.
void rbJointSetPoint(RbJoint* joint, float x, float y, float z);
// From the next step on the joint holds.
void rbJointEnable(RbJoint* joint);
void rbJointDestroy(RbJoint* joint);

// ---- Shapes and collision models -----------------------------------------------------

enum class RbShapeKind { Box, Sphere, Plane };

// What a collision model is made of; a plain description, nothing to release.
struct RbShape {
    RbShapeKind kind = RbShapeKind::Box;
    Vec3f extents;        // full extents of a box
    float radius = 0.0f;  // of a sphere
};

// Negative sizes count as their magnitude.
RbShape rbBoxShape(float sx, float sy, float sz);
RbShape rbSphereShape(float radius);
// The plane z = 0 of the model's frame, normal +z, solid below.
RbShape rbPlaneShape();

// A static model at the origin, in no space.
RbModel* rbModelCreate(const RbShape& shape);
// Takes the model out of its space and forgets its disabled pairs.
void rbModelDestroy(RbModel* model);
// The model follows the body and its contacts act on it; none makes it static where
// it is. A plane is always static.
void rbModelSetBody(RbModel* model, RbBody* body);
RbBody* rbModelBody(const RbModel* model);
// Places a static model; ignored while the model follows a body.
void rbModelSetTransform(RbModel* model, const float transform[16]);
// While the model follows a body its transform is the body's transform times this
// matrix, now and for any body given later.
void rbModelSetRelativeTransform(RbModel* model, const float matrix[16]);
void rbModelTransform(const RbModel* model, float out[16]);
// A pair of two frozen models is never tested.
void rbModelFreeze(RbModel* model);
// A disabled pair never gets a contact; enabling it undoes that.
void rbModelsDisablePair(RbModel* a, RbModel* b);
void rbModelsEnablePair(RbModel* a, RbModel* b);

// ---- Space and bridge ---------------------------------------------------------------

enum : unsigned { RbSortX = 1u, RbSortY = 2u, RbSortZ = 4u };

// A space that finds overlapping pairs by sorting its models along the first axis of
// the mask (no axis given: x) and comparing the rest; it grows with need.
RbSpace* rbSpaceCreate(unsigned axisMask);
// Its models stay, in no space.
void rbSpaceDestroy(RbSpace* space);
// Moves the model from any space it was in.
void rbSpaceInsert(RbSpace* space, RbModel* model);

enum class RbFriction { None, OneDirection, TwoDirections };

// How every contact of a bridge behaves.
struct RbContactParams {
    RbFriction friction = RbFriction::None;
    float frictionLimit1 = FLT_MAX;  // largest force of the first friction direction
    float frictionLimit2 = FLT_MAX;  // and of the second
    float restitution = 0.0f;        // 0: no bounce
    float softness = 0.0f;           // compliance of the contact; 0: rigid
};

// Makes the contacts of the space's touching pairs in the world.
RbBridge* rbBridgeCreate(RbWorld* world, RbSpace* space);
// Drops its contacts; destroy it before its world and space.
void rbBridgeDestroy(RbBridge* bridge);
// Writable; used from the next update on.
RbContactParams* rbBridgeContactParams(RbBridge* bridge);
// Drops the previous contacts and makes new ones for every touching pair, except
// disabled pairs, pairs of two frozen models, pairs of two static models, pairs of
// two models of one body, and every pair with a model of a disabled body. Costs a
// sort of the space plus one test per overlapping pair. Where the constraint pool
// cannot hold every contact point, as many as fit are made, the pairs with a static
// model before the rest, and among each one point of every pair before a second of
// any; the number left out is given back, otherwise 0.
int rbBridgeUpdate(RbBridge* bridge);
