#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kit/rigidbody.h"

namespace {

constexpr float kStep = 0.01f;
constexpr float kHalfTurn = 0.70710678f;  // cos and sin of 45 degrees
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The plane's local z turned to world +y: the plane y = 0.
constexpr float kFloorY0[16] = {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1};

void expectMatrixNear(const float* expected, const float* actual, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(expected[i], actual[i], tolerance) << "element " << i;
    }
}

float distance(const Vec3f& a, const Vec3f& b) { return length(a - b); }

// A world, a space and a bridge, with rigid contacts and no friction unless a test
// says otherwise.
class KitScene : public ::testing::Test {
protected:
    void SetUp() override { build(40, 500); }

    void TearDown() override { release(); }

    void build(int maxBodies, int maxConstraints, unsigned axisMask = RbSortX | RbSortY | RbSortZ)
    {
        rbStartup();
        world = rbWorldCreate(maxBodies, maxConstraints);
        space = rbSpaceCreate(axisMask);
        bridge = rbBridgeCreate(world, space);
        rbWorldSetGravity(world, 0.0f, -9.81f, 0.0f);
    }

    void release()
    {
        for (RbModel* model : models) {
            rbModelDestroy(model);
        }
        models.clear();
        rbBridgeDestroy(bridge);
        rbSpaceDestroy(space);
        rbWorldDestroy(world);
        rbShutdown();
    }

    RbModel* addModel(const RbShape& shape, RbBody* body, const float* transform = nullptr)
    {
        RbModel* model = rbModelCreate(shape);
        if (transform != nullptr) {
            rbModelSetTransform(model, transform);
        }
        rbSpaceInsert(space, model);
        rbModelSetBody(model, body);
        models.push_back(model);
        return model;
    }

    RbBody* addBody(float x, float y, float z, bool enabled = true)
    {
        RbBody* body = rbBodyCreate(world);
        rbBodySetPosition(body, x, y, z);
        if (enabled) {
            rbBodyEnable(body);
        }
        return body;
    }

    // A disabled body at (0, 6, 0) and an enabled one at (0, 4, 0), joined at
    // (0, 5, 0) with the disabled one as the first or the second side.
    struct Hanging {
        RbBody* still = nullptr;
        RbBody* hanger = nullptr;
        RbJoint* joint = nullptr;
    };
    Hanging hangBelowDisabledBody(bool disabledFirst)
    {
        Hanging h;
        h.still = addBody(0, 6, 0, false);
        h.hanger = addBody(0, 4, 0);
        h.joint = disabledFirst ? rbJointCreate(world, h.still, h.hanger)
                                : rbJointCreate(world, h.hanger, h.still);
        rbJointSetPoint(h.joint, 0, 5, 0);
        rbJointEnable(h.joint);
        return h;
    }

    void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            rbBridgeUpdate(bridge);
            rbWorldStep(world, kStep);
        }
    }

    RbWorld* world = nullptr;
    RbSpace* space = nullptr;
    RbBridge* bridge = nullptr;
    std::vector<RbModel*> models;
};

// ---- Bodies -------------------------------------------------------------------------

TEST_F(KitScene, NewBodySitsStillAtTheOriginUntilEnabled)
{
    RbBody* body = rbBodyCreate(world);
    EXPECT_FALSE(rbBodyIsEnabled(body));
    float transform[16] = {};
    rbBodyTransform(body, transform);
    expectMatrixNear(kIdentity, transform, 0.0f);

    run(50);
    EXPECT_EQ(rbBodyPosition(body), Vec3f(0, 0, 0));

    rbBodyEnable(body);
    EXPECT_TRUE(rbBodyIsEnabled(body));
    run(100);
    // One second of free fall, give or take the integrator.
    EXPECT_NEAR(rbBodyPosition(body).y, -4.9f, 0.1f);
    EXPECT_FLOAT_EQ(rbBodyPosition(body).x, 0.0f);
}

