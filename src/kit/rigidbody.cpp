#include "kit/rigidbody.h"

#include <ode/ode.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "kit/fatal.h"

// ODE checks its arguments with aborting assertions; every guard below keeps a value
// that would trip one (a negative size, a zero quaternion, a step of 0, body1 ==
// body2) from reaching it.

namespace {

// Number printed in braces before a pool message.
constexpr int kPoolErrorNumber = 1;
constexpr const char* kNoBodiesMessage =
    "No free bodies left in pool - increase max number of bodies.\n";
constexpr const char* kNoConstraintsMessage =
    "No free constraints left in pool - increase max number of constraints.\n";

// A box on a plane touches in four corners; more points per pair only fill the pool.
constexpr int kMaxContactsPerPair = 4;
// Iterations of the constraint solver per step.
constexpr int kSolverIterations = 20;
// Contacts may sink this deep before they push back, so resting bodies keep their
// contacts from one step to the next instead of jittering.
constexpr dReal kContactSurfaceLayer = 0.001;
// Fastest a contact pushes sunken bodies apart, in units a second. Unbounded, a body
// that a long step sank into another is thrown out in the next short one: the
// player's 1 ms step after half a slow frame threw two stacked bricks hundreds of units.
constexpr dReal kContactMaxCorrectingVelocity = 1.0;
// The solver reorders constraints with ODE's global generator; every world starts it
// alike so that two runs of one scene move alike.
constexpr unsigned long kSolverSeed = 0;

int startupCount = 0;

bool finite(float v) { return std::isfinite(v); }
bool finite3(float x, float y, float z) { return finite(x) && finite(y) && finite(z); }

bool finite16(const float m[16])
{
    for (int i = 0; i < 16; ++i) {
        if (!finite(m[i])) {
            return false;
        }
    }
    return true;
}

// A GL array keeps column c, row r at 4c + r; an ODE matrix keeps row r, column c at
// 4r + c (three rows of four).
void rotationFromGl(const float m[16], dMatrix3 out)
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[4 * r + c] = m[4 * c + r];
        }
        out[4 * r + 3] = 0;
    }
}

void glFromOde(const dReal* position, const dReal* rotation, float out[16])
{
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            out[4 * c + r] = static_cast<float>(rotation[4 * r + c]);
        }
        out[12 + r] = static_cast<float>(position[r]);
        out[4 * r + 3] = 0.0f;
    }
    out[15] = 1.0f;
}

void identity16(float out[16])
{
    for (int i = 0; i < 16; ++i) {
        out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
}

}  // namespace

struct RbWorld {
    dWorldID id = nullptr;
    int maxBodies = 0;
    int maxConstraints = 0;
    int bodies = 0;
    std::vector<RbJoint*> joints;
    int contacts = 0;  // of all bridges on this world, since their last update
};

// ODE wakes every disabled body that an enabled joint ties to an enabled body, and
// then moves it. So ODE holds a joint by its enabled bodies only: a side whose body
// is disabled holds its point as the world would, where that body keeps it at each
// step.
struct RbJoint {
    dJointID id = nullptr;
    RbWorld* world = nullptr;
    // The two sides as joined; none is the world. A joint that holds nothing has none
    // on both.
    dBodyID sides[2] = {nullptr, nullptr};
    // The joint's point in each side's own frame; in world coordinates for the world.
    dVector3 points[2] = {};
    // The bodies ODE has the joint attached to now.
    dBodyID attached[2] = {nullptr, nullptr};
};

