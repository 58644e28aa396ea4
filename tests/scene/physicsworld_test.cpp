/*
 * Tests the rigid-body world: start-up and shutdown, adding boxes, spheres and joints, stepping,
 * and the fixed pools. Bodies and collision models share one run of indices. An attached model
 * takes an index without a body of its own and follows another index's body. The fixture makes a
 * fresh world with a ground plane for every test, and table-driven tests restart it with TearDown
 * and SetUp for each row. The death tests check that the process ends when the body or constraint
 * pool overflows. The last test checks that the contact pool only drops contacts and reports it
 * once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "scene/physicsworld.h"

namespace {

// Seconds per step: run(300) simulates three seconds.
constexpr float kStep = 0.01f;
// How far a resting position may sit from the ideal height or spot.
constexpr float kRestTolerance = 0.03f;

// The world as start-up leaves it, fresh for every test.
class PhysicsWorld : public ::testing::Test {
protected:
    void SetUp() override
    {
        initPhysics();
        addGroundPlane();
    }

    void TearDown() override { shutdownPhysics(); }

    static void run(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            stepPhysics(kStep);
        }
    }

    // physicsBodyAt gives nullptr for an attached-model index, so only pass indices that have
    // their own body.
    static Vec3f positionOf(int index) { return rbBodyPosition(physicsBodyAt(index)); }
};

// A model attached to the body of `base`, the way an attached model is made.
int attachBox(int base, float sx, float sy, float sz)
{
    // The new index gets no body of its own. Its box model is bound to base's body, and its
    // collisions with base's model are switched off so the two shapes do not push each other
    // apart.
    const int index = newBodyIndex();
    RbModel* model = rbModelCreate(rbBoxShape(sx, sy, sz));
    collisionModels[index] = model;
    rbSpaceInsert(collisionSpace, model);
    rbModelSetBody(model, physicsBodyAt(base));
    rbModelsDisablePair(model, collisionModelAt(base));
    return index;
}

TEST_F(PhysicsWorld, IndicesCountUpAcrossBodiesAndAttachedModelsAndTheTablesGrow)
{
    // Position is given first: the sphere's first three arguments come back from positionOf, as
    // (29, 5, 0) does below.
    EXPECT_EQ(addBox(0, 1, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(addSphere(3, 1, 0, 1, 1), 1);
    EXPECT_EQ(attachBox(0, 1, 1, 1), 2);
    EXPECT_EQ(addBox(6, 1, 0, 1, 1, 1, 1), 3);
    // bodyCount counts every index taken, including the attached model at 2.
    EXPECT_EQ(bodyCount, 4);
    EXPECT_EQ(physicsBodyAt(2), nullptr);
    EXPECT_EQ(rbModelBody(collisionModelAt(2)), physicsBodyAt(0));

    // Well past twenty entries, every body in its place and disabled.
    for (int i = 4; i < 30; ++i) {
        EXPECT_EQ(addSphere(float(i), 5, 0, 1, 1), i);
    }
    // A new body starts disabled, and each index's model follows that index's own body.
    for (int i : {0, 1, 3, 29}) {
        EXPECT_NE(physicsBodyAt(i), nullptr) << i;
        EXPECT_FALSE(rbBodyIsEnabled(physicsBodyAt(i))) << i;
        EXPECT_EQ(rbModelBody(collisionModelAt(i)), physicsBodyAt(i)) << i;
    }
    EXPECT_EQ(positionOf(29), Vec3f(29, 5, 0));
    // Indices past the last one taken, or below zero, give nullptr and do not fail.
    EXPECT_EQ(physicsBodyAt(30), nullptr);
    EXPECT_EQ(collisionModelAt(-1), nullptr);
}

TEST_F(PhysicsWorld, ReleasedBodiesFallAndComeToRestOnTheGround)
{
    struct Case {
        const char* name;
        bool sphere;
        Vec3f size;  // full extents, or the diameter in x
        float restY;
    };
    const Case cases[] = {
        {"unit box", false, {1, 1, 1}, 0.5f},
        {"flat plate", false, {2, 0.5f, 3}, 0.25f},
        {"unit sphere", true, {1, 0, 0}, 0.5f},
        {"big sphere", true, {3, 0, 0}, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // Spheres start at 2 plus their diameter, so even the big one starts clear of the ground.
        const int index = c.sphere ? addSphere(1, 2 + c.size.x, -1, c.size.x, 2)
                                   : addBox(1, 2, -1, c.size.x, c.size.y, c.size.z, 2);
        rbBodyEnable(physicsBodyAt(index));
        run(300);
        const Vec3f rest = positionOf(index);
        // At rest the centre sits at half the height: 1→0.5, 0.5→0.25, and a diameter of 3→1.5.
        EXPECT_NEAR(rest.y, c.restY, kRestTolerance);
        EXPECT_NEAR(rest.x, 1.0f, kRestTolerance);
        EXPECT_NEAR(rest.z, -1.0f, kRestTolerance);
        run(100);
        // One more second moves it less than 1e-3, so it has settled rather than still sinking.
        EXPECT_NEAR(positionOf(index).y, rest.y, 1e-3f);
    }
}

TEST_F(PhysicsWorld, DisabledPairPassesThroughWhileBothStillRestOnTheGround)
{
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled ? "pair disabled" : "pair colliding");
        TearDown();
        SetUp();
        const int below = addBox(0, 0.5f, 0, 1, 1, 1, 1);
        const int above = addBox(0, 3, 0, 1, 1, 1, 1);
        if (disabled) {
            // Switched off in both orders before either body moves.
            disableCollisionPair(below, above);
            disableCollisionPair(above, below);
        }
        rbBodyEnable(physicsBodyAt(below));
        rbBodyEnable(physicsBodyAt(above));
        run(300);
        EXPECT_NEAR(positionOf(below).y, 0.5f, kRestTolerance);
        // When colliding, the upper box stacks on the lower one at 0.5 + 1 = 1.5. With the pair
        // disabled it falls through and rests on the ground at 0.5.
        EXPECT_NEAR(positionOf(above).y, disabled ? 0.5f : 1.5f, kRestTolerance);
    }
}

TEST_F(PhysicsWorld, JointToTheWorldHoldsABodyAtItsPoint)
{
    const int index = addBox(0, 2, 0, 0.2f, 0.2f, 0.2f, 1);
    // Index -1 stands for the world. The first joint gets index 0, and its point (1, 2, 0) lies 1
    // from the box's centre.
    EXPECT_EQ(addJoint(index, -1, 1, 2, 0), 0);
    rbBodyEnable(physicsBodyAt(index));
    const Vec3f pivot(1, 2, 0);
    float lowest = 2;
    for (int i = 0; i < 300; ++i) {
        stepPhysics(kStep);
        const Vec3f p = positionOf(index);
        ASSERT_NEAR(length(p - pivot), 1.0f, 0.01f) << "step " << i;
        // Each step keeps the distance at 1, so the lowest height it can reach is 2 - 1 = 1.
        lowest = std::fmin(lowest, p.y);
    }
    // It swung down to hang below the point.
    EXPECT_NEAR(lowest, 1.0f, 0.01f);
}

TEST_F(PhysicsWorld, JointOnAnIndexWithoutItsOwnBody)
{
    struct Case {
        const char* name;
        bool attached;  // the index's model follows the box; otherwise it has none
        bool held;
    };
    const Case cases[] = {
        {"attached model: holds the body it follows", true, true},
        {"nothing there: holds nothing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        const int box = addBox(0, 4, 0, 0.2f, 0.2f, 0.2f, 1);
        const int other = c.attached ? attachBox(box, 0.2f, 0.2f, 0.2f) : newBodyIndex();
        // The joint is given the index without a body. Only when that index's model follows the
        // box does the joint hold the box.
        EXPECT_EQ(addJoint(other, -1, 1, 4, 0), 0);
        rbBodyEnable(physicsBodyAt(box));
        run(100);
        const float fromPivot = length(positionOf(box) - Vec3f(1, 4, 0));
        if (c.held) {
            EXPECT_NEAR(fromPivot, 1.0f, 0.01f);
        } else {
            // Held by nothing, the box falls for one second from y = 4, ending more than 2 from
            // the point.
            EXPECT_GT(fromPivot, 2.0f);
        }
    }
    // Indices outside the tables are the world too.
    addJoint(57, -3, 0, 0, 0);
    // The step after adding that joint must still complete.
    run(1);
}

TEST_F(PhysicsWorld, HiddenBodyStaysExactlyPutWhileAnotherFallsThroughIt)
{
    const int hidden = addBox(0, 0.5f, 0, 1, 1, 1, 1);
    const int falling = addBox(0, 3, 0, 1, 1, 1, 1);
    float before[16] = {};
    rbBodyTransform(physicsBodyAt(hidden), before);
    rbBodyEnable(physicsBodyAt(falling));
    run(300);
    float after[16] = {};
    rbBodyTransform(physicsBodyAt(hidden), after);
    for (int i = 0; i < 16; ++i) {
        // A body that is never enabled keeps its transform bit for bit, even with a body landing
        // where it sits.
        EXPECT_EQ(before[i], after[i]) << "element " << i;
    }
    EXPECT_FALSE(rbBodyIsEnabled(physicsBodyAt(hidden)));
    // The falling box passes through the hidden one and rests on the ground at 0.5.
    EXPECT_NEAR(positionOf(falling).y, 0.5f, kRestTolerance);
}

TEST_F(PhysicsWorld, WithNothingEnabledNothingMoves)
{
    addBox(0, 3, 0, 1, 1, 1, 1);
    addSphere(2, 3, 0, 1, 1);
    addJoint(0, 1, 1, 3, 0);
    // Neither a zero step nor a hundred normal steps may move disabled bodies, even when a joint
    // links them.
    stepPhysics(0.0f);
    run(100);
    EXPECT_EQ(positionOf(0), Vec3f(0, 3, 0));
    EXPECT_EQ(positionOf(1), Vec3f(2, 3, 0));
}

TEST_F(PhysicsWorld, BodyTransformMatchesPositionAndOrientation)
{
    const int index = addBox(1, 2, 3, 1, 1, 1, 1);
    // A quarter turn about y: x goes to -z, z to x.
    rbBodySetOrientation(physicsBodyAt(index), 0.70710678f, 0, 0.70710678f, 0);
    float transform[16] = {};
    rbBodyTransform(physicsBodyAt(index), transform);
    // Column-major rotation in the first three columns, with the position (1, 2, 3) in the last.
    const float expected[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(transform[i], expected[i], 1e-6f) << "element " << i;
    }
    float model[16] = {};
    rbModelTransform(collisionModelAt(index), model);
    for (int i = 0; i < 16; ++i) {
        // The model's transform matches its body's, so the model follows the body.
        EXPECT_NEAR(model[i], expected[i], 1e-6f) << "element " << i;
    }
}

TEST_F(PhysicsWorld, HelpersLeaveTheMissingTestBodyAloneAndDestroyFreesThePool)
{
    // Without a test body or any body the helpers do nothing at all.
    resetBodies();
    resetTestScene();

    addBox(0, 5, 0, 1, 1, 1, 1);
    addSphere(4, 5, 0, 1, 1);
    resetBodies();
    // resetBodies enables every body.
    EXPECT_TRUE(rbBodyIsEnabled(physicsBodyAt(0)));
    EXPECT_TRUE(rbBodyIsEnabled(physicsBodyAt(1)));
    rbBodySetOrientation(physicsBodyAt(0), 0, 1, 0, 0);
    resetTestScene();
    float transform[16] = {};
    rbBodyTransform(physicsBodyAt(0), transform);
    // resetTestScene puts body 0 back to a fixed pose, identity rotation at (3, 0, 2.001),
    // whatever it was turned to before.
    const float expected[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 2.001f, 1};
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(transform[i], expected[i], 1e-6f) << "element " << i;
    }

    physicsTestBody = rbBodyCreate(physicsWorld);
    rbBodyEnable(physicsTestBody);
    resetBodies();
    run(10);
    // (1, 1, 1) for a tenth of a second under gravity.
    EXPECT_NEAR(rbBodyPosition(physicsTestBody).x, 0.1f, 1e-4f);
    resetTestScene();
    // resetTestScene also returns the test body to (0, 4, 0).
    EXPECT_EQ(rbBodyPosition(physicsTestBody), Vec3f(0, 4, 0));

    destroyBodies();
    EXPECT_EQ(bodyCount, 0);
    EXPECT_EQ(physicsBodyAt(0), nullptr);
    // The pool has room for all but the test body again.
    for (int i = 0; i < kPhysicsMaxBodies - 1; ++i) {
        EXPECT_EQ(addBox(float(i), 1, 0, 1, 1, 1, 1), i);
    }
    run(1);
}

TEST(PhysicsWorldLifecycle, EverythingIsSafeOutsideAnInitialisedWorld)
{
    // Stepping, disabling a pair and shutting down before any initPhysics must do nothing. So must
    // a second init or a second ground plane.
    stepPhysics(kStep);
    disableCollisionPair(0, 1);
    shutdownPhysics();
    initPhysics();
    initPhysics();
    addGroundPlane();
    addGroundPlane();
    const int index = addBox(0, 2, 0, 1, 1, 1, 1);
    // Pair indices outside the tables are tolerated.
    disableCollisionPair(index, 99);
    disableCollisionPair(-5, index);
    rbBodyEnable(physicsBodyAt(index));
    for (int i = 0; i < 300; ++i) {
        stepPhysics(kStep);
    }
    EXPECT_NEAR(rbBodyPosition(physicsBodyAt(index)).y, 0.5f, kRestTolerance);
    shutdownPhysics();
    shutdownPhysics();
    // Shutdown leaves the world pointer null and the count at zero, and a step after it does
    // nothing.
    EXPECT_EQ(physicsWorld, nullptr);
    EXPECT_EQ(bodyCount, 0);
    stepPhysics(kStep);
}

// A fresh process per case: a forked child would share the display connection of the
// GL context an earlier test made.
class PhysicsWorldDeathTest : public PhysicsWorld {
protected:
    void SetUp() override
    {
        PhysicsWorld::SetUp();
        // Set in SetUp so that it applies before every EXPECT_EXIT in this fixture.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
};

TEST_F(PhysicsWorldDeathTest, FortyFirstBodyEndsTheProcess)
{
    EXPECT_EXIT(
        {
            for (int i = 0; i < kPhysicsMaxBodies; ++i) {
                addBox(float(i), 1, 0, 1, 1, 1, 1);
            }
            std::fprintf(stderr, "forty made\n");
            addSphere(0, 5, 0, 1, 1);
        },
        ::testing::ExitedWithCode(3),
        "^forty made\nMeFatalError\\{1\\}: No free bodies left in pool - increase max number of "
        "bodies\\.\n$");
}

TEST_F(PhysicsWorldDeathTest, AJoinBeyondTheConstraintPoolEndsTheProcess)
{
    const char* kNoConstraints =
        "MeFatalError\\{1\\}: No free constraints left in pool - increase max number of "
        "constraints\\.\n$";
    // The joints hold nothing, so the box rests flat on the ground on four contacts.
    const int box = addBox(0, 0.45f, 0, 1, 1, 1, 1);
    const int empty = newBodyIndex();
    rbBodyEnable(physicsBodyAt(box));
    for (int i = 0; i < kPhysicsMaxConstraints - 4; ++i) {
        addJoint(empty, -1, 0, 2, 0);
    }
    // Steps so that the box's contacts hold their four slots when the next join is tried.
    run(50);
    // EXPECT_EXIT runs the failing join in a child process, so this process keeps exactly the
    // joints added above.
    EXPECT_EXIT(addJoint(empty, -1, 0, 2, 0), ::testing::ExitedWithCode(3), kNoConstraints);

    // With the box lifted off the ground, the joints alone fill the pool.
    rbBodySetPosition(physicsBodyAt(box), 0, 5, 0);
    // After a step with the box in the air, no contacts are held, so four more joints fit.
    stepPhysics(kStep);
    for (int i = 0; i < 4; ++i) {
        addJoint(empty, -1, 0, 2, 0);
    }
    EXPECT_EXIT(addJoint(empty, -1, 0, 2, 0), ::testing::ExitedWithCode(3), kNoConstraints);

    // A contact beyond the pool is left out: only joins end the process.
    rbBodySetPosition(physicsBodyAt(box), 0, 0.45f, 0);
    EXPECT_EXIT(
        {
            run(3);
            std::fprintf(stderr, "stepped\n");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), std::string("^") + kContactsLeftOutMessage + "stepped\n$");
}

// Forty 8x8 plates placed at one point, as by lines copied without changing the
// position: thousands of contact points at every step, against a pool of 500.
TEST_F(PhysicsWorld, FortyPlatesInOneSpotStepOnAndTheOverflowIsSaidOnce)
{
    std::vector<int> plates;
    for (int i = 0; i < kPhysicsMaxBodies; ++i) {
        plates.push_back(addBox(0, 1, 0, 1.6f, 0.08f, 1.6f, 1));
        // Every plate is enabled in the same spot, so they all overlap from the first step.
        rbBodyEnable(physicsBodyAt(plates.back()));
    }
    ::testing::internal::CaptureStderr();
    // As the player steps: half a frame, then a millisecond; slow and fast frames.
    for (int frame = 0; frame < 2000; ++frame) {
        // Every third frame takes 0.05 s and the others 0.008 s, and each is followed by a 0.001 s
        // step.
        stepPhysics((frame % 3 == 0 ? 0.1f : 0.016f) * 0.5f);
        stepPhysics(0.001f);
    }
    // The message is printed exactly once, though contacts overflow on many steps.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), kContactsLeftOutMessage);
    for (int plate : plates) {
        const Vec3f p = positionOf(plate);
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << "plate " << plate;
        EXPECT_GT(p.y, -1.0f) << "plate " << plate << " fell through the ground";
        // Finite, above the ground and within 50 in x plus z: the plates neither blew up nor fell
        // through nor flew off.
        EXPECT_LT(std::fabs(p.x) + std::fabs(p.z), 50.0f) << "plate " << plate << " was thrown away";
    }
}

}  // namespace