TEST_F(KitScene, BodyTransformIsTheGLMatrixOfItsPositionAndOrientation)
{
    struct Case {
        const char* name;
        float w, x, y, z;
        float expected[16];
    };
    const Case cases[] = {
        {"identity", 1, 0, 0, 0, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"quarter turn about z", kHalfTurn, 0, 0, kHalfTurn,
         {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}},
        {"quarter turn about x", kHalfTurn, kHalfTurn, 0, 0,
         {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1}},
        {"half turn about y, not normalised", 0, 0, 2, 0,
         {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 1, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RbBody* body = addBody(1, 2, 3, false);
        rbBodySetOrientation(body, c.w, c.x, c.y, c.z);
        float transform[16] = {};
        rbBodyTransform(body, transform);
        expectMatrixNear(c.expected, transform);
        EXPECT_EQ(rbBodyPosition(body), Vec3f(transform[12], transform[13], transform[14]));
        rbBodyDestroy(body);
    }
}

TEST_F(KitScene, ValuesThatODEWouldRejectAreIgnored)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    RbBody* body = addBody(1, 2, 3, false);
    rbBodySetPosition(body, nan, 0, 0);
    rbBodySetOrientation(body, 0, 0, 0, 0);
    rbBodySetOrientation(body, inf, 0, 0, 0);
    rbBodySetLinearVelocity(body, 0, nan, 0);
    rbBodySetAngularVelocity(body, inf, 0, 0);
    for (float mass : {0.0f, -1.0f, nan}) {
        rbBodySetMass(body, mass);
    }
    float transform[16] = {};
    rbBodyTransform(body, transform);
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    expectMatrixNear(expected, transform, 0.0f);

    rbBodyEnable(body);
    for (float dt : {0.0f, -1.0f, nan, inf}) {
        rbWorldStep(world, dt);
    }
    EXPECT_EQ(rbBodyPosition(body), Vec3f(1, 2, 3));

    // Odd sizes, a body joined to itself and a plane without a normal all still run.
    RbModel* box = addModel(rbBoxShape(-1, nan, 2), body);
    addModel(rbSphereShape(-0.5f), nullptr);
    const float flat[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    addModel(rbPlaneShape(), nullptr, flat);
    rbModelSetRelativeTransform(box, flat);
    rbJointEnable(rbJointCreate(world, body, body));
    run(10);
    EXPECT_LT(rbBodyPosition(body).y, 2.0f);

    // None everywhere.
    EXPECT_EQ(rbBodyCreate(nullptr), nullptr);
    EXPECT_EQ(rbJointCreate(nullptr, body, nullptr), nullptr);
    EXPECT_EQ(rbBridgeCreate(nullptr, space), nullptr);
    EXPECT_FALSE(rbBodyIsEnabled(nullptr));
    EXPECT_EQ(rbModelBody(nullptr), nullptr);
    rbBodyTransform(nullptr, transform);
    expectMatrixNear(kIdentity, transform, 0.0f);
    rbModelsDisablePair(nullptr, box);
    rbSpaceInsert(space, nullptr);
    rbBridgeUpdate(nullptr);
    rbWorldStep(nullptr, kStep);
}

// ---- Joints -------------------------------------------------------------------------

TEST_F(KitScene, JoinedBodiesKeepTheirPointInCommonOnceTheJointIsEnabled)
{
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "never enabled");
        RbBody* a = addBody(0, 2, 0);
        RbBody* b = addBody(1, 2, 0);
        RbJoint* joint = rbJointCreate(world, a, b);
        rbJointSetPoint(joint, 0.5f, 2, 0);
        if (enabled) {
            rbJointEnable(joint);
        }
        rbBodySetLinearVelocity(b, 0, 0, 3);
        run(100);
        EXPECT_LT(rbBodyPosition(a).y, 0.0f);
        const float apart = distance(rbBodyPosition(a), rbBodyPosition(b));
        if (enabled) {
            EXPECT_NEAR(apart, 1.0f, 0.01f);
        } else {
            EXPECT_GT(apart, 2.0f);
        }
        rbJointDestroy(joint);
        rbBodyDestroy(a);
        rbBodyDestroy(b);
    }
}