struct RbModel {
    dGeomID geom = nullptr;
    RbShapeKind kind = RbShapeKind::Box;
    bool frozen = false;
    // A plane has no placement of its own in ODE: the last one given is kept here.
    float planeTransform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool hasRelative = false;
    float relative[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<RbModel*> disabledPartners;
};

// The contact points of one touching pair, before they become contacts.
struct TouchingPair {
    dBodyID bodies[2] = {nullptr, nullptr};
    int count = 0;
    dContactGeom points[kMaxContactsPerPair] = {};
};

struct RbBridge {
    RbWorld* world = nullptr;
    dSpaceID space = nullptr;
    dJointGroupID contacts = nullptr;
    int contactCount = 0;
    RbContactParams params;
    // Kept from one update to the next so that its room is not asked for again.
    std::vector<TouchingPair> touching;
};

// Bodies, joints and spaces are ODE's own objects behind our handle types.
static dBodyID odeBody(const RbBody* body)
{
    return reinterpret_cast<dBodyID>(const_cast<RbBody*>(body));
}
static RbBody* ourBody(dBodyID body) { return reinterpret_cast<RbBody*>(body); }
static dSpaceID odeSpace(RbSpace* space) { return reinterpret_cast<dSpaceID>(space); }
static RbWorld* worldOf(dBodyID body) { return static_cast<RbWorld*>(dBodyGetData(body)); }

static int constraintRoom(const RbWorld* world)
{
    const int joints = static_cast<int>(world->joints.size());
    return std::max(0, world->maxConstraints - joints - world->contacts);
}

// ODE uses the memory it asks for without looking: what it cannot get ends the process.
static void* checkedAlloc(dsizeint size)
{
    void* memory = std::malloc(size);
    if (memory == nullptr && size > 0) {
        outOfMemoryExit();
    }
    return memory;
}

static void* checkedRealloc(void* memory, dsizeint, dsizeint newSize)
{
    void* moved = std::realloc(memory, newSize);
    if (moved == nullptr && newSize > 0) {
        outOfMemoryExit();
    }
    return moved;
}

void rbStartup()
{
    if (startupCount++ == 0) {
        dSetAllocHandler(checkedAlloc);
        dSetReallocHandler(checkedRealloc);
        dInitODE2(0);
        dAllocateODEDataForThread(dAllocateMaskAll);
    }
}

void rbShutdown()
{
    if (startupCount > 0 && --startupCount == 0) {
        dCloseODE();
    }
}

// ---- World --------------------------------------------------------------------------

RbWorld* rbWorldCreate(int maxBodies, int maxConstraints)
{
    RbWorld* world = new RbWorld;
    world->id = dWorldCreate();
    world->maxBodies = std::max(0, maxBodies);
    world->maxConstraints = std::max(0, maxConstraints);
    dWorldSetQuickStepNumIterations(world->id, kSolverIterations);
    // Only the caller enables a body, and nothing disables one: a body at rest must
    // keep its contacts and joints.
    dWorldSetAutoDisableFlag(world->id, 0);
    dWorldSetContactSurfaceLayer(world->id, kContactSurfaceLayer);
    dWorldSetContactMaxCorrectingVel(world->id, kContactMaxCorrectingVelocity);
    dRandSetSeed(kSolverSeed);
    return world;
}

void rbWorldDestroy(RbWorld* world)
{
    if (world == nullptr) {
        return;
    }
    dWorldDestroy(world->id);
    for (RbJoint* joint : world->joints) {
        delete joint;
    }
    delete world;
}

void rbWorldSetGravity(RbWorld* world, float x, float y, float z)
{
    if (world != nullptr && finite3(x, y, z)) {
        dWorldSetGravity(world->id, x, y, z);
    }
}

static void attachMovingSides(RbJoint* joint, bool anchorsChanged);

void rbWorldStep(RbWorld* world, float dt)
{
    if (world == nullptr || !finite(dt) || !(dt > 0.0f)) {
        return;
    }
    // Bodies may have been enabled or placed since the last step.
    for (RbJoint* joint : world->joints) {
        attachMovingSides(joint, false);
    }
    dWorldQuickStep(world->id, dt);
}

// ---- Bodies -------------------------------------------------------------------------

RbBody* rbBodyCreate(RbWorld* world)
{
    if (world == nullptr) {
        return nullptr;
    }
    if (world->bodies >= world->maxBodies) {
        fatalExit(stderr, 3, "MeFatalError{%d}: %s", kPoolErrorNumber, kNoBodiesMessage);
    }
    // ODE's new body already sits at the origin with identity orientation and mass 1.
    dBodyID body = dBodyCreate(world->id);
    dBodySetData(body, world);
    dBodyDisable(body);
    ++world->bodies;
    return ourBody(body);
}

void rbBodyDestroy(RbBody* body)
{
    if (body == nullptr) {
        return;
    }
    RbWorld* world = worldOf(odeBody(body));
    for (RbJoint* joint : world->joints) {
        if (joint->sides[0] == odeBody(body) || joint->sides[1] == odeBody(body)) {
            joint->sides[0] = nullptr;
            joint->sides[1] = nullptr;
            attachMovingSides(joint, false);
        }
    }
    --world->bodies;
    dBodyDestroy(odeBody(body));
}

void rbBodySetPosition(RbBody* body, float x, float y, float z)
{
    if (body != nullptr && finite3(x, y, z)) {
        dBodySetPosition(odeBody(body), x, y, z);
    }
}

void rbBodySetMass(RbBody* body, float mass)
{
    if (body == nullptr || !finite(mass) || mass <= 0.0f) {
        return;
    }
    dMass m;
    dBodyGetMass(odeBody(body), &m);
    dMassAdjust(&m, mass);
    dBodySetMass(odeBody(body), &m);
}

void rbBodySetOrientation(RbBody* body, float w, float x, float y, float z)
{
    if (body == nullptr || !finite(w) || !finite3(x, y, z)) {
        return;
    }
    const double length = std::sqrt(double(w) * w + double(x) * x + double(y) * y + double(z) * z);
    if (!(length > 1e-12) || !std::isfinite(length)) {
        return;
    }
    const dQuaternion q = {w / length, x / length, y / length, z / length};
    dBodySetQuaternion(odeBody(body), q);
}

void rbBodySetLinearVelocity(RbBody* body, float x, float y, float z)
{
    if (body != nullptr && finite3(x, y, z)) {
        dBodySetLinearVel(odeBody(body), x, y, z);
    }
}

void rbBodySetAngularVelocity(RbBody* body, float x, float y, float z)
{
    if (body != nullptr && finite3(x, y, z)) {
        dBodySetAngularVel(odeBody(body), x, y, z);
    }
}

bool rbBodyIsEnabled(const RbBody* body)
{
    return body != nullptr && dBodyIsEnabled(odeBody(body)) != 0;
}

void rbBodyEnable(RbBody* body)
{
    if (body != nullptr) {
        dBodyEnable(odeBody(body));
    }
}

void rbBodyTransform(const RbBody* body, float out[16])
{
    if (body == nullptr) {
        identity16(out);
        return;
    }
    glFromOde(dBodyGetPosition(odeBody(body)), dBodyGetRotation(odeBody(body)), out);
}

Vec3f rbBodyPosition(const RbBody* body)
{
    if (body == nullptr) {
        return Vec3f();
    }
    const dReal* p = dBodyGetPosition(odeBody(body));
    return Vec3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
}

// ---- Joints -------------------------------------------------------------------------

// A side's point in world coordinates, where its body is now.
static void worldPoint(const RbJoint* joint, int side, dVector3 out)
{
    const dReal* p = joint->points[side];
    if (joint->sides[side] == nullptr) {
        out[0] = p[0];
        out[1] = p[1];
        out[2] = p[2];
        return;
    }
    dBodyGetRelPointPos(joint->sides[side], p[0], p[1], p[2], out);
}

// Attaches the joint in ODE to the enabled bodies of its sides; the anchors are set
// again when the attachment changes or the caller says they did. A still side's point
// is taken anew every time: its body may have been placed since the last step.
static void attachMovingSides(RbJoint* joint, bool anchorsChanged)
{
    int moving[2] = {-1, -1};
    int count = 0;
    for (int side = 0; side < 2; ++side) {
        if (joint->sides[side] != nullptr && dBodyIsEnabled(joint->sides[side])) {
            moving[count++] = side;
        }
    }
    dBodyID body1 = count > 0 ? joint->sides[moving[0]] : nullptr;
    dBodyID body2 = count > 1 ? joint->sides[moving[1]] : nullptr;
    if (anchorsChanged || body1 != joint->attached[0] || body2 != joint->attached[1]) {
        dJointAttach(joint->id, body1, body2);
        joint->attached[0] = body1;
        joint->attached[1] = body2;
        if (body1 != nullptr) {
            dVector3 point;
            worldPoint(joint, moving[0], point);
            dJointSetBallAnchor(joint->id, point[0], point[1], point[2]);
        }
        if (body2 != nullptr) {
            // ODE takes the second anchor as given, here in body2's frame.
            const dReal* local = joint->points[moving[1]];
            dJointSetBallAnchor2(joint->id, local[0], local[1], local[2]);
        }
    }
    if (body1 != nullptr && body2 == nullptr) {
        // With no body2 ODE takes the second anchor in world coordinates, and leaves
        // body1's own point as it is; dJointSetBallAnchor would move that too.
        dVector3 point;
        worldPoint(joint, 1 - moving[0], point);
        dJointSetBallAnchor2(joint->id, point[0], point[1], point[2]);
    }
}

RbJoint* rbJointCreate(RbWorld* world, RbBody* a, RbBody* b)
{
    if (world == nullptr) {
        return nullptr;
    }
    if (constraintRoom(world) == 0) {
        fatalExit(stderr, 3, "MeFatalError{%d}: %s", kPoolErrorNumber, kNoConstraintsMessage);
    }
    RbJoint* joint = new RbJoint;
    joint->id = dJointCreateBall(world->id, nullptr);
    joint->world = world;
    // A body of another world cannot be joined; a body joined to itself is no constraint.
    dBodyID first = (a != nullptr && worldOf(odeBody(a)) == world) ? odeBody(a) : nullptr;
    dBodyID second = (b != nullptr && worldOf(odeBody(b)) == world) ? odeBody(b) : nullptr;
    if (first == second) {
        first = nullptr;
        second = nullptr;
    }
    joint->sides[0] = first;
    joint->sides[1] = second;
    dJointDisable(joint->id);
    world->joints.push_back(joint);
    rbJointSetPoint(joint, 0.0f, 0.0f, 0.0f);
    return joint;
}

void rbJointSetPoint(RbJoint* joint, float x, float y, float z)
{
    if (joint == nullptr || !finite3(x, y, z)) {
        return;
    }
    for (int side = 0; side < 2; ++side) {
        dReal* point = joint->points[side];
        if (joint->sides[side] != nullptr) {
            dBodyGetPosRelPoint(joint->sides[side], x, y, z, point);
        } else {
            point[0] = x;
            point[1] = y;
            point[2] = z;
        }
    }
    attachMovingSides(joint, true);
}

void rbJointEnable(RbJoint* joint)
{
    if (joint != nullptr) {
        dJointEnable(joint->id);
    }
}

void rbJointDestroy(RbJoint* joint)
{
    if (joint == nullptr) {
        return;
    }
    std::vector<RbJoint*>& joints = joint->world->joints;
    joints.erase(std::remove(joints.begin(), joints.end(), joint), joints.end());
    dJointDestroy(joint->id);
    delete joint;
}

// ---- Shapes and collision models -----------------------------------------------------

static float size(float v) { return finite(v) ? std::fabs(v) : 0.0f; }

RbShape rbBoxShape(float sx, float sy, float sz)
{
    RbShape shape;
    shape.kind = RbShapeKind::Box;
    shape.extents = Vec3f(size(sx), size(sy), size(sz));
    return shape;
}

RbShape rbSphereShape(float radius)
{
    RbShape shape;
    shape.kind = RbShapeKind::Sphere;
    shape.radius = size(radius);
    return shape;
}

RbShape rbPlaneShape()
{
    RbShape shape;
    shape.kind = RbShapeKind::Plane;
    return shape;
}

RbModel* rbModelCreate(const RbShape& shape)
{
    RbModel* model = new RbModel;
    model->kind = shape.kind;
    switch (shape.kind) {
    case RbShapeKind::Box:
        model->geom = dCreateBox(nullptr, size(shape.extents.x), size(shape.extents.y),
                                 size(shape.extents.z));
        break;
    case RbShapeKind::Sphere:
        model->geom = dCreateSphere(nullptr, size(shape.radius));
        break;
    case RbShapeKind::Plane:
        model->geom = dCreatePlane(nullptr, 0, 0, 1, 0);
        break;
    }
    dGeomSetData(model->geom, model);
    return model;
}

static void forgetPartner(RbModel* model, RbModel* partner)
{
    std::vector<RbModel*>& list = model->disabledPartners;
    list.erase(std::remove(list.begin(), list.end(), partner), list.end());
}

void rbModelDestroy(RbModel* model)
{
    if (model == nullptr) {
        return;
    }
    for (RbModel* partner : model->disabledPartners) {
        forgetPartner(partner, model);
    }
    dGeomDestroy(model->geom);
    delete model;
}

static void applyRelative(RbModel* model)
{
    if (!model->hasRelative || dGeomGetBody(model->geom) == nullptr) {
        return;
    }
    dMatrix3 rotation;
    rotationFromGl(model->relative, rotation);
    dGeomSetOffsetRotation(model->geom, rotation);
    dGeomSetOffsetPosition(model->geom, model->relative[12], model->relative[13],
                           model->relative[14]);
}

void rbModelSetBody(RbModel* model, RbBody* body)
{
    if (model == nullptr || model->kind == RbShapeKind::Plane) {
        return;
    }
    dGeomSetBody(model->geom, odeBody(body));
    // ODE drops an offset when the body changes.
    applyRelative(model);
}

RbBody* rbModelBody(const RbModel* model)
{
    return model == nullptr ? nullptr : ourBody(dGeomGetBody(model->geom));
}

void rbModelSetTransform(RbModel* model, const float transform[16])
{
    if (model == nullptr || !finite16(transform)) {
        return;
    }
    if (model->kind == RbShapeKind::Plane) {
        // Local z is the normal and the origin lies on the plane: n . x = n . origin.
        const double nx = transform[8];
        const double ny = transform[9];
        const double nz = transform[10];
        const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (!(length > 1e-12) || !std::isfinite(length)) {
            return;
        }
        const double d = (nx * transform[12] + ny * transform[13] + nz * transform[14]) / length;
        dGeomPlaneSetParams(model->geom, nx / length, ny / length, nz / length, d);
        std::copy(transform, transform + 16, model->planeTransform);
        return;
    }
    if (dGeomGetBody(model->geom) != nullptr) {
        return;
    }
    dMatrix3 rotation;
    rotationFromGl(transform, rotation);
    dGeomSetRotation(model->geom, rotation);
    dGeomSetPosition(model->geom, transform[12], transform[13], transform[14]);
}

void rbModelSetRelativeTransform(RbModel* model, const float matrix[16])
{
    if (model == nullptr || model->kind == RbShapeKind::Plane || !finite16(matrix)) {
        return;
    }
    std::copy(matrix, matrix + 16, model->relative);
    model->hasRelative = true;
    applyRelative(model);
}

void rbModelTransform(const RbModel* model, float out[16])
{
    if (model == nullptr) {
        identity16(out);
        return;
    }
    if (model->kind == RbShapeKind::Plane) {
        std::copy(model->planeTransform, model->planeTransform + 16, out);
        return;
    }
    glFromOde(dGeomGetPosition(model->geom), dGeomGetRotation(model->geom), out);
}

void rbModelFreeze(RbModel* model)
{
    if (model != nullptr) {
        model->frozen = true;
    }
}

static bool pairDisabled(const RbModel* a, const RbModel* b)
{
    const std::vector<RbModel*>& list = a->disabledPartners;
    return std::find(list.begin(), list.end(), b) != list.end();
}

void rbModelsDisablePair(RbModel* a, RbModel* b)
{
    if (a == nullptr || b == nullptr || a == b || pairDisabled(a, b)) {
        return;
    }
    a->disabledPartners.push_back(b);
    b->disabledPartners.push_back(a);
}

void rbModelsEnablePair(RbModel* a, RbModel* b)
{
    if (a == nullptr || b == nullptr) {
        return;
    }
    forgetPartner(a, b);
    forgetPartner(b, a);
}

// ---- Space and bridge ---------------------------------------------------------------

RbSpace* rbSpaceCreate(unsigned axisMask)
{
    // ODE's sorting space sorts on the first axis of its order and tests the others
    // on every candidate, so the mask picks the sorting axis.
    static const int kAxisOrders[8] = {
        dSAP_AXES_XYZ,  // none given: all three
        dSAP_AXES_XYZ,  // x
        dSAP_AXES_YXZ,  // y
        dSAP_AXES_XYZ,  // x, y
        dSAP_AXES_ZXY,  // z
        dSAP_AXES_XZY,  // x, z
        dSAP_AXES_YZX,  // y, z
        dSAP_AXES_XYZ,  // x, y, z
    };
    dSpaceID space = dSweepAndPruneSpaceCreate(nullptr, kAxisOrders[axisMask & 7u]);
    // The space must not destroy the models: they belong to their handles.
    dSpaceSetCleanup(space, 0);
    return reinterpret_cast<RbSpace*>(space);
}

void rbSpaceDestroy(RbSpace* space)
{
    if (space != nullptr) {
        dSpaceDestroy(odeSpace(space));
    }
}

void rbSpaceInsert(RbSpace* space, RbModel* model)
{
    if (space == nullptr || model == nullptr) {
        return;
    }
    dSpaceID current = dGeomGetSpace(model->geom);
    if (current == odeSpace(space)) {
        return;
    }
    if (current != nullptr) {
        dSpaceRemove(current, model->geom);
    }
    dSpaceAdd(odeSpace(space), model->geom);
}

RbBridge* rbBridgeCreate(RbWorld* world, RbSpace* space)
{
    if (world == nullptr || space == nullptr) {
        return nullptr;
    }
    RbBridge* bridge = new RbBridge;
    bridge->world = world;
    bridge->space = odeSpace(space);
    bridge->contacts = dJointGroupCreate(0);
    return bridge;
}

static void dropContacts(RbBridge* bridge)
{
    dJointGroupEmpty(bridge->contacts);
    bridge->world->contacts -= bridge->contactCount;
    bridge->contactCount = 0;
}

void rbBridgeDestroy(RbBridge* bridge)
{
    if (bridge == nullptr) {
        return;
    }
    dropContacts(bridge);
    dJointGroupDestroy(bridge->contacts);
    delete bridge;
}

RbContactParams* rbBridgeContactParams(RbBridge* bridge)
{
    return bridge == nullptr ? nullptr : &bridge->params;
}

static dReal forceLimit(float limit)
{
    if (!(limit >= 0.0f)) {
        return 0;
    }
    return limit >= FLT_MAX ? dInfinity : dReal(limit);
}

// How our contact parameters become ODE's:
//   friction None          -> mu = 0 (ODE then skips the friction rows)
//   friction OneDirection  -> dContactMu2, mu = frictionLimit1, mu2 = 0
//   friction TwoDirections -> dContactMu2, mu = frictionLimit1, mu2 = frictionLimit2
//     (without dContactApprox1 ODE takes mu and mu2 as force limits, as we do)
//   softness > 0           -> dContactSoftCFM, soft_cfm = softness
//   restitution > 0        -> dContactBounce, bounce = restitution, bounce_vel = 0
static dSurfaceParameters surfaceOf(const RbContactParams& params)
{
    dSurfaceParameters surface = {};
    switch (params.friction) {
    case RbFriction::None:
        surface.mu = 0;
        break;
    case RbFriction::OneDirection:
        surface.mode |= dContactMu2;
        surface.mu = forceLimit(params.frictionLimit1);
        surface.mu2 = 0;
        break;
    case RbFriction::TwoDirections:
        surface.mode |= dContactMu2;
        surface.mu = forceLimit(params.frictionLimit1);
        surface.mu2 = forceLimit(params.frictionLimit2);
        break;
    }
    if (finite(params.softness) && params.softness > 0.0f) {
        surface.mode |= dContactSoftCFM;
        surface.soft_cfm = params.softness;
    }
    if (finite(params.restitution) && params.restitution > 0.0f) {
        surface.mode |= dContactBounce;
        surface.bounce = std::min(params.restitution, 1.0f);
        surface.bounce_vel = 0;
    }
    return surface;
}

struct PairPass {
    RbBridge* bridge = nullptr;
    std::vector<TouchingPair>* pairs = nullptr;
};

static bool takesPart(dBodyID body, const RbWorld* world)
{
    return body == nullptr || (dBodyIsEnabled(body) && worldOf(body) == world);
}

static void collidePair(void* data, dGeomID g1, dGeomID g2)
{
    PairPass* pass = static_cast<PairPass*>(data);
    const RbWorld* world = pass->bridge->world;
    const RbModel* m1 = static_cast<const RbModel*>(dGeomGetData(g1));
    const RbModel* m2 = static_cast<const RbModel*>(dGeomGetData(g2));
    if (m1 == nullptr || m2 == nullptr || (m1->frozen && m2->frozen) || pairDisabled(m1, m2)) {
        return;
    }
    dBodyID b1 = dGeomGetBody(g1);
    dBodyID b2 = dGeomGetBody(g2);
    // Two static models, or two of one body, have nothing to push apart; a disabled
    // body is out of the simulation altogether and must not be woken.
    if (b1 == b2 || !takesPart(b1, world) || !takesPart(b2, world)) {
        return;
    }
    TouchingPair pair;
    pair.count = dCollide(g1, g2, kMaxContactsPerPair, pair.points, sizeof(dContactGeom));
    if (pair.count > 0) {
        pair.bodies[0] = b1;
        pair.bodies[1] = b2;
        pass->pairs->push_back(pair);
    }
}

static bool isStatic(const TouchingPair& pair)
{
    return pair.bodies[0] == nullptr || pair.bodies[1] == nullptr;
}

static void makeContact(RbBridge* bridge, const dSurfaceParameters& surface, const TouchingPair& pair,
                        int point)
{
    dContact contact = {};
    contact.surface = surface;
    contact.geom = pair.points[point];
    dJointID joint = dJointCreateContact(bridge->world->id, bridge->contacts, &contact);
    dJointAttach(joint, pair.bodies[0], pair.bodies[1]);
    ++bridge->world->contacts;
    ++bridge->contactCount;
}

int rbBridgeUpdate(RbBridge* bridge)
{
    if (bridge == nullptr) {
        return 0;
    }
    dropContacts(bridge);
    std::vector<TouchingPair>& pairs = bridge->touching;
    pairs.clear();
    PairPass pass;
    pass.bridge = bridge;
    pass.pairs = &pairs;
    dSpaceCollide(bridge->space, &pass, collidePair);

    const dSurfaceParameters surface = surfaceOf(bridge->params);
    const RbWorld* world = bridge->world;
    int wanted = 0;
    for (const TouchingPair& pair : pairs) {
        wanted += pair.count;
    }
    const int room = constraintRoom(world);
    // Where all fit they keep the space's order, which the solver's result depends on.
    if (wanted <= room) {
        for (const TouchingPair& pair : pairs) {
            for (int point = 0; point < pair.count; ++point) {
                makeContact(bridge, surface, pair, point);
            }
        }
        return 0;
    }
    // Too many for the pool. A body that loses its contacts with static ground falls
    // through it for good, while two bodies only sink into each other for a while; and
    // one point holds a pair apart where none lets it pass.
    int made = 0;
    for (const bool staticPairs : {true, false}) {
        for (int point = 0; point < kMaxContactsPerPair; ++point) {
            for (const TouchingPair& pair : pairs) {
                if (made < room && isStatic(pair) == staticPairs && point < pair.count) {
                    makeContact(bridge, surface, pair, point);
                    ++made;
                }
            }
        }
    }
    return wanted - made;
}
