#include <gtest/gtest.h>

#include <string>

#include "motion/joins.h"
#include "scene/models.h"
#include "scene/objects.h"
#include "scene/physicsworld.h"

namespace {

constexpr float kStep = 0.01f;

// Models need an object to get a body; this one draws nothing.
struct BlankObject : BaseObject {
    void draw() override {}
    void load() override {}
    std::string toXml() const override { return ""; }
};

void run(int steps)
{
    for (int i = 0; i < steps; ++i) {
        stepPhysics(kStep);
    }
}

Vec3f bodyPosition(const Model& model) { return rbBodyPosition(physicsBodyAt(model.bodyIndex)); }

class PhysicsRecords : public ::testing::Test {
protected:
    void SetUp() override
    {
        initPhysics();
        addGroundPlane();
    }

    void TearDown() override { shutdownPhysics(); }

    // A unit box body at `at`, not shown yet.
    void makeBox(Model& model, int id, const Vec3f& at)
    {
        model.id = id;
        model.object = &blank;
        model.physicalbased = true;
        model.position = at;
        model.boxsize = Vec3f(1.0f, 1.0f, 1.0f);
        model.createBody();
    }

    BlankObject blank;
};

using JoinTest = PhysicsRecords;

TEST_F(JoinTest, AJoinToTheWorldLetsTheBodyOnlySwingAboutItsPoint)
{
    Model pendulum;
    makeBox(pendulum, 1, Vec3f(1.0f, 5.0f, 0.0f));
    Join join;
    join.modelid0 = 1;
    join.model0 = &pendulum;
    join.position = Vec3f(0.0f, 5.0f, 0.0f);
    join.create();
    EXPECT_NE(join.jointIndex, -1);

    pendulum.setVisible(true);
    for (int i = 0; i < 10; ++i) {
        run(10);
        EXPECT_NEAR(length(bodyPosition(pendulum) - join.position), 1.0f, 0.05f);
    }
    EXPECT_LT(bodyPosition(pendulum).y, 4.5f);
}

TEST_F(JoinTest, TwoJoinedBodiesFallTogether)
{
    Model left;
    Model right;
    makeBox(left, 1, Vec3f(0.0f, 8.0f, 0.0f));
    makeBox(right, 2, Vec3f(1.5f, 8.0f, 0.0f));
    Join join;
    join.modelid0 = 1;
    join.modelid1 = 2;
    join.model0 = &left;
    join.model1 = &right;
    join.position = Vec3f(0.75f, 8.0f, 0.0f);
    join.create();

    left.setVisible(true);
    right.setVisible(true);
    // A push on one side only: without the joint they would part.
    rbBodySetLinearVelocity(physicsBodyAt(left.bodyIndex), 0.0f, 4.0f, 0.0f);
    run(60);
    EXPECT_LT(bodyPosition(right).y, 7.5f);
    EXPECT_NEAR(length(bodyPosition(right) - bodyPosition(left)), 1.5f, 0.05f);
}

// A hidden model's body neither falls nor collides; the shown model joined to it
// hangs from it as from the world, until it is shown too.
TEST_F(JoinTest, AShownModelHangsFromAHiddenOneThatStaysWhereItWasMade)
{
    Model hidden;
    Model shown;
    Model below;
    makeBox(hidden, 1, Vec3f(0.0f, 6.0f, 0.0f));
    makeBox(shown, 2, Vec3f(1.5f, 5.0f, 0.0f));
    // A shown box falling through the hidden one, past the hanging one, to the ground.
    makeBox(below, 3, Vec3f(0.2f, 9.0f, 0.0f));
    Join join;
    join.modelid0 = 2;
    join.modelid1 = 1;
    join.model0 = &shown;
    join.model1 = &hidden;
    join.position = Vec3f(1.5f, 6.0f, 0.0f);
    join.create();

    shown.setVisible(true);
    below.setVisible(true);
    run(200);
    EXPECT_EQ(bodyPosition(hidden), Vec3f(0.0f, 6.0f, 0.0f));
    EXPECT_LT(length(bodyPosition(shown) - Vec3f(1.5f, 5.0f, 0.0f)), 0.02f);
    EXPECT_NEAR(bodyPosition(below).y, 0.5f, 0.03f);

    hidden.setVisible(true);
    run(100);
    EXPECT_LT(bodyPosition(hidden).y, 5.0f);
    EXPECT_NEAR(length(bodyPosition(hidden) - bodyPosition(shown)),
                length(Vec3f(1.5f, -1.0f, 0.0f)), 0.05f);
}

TEST_F(JoinTest, AJoinMissingAModelMakesNoJoint)
{
    Model placed;
    makeBox(placed, 1, Vec3f(0.0f, 5.0f, 0.0f));
    Model bodiless;
    bodiless.id = 2;
    struct Case {
        const char* name;
        Model* model0;
        int modelid1;
        Model* model1;
    };
    const Case cases[] = {
        {"no first model", nullptr, -1, nullptr},
        {"second id set, no second model", &placed, 2, nullptr},
        {"first model without a body", &bodiless, -1, nullptr},
        {"second model without a body", &placed, 2, &bodiless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Join join;
        join.modelid0 = 1;
        join.model0 = c.model0;
        join.modelid1 = c.modelid1;
        join.model1 = c.model1;
        join.create();
        EXPECT_EQ(join.jointIndex, -1);
    }
    EXPECT_EQ(jointCount, 0);
    // Not held to the world: the body falls freely.
    placed.setVisible(true);
    run(50);
    EXPECT_LT(bodyPosition(placed).y, 4.0f);
}

using ContactTest = PhysicsRecords;

// A box resting on the ground and a second box dropped onto it: the dropped box
// comes to rest on top (y 1.5) while the pair collides, on the ground (y 0.5)
// through the first once the pair is switched off.
TEST_F(ContactTest, APairStopsCollidingOnceBothModelsAreShownAndStaysSo)
{
    struct Case {
        const char* name;
        int modelid1;
        bool linked;
        bool applyAfterSecondShow;
        bool hideFirstAfterwards;
        float restingY;
    };
    const Case cases[] = {
        {"applied after the second show", 2, true, true, false, 0.5f},
        {"applied only while one model was hidden", 2, true, false, false, 1.5f},
        {"a model hidden again after it took effect", 2, true, true, true, 0.5f},
        {"second id unset", -1, true, true, false, 1.5f},
        {"ids set, a link missing", 2, false, true, false, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shutdownPhysics();
        initPhysics();
        addGroundPlane();
        Model base;
        Model dropped;
        makeBox(base, 1, Vec3f(0.0f, 0.5f, 0.0f));
        makeBox(dropped, 2, Vec3f(0.0f, 3.0f, 0.0f));
        Contact contact;
        contact.modelid0 = 1;
        contact.modelid1 = c.modelid1;
        contact.model0 = &base;
        contact.model1 = c.linked ? &dropped : nullptr;

        contact.apply();
        base.setVisible(true);
        contact.apply();
        dropped.setVisible(true);
        if (c.applyAfterSecondShow) {
            contact.apply();
        }
        if (c.hideFirstAfterwards) {
            base.setVisible(false);
        }
        run(300);
        EXPECT_NEAR(bodyPosition(dropped).y, c.restingY, 0.1f);
    }
}

class ForceKeyTest : public PhysicsRecords {
protected:
    // A world of its own: no ground, no other body, and no gravity, so one step moves
    // the body by exactly its velocity times the step.
    void emptyWorld()
    {
        shutdownPhysics();
        initPhysics();
        rbWorldSetGravity(physicsWorld, 0.0f, 0.0f, 0.0f);
    }
};

TEST_F(ForceKeyTest, SetVectorsActAndAlmostHalfTurnsAreSkipped)
{
    constexpr float kDt = 0.1f;
    const Vec3f unset(kForceUnset, kForceUnset, kForceUnset);
    struct Case {
        const char* name;
        Vec3f linearvelocity;
        Vec3f position;
        float angle;  // about y
        Vec3f expectedAfterStep;
        float expectedCosAboutZ;  // the body's first matrix element
    };
    // Each body starts at (0, 5, 0), moving at (2, 0, 0), turned 90 degrees about z.
    const Case cases[] = {
        {"only a linear velocity", {0.0f, 5.0f, 0.0f}, unset, 0.0f, {0.0f, 5.5f, 0.0f}, 1.0f},
        {"nothing set still resets the orientation", unset, unset, 0.0f, {0.2f, 5.0f, 0.0f}, 1.0f},
        {"one component off the marker counts as set", {-100.0f, -100.0f, 0.0f}, unset, 0.0f,
         {-10.0f, -5.0f, 0.0f}, 1.0f},
        {"a position", unset, {1.0f, 2.0f, 3.0f}, 0.0f, {1.2f, 2.0f, 3.0f}, 1.0f},
        {"a half turn leaves the orientation", unset, unset, 180.0f, {0.2f, 5.0f, 0.0f}, 0.0f},
        {"just under the limit turns the body", unset, unset, 178.0f, {0.2f, 5.0f, 0.0f}, -0.99939f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emptyWorld();
        Model model;
        makeBox(model, 1, Vec3f(0.0f, 5.0f, 0.0f));
        model.setVisible(true);
        RbBody* body = physicsBodyAt(model.bodyIndex);
        rbBodySetLinearVelocity(body, 2.0f, 0.0f, 0.0f);
        Quaternion turned;
        turned.makeRotation(90.0f, 0.0f, 0.0f, 1.0f);
        rbBodySetOrientation(body, turned.w, turned.v.x, turned.v.y, turned.v.z);

        KeyFrameForce key;
        key.linearvelocity = c.linearvelocity;
        key.position = c.position;
        if (c.angle != 0.0f) {
            key.rotation.makeRotation(c.angle, 0.0f, 1.0f, 0.0f);
        }
        key.apply(model.bodyIndex);
        EXPECT_TRUE(key.activated);
        stepPhysics(kDt);

        const Vec3f at = rbBodyPosition(body);
        EXPECT_NEAR(at.x, c.expectedAfterStep.x, 1e-3f);
        EXPECT_NEAR(at.y, c.expectedAfterStep.y, 1e-3f);
        EXPECT_NEAR(at.z, c.expectedAfterStep.z, 1e-3f);
        float transform[16] = {};
        rbBodyTransform(body, transform);
        EXPECT_NEAR(transform[0], c.expectedCosAboutZ, 1e-3f);
    }
}

TEST_F(ForceKeyTest, AnIndexWithoutABodyOnlyMarksTheKeyActivated)
{
    for (int index : {-1, 0, 1000}) {
        KeyFrameForce key;
        key.linearvelocity = Vec3f(1.0f, 2.0f, 3.0f);
        key.angularvelocity = Vec3f(1.0f, 0.0f, 0.0f);
        key.apply(index);
        EXPECT_TRUE(key.activated);
    }
    EXPECT_EQ(bodyCount, 0);
}

}  // namespace