// A hidden model's body: joined to a moving one, it holds it like the world would,
// and does not move itself until it is enabled.
TEST_F(KitScene, DisabledBodyHoldsItsJointPointLikeTheWorldAndNeverMoves)
{
    const Vec3f point(0, 5, 0);  // the joint's point, as hangBelowDisabledBody joins
    struct Case {
        const char* name;
        bool disabledFirst;  // the disabled body is the joint's first side
    };
    const Case cases[] = {{"disabled body second", false}, {"disabled body first", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [still, hanger, joint] = hangBelowDisabledBody(c.disabledFirst);
        float before[16] = {};
        rbBodyTransform(still, before);

        // Two seconds.
        for (int i = 0; i < 200; ++i) {
            run(1);
            ASSERT_NEAR(distance(rbBodyPosition(hanger), point), 1.0f, 0.01f) << "step " << i;
        }
        EXPECT_LT(distance(rbBodyPosition(hanger), Vec3f(0, 4, 0)), 0.02f);
        float after[16] = {};
        rbBodyTransform(still, after);
        expectMatrixNear(before, after, 0.0f);
        EXPECT_FALSE(rbBodyIsEnabled(still));

        // Enabled where it was made, it falls from there and takes the hanger along.
        rbBodyEnable(still);
        run(1);
        EXPECT_NEAR(rbBodyPosition(still).y, 6.0f, 0.01f);
        run(50);
        EXPECT_LT(rbBodyPosition(still).y, 5.0f);
        EXPECT_LT(rbBodyPosition(hanger).y, 3.0f);
        EXPECT_NEAR(distance(rbBodyPosition(still), rbBodyPosition(hanger)), 2.0f, 0.02f);
        rbJointDestroy(joint);
        rbBodyDestroy(still);
        rbBodyDestroy(hanger);
    }
}

// Where a body keeps a point given in its own frame.
Vec3f pointOn(const RbBody* body, const Vec3f& local)
{
    float m[16] = {};
    rbBodyTransform(body, m);
    return Vec3f(m[0] * local.x + m[4] * local.y + m[8] * local.z + m[12],
                 m[1] * local.x + m[5] * local.y + m[9] * local.z + m[13],
                 m[2] * local.x + m[6] * local.y + m[10] * local.z + m[14]);
}

// A hidden model's body placed by the movie takes the joint's point along: the shown
// body hangs from where the hidden one keeps the point now, by its own point as
// joined, and once both move the two points stay together without a jerk.
TEST_F(KitScene, DisabledBodyPlacedElsewhereTakesTheJointPointAlong)
{
    // Joined at (0, 5, 0): one unit below the still body's middle and one above the
    // hanger's, in each body's own frame.
    const Vec3f onStill(0, -1, 0);
    const Vec3f onHanger(0, 1, 0);
    struct Case {
        const char* name;
        bool disabledFirst;  // the disabled body is the joint's first side
        Vec3f place;         // where the still body is then put
        float turnW, turnZ;  // and how it is turned, about z
        Vec3f point;         // where that leaves the joint's point
    };
    const Case cases[] = {
        {"disabled body second, moved 2 aside", false, {2, 6, 0}, 1, 0, {2, 5, 0}},
        {"disabled body first, moved 2 aside", true, {2, 6, 0}, 1, 0, {2, 5, 0}},
        {"disabled body first, turned half round", true, {0, 6, 0}, 0, 1, {0, 7, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [still, hanger, joint] = hangBelowDisabledBody(c.disabledFirst);
        run(20);
        rbBodySetPosition(still, c.place.x, c.place.y, c.place.z);
        rbBodySetOrientation(still, c.turnW, 0, 0, c.turnZ);
        ASSERT_LT(distance(pointOn(still, onStill), c.point), 1e-5f);

        // Two seconds.
        run(199);
        Vec3f last = rbBodyPosition(hanger);
        run(1);
        Vec3f step = rbBodyPosition(hanger) - last;
        EXPECT_LT(distance(pointOn(hanger, onHanger), c.point), 0.01f);
        EXPECT_FALSE(rbBodyIsEnabled(still));
        EXPECT_LT(distance(pointOn(still, onStill), c.point), 1e-5f);

        // Both move from here: the points stay together, and the hanger's step from
        // one step to the next changes no more than gravity and the swing make it.
        rbBodyEnable(still);
        for (int i = 0; i < 50; ++i) {
            last = rbBodyPosition(hanger);
            run(1);
            const Vec3f next = rbBodyPosition(hanger) - last;
            ASSERT_LT(distance(pointOn(hanger, onHanger), pointOn(still, onStill)), 0.01f)
                << "step " << i;
            ASSERT_LT(distance(next, step), 0.01f) << "step " << i;
            step = next;
        }
        rbJointDestroy(joint);
        rbBodyDestroy(still);
        rbBodyDestroy(hanger);
    }
}

// Nothing ODE offers wakes or moves a disabled body behind the caller's back: not a
// chain of joints, not a contact, not a push given while it was disabled.
TEST_F(KitScene, DisabledBodyIsNeitherWokenNorMovedByItsNeighbours)
{
    addModel(rbPlaneShape(), nullptr, kFloorY0);
    // Enabled - disabled - disabled - enabled, each pair joined; the disabled pair
    // also overlaps a falling box, and one of them was given a velocity.
    RbBody* left = addBody(-2, 4, 0);
    RbBody* stillA = addBody(-1, 4, 0, false);
    RbBody* stillB = addBody(1, 4, 0, false);
    RbBody* right = addBody(2, 4, 0);
    addModel(rbBoxShape(1, 1, 1), stillA);
    addModel(rbBoxShape(1, 1, 1), stillB);
    RbBody* faller = addBody(-1, 6, 0);
    addModel(rbBoxShape(1, 1, 1), faller);
    rbBodySetLinearVelocity(stillB, 0, 3, 0);
    RbBody* chain[] = {left, stillA, stillB, right};
    for (int i = 0; i < 3; ++i) {
        RbJoint* joint = rbJointCreate(world, chain[i], chain[i + 1]);
        const Vec3f between = (rbBodyPosition(chain[i]) + rbBodyPosition(chain[i + 1])) * 0.5f;
        rbJointSetPoint(joint, between.x, between.y, between.z);
        rbJointEnable(joint);
    }
    run(200);
    EXPECT_EQ(rbBodyPosition(stillA), Vec3f(-1, 4, 0));
    EXPECT_EQ(rbBodyPosition(stillB), Vec3f(1, 4, 0));
    EXPECT_FALSE(rbBodyIsEnabled(stillA));
    EXPECT_FALSE(rbBodyIsEnabled(stillB));
    EXPECT_NEAR(distance(rbBodyPosition(left), Vec3f(-1.5f, 4, 0)), 0.5f, 0.01f);
    EXPECT_NEAR(distance(rbBodyPosition(right), Vec3f(1.5f, 4, 0)), 0.5f, 0.01f);
    // The faller went through the disabled box to the ground.
    EXPECT_NEAR(rbBodyPosition(faller).y, 0.5f, 0.02f);
}

// ODE can put a body to sleep once it rests; the kit never does, so a body resting on
// the ground stays enabled and keeps its contacts. A guard: a new ODE world starts
// with sleeping off, so this fails only once something switches it on.
TEST_F(KitScene, RestingBodyIsNeverPutToSleep)
{
    addModel(rbPlaneShape(), nullptr, kFloorY0);
    RbBody* box = addBody(0, 0.5f, 0);
    addModel(rbBoxShape(1, 1, 1), box);
    run(1000);
    EXPECT_TRUE(rbBodyIsEnabled(box));
    rbBodySetLinearVelocity(box, 0, 4, 0);
    run(20);
    EXPECT_GT(rbBodyPosition(box).y, 1.0f);
}

// The player steps half of each frame and then 1 ms. In a slow frame a falling box
// sinks deep into the one it lands on; the short step must not throw them apart.
TEST_F(KitScene, ABoxLandingOnAnotherInSlowFramesComesToRestOnIt)
{
    struct Case {
        const char* name;
        std::vector<float> frames;  // seconds, repeated
    };
    const Case cases[] = {
        {"60 frames a second", {1.0f / 60.0f}},
        {"20 frames a second", {0.05f}},
        {"10 frames a second, the longest step", {0.1f}},
        {"slow and fast frames in turn", {0.1f, 0.002f}},
    };
    constexpr float kHigh = 0.2467f;  // a brick of three plates
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        build(40, 500);
        RbContactParams* params = rbBridgeContactParams(bridge);
        params->friction = RbFriction::TwoDirections;
        params->frictionLimit1 = 30;
        params->frictionLimit2 = 30;
        params->softness = 0.0005f;
        addModel(rbPlaneShape(), nullptr, kFloorY0);
        RbBody* bottom = addBody(0, kHigh / 2, 0);
        rbBodySetMass(bottom, 2);
        addModel(rbBoxShape(0.8f, kHigh, 0.8f), bottom);
        // Dropped from a unit up, turned a quarter about y.
        RbBody* top = addBody(0, 1, 0);
        rbBodySetOrientation(top, kHalfTurn, 0, kHalfTurn, 0);
        addModel(rbBoxShape(0.4f, kHigh, 0.8f), top);
        for (int i = 0; i < 400; ++i) {
            const float frame = c.frames[std::size_t(i) % c.frames.size()];
            for (float step : {frame / 2, 0.001f}) {
                rbBridgeUpdate(bridge);
                rbWorldStep(world, step);
            }
        }
        EXPECT_LT(distance(rbBodyPosition(bottom), Vec3f(0, kHigh / 2, 0)), 0.02f);
        EXPECT_LT(distance(rbBodyPosition(top), Vec3f(0, kHigh * 1.5f, 0)), 0.05f);
    }
}

TEST_F(KitScene, JointOnADestroyedBodyHoldsNothing)
{
    RbBody* hanger = addBody(1, 5, 0);
    RbBody* gone = addBody(0, 5, 0, false);
    RbJoint* joint = rbJointCreate(world, hanger, gone);
    rbJointSetPoint(joint, 0, 5, 0);
    rbJointEnable(joint);
    run(10);
    rbBodyDestroy(gone);
    run(100);
    EXPECT_LT(rbBodyPosition(hanger).y, 1.0f);
    rbJointDestroy(joint);
}

// ---- Collision models ---------------------------------------------------------------

TEST_F(KitScene, PlaneIsZZeroOfItsTransformSolidBelow)
{
    struct Case {
        const char* name;
        float transform[16];
        Vec3f gravity;
        Vec3f start;
        Vec3f rest;  // a sphere of radius 0.5 resting on the plane
    };
    const Case cases[] = {
        {"turned to y = 0", {1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}, {0, -9.81f, 0},
         {0, 2, 0}, {0, 0.5f, 0}},
        {"raised to z = 1", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 7, 1, 1}, {0, 0, -9.81f},
         {0, 0, 3}, {0, 0, 1.5f}},
        {"facing +x through x = 2", {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 2, 5, 5, 1},
         {-9.81f, 0, 0}, {4, 5, 5}, {2.5f, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        build(40, 500);
        rbWorldSetGravity(world, c.gravity.x, c.gravity.y, c.gravity.z);
        addModel(rbPlaneShape(), nullptr, c.transform);
        RbBody* ball = addBody(c.start.x, c.start.y, c.start.z);
        addModel(rbSphereShape(0.5f), ball);
        run(300);
        EXPECT_LT(distance(rbBodyPosition(ball), c.rest), 0.02f);
        float placed[16] = {};
        rbModelTransform(models[0], placed);
        expectMatrixNear(c.transform, placed, 0.0f);
    }
}

TEST_F(KitScene, RelativeModelIsTheBodyTransformTimesItsMatrix)
{
    // Body: a quarter turn about z at (5, 0, 0). Matrix: a quarter turn about x at
    // (1, 2, 3). The product takes x to y, y to z, z to x, and sits at (3, 1, 3).
    const float matrix[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 1, 2, 3, 1};
    const float expected[16] = {0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 3, 1, 3, 1};
    for (bool matrixFirst : {true, false}) {
        SCOPED_TRACE(matrixFirst ? "matrix before body" : "body before matrix");
        RbBody* body = addBody(5, 0, 0, false);
        rbBodySetOrientation(body, kHalfTurn, 0, 0, kHalfTurn);
        RbModel* model = rbModelCreate(rbBoxShape(1, 1, 1));
        models.push_back(model);
        if (matrixFirst) {
            rbModelSetRelativeTransform(model, matrix);
            rbModelSetBody(model, body);
        } else {
            rbModelSetBody(model, body);
            rbModelSetRelativeTransform(model, matrix);
        }
        EXPECT_EQ(rbModelBody(model), body);
        // A model that follows a body cannot be placed by hand.
        rbModelSetTransform(model, kIdentity);
        float transform[16] = {};
        rbModelTransform(model, transform);
        expectMatrixNear(expected, transform);

        rbBodySetPosition(body, 0, 0, 0);
        rbModelTransform(model, transform);
        EXPECT_NEAR(transform[12], -2.0f, 1e-5f);
        EXPECT_NEAR(transform[13], 1.0f, 1e-5f);
        EXPECT_NEAR(transform[14], 3.0f, 1e-5f);
    }
}

// A ball dropped onto a static slab, in every way a pair can be switched off or on.
TEST_F(KitScene, PairsThatAreDisabledOrBothFrozenGetNoContact)
{
    enum class Setup { Plain, Disabled, DisabledThenEnabled, BothFrozen, SlabFrozen };
    struct Case {
        const char* name;
        Setup setup;
        bool collides;
    };
    const Case cases[] = {
        {"plain pair", Setup::Plain, true},
        {"disabled pair", Setup::Disabled, false},
        {"disabled, then enabled again", Setup::DisabledThenEnabled, true},
        {"both frozen", Setup::BothFrozen, false},
        {"only the slab frozen", Setup::SlabFrozen, true},
    };
    const float slabPlace[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RbModel* slab = addModel(rbBoxShape(2, 1, 2), nullptr, slabPlace);
        RbBody* body = addBody(0, 3, 0);
        RbModel* ball = addModel(rbSphereShape(0.5f), body);
        if (c.setup == Setup::Disabled || c.setup == Setup::DisabledThenEnabled) {
            rbModelsDisablePair(ball, slab);
            rbModelsDisablePair(slab, ball);
        }
        if (c.setup == Setup::DisabledThenEnabled) {
            rbModelsEnablePair(slab, ball);
        }
        if (c.setup == Setup::BothFrozen || c.setup == Setup::SlabFrozen) {
            rbModelFreeze(slab);
        }
        if (c.setup == Setup::BothFrozen) {
            rbModelFreeze(ball);
        }
        run(200);
        if (c.collides) {
            EXPECT_NEAR(rbBodyPosition(body).y, 1.0f, 0.02f);
        } else {
            EXPECT_LT(rbBodyPosition(body).y, -5.0f);
        }
        rbModelDestroy(ball);
        rbModelDestroy(slab);
        models.clear();
        rbBodyDestroy(body);
    }
}

TEST_F(KitScene, DisabledBodyTakesPartInNoContactAndIsNotWoken)
{
    addModel(rbPlaneShape(), nullptr, kFloorY0);
    // Sunk into the ground and overlapping the falling box: any contact would move it.
    RbBody* sleeper = addBody(0, 0.3f, 0, false);
    addModel(rbBoxShape(1, 1, 1), sleeper);
    RbBody* faller = addBody(0.2f, 3, 0);
    addModel(rbBoxShape(1, 1, 1), faller);
    float before[16] = {};
    rbBodyTransform(sleeper, before);
    run(300);
    float after[16] = {};
    rbBodyTransform(sleeper, after);
    expectMatrixNear(before, after, 0.0f);
    EXPECT_FALSE(rbBodyIsEnabled(sleeper));
    EXPECT_NEAR(rbBodyPosition(faller).y, 0.5f, 0.02f);
}

TEST_F(KitScene, EveryAxisMaskFindsTouchingPairs)
{
    for (unsigned mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE("mask " + std::to_string(mask));
        release();
        build(40, 500, mask);
        addModel(rbPlaneShape(), nullptr, kFloorY0);
        RbBody* ball = addBody(0, 2, 0);
        addModel(rbSphereShape(0.5f), ball);
        run(200);
        EXPECT_NEAR(rbBodyPosition(ball).y, 0.5f, 0.02f);
    }
}

// Friction limits are forces, not coefficients: a heavy box slides on against them.
TEST_F(KitScene, FrictionLimitBoundsTheForceOfEachContact)
{
    struct Case {
        const char* name;
        RbFriction friction;
        float mass;
        float minSlide;
        float maxSlide;
    };
    const Case cases[] = {
        {"frictionless", RbFriction::None, 100, 0.97f, 1.03f},
        // Four corners of 30 each slow 100 by 1.2 per second: 0.85 in half a second.
        {"heavy box", RbFriction::TwoDirections, 100, 0.75f, 0.95f},
        {"light box stops at once", RbFriction::TwoDirections, 1, -0.05f, 0.1f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        build(40, 500);
        RbContactParams* params = rbBridgeContactParams(bridge);
        params->friction = c.friction;
        params->frictionLimit1 = 30;
        params->frictionLimit2 = 30;
        addModel(rbPlaneShape(), nullptr, kFloorY0);
        RbBody* box = addBody(0, 0.49f, 0);
        rbBodySetMass(box, c.mass);
        addModel(rbBoxShape(1, 1, 1), box);
        run(20);
        const float start = rbBodyPosition(box).x;
        rbBodySetLinearVelocity(box, 2, 0, 0);
        run(50);
        const float slide = rbBodyPosition(box).x - start;
        EXPECT_GE(slide, c.minSlide);
        EXPECT_LE(slide, c.maxSlide);
    }
}

// ---- Pools --------------------------------------------------------------------------

using KitPoolsDeathTest = KitScene;

TEST_F(KitPoolsDeathTest, EmptyBodyPoolEndsTheProcess)
{
    release();
    build(2, 500);
    EXPECT_EXIT(
        {
            rbBodyCreate(world);
            rbBodyCreate(world);
            std::fprintf(stderr, "two made\n");
            rbBodyCreate(world);
        },
        ::testing::ExitedWithCode(3),
        "^two made\nMeFatalError\\{1\\}: No free bodies left in pool - increase max number of "
        "bodies\\.\n$");
}

// A box sunk flat into the ground touches it in four corners: four contacts per update.
TEST_F(KitPoolsDeathTest, JointsTakeTheirPlaceFirstAndContactsTheRest)
{
    const char* kNoConstraints =
        "MeFatalError\\{1\\}: No free constraints left in pool - increase max number of "
        "constraints\\.\n$";
    release();
    build(40, 4);
    addModel(rbPlaneShape(), nullptr, kFloorY0);
    RbBody* box = addBody(0, 0.45f, 0);
    addModel(rbBoxShape(1, 1, 1), box);

    // Each update drops the contacts of the one before.
    run(100);
    EXPECT_NEAR(rbBodyPosition(box).y, 0.5f, 0.02f);

    rbBodySetPosition(box, 0, 0.45f, 0);
    EXPECT_EQ(rbBridgeUpdate(bridge), 0);
    EXPECT_EXIT(rbJointCreate(world, box, nullptr), ::testing::ExitedWithCode(3), kNoConstraints);

    rbBodySetPosition(box, 0, 5, 0);
    EXPECT_EQ(rbBridgeUpdate(bridge), 0);
    RbJoint* joint = rbJointCreate(world, nullptr, nullptr);
    rbBodySetPosition(box, 0, 0.45f, 0);
    EXPECT_EQ(rbBridgeUpdate(bridge), 1) << "three corners fit beside the joint";

    // A destroyed joint gives its place back.
    rbJointDestroy(joint);
    EXPECT_EQ(rbBridgeUpdate(bridge), 0);
}

// Bricks dropped into one spot touch each other many times over: far more contact
// points than the pool holds. The simulation goes on with the points that fit.
TEST_F(KitScene, ACrowdBeyondTheConstraintPoolStepsOnAndStaysOnTheGround)
{
    constexpr int kBoxes = 12;
    constexpr float kHigh = 0.24f;
    constexpr float kRest = kHigh / 2;  // the middle of a box lying on the ground
    struct Case {
        const char* name;
        int constraints;
    };
    const Case cases[] = {
        {"room for the ground's points only", kBoxes * 4},
        {"room for the ground's and a few more", kBoxes * 4 + 20},
        {"room for less than the ground's", kBoxes * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        models.clear();
        build(40, c.constraints);
        RbContactParams* params = rbBridgeContactParams(bridge);
        params->friction = RbFriction::TwoDirections;
        params->frictionLimit1 = 30;
        params->frictionLimit2 = 30;
        addModel(rbPlaneShape(), nullptr, kFloorY0);
        std::vector<RbBody*> boxes;
        for (int i = 0; i < kBoxes; ++i) {
            boxes.push_back(addBody(0.01f * float(i), 0.1f + 0.05f * float(i), 0));
            addModel(rbBoxShape(1.6f, kHigh, 1.6f), boxes.back());
        }
        int leftOut = 0;
        std::vector<float> lowest(boxes.size(), std::numeric_limits<float>::infinity());
        for (int step = 0; step < 1000; ++step) {
            leftOut = std::max(leftOut, rbBridgeUpdate(bridge));
            rbWorldStep(world, step % 2 == 0 ? 0.05f : 0.001f);
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                lowest[i] = std::min(lowest[i], rbBodyPosition(boxes[i]).y);
            }
        }
        EXPECT_GT(leftOut, 0) << "the crowd never outgrew the pool";
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Vec3f p = rbBodyPosition(boxes[i]);
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
            // Fallen through the ground, a box would be far below it after 25 s.
            EXPECT_GT(p.y, -1.0f) << "box " << i;
            EXPECT_LT(std::fabs(p.x) + std::fabs(p.z), 50.0f) << "box " << i;
            // The ground pushes a sunken box back up, so only the way down shows a box
            // that lost its ground points for a while. One that keeps them sinks at most
            // as far as it falls in a long step before its contact is found: from 0.65
            // up, 3.6 a second for 0.05 s, 0.18; never its own height.
            EXPECT_GT(lowest[i], kRest - kHigh) << "box " << i << " sank that low on the way";
        }
    }
}

// Columns of boxes, each sunk 0.5 mm into what it stands on (within the contacts'
// surface layer, so no contact pushes back) and moving down at a unit a second, with
// a pool that holds fewer points than touch. After one update and one step, every
// bottom box is stopped or nearly: the ground's pairs come first, and one point of
// every one of them before a second of any.
//
// What a box keeps of its downward speed (gravity's pull in the step included), from
// the impulse at its points, with unit inertia per unit mass: with no point, all of
// it; with one corner, which then stops while the box turns about it, k / (1 + k),
// k being half the width squared plus half the depth squared: 0.07 for a box 0.4
// across, 0.82 for one 3 across; with three or four corners, nothing.
TEST_F(KitScene, AShortPoolServesTheGroundFirstAndOnePointOfEveryPairBeforeASecond)
{
    constexpr float kSunk = 0.0005f;
    constexpr float kSpeed = 1.0f;
    constexpr float kHigh = 0.24f;
    constexpr float kMostKept = 0.3f;
    struct Case {
        const char* name;
        int columns;  // side by side, a unit apart
        int high;     // boxes in each column
        float width;  // of every box, across and deep
        int room;     // constraints
    };
    const Case cases[] = {
        {"a row of narrow boxes, room for one ground point each", 4, 1, 0.4f, 4},
        {"a row of narrow boxes with one on each, room for one ground point each", 4, 2, 0.4f, 4},
        {"a pile of wide boxes, room for the bottom one's ground points", 1, 5, 3.0f, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release();
        models.clear();
        build(40, c.room);
        addModel(rbPlaneShape(), nullptr, kFloorY0);
        std::vector<RbBody*> bottoms;
        std::vector<float> before;
        for (int column = 0; column < c.columns; ++column) {
            for (int level = 0; level < c.high; ++level) {
                const float y = kHigh / 2 - kSunk + float(level) * (kHigh - kSunk);
                RbBody* box = addBody(float(column) * (c.width + 1.0f), y, 0);
                rbBodySetLinearVelocity(box, 0, -kSpeed, 0);
                addModel(rbBoxShape(c.width, kHigh, c.width), box);
                if (level == 0) {
                    bottoms.push_back(box);
                    before.push_back(y);
                }
            }
        }
        EXPECT_GT(rbBridgeUpdate(bridge), 0) << "every point fit";
        rbWorldStep(world, kStep);
        const float downward = kSpeed + 9.81f * kStep;
        for (std::size_t i = 0; i < bottoms.size(); ++i) {
            const float kept = (before[i] - rbBodyPosition(bottoms[i]).y) / kStep / downward;
            EXPECT_LT(kept, kMostKept) << "bottom box " << i;
        }
    }
}

}  // namespace
