/*
 * Tests how a Model ties its object's drawing to its physics body, its visibility, its box and its
 * shadow volumes, and how the link step attaches one Model to another's body. Each ModelTest
 * starts with a fresh physics world that has a ground plane, and with an identity modelview.
 * ProbeObject records what GL held at draw time, so a test can read where a Model put its object.
 * The tests keep the order computeCentre, createBody, setVisible, run, then draw. The later tests
 * compare kept shadow walls with fresh volumes by counting stencil bytes.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "scene/brick.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/physicsworld.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

// Length of one physics step, so run(100) advances the world by 100 × 0.01 = 1 time unit.
constexpr float kStep = 0.01f;
constexpr float kTolerance = 1e-3f;

// An object that remembers the modelview GL held while it was drawn.
struct ProbeObject : BaseObject {
    // Counts calls to draw, so a test can tell a hidden Model from a shown one; shared Models add
    // to the same count.
    int draws = 0;
    // Column-major as GL returns it, so elements 12 to 14 hold the translation.
    float modelview[16] = {};

    void draw() override
    {
        ++draws;
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    }
    void load() override {}
    std::string toXml() const override { return ""; }
    // Where the object's local origin landed; with the fixture's identity camera this is the world
    // position.
    Vec3f origin() const { return Vec3f(modelview[12], modelview[13], modelview[14]); }
};

::testing::AssertionResult near(const Vec3f& actual, const Vec3f& expected, float tolerance = kTolerance)
{
    // Bounds the Euclidean distance, so the tolerance covers the error of all three axes together.
    if (length(actual - expected) <= tolerance) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") != ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Wraps makeRotation so a turned Quaternion can be written inline; the angle is in degrees, as the
// 90-degree tests show.
Quaternion rotationOf(float angle, float x, float y, float z)
{
    Quaternion q;
    q.makeRotation(angle, x, y, z);
    return q;
}

// Advances the shared world steps times by kStep; it steps every body, not only one Model's.
void run(int steps)
{
    for (int i = 0; i < steps; ++i) {
        stepPhysics(kStep);
    }
}

// Only meaningful once createBody has given the Model a body; bodyIndex -1 means there is none.
Vec3f bodyPosition(const Model& model) { return rbBodyPosition(physicsBodyAt(model.bodyIndex)); }

// The link step's two walks: Models of their own first, then the attached ones.
void createBodiesInTwoWalks(const std::vector<Model*>& models)
{
    // Unattached Models get bodies first, so an attached Model finds its target's body wherever
    // the target stands in the list.
    for (Model* model : models) {
        if (model->relativeModel == nullptr) {
            model->createBody();
        }
    }
    for (Model* model : models) {
        if (model->relativeModel != nullptr) {
            model->createBody();
        }
    }
}


// A fresh physics world with its ground and a GL context with an identity camera.
class ModelTest : public GLStateTest {
protected:
    void SetUp() override
    {
        // GL state comes first, and the identity modelview lets ProbeObject::origin read world
        // positions directly.
        GLStateTest::SetUp();
        glLoadIdentity();
        // The ground plane is what stops falling boxes; the resting-height test depends on it.
        initPhysics();
        addGroundPlane();
    }

    void TearDown() override
    {
        // Tears down in the reverse order of SetUp, so each test starts with an empty world.
        shutdownPhysics();
        GLStateTest::TearDown();
    }

    // A shown-or-hidden box Model of the probe, falling from `at`.
    Model fallingBox(const Vec3f& at)
    {
        Model model;
        // Every Model built here draws into the one fixture probe.
        model.object = &probe;
        // Without this, createBody makes no body for the Model.
        model.physicalbased = true;
        model.position = at;
        model.boxsize = Vec3f(1.0f, 1.0f, 1.0f);
        return model;
    }

    ProbeObject probe;
};

TEST_F(ModelTest, ANewModelIsHiddenAndItsBodyStaysPutUntilShown)
{
    Model model = fallingBox(Vec3f(0.0f, 5.0f, 0.0f));
    model.castshadow = true;
    model.createBody();
    // 100 steps is one time unit, yet the body must not move: a hidden Model's body stays put.
    run(100);
    model.draw();

    EXPECT_FALSE(model.visible);
    EXPECT_EQ(probe.draws, 0);
    EXPECT_TRUE(model.renderItems.empty());
    EXPECT_TRUE(near(bodyPosition(model), Vec3f(0.0f, 5.0f, 0.0f)));
}

TEST_F(ModelTest, AHiddenBodyKeepsFallingAndShowingAgainDrawsItWhereItGot)
{
    Model model = fallingBox(Vec3f(0.0f, 20.0f, 0.0f));
    model.createBody();
    model.setVisible(true);
    // Shown for 30 steps, so the body falls before it is hidden.
    run(30);
    model.setVisible(false);
    const float hiddenAt = bodyPosition(model).y;
    // The body keeps falling while hidden; the check needs more than 0.5 of drop in these 30
    // steps.
    run(30);
    model.draw();
    EXPECT_EQ(probe.draws, 0);
    EXPECT_LT(bodyPosition(model).y, hiddenAt - 0.5f);

    model.setVisible(true);
    model.draw();
    EXPECT_EQ(probe.draws, 1);
    // After a draw `position` is where the body is, and the object is drawn there.
    EXPECT_TRUE(near(model.position, bodyPosition(model)));
    EXPECT_TRUE(near(probe.origin(), bodyPosition(model)));
}

TEST_F(ModelTest, TheCentreOfTheObjectsBoxSitsAtTheBodysOriginAndSizesTheBody)
{
    // Bounds (0,0,0) to (2,4,6) give the centre (1,2,3) as the midpoint and the box size (2,4,6)
    // as the extent.
    probe.boundsMin = Vec3f(0.0f, 0.0f, 0.0f);
    probe.boundsMax = Vec3f(2.0f, 4.0f, 6.0f);
    Model model = fallingBox(Vec3f(0.0f, 10.0f, 0.0f));
    model.computeCentre();

    EXPECT_TRUE(near(model.centre, Vec3f(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(near(model.boxsize, Vec3f(2.0f, 4.0f, 6.0f)));
    EXPECT_FLOAT_EQ(model.diameter, 2.0f);

    model.createBody();
    model.setVisible(true);
    model.draw();
    // Position (0,10,0) minus centre (1,2,3) gives (-1,8,-3): the object is drawn shifted back by
    // its centre.
    EXPECT_TRUE(near(probe.origin(), Vec3f(-1.0f, 8.0f, -3.0f)));
    // The box body is 4 high: it comes to rest with its origin 2 above the ground.
    run(400);
    // The 0.03 allowance leaves room for the body still settling after 400 steps.
    EXPECT_NEAR(bodyPosition(model).y, 2.0f, 0.03f);
}

TEST_F(ModelTest, AModelInsideATransformKeepsTheBoxSizeItWasReadWith)
{
    probe.boundsMax = Vec3f(2.0f, 4.0f, 6.0f);
    Model child;
    child.object = &probe;
    child.boxsize = Vec3f(1.0f, 1.0f, 1.0f);
    ModelTransform group;
    group.children.push_back(&child);
    // Although the probe's bounds would give a box of (2,4,6), computeCentre on the group leaves
    // the child's read box and zero centre.
    group.computeCentre();

    EXPECT_TRUE(near(child.boxsize, Vec3f(1.0f, 1.0f, 1.0f)));
    EXPECT_TRUE(near(child.centre, Vec3f()));
}

TEST_F(ModelTest, AnimatedPhysicsPutsTheBodyAtTheModelsPlacementAtRest)
{
    probe.boundsMax = Vec3f(2.0f, 2.0f, 2.0f);
    Model model = fallingBox(Vec3f(0.0f, 30.0f, 0.0f));
    // The box is 2 on each side, so the body comes to rest long before the 100 steps end.
    model.computeCentre();
    model.createBody();
    model.setVisible(true);
    run(100);

    // With animatephysics set, draw takes the Model's own placement rather than the body's.
    model.animatephysics = true;
    model.position = Vec3f(3.0f, 5.0f, 1.0f);
    model.rotation = rotationOf(90.0f, 0.0f, 1.0f, 0.0f);
    model.draw();
    // A zero centre means the object's origin lands exactly on the placed position.
    EXPECT_TRUE(near(model.centre, Vec3f()));
    EXPECT_TRUE(near(probe.origin(), Vec3f(3.0f, 5.0f, 1.0f)));
    // Turned 90 degrees about y: the object's x axis points along world -z.
    EXPECT_TRUE(near(Vec3f(probe.modelview[0], probe.modelview[1], probe.modelview[2]), Vec3f(0.0f, 0.0f, -1.0f)));

    // At rest: one step moves it only by what gravity adds in that step.
    run(1);
    // The body must still be within 0.01 of the placed height of 5 after one step.
    EXPECT_NEAR(bodyPosition(model).y, 5.0f, 0.01f);
    model.draw();
    EXPECT_TRUE(near(model.centre, Vec3f()));
}

TEST_F(ModelTest, ShadowItemsAndTheSavedModelviewAreKeptOnlyWhenAsked)
{
    PlokObject brick;
    brick.size = Vec3f(1.0f, 3.0f, 1.0f);
    // The brick must be loaded before a Model draws it, so that there is geometry for a render
    // item.
    brick.load();
    struct Case {
        const char* name;
        bool castshadow;
        const char* function;
        size_t items;
        bool savesModelview;
    };
    // A shadow caster gets one render item for the brick; a Model with an action keeps its
    // modelview, whose x translation is the 4 of its position.
    const Case cases[] = {
        {"plain", false, "", 0, false},
        {"shadow", true, "", 1, false},
        {"action", false, "createparticles", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Model model;
        model.object = &brick;
        model.position = Vec3f(4.0f, 0.0f, 0.0f);
        model.castshadow = c.castshadow;
        // An empty string means no action, so no modelview is kept.
        model.function = c.function;
        model.setVisible(true);
        model.draw();
        EXPECT_EQ(model.renderItems.size(), c.items);
        EXPECT_EQ(model.modelview[12], c.savesModelview ? 4.0f : 0.0f);
        EXPECT_EQ(model.modelviewCaptured, c.savesModelview);
    }
}

TEST_F(ModelTest, TheLineGivesAUnitAxisAndTheAngleInDegrees)
{
    Model model;
    model.id = 3;
    model.objectid = 7;
    model.position = Vec3f(1.0f, 2.5f, -3.0f);
    model.rotation = rotationOf(90.0f, 0.0f, 0.0f, 2.0f);
    // The axis (0,0,2) is written as the unit (0,0,1), numbers carry no trailing zeros, and the
    // line is indented by two spaces.
    EXPECT_EQ(model.toXml(), "  <Model id=\"3\" objectid=\"7\" position=\"1 2.5 -3\" rotation=\"0 0 1 90\"/>\n");
}

TEST_F(ModelTest, AnAttachedModelFollowsABodyMadeLaterInFileOrder)
{
    // The arm comes first in the walk list, so only the two walks let it find the later body.
    Model arm = fallingBox(Vec3f(1.5f, 5.0f, 0.0f));
    Model body = fallingBox(Vec3f(0.0f, 5.0f, 0.0f));
    arm.relativeModel = &body;
    // The relative offset is zero, yet the arm is expected 1.5 to the side, which is how far apart
    // the two starting positions are.
    arm.relative = Vec3f(0.0f, 0.0f, 0.0f);
    createBodiesInTwoWalks({&arm, &body});

    ASSERT_TRUE(arm.attached);
    // The attached arm has no rigid body; its collision model hangs on the body Model's body.
    EXPECT_EQ(physicsBodyAt(arm.bodyIndex), nullptr);
    EXPECT_EQ(rbModelBody(collisionModelAt(arm.bodyIndex)), physicsBodyAt(body.bodyIndex));
    // Showing the attached Model enables nothing; the body moves once its own Model shows.
    arm.setVisible(true);
    run(50);
    // Showing only the arm leaves the shared body disabled at its start.
    EXPECT_TRUE(near(bodyPosition(body), Vec3f(0.0f, 5.0f, 0.0f)));

    body.setVisible(true);
    run(50);
    arm.draw();
    // 50 steps after the body Model shows, the body has dropped by more than 1.
    EXPECT_LT(bodyPosition(body).y, 4.0f);
    EXPECT_TRUE(near(probe.origin(), bodyPosition(body) + Vec3f(1.5f, 0.0f, 0.0f)));
}

TEST_F(ModelTest, AnAttachmentToAModelWithoutABodyOfItsOwnIsDropped)
{
    struct Case {
        const char* name;
        bool targetIsPhysical;
        bool targetIsAttached;
        bool toItself;
        bool attachedVisitedFirst;
    };
    // Each case gives the target no body of its own that the model can hang on, whatever order the
    // two walks visit them in.
    const Case cases[] = {
        {"target not physics-based", false, false, false, true},
        {"target attached itself, visited after", true, true, false, true},
        {"target attached itself, visited before", true, true, false, false},
        {"attached to itself", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh world per case keeps earlier bodies out of the way; no ground is added, so the
        // bodies fall freely.
        shutdownPhysics();
        initPhysics();
        // The anchor is never walked, so it gets no body; it is there only to be a target for the
        // target.
        Model anchor = fallingBox(Vec3f(-3.0f, 5.0f, 0.0f));
        anchor.physicalbased = false;
        Model target = fallingBox(Vec3f(0.0f, 5.0f, 0.0f));
        target.physicalbased = c.targetIsPhysical;
        if (c.targetIsAttached) {
            target.relativeModel = &anchor;
        }
        Model model = fallingBox(Vec3f(3.0f, 5.0f, 0.0f));
        model.relativeModel = c.toItself ? &model : &target;
        std::vector<Model*> walk = {&model, &target};
        if (!c.attachedVisitedFirst) {
            walk = {&target, &model};
        }
        createBodiesInTwoWalks(walk);

        EXPECT_FALSE(model.attached);
        ASSERT_NE(physicsBodyAt(model.bodyIndex), nullptr);
        model.setVisible(true);
        run(50);
        model.draw();
        // Dropping below 4 from 5 shows that the model fell on a body of its own.
        EXPECT_LT(model.position.y, 4.0f);
    }
}

TEST_F(ModelTest, AModelWithoutABodyIsPlacedByItsOwnPositionThenTurned)
{
    // Neither of these collision types gives a body, even for a physics-based Model.
    const int collisionTypes[] = {2, -1};
    for (int type : collisionTypes) {
        SCOPED_TRACE(type);
        Model model = fallingBox(Vec3f(1.0f, 2.0f, 3.0f));
        model.collisiontype = type;
        model.rotation = rotationOf(90.0f, 0.0f, 1.0f, 0.0f);
        model.animatephysics = true;
        model.createBody();
        model.setVisible(true);
        model.draw();
        EXPECT_EQ(model.bodyIndex, -1);
        // Without a body, animatephysics has nothing to move, and the object is drawn at the
        // Model's own position.
        EXPECT_TRUE(near(probe.origin(), Vec3f(1.0f, 2.0f, 3.0f)));
    }
    Model withoutObject = fallingBox(Vec3f(1.0f, 2.0f, 3.0f));
    withoutObject.object = nullptr;
    withoutObject.createBody();
    withoutObject.setVisible(true);
    withoutObject.draw();
    EXPECT_EQ(withoutObject.bodyIndex, -1);
    // No body was added by any createBody call in this test.
    EXPECT_EQ(bodyCount, 0);
}

TEST_F(ModelTest, ShadowVolumesLandWhereTheModelDrewItsObject)
{
    PlokObject brick;
    brick.size = Vec3f(1.0f, 3.0f, 1.0f);
    brick.load();
    Model atOrigin;
    Model shifted;
    // The two Models differ only in position, so their volumes should differ only by the shift.
    for (Model* model : {&atOrigin, &shifted}) {
        model->object = &brick;
        model->castshadow = true;
        model->setVisible(true);
    }
    shifted.position = Vec3f(5.0f, 0.0f, 5.0f);

    // A turned camera, so the light must be brought back to world axes.
    glLoadIdentity();
    glTranslatef(0.0f, -2.0f, -10.0f);
    glRotatef(30.0f, 0.0f, 1.0f, 0.0f);
    float camera[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, camera);
    const Mat4x4f inverseCamera = invertAffine(Mat4x4f(camera));
    // Drawing under the turned camera stores render items whose modelviews include the camera.
    atOrigin.draw();
    shifted.draw();
    // The identity is loaded again so the capture draws only through the kept modelviews.
    glLoadIdentity();

    const std::vector<Polygon> expected = capturePolygons([&] { atOrigin.drawShadowVolumes(inverseCamera); });
    const std::vector<Polygon> actual = capturePolygons([&] { shifted.drawShadowVolumes(inverseCamera); });
    // Six walls, as quads or as pairs of triangles.
    EXPECT_GE(expected.size(), 6u);
    // A w of 0 drops the camera's translation, so only its rotation carries the world shift
    // (5,0,5) into eye axes.
    const Vec4f shift4 = transpose(Mat4x4f(camera)) * Vec4f(5.0f, 0.0f, 5.0f, 0.0f);
    const Vec3f shift(shift4.x, shift4.y, shift4.z);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t p = 0; p < actual.size(); ++p) {
        ASSERT_EQ(actual[p].size(), expected[p].size());
        for (size_t v = 0; v < actual[p].size(); ++v) {
            // The 0.02 allows for rounding through the camera and its inverse.
            EXPECT_TRUE(near(actual[p][v], expected[p][v] + shift, 0.02f)) << "polygon " << p << " corner " << v;
        }
    }
}

}  // namespace

namespace {

// Stencil counts of the front faces and then of the back faces that `drawing` covers,
// with the stencil state of the shadow pass and nothing else in the way.
std::vector<unsigned char> stencilCounts(const std::function<void()>& drawing)
{
    std::vector<unsigned char> counts;
    // Every attribute changed below is restored by glPopAttrib, whatever drawing does.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glDisable(GL_LIGHTING);
    // With no depth test and no colour writes, every covered fragment reaches the stencil and the
    // frame stays unchanged.
    glDisable(GL_DEPTH_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glEnable(GL_STENCIL_TEST);
    glStencilMask(~0u);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    // The stencil increments when a fragment passes, so each byte counts the faces drawn over that
    // pixel.
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CCW);
    // Culling back faces counts front faces, then culling front faces counts back faces; the two
    // passes are appended in that order.
    for (GLenum culled : {GL_BACK, GL_FRONT}) {
        glClearStencil(0);
        // Cleared per pass so that the back-face counts do not add to the front-face ones.
        glClear(GL_STENCIL_BUFFER_BIT);
        glCullFace(culled);
        drawing();
        // 320 by 240 matches the viewport the walls test sets, so the read covers the whole view.
        const std::vector<unsigned char> pass = readPixelBytes(0, 0, 320, 240, GL_STENCIL_INDEX);
        counts.insert(counts.end(), pass.begin(), pass.end());
    }
    glPopAttrib();
    return counts;
}

Mat4x4f lookFrom(float turn)
{
    // Leaves this camera loaded as the modelview, so Models drawn next are placed under it.
    glLoadIdentity();
    glTranslatef(0.0f, -1.0f, -6.0f);
    glRotatef(25.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(turn, 0.0f, 1.0f, 0.0f);
    float camera[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, camera);
    // Returns the inverse, which the shadow volumes use to bring the light back to world axes.
    return invertAffine(Mat4x4f(camera));
}

}  // namespace

// The walls are made once and drawn by both stencil passes; they must cover what a
// fresh volume of every item covers, and follow a new camera or a new draw at once.
TEST_F(ModelTest, KeptShadowWallsCoverWhatFreshVolumesCover)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The frustum's 1.0 by 0.75 near window is 4:3, the same as 320 by 240.
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glFrustum(-0.5, 0.5, -0.375, 0.375, 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);

    PlokObject tall;
    tall.size = Vec3f(2.0f, 9.0f, 2.0f);
    PlokObject wide;
    wide.size = Vec3f(6.0f, 3.0f, 4.0f);
    Model models[3];
    const Vec3f places[3] = {{0.0f, 0.0f, 0.0f}, {-1.2f, 0.3f, 0.5f}, {1.0f, 0.5f, -1.0f}};
    for (int m = 0; m < 3; ++m) {
        models[m].object = m == 1 ? &wide : &tall;
        models[m].object->load();
        models[m].castshadow = true;
        models[m].position = places[m];
        // The Models are turned by 0, 35 and 70 degrees about the same tilted axis.
        models[m].rotation = rotationOf(35.0f * float(m), 0.3f, 1.0f, 0.2f);
        models[m].setVisible(true);
    }
    // The reference: each render item's volume drawn straight from its stored modelview.
    const auto fresh = [&](const Mat4x4f& inverseCamera) {
        for (const Model& model : models) {
            glPushMatrix();
            for (const RenderItem& item : model.renderItems) {
                glLoadMatrixf(item.modelview);
                item.geometry->drawShadowVolume(item.modelview, kLightPosition, inverseCamera);
            }
            glPopMatrix();
        }
    };
    // The Model's kept walls, which must cover the same pixels as the reference.
    const auto kept = [&](const Mat4x4f& inverseCamera) {
        for (Model& model : models) {
            model.drawShadowVolumes(inverseCamera);
        }
    };
    // Sets the camera and draws every Model, so their render items take the new modelviews.
    const auto drawAll = [&](float turn) {
        const Mat4x4f inverseCamera = lookFrom(turn);
        for (Model& model : models) {
            model.draw();
        }
        return inverseCamera;
    };

    struct Step {
        const char* name;
        float turn;
        bool redraw;
        Vec3f move;
    };
    // The third step turns the camera without a draw, so the walls must follow a new inverse
    // camera with old modelviews.
    const Step steps[] = {
        {"FirstDraw", 0.0f, true, Vec3f()},
        {"SameFrameAgain", 0.0f, false, Vec3f()},
        {"CameraTurnedWithoutADraw", 40.0f, false, Vec3f()},
        {"ModelMovedAndDrawnAgain", 40.0f, true, Vec3f(0.5f, 0.0f, -0.7f)},
    };
    Mat4x4f inverseCamera = lookFrom(0.0f);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // The moves add up across steps; only the last step moves the first Model.
        models[0].position += step.move;
        if (step.redraw) {
            inverseCamera = drawAll(step.turn);
        } else {
            // Only the camera changes; render items stay from the last draw.
            inverseCamera = lookFrom(step.turn);
        }
        const std::vector<unsigned char> expected = stencilCounts([&] { fresh(inverseCamera); });
        const std::vector<unsigned char> actual = stencilCounts([&] { kept(inverseCamera); });
        ASSERT_EQ(actual.size(), expected.size());
        // The two stencil buffers must match byte for byte.
        EXPECT_TRUE(actual == expected);
        // Over 1000 covered bytes keeps this from passing when both buffers are empty.
        EXPECT_GT(std::count_if(expected.begin(), expected.end(), [](unsigned char c) { return c != 0; }), 1000);
    }

    glMatrixMode(GL_PROJECTION);
    // Restores the projection pushed at the start, before the attributes are popped.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glPopAttrib();
}
