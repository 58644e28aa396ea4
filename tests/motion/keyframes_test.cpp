/*
 * Tests that drive evaluateKeyFrames and evaluateAnimations over animations whose keys are held by
 * TestAnimation, then read back the model's position or rotation, or its physics body. Position
 * and rotation cases run several times in order on one model, so a later step sees what the
 * earlier ones left. At a time where no key writes anything, the value from the frame before
 * stays. Loop, bspline and missing-model cases go through evaluateAnimations. The force-key cases
 * need the physics world that KeyFrameForces starts and shuts down around each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "motion/joins.h"
#include "motion/keyframes.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/physicsworld.h"
#include "support/pointcheck.h"

namespace {

// Allowed gap between 1 and the absolute dot product in expectSameRotation.
constexpr float kTolerance = 1e-4f;

// Where a model was placed before any key moved it.
const Vec3f kPlaced(9.0f, 9.0f, 9.0f);
// A position key that holds this value stands for the model's own position: the spline test
// expects such a key to take the position the model has at the first frame evaluated inside the
// key range.
const Vec3f kOwnPosition(-100.0f, -100.0f, -100.0f);

// A force key's body starts here; each key puts it in a place of its own.
const Vec3f kStart(0.0f, 5.0f, 0.0f);
// Each force key has its own place, so the body's final position shows which key acted last.
const Vec3f kEarlierKeyPlace(1.0f, 1.0f, 1.0f);
const Vec3f kLaterKeyPlace(2.0f, 2.0f, 2.0f);

// Angle in degrees about the unit y axis; the identity rotation for 0.
Quaternion aboutY(float degrees)
{
    Quaternion q;
    q.makeRotation(degrees, 0.0f, 1.0f, 0.0f);
    return q;
}

// Degrees first, then the axis components, in the order makeRotation takes them.
Quaternion aboutAxis(float degrees, const Vec3f& axis)
{
    Quaternion q;
    q.makeRotation(degrees, axis.x, axis.y, axis.z);
    return q;
}

// True only when all four components are finite, so a NaN result fails even if the dot-product
// check is not reached with a usable number.
bool finite(const Quaternion& q)
{
    return std::isfinite(q.v.x) && std::isfinite(q.v.y) && std::isfinite(q.v.z) && std::isfinite(q.w);
}

// The same rotation whatever the sign: q and -q.
void expectSameRotation(const Quaternion& actual, const Quaternion& expected, const std::string& where)
{
    // For unit quaternions this is the cosine of half the angle between them; q and -q give -1 and
    // 1, so the test checks the absolute value against 1.
    const float d = actual.v.x * expected.v.x + actual.v.y * expected.v.y + actual.v.z * expected.v.z +
                    actual.w * expected.w;
    EXPECT_TRUE(finite(actual)) << where;
    EXPECT_NEAR(std::fabs(d), 1.0f, kTolerance) << where;
}

// An empty interpolation name means linear; the tests expect only the exact lowercase "hermite" to
// change this.
struct PositionKey {
    float time = 0.0f;
    Vec3f position;
    const char* interpolation = "";
};

struct RotationKey {
    float time = 0.0f;
    Quaternion rotation;
    const char* interpolation = "";
};

// An animation that owns its keys, as a loaded movie would.
struct TestAnimation {
    // Holds pointers into the deques below, so it is valid only while this TestAnimation lives.
    Animation animation;
    // Deques, because emplace_back on a deque keeps references to earlier elements valid, and the
    // pointers pushed into animation stay good as more keys are added.
    std::deque<KeyFramePosition> positions;
    std::deque<KeyFrameRotation> rotations;
    std::deque<KeyFrameForce> forces;

    TestAnimation(BaseModel* model, const std::vector<PositionKey>& positionKeys,
                  const std::vector<RotationKey>& rotationKeys = {})
    {
        // With no model the id is 7, which the missing-model test expects to see in the printed
        // error.
        animation.modelid = model != nullptr ? model->id : 7;
        animation.model = model;
        for (const PositionKey& key : positionKeys) {
            positions.emplace_back();
            positions.back().keytime = key.time;
            positions.back().position = key.position;
            positions.back().interpolationfunction = key.interpolation;
            animation.positions.push_back(&positions.back());
        }
        for (const RotationKey& key : rotationKeys) {
            rotations.emplace_back();
            rotations.back().keytime = key.time;
            rotations.back().rotation = key.rotation;
            rotations.back().interpolationfunction = key.interpolation;
            animation.rotations.push_back(&rotations.back());
        }
    }

    // Returns a reference into the deque, so the caller can set the key's fields after it is
    // linked.
    KeyFrameForce& addForce(float time)
    {
        forces.emplace_back();
        forces.back().keytime = time;
        animation.forces.push_back(&forces.back());
        return forces.back();
    }
};

struct PositionStep {
    float t = 0.0f;
    Vec3f expected;
};

TEST(KeyFramePositions, PreviousKeyIsInclusiveAndTheLaterOfEqualTimesWins)
{
    struct Case {
        const char* name;
        std::vector<PositionKey> keys;
        // Evaluated in order on one model, each after the one before.
        std::vector<PositionStep> steps;
    };
    const Vec3f two(2, 0, 0);
    // Hermite weights are 3s²−2s³ of the segment fraction s. At t = 0.5, s = 0.25 gives 0.15625,
    // times 2 is 0.3125; at t = 1.5, s = 0.75 gives 0.84375, or 1.6875. In the equal-times case, t
    // = 0.5 interpolates 0 toward 20, giving 10; t = 1 lands on 20; t = 1.5 gives 25. The key
    // holding 10 is never used.
    const Case cases[] = {
        {"two keys: untouched before, halfway at 1, the last frame's value from 2 on",
         {{0, Vec3f(0, 0, 0)}, {2, two}},
         {{-1, kPlaced}, {0, Vec3f(0, 0, 0)}, {1, Vec3f(1, 0, 0)}, {1.5f, Vec3f(1.5f, 0, 0)},
          {2, Vec3f(1.5f, 0, 0)}, {3, Vec3f(1.5f, 0, 0)}}},
        {"hermite on the closing key eases the segment", {{0, Vec3f(0, 0, 0)}, {2, two, "hermite"}},
         {{0.5f, Vec3f(0.3125f, 0, 0)}, {1, Vec3f(1, 0, 0)}, {1.5f, Vec3f(1.6875f, 0, 0)}}},
        {"hermite on the opening key does not", {{0, Vec3f(0, 0, 0), "hermite"}, {2, two}},
         {{0.5f, Vec3f(0.5f, 0, 0)}}},
        {"letter case differs: linear", {{0, Vec3f(0, 0, 0)}, {2, two, "Hermite"}}, {{0.5f, Vec3f(0.5f, 0, 0)}}},
        {"equal times: the later key is next before and previous at and after",
         {{0, Vec3f(0, 0, 0)}, {1, Vec3f(10, 0, 0)}, {1, Vec3f(20, 0, 0)}, {2, Vec3f(30, 0, 0)}},
         {{0.5f, Vec3f(10, 0, 0)}, {1, Vec3f(20, 0, 0)}, {1.5f, Vec3f(25, 0, 0)}}},
        {"list order, not time order", {{2, two}, {0, Vec3f(0, 0, 0)}}, {{1, Vec3f(1, 0, 0)}}},
        {"one key never moves the model", {{1, Vec3f(5, 5, 5)}}, {{0, kPlaced}, {1, kPlaced}, {2, kPlaced}}},
        {"a key below -100000 never counts", {{-200000, Vec3f(0, 0, 0)}, {1, Vec3f(1, 0, 0)}}, {{0, kPlaced}}},
        {"no keys", {}, {{0, kPlaced}}},
    };
    // A fresh model for each case, one model across its steps: at t = 2 and 3 nothing is written,
    // so the 1.5 left by the step before stays.
    for (const Case& c : cases) {
        Model model;
        model.position = kPlaced;
        TestAnimation test(&model, c.keys);
        for (const PositionStep& step : c.steps) {
            evaluateKeyFrames(test.animation, step.t);
            expectNearPoint(model.position, step.expected, std::string(c.name) + " at t = " + std::to_string(step.t));
        }
    }
}

TEST(KeyFrameRotations, BothSidesAreStrictAndTheEarlierOfEqualTimesWins)
{
    // Starting rotation that no key produces, so a step where no key acts is seen as this value
    // left in place.
    const Quaternion placed = aboutAxis(45.0f, Vec3f(1, 0, 0));
    struct Step {
        float t;
        Quaternion expected;
    };
    struct Case {
        const char* name;
        std::vector<RotationKey> keys;
        std::vector<Step> steps;
    };
    // A unit axis: 0.2304 + 0.36 + 0.4096 = 1.
    const Vec3f tilted(0.48f, 0.6f, 0.64f);
    // Equal times with keys 0→0, 1→40, 1→80, 2→120: t = 0.5 goes halfway from 0 to 40, giving 20.
    // At t = 1 both keys at 1 are skipped, so 0 to 120 at one half gives 60. At t = 1.5 it is 40
    // to 120 at one half, giving 80. Hermite at t = 0.5 is 0.15625 × 90 = 14.0625. The cases from
    // two equal keys onward have dot products at or rounding past ±1 and must still give a finite
    // rotation.
    const Case cases[] = {
        {"two keys: none at the first key, slerp at 0.5, the last frame's value at the last",
         {{0, aboutY(0)}, {2, aboutY(90)}},
         {{0, placed}, {1, aboutY(45)}, {1.5f, aboutY(67.5f)}, {2, aboutY(67.5f)}}},
        {"hermite on the closing key", {{0, aboutY(0)}, {2, aboutY(90), "hermite"}}, {{0.5f, aboutY(14.0625f)}}},
        {"equal times: the earlier key on both sides, none at their time",
         {{0, aboutY(0)}, {1, aboutY(40)}, {1, aboutY(80)}, {2, aboutY(120)}},
         {{0.5f, aboutY(20)}, {1, aboutY(60)}, {1.5f, aboutY(80)}}},
        {"two equal keys give that rotation", {{0, aboutY(30)}, {2, aboutY(30)}}, {{1, aboutY(30)}}},
        {"nearly equal keys", {{0, aboutY(30)}, {2, aboutY(30.0001f)}}, {{1, aboutY(30)}}},
        {"a dot product rounded above 1", {{0, Quaternion(0, 0, 0, 1.0000001f)}, {2, Quaternion(0, 0, 0, 1.0000001f)}},
         {{1, Quaternion(0, 0, 0, 1)}}},
        // 2.22 and 362.22 degrees are one rotation; their dot product rounds below -1.
        {"one rotation a full turn apart", {{0, aboutAxis(2.22f, tilted)}, {2, aboutAxis(362.22f, tilted)}},
         {{1, aboutAxis(2.22f, tilted)}}},
    };
    for (const Case& c : cases) {
        Model model;
        model.rotation = placed;
        TestAnimation test(&model, {}, c.keys);
        for (const Step& step : c.steps) {
            evaluateKeyFrames(test.animation, step.t);
            expectSameRotation(model.rotation, step.expected, std::string(c.name) + " at t = " + std::to_string(step.t));
        }
    }
}

// A ModelTransform is animated through evaluateAnimations like a Model: at t = 1, halfway through
// both key pairs.
TEST(KeyFrameRotations, PositionAndRotationKeysMoveTransformsToo)
{
    ModelTransform group;
    TestAnimation test(&group, {{0, Vec3f(0, 0, 0)}, {2, Vec3f(2, 0, 0)}}, {{0, aboutY(0)}, {2, aboutY(90)}});
    evaluateAnimations({&test.animation}, 1.0f);
    expectNearPoint(group.position, Vec3f(1, 0, 0), "position");
    expectSameRotation(group.rotation, aboutY(45), "rotation");
}

TEST(AnimationLoop, WrapsIntoTheKeyRangeOfTheRotationsOrElseThePositions)
{
    struct Case {
        const char* name;
        std::vector<float> rotationTimes;  // identity rotations
        std::vector<PositionKey> positions;
        float t;
        Vec3f expected;
    };
    const std::vector<PositionKey> zeroToEight = {{0, Vec3f(0, 0, 0)}, {8, Vec3f(8, 0, 0)}};
    const std::vector<PositionKey> twoToTen = {{2, Vec3f(2, 0, 0)}, {10, Vec3f(10, 0, 0)}};
    // Rotation keys set the loop range when there are two or more of them, else position keys do.
    // A time past the end wraps to start + (t − start) mod (end − start): 12 gives 2 + (10 mod 8)
    // = 4, and 18.5 gives 2 + (16.5 mod 8) = 2.5. A time of 10 is not past the end, sits on the
    // last key and writes nothing. In the last case, list order makes the range 0 to 4, so 5 wraps
    // to 1.
    const Case cases[] = {
        {"rotations 0-4 decide over positions 0-8", {0, 4}, zeroToEight, 5, Vec3f(1, 0, 0)},
        {"positions 0-8 alone do not wrap 5", {}, zeroToEight, 5, Vec3f(5, 0, 0)},
        {"2-10 at 10 stays 10", {}, twoToTen, 10, kPlaced},
        {"2-10 at 12 becomes 4", {}, twoToTen, 12, Vec3f(4, 0, 0)},
        {"2-10 at 18.5 becomes 2.5", {}, twoToTen, 18.5f, Vec3f(2.5f, 0, 0)},
        {"a single rotation key leaves the time", {3}, zeroToEight, 5, Vec3f(5, 0, 0)},
        {"the last key in list order, not the latest", {}, {{0, Vec3f(0, 0, 0)}, {8, Vec3f(8, 0, 0)}, {4, Vec3f(4, 0, 0)}},
         5, Vec3f(1, 0, 0)},
    };
    for (const Case& c : cases) {
        Model model;
        model.position = kPlaced;
        std::vector<RotationKey> rotations;
        for (const float time : c.rotationTimes) {
            rotations.push_back({time, aboutY(0)});
        }
        TestAnimation test(&model, c.positions, rotations);
        test.animation.loop = true;
        evaluateAnimations({&test.animation}, c.t);
        expectNearPoint(model.position, c.expected, c.name);
    }
}

TEST(AnimationLoop, RotationsWrapWithThePositions)
{
    Model model;
    // The rotation keys make the range 0 to 4, so t = 5 wraps to 1: position 1 of 8, rotation 80 ×
    // 1/4 = 20 degrees.
    TestAnimation test(&model, {{0, Vec3f(0, 0, 0)}, {8, Vec3f(8, 0, 0)}}, {{0, aboutY(0)}, {4, aboutY(80)}});
    test.animation.loop = true;
    evaluateAnimations({&test.animation}, 5.0f);
    expectNearPoint(model.position, Vec3f(1, 0, 0), "position");
    expectSameRotation(model.rotation, aboutY(20), "rotation");
}

TEST(AnimationSpline, FollowsTheBSplineStrictlyInsideTheKeyRange)
{
    const std::vector<Vec3f> p = {Vec3f(0, 0, 0), Vec3f(3, 6, 0), Vec3f(9, 3, 3), Vec3f(12, 0, 6)};
    // Weights 1, 3, 3, 1 over 8, the curve's value halfway through the key range; for these points
    // (48, 27, 15) / 8 = (6, 3.375, 1.875).
    const Vec3f midpoint = (p[0] + p[1] * 3 + p[2] * 3 + p[3]) / 8;
    struct Case {
        const char* name;
        std::vector<PositionKey> keys;
        std::vector<PositionStep> steps;
    };
    // Only the first and last keys' times set the range, and its ends are excluded. At t = 11
    // nothing is written, so the midpoint from t = 5 stays.
    const Case cases[] = {
        {"keys at 0, 1, 2, 10: the times between the ends do not matter",
         {{0, p[0]}, {1, p[1]}, {2, p[2]}, {10, p[3]}},
         {{0, kPlaced}, {10, kPlaced}, {5, midpoint}, {11, midpoint}}},
        {"three keys move nothing", {{0, p[0]}, {1, p[1]}, {10, p[3]}}, {{5, kPlaced}}},
        {"last key earlier than the first: no range", {{10, p[0]}, {1, p[1]}, {2, p[2]}, {0, p[3]}}, {{5, kPlaced}}},
    };
    for (const Case& c : cases) {
        Model model;
        model.position = kPlaced;
        TestAnimation test(&model, c.keys);
        test.animation.interpolationfunction = "bspline";
        for (const PositionStep& step : c.steps) {
            evaluateAnimations({&test.animation}, step.t);
            expectNearPoint(model.position, step.expected, std::string(c.name) + " at t = " + std::to_string(step.t));
        }
    }
}

TEST(AnimationSpline, AnOwnPositionKeyTakesThePositionAtTheFirstFrameInsideTheRange)
{
    const std::vector<Vec3f> p = {Vec3f(4, 0, 0), Vec3f(3, 6, 0), Vec3f(9, 3, 3), Vec3f(12, 0, 6)};
    // With p[0] = (4, 0, 0) this is (52, 27, 15) / 8 = (6.5, 3.375, 1.875).
    const Vec3f midpoint = (p[0] + p[1] * 3 + p[2] * 3 + p[3]) / 8;
    Model model;
    model.position = Vec3f(50, 50, 50);
    TestAnimation test(&model, {{0, kOwnPosition}, {1, p[1]}, {2, p[2]}, {10, p[3]}},
                       {{0, aboutY(0)}, {10, aboutY(90)}});
    test.animation.interpolationfunction = "bspline";
    // Outside the range nothing is built, so the position here is not the one taken.
    evaluateAnimations({&test.animation}, 0.0f);
    // The own-position key takes this value at the first evaluation inside the range.
    model.position = p[0];
    evaluateAnimations({&test.animation}, 5.0f);
    expectNearPoint(model.position, midpoint, "first frame inside");
    // A later move of the model does not rebuild the curve: the result stays the midpoint.
    model.position = Vec3f(50, 50, 50);
    evaluateAnimations({&test.animation}, 5.0f);
    expectNearPoint(model.position, midpoint, "the spline is kept");
    EXPECT_EQ(model.rotation.w, 1.0f) << "rotation keys are not evaluated";
}

TEST(AnimationMissingModel, KeyFrameModePrintsTheErrorEveryFrameAndSplineModeNothing)
{
    struct Case {
        const char* name;
        const char* interpolation;
        const char* expected;
    };
    // In key-frame mode the error, which carries the id 7 set by TestAnimation, is printed once
    // for each of the two calls; bspline mode prints nothing.
    const Case cases[] = {
        {"key frames", "", "Error7 modellen eksistere ikke\nError7 modellen eksistere ikke\n"},
        {"bspline", "bspline", ""},
    };
    for (const Case& c : cases) {
        TestAnimation test(nullptr, {{0, Vec3f()}, {1, Vec3f()}, {2, Vec3f()}, {3, Vec3f()}});
        test.animation.interpolationfunction = c.interpolation;
        // Captures everything both calls print, so the count of messages is checked as well as
        // their text.
        testing::internal::CaptureStdout();
        evaluateAnimations({&test.animation}, 1.5f);
        evaluateAnimations({&test.animation}, 1.6f);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.name;
    }
}

// Each test gets a new physics world without a ground plane; makeBody adds the body directly with
// addBox, without createBody.
class KeyFrameForces : public ::testing::Test {
protected:
    void SetUp() override { initPhysics(); }
    void TearDown() override { shutdownPhysics(); }

    static Vec3f bodyPosition(const Model& model) { return rbBodyPosition(physicsBodyAt(model.bodyIndex)); }

    static void makeBody(Model& model, bool physicalbased)
    {
        model.physicalbased = physicalbased;
        model.bodyIndex = addBox(kStart.x, kStart.y, kStart.z, 1, 1, 1, 1);
    }
};

TEST_F(KeyFrameForces, OnlyTheLatestKeyPassedActsAndEachActsOnce)
{
    struct Case {
        const char* name;
        bool physicalbased;
        std::vector<float> frames;
        bool earlierActivated;
        bool laterActivated;
        Vec3f expected;
    };
    // Frames 2.9 then 3.05 pass both keys at once, and only the later one is applied. With 3.0
    // exactly, the earlier key acts at its own time; 3.005 passes no new key, and 3.05 then
    // applies the later one.
    const Case cases[] = {
        {"3.0 and 3.01 passed in one frame: only 3.01", true, {2.9f, 3.05f, 3.5f}, false, true, kLaterKeyPlace},
        {"one key per frame: each in turn", true, {3.0f, 3.005f, 3.05f}, true, true, kLaterKeyPlace},
        {"before the keys", true, {2.99f}, false, false, kStart},
        {"not physics-based", false, {3.05f}, false, false, kStart},
    };
    for (const Case& c : cases) {
        Model model;
        makeBody(model, c.physicalbased);
        TestAnimation test(&model, {});
        test.addForce(3.0f).position = kEarlierKeyPlace;
        test.addForce(3.01f).position = kLaterKeyPlace;
        for (const float t : c.frames) {
            evaluateAnimations({&test.animation}, t);
        }
        EXPECT_EQ(test.forces[0].activated, c.earlierActivated) << c.name;
        EXPECT_EQ(test.forces[1].activated, c.laterActivated) << c.name;
        expectNearPoint(bodyPosition(model), c.expected, c.name);
    }
}

TEST_F(KeyFrameForces, AnActivatedKeyNeverActsAgainAlsoWhenTheLoopComesBack)
{
    Model model;
    makeBody(model, true);
    TestAnimation test(&model, {{0, Vec3f()}, {4, Vec3f()}});
    test.animation.loop = true;
    test.addForce(1.0f).position = kLaterKeyPlace;
    evaluateAnimations({&test.animation}, 1.5f);
    expectNearPoint(bodyPosition(model), kLaterKeyPlace, "first pass");
    // Moved back by hand, so a second application of the key would show as a return to
    // kLaterKeyPlace.
    rbBodySetPosition(physicsBodyAt(model.bodyIndex), kStart.x, kStart.y, kStart.z);
    // 5.5 wraps to 1.5 in the position range 0 to 4 and passes the force key at 1.0 again, yet its
    // activated flag keeps it from acting.
    evaluateAnimations({&test.animation}, 5.5f);
    expectNearPoint(bodyPosition(model), kStart, "second pass");
}

TEST_F(KeyFrameForces, SplineModeAppliesNoForceKey)
{
    Model model;
    makeBody(model, true);
    TestAnimation test(&model, {{0, Vec3f()}, {1, Vec3f()}, {2, Vec3f()}, {3, Vec3f()}});
    test.animation.interpolationfunction = "bspline";
    test.addForce(1.0f).position = kLaterKeyPlace;
    evaluateAnimations({&test.animation}, 1.5f);
    EXPECT_FALSE(test.forces[0].activated);
}

}  // namespace
