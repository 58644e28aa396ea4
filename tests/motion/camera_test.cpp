/*
 * Checks how evaluateCamera chooses a camera element for a time, turns that time into a path
 * parameter, and writes eye, look-at and up, or leaves every output untouched when no element
 * covers the time. The reference points for each case come from the curve functions:
 * expectedPathPoint gives the point the camera should reach for a given number of points.
 * TestCamera builds each camera's elements and keeps their points alive for the whole test. The
 * shared spline cache, the globals cachedCameraElement, eyeSplinePoints and lookAtSplinePoints, is
 * reset or poisoned before each case, so every case starts from a known cache state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "motion/camera.h"
#include "motion/curves.h"
#include "support/pointcheck.h"

namespace {

constexpr float kTolerance = 1e-4f;

const Vec3f kUp(0.0f, 0.0f, 1.0f);
// What the outputs hold before a call, so that an untouched output shows.
const Vec3f kUnwritten(-7.0f, -7.0f, -7.0f);

// Non-planar and different for eye and look-at, so a swapped or wrong path shows.
const std::vector<Vec3f> kEyeA = {Vec3f(0, 0, 10), Vec3f(4, 2, 10), Vec3f(8, -2, 12), Vec3f(12, 0, 9),
                                  Vec3f(14, 3, 8)};
const std::vector<Vec3f> kLookAtA = {Vec3f(1, 1, 0), Vec3f(2, 5, 1), Vec3f(-3, 4, 2), Vec3f(0, -1, 3),
                                     Vec3f(5, 5, 5)};
const std::vector<Vec3f> kEyeB = {Vec3f(-5, 1, 4), Vec3f(-3, 6, 2), Vec3f(0, 2, -1), Vec3f(3, 1, 0),
                                  Vec3f(6, -4, 2)};
const std::vector<Vec3f> kLookAtB = {Vec3f(0, 9, 9), Vec3f(1, 7, 3), Vec3f(4, 0, 1), Vec3f(2, 2, 2),
                                     Vec3f(-1, -1, -1)};

// The count must not exceed points.size(); a count of 0 gives an empty vector.
std::vector<Vec3f> firstOf(const std::vector<Vec3f>& points, int count)
{
    return std::vector<Vec3f>(points.begin(), points.begin() + count);
}

// Where a path of these points puts its point at the spline parameter.
Vec3f expectedPathPoint(const std::vector<Vec3f>& points, float parameter)
{
    // With no points the path is expected at the default Vec3f.
    if (points.empty()) {
        return Vec3f();
    }
    // One to three points form no curve, so the first point holds for every parameter.
    if (points.size() < 4) {
        return points.front();
    }
    // Exactly four points form one cubic Bezier over the parameter range 0 to 1.
    if (points.size() == 4) {
        return bezier(points, parameter);
    }
    // Five or more points go through the same build and evaluate steps as the cached splines, so
    // the parameter runs over the whole knot range.
    std::vector<Vec3f> splinePoints;
    std::vector<float> knots;
    buildSpline(splinePoints, knots, points);
    Vec3f out;
    evaluateSpline(splinePoints, knots, parameter, out);
    return out;
}

// One camera element to build: its length in seconds, its two point paths, and the easing name
// that is copied into interpolationfunction.
struct ElementPlan {
    float duration = 1.0f;
    std::vector<Vec3f> eye;
    std::vector<Vec3f> lookAt;
    std::string interpolation;
};

// A camera that owns its elements and points, as a loaded movie would.
struct TestCamera {
    Camera camera;
    // A deque keeps the address of every point it already holds while push_back adds more, so the
    // pointers stored in eyePoints and lookAtPoints stay valid; a vector could move them when it
    // grows.
    std::deque<Vec3f> points;
    // Each element lives on the heap, so the addresses kept in camera.elements and compared with
    // cachedCameraElement stay fixed as the vector grows.
    std::vector<std::unique_ptr<CameraElement>> elements;

    explicit TestCamera(const std::vector<ElementPlan>& plans)
    {
        for (const ElementPlan& plan : plans) {
            elements.push_back(std::make_unique<CameraElement>());
            CameraElement& element = *elements.back();
            element.duration = plan.duration;
            element.interpolationfunction = plan.interpolation;
            for (const Vec3f& p : plan.eye) {
                points.push_back(p);
                element.eyePoints.push_back(&points.back());
            }
            for (const Vec3f& p : plan.lookAt) {
                points.push_back(p);
                element.lookAtPoints.push_back(&points.back());
            }
            // Elements follow one another in plan order, so each element starts where the previous
            // one ends.
            camera.elements.push_back(&element);
        }
    }
};

class CameraPath : public ::testing::Test {
protected:
    // The cache outlives every camera; an address of an earlier test's element must
    // not pass for a cached one.
    void SetUp() override { cachedCameraElement = nullptr; }
    void TearDown() override { cachedCameraElement = nullptr; }
};

TEST_F(CameraPath, ElementChoiceAndFraction)
{
    // Element 0 covers [0, 2) and element 1 covers [2, 5), four points each, so each path is a
    // plain Bezier of the fraction.
    const TestCamera path({{2.0f, firstOf(kEyeA, 4), firstOf(kLookAtA, 4), ""},
                           {3.0f, firstOf(kEyeB, 4), firstOf(kLookAtB, 4), ""}});
    struct Case {
        const char* name;
        float t;
        bool covered;
        int element;
        float fraction;
    };
    // The fraction is the time into the element over its length: 1.9 / 2 = 0.95, (4.99 - 2) / 3,
    // and before 0 it is -0.5 / 2 = -0.25 in the first element.
    const Case cases[] = {
        {"late in the first element", 1.9f, true, 0, 0.95f},
        {"the boundary belongs to the second", 2.0f, true, 1, 0.0f},
        {"late in the second", 4.99f, true, 1, 2.99f / 3.0f},
        {"the end is covered by none", 5.0f, false, -1, 0.0f},
        {"past the end", 7.0f, false, -1, 0.0f},
        {"before 0: the first, extrapolated", -0.5f, true, 0, -0.25f},
        {"not a number is covered by none", std::nanf(""), false, -1, 0.0f},
    };
    // Indexed by the case's element, so the expected path is taken from that element's own points.
    const std::vector<Vec3f>* eyes[] = {&kEyeA, &kEyeB};
    const std::vector<Vec3f>* lookAts[] = {&kLookAtA, &kLookAtB};
    for (const Case& c : cases) {
        Vec3f eye = kUnwritten;
        Vec3f lookAt = kUnwritten;
        Vec3f up = kUnwritten;
        EXPECT_EQ(evaluateCamera(&path.camera, c.t, eye, lookAt, up), c.covered) << c.name;
        // An uncovered time must return false and must not write any of the three outputs.
        if (!c.covered) {
            EXPECT_EQ(eye, kUnwritten) << c.name;
            EXPECT_EQ(lookAt, kUnwritten) << c.name;
            EXPECT_EQ(up, kUnwritten) << c.name;
            continue;
        }
        expectNearPoint(eye, bezier(firstOf(*eyes[c.element], 4), c.fraction), std::string(c.name) + ": eye");
        expectNearPoint(lookAt, bezier(firstOf(*lookAts[c.element], 4), c.fraction),
                        std::string(c.name) + ": look-at");
        // The up vector is always the fixed z axis, whichever element or point count is used.
        EXPECT_EQ(up, kUp) << c.name;
    }
}

TEST_F(CameraPath, NoCameraOrNoElementsWritesNothing)
{
    const TestCamera empty({});
    // Both a null camera and a camera with no elements must return false without writing anything.
    const Camera* cameras[] = {nullptr, &empty.camera};
    for (const Camera* camera : cameras) {
        Vec3f eye = kUnwritten;
        Vec3f lookAt = kUnwritten;
        Vec3f up = kUnwritten;
        EXPECT_FALSE(evaluateCamera(camera, 0.5f, eye, lookAt, up));
        EXPECT_EQ(eye, kUnwritten);
        EXPECT_EQ(lookAt, kUnwritten);
        EXPECT_EQ(up, kUnwritten);
    }
}

TEST_F(CameraPath, PointCountsAndEasing)
{
    struct Case {
        const char* name;
        int eyeCount;
        int lookAtCount;
        const char* interpolation;
        float t;  // of an element of 4 seconds
        float parameter;
    };
    // Every element lasts 4 seconds, so t = 1 gives parameter 0.25 and t = 3.9 gives 0.975. Only
    // the exact name "hermite" eases, by 3u² - 2u³: at 0.25 this gives 0.15625, and at 0.75 it
    // gives 0.84375.
    const Case cases[] = {
        {"no eye points: the origin", 0, 4, "", 1.0f, 0.25f},
        {"one eye point", 1, 4, "", 1.0f, 0.25f},
        {"three eye points hold the first all along", 3, 4, "", 3.9f, 0.975f},
        {"no look-at points: the origin", 4, 0, "", 1.0f, 0.25f},
        {"three look-at points", 4, 3, "", 1.0f, 0.25f},
        {"only the look-at has a path", 2, 4, "", 1.0f, 0.25f},
        {"five points run over the whole knot range", 5, 5, "", 3.0f, 0.75f},
        {"hermite eases a quarter to 0.15625", 4, 4, "hermite", 1.0f, 0.15625f},
        {"hermite on five points", 5, 5, "hermite", 3.0f, 0.84375f},
        {"letter case differs: linear", 4, 4, "Hermite", 1.0f, 0.25f},
        {"a trailing space: linear", 4, 4, "hermite ", 1.0f, 0.25f},
        {"bspline: linear", 4, 4, "bspline", 1.0f, 0.25f},
    };
    for (const Case& c : cases) {
        // Each case builds a new camera whose element can reuse a freed address, so the cache is
        // cleared so that it is never taken for the element just built.
        cachedCameraElement = nullptr;
        const std::vector<Vec3f> eyePoints = firstOf(kEyeA, c.eyeCount);
        const std::vector<Vec3f> lookAtPoints = firstOf(kLookAtA, c.lookAtCount);
        const TestCamera path({{4.0f, eyePoints, lookAtPoints, c.interpolation}});
        Vec3f eye;
        Vec3f lookAt;
        Vec3f up;
        ASSERT_TRUE(evaluateCamera(&path.camera, c.t, eye, lookAt, up)) << c.name;
        expectNearPoint(eye, expectedPathPoint(eyePoints, c.parameter), std::string(c.name) + ": eye");
        expectNearPoint(lookAt, expectedPathPoint(lookAtPoints, c.parameter), std::string(c.name) + ": look-at");
        EXPECT_EQ(up, kUp) << c.name;
    }
}

TEST_F(CameraPath, FarBeforeTimeZeroAShortEasedElementStaysFinite)
{
    // The first frame can play the last sequence at minus the movie's length.
    const TestCamera path({{0.001f, firstOf(kEyeA, 4), firstOf(kLookAtA, 5), "hermite"}});
    // With a length of 0.001 s, t = -600 gives a fraction of -600000, and easing cubes it; the eye
    // and look-at must still be finite numbers.
    const float times[] = {-1.0f, -20.0f, -600.0f};
    for (const float t : times) {
        Vec3f eye;
        Vec3f lookAt;
        Vec3f up;
        ASSERT_TRUE(evaluateCamera(&path.camera, t, eye, lookAt, up));
        EXPECT_TRUE(std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z)) << t;
        EXPECT_TRUE(std::isfinite(lookAt.x) && std::isfinite(lookAt.y) && std::isfinite(lookAt.z)) << t;
    }
}

TEST_F(CameraPath, AZeroLengthElementBeforeTimeZeroGivesItsFirstPoints)
{
    const char* interpolations[] = {"", "hermite"};
    for (const char* interpolation : interpolations) {
        cachedCameraElement = nullptr;
        // A zero-length first element, followed by a two-second element; its eye has five points,
        // so it goes through the spline path.
        const TestCamera path({{0.0f, firstOf(kEyeA, 5), firstOf(kLookAtA, 4), interpolation},
                               {2.0f, firstOf(kEyeB, 4), firstOf(kLookAtB, 4), ""}});
        Vec3f eye;
        Vec3f lookAt;
        Vec3f up;
        // Before 0 the zero-length element is still chosen and gives the first point of each path,
        // with or without easing.
        ASSERT_TRUE(evaluateCamera(&path.camera, -1.0f, eye, lookAt, up)) << interpolation;
        EXPECT_EQ(eye, kEyeA[0]) << interpolation;
        EXPECT_EQ(lookAt, kLookAtA[0]) << interpolation;
        // From time 0 on the zero-length element is passed over.
        ASSERT_TRUE(evaluateCamera(&path.camera, 0.0f, eye, lookAt, up)) << interpolation;
        // At t = 0 the second element starts at fraction 0, which is its first eye point.
        expectNearPoint(eye, kEyeB[0], interpolation);
    }
}

// Poisons the cached splines; a rebuild replaces the poison.
struct CacheProbe {
    // A value no test path contains, so a poisoned first point that is still there after a call
    // means the spline was not rebuilt.
    static constexpr float kPoison = 999.0f;

    static void poison()
    {
        // Poison only overwrites values and keeps each cache's size, so an empty cache stays empty
        // and reads as not rebuilt.
        for (Vec3f& p : eyeSplinePoints) {
            p = Vec3f(kPoison, kPoison, kPoison);
        }
        for (Vec3f& p : lookAtSplinePoints) {
            p = Vec3f(kPoison, kPoison, kPoison);
        }
    }

    static bool rebuilt(const std::vector<Vec3f>& points)
    {
        return !points.empty() && !(points.front() == Vec3f(kPoison, kPoison, kPoison));
    }
};

TEST_F(CameraPath, SplinesAreRebuiltOnlyWhenTheChosenElementChanges)
{
    // One second each: A and B have both paths, C none, D only the look-at path,
    // E only the eye path.
    const TestCamera path({{1.0f, firstOf(kEyeA, 4), firstOf(kLookAtA, 4), ""},
                           {1.0f, firstOf(kEyeB, 5), firstOf(kLookAtB, 5), ""},
                           {1.0f, firstOf(kEyeA, 2), firstOf(kLookAtA, 1), ""},
                           {1.0f, firstOf(kEyeA, 1), firstOf(kLookAtB, 4), ""},
                           {1.0f, firstOf(kEyeB, 4), firstOf(kLookAtA, 2), ""}});
    const CameraElement* a = path.elements[0].get();
    const CameraElement* b = path.elements[1].get();
    const CameraElement* d = path.elements[3].get();
    const CameraElement* e = path.elements[4].get();
    struct Step {
        const char* name;
        float t;
        bool eyeRebuilt;
        bool lookAtRebuilt;
        const CameraElement* cached;
    };
    // Times are ordered so that each step either stays in the cached element, moves to another
    // element, or passes through C, which must not replace the cached element.
    const Step steps[] = {
        {"first frame of A builds both", 0.1f, true, true, a},
        {"A again builds nothing", 0.5f, false, false, a},
        {"B builds both", 1.1f, true, true, b},
        {"B again", 1.5f, false, false, b},
        {"back to A builds both again", 0.2f, true, true, a},
        {"C has no spline and keeps the cache", 2.5f, false, false, a},
        {"so A after C is still current", 0.3f, false, false, a},
        {"D builds its look-at alone", 3.5f, false, true, d},
        {"D again", 3.6f, false, false, d},
        {"E builds its eye alone", 4.5f, true, false, e},
        {"E again", 4.6f, false, false, e},
    };
    int rebuilds = 0;
    for (const Step& step : steps) {
        // Poisoning before every call means a rebuilt cache is seen only from the call just made.
        CacheProbe::poison();
        Vec3f eye;
        Vec3f lookAt;
        Vec3f up;
        ASSERT_TRUE(evaluateCamera(&path.camera, step.t, eye, lookAt, up)) << step.name;
        const bool eyeRebuilt = CacheProbe::rebuilt(eyeSplinePoints);
        const bool lookAtRebuilt = CacheProbe::rebuilt(lookAtSplinePoints);
        EXPECT_EQ(eyeRebuilt, step.eyeRebuilt) << step.name;
        EXPECT_EQ(lookAtRebuilt, step.lookAtRebuilt) << step.name;
        EXPECT_EQ(cachedCameraElement, step.cached) << step.name;
        rebuilds += (eyeRebuilt ? 1 : 0) + (lookAtRebuilt ? 1 : 0);
    }
    // Both for the three full rebuilds (A, B, A again), plus one each for D and E: 2 + 2 + 2 + 1 +
    // 1 = 8.
    EXPECT_EQ(rebuilds, 8);
}

TEST_F(CameraPath, ARebuiltSplineFollowsItsOwnElement)
{
    // Four eye points, then five: the second element must not run on the first's knots.
    const TestCamera path({{1.0f, firstOf(kEyeA, 4), firstOf(kLookAtA, 4), ""},
                           {2.0f, firstOf(kEyeB, 5), firstOf(kLookAtB, 5), ""}});
    // The times switch between the two elements back and forth, so each switch forces a rebuild
    // with the other element's point count and knots.
    const float times[] = {0.5f, 2.0f, 0.25f, 2.9f};
    for (const float t : times) {
        Vec3f eye;
        Vec3f lookAt;
        Vec3f up;
        ASSERT_TRUE(evaluateCamera(&path.camera, t, eye, lookAt, up));
        const bool first = t < 1.0f;
        // Element 0 covers [0, 1); element 1 is two seconds long, so t = 2.9 gives (2.9 - 1) / 2 =
        // 0.95.
        const float fraction = first ? t : (t - 1.0f) / 2.0f;
        expectNearPoint(eye, expectedPathPoint(first ? firstOf(kEyeA, 4) : kEyeB, fraction),
                        "eye at " + std::to_string(t));
        expectNearPoint(lookAt, expectedPathPoint(first ? firstOf(kLookAtA, 4) : kLookAtB, fraction),
                        "look-at at " + std::to_string(t));
    }
}

}  // namespace
