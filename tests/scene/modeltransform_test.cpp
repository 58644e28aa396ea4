/*
 * Tests how a ModelTransform places, hides and writes the Models it holds. OriginProbe records
 * where GL's modelview put the object's origin, so the cases can check the order in which
 * rotations and translations nest. place sets a group's turn and position, and show gives a Model
 * an object and makes it visible. Visibility tests check that a hidden group draws nothing and
 * that showing a group leaves its children's own state and bodies unchanged.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "scene/brick.h"
#include "scene/models.h"
#include "scene/modeltransform.h"
#include "scene/physicsworld.h"
#include "support/glstate.h"

namespace {

// Checked per axis against each expected coordinate.
constexpr float kTolerance = 1e-4f;

// An object that remembers where GL's modelview put its origin while it was drawn.
struct OriginProbe : BaseObject {
    int draws = 0;
    Vec3f origin;

    void draw() override
    {
        float modelview[16] = {};
        glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
        // The translation column of the column-major matrix.
        origin = Vec3f(modelview[12], modelview[13], modelview[14]);
        ++draws;
    }
    void load() override {}
    std::string toXml() const override { return ""; }
};

struct Placement {
    // By default a Placement has no turn about y and sits at the origin.
    float angle = 0.0f;
    Vec3f axis{0.0f, 1.0f, 0.0f};
    Vec3f position;
};

void place(ModelTransform& group, const Placement& placement)
{
    group.rotation.makeRotation(placement.angle, placement.axis.x, placement.axis.y, placement.axis.z);
    group.position = placement.position;
}

void show(Model& model, BaseObject* object)
{
    model.object = object;
    model.setVisible(true);
}

class ModelTransformTest : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        glLoadIdentity();
    }
};

TEST_F(ModelTransformTest, ChildrenAreDrawnRotatedThenTranslatedOuterFirst)
{
    struct Case {
        const char* name;
        Placement outer;
        bool nested;
        Placement inner;
        Vec3f childPosition;
        Vec3f expected;
    };
    const Placement turned{90.0f, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}};
    // Turning 90 degrees about y takes x to -z and z to x, so the outer translation (1,0,0) lands
    // at (0,0,-1), and an inner translation (0,0,2) turns into (2,0,0), giving (2,0,-1).
    const Case cases[] = {
        {"the rotation turns the translation", turned, false, {}, {}, {0.0f, 0.0f, -1.0f}},
        {"the inner transform applies after the outer", turned, true, {0.0f, {0, 1, 0}, {0.0f, 0.0f, 2.0f}}, {},
         {2.0f, 0.0f, -1.0f}},
        {"a child's own position runs along the turned axes", {90.0f, {0, 1, 0}, {}}, false, {},
         {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}},
        {"an inner turn about x turns only what lies inside", turned, true, {90.0f, {1, 0, 0}, {0.0f, 1.0f, 0.0f}},
         {}, {1.0f, 0.0f, -1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OriginProbe probe;
        Model child;
        show(child, &probe);
        child.position = c.childPosition;
        ModelTransform outer;
        place(outer, c.outer);
        ModelTransform inner;
        place(inner, c.inner);
        if (c.nested) {
            inner.children.push_back(&child);
            outer.children.push_back(&inner);
        } else {
            outer.children.push_back(&child);
        }
        outer.draw();
        ASSERT_EQ(probe.draws, 1);
        EXPECT_NEAR(probe.origin.x, c.expected.x, kTolerance);
        EXPECT_NEAR(probe.origin.y, c.expected.y, kTolerance);
        EXPECT_NEAR(probe.origin.z, c.expected.z, kTolerance);
    }
}

TEST_F(ModelTransformTest, AHiddenTransformHidesItsChildrenAndTheirShadows)
{
    PlokObject brick;
    brick.size = Vec3f(1.0f, 3.0f, 1.0f);
    brick.load();
    OriginProbe probe;
    Model shadowed;
    show(shadowed, &brick);
    shadowed.castshadow = true;
    Model shown;
    show(shown, &probe);
    Model hidden;
    hidden.object = &probe;
    ModelTransform group;
    // hidden is never shown, so only shown can draw once the group is visible.
    group.children = {&shadowed, &shown, &hidden};

    group.setVisible(false);
    group.draw();
    EXPECT_EQ(probe.draws, 0);
    // A hidden group makes no shadow items, even for a shadow-casting child.
    EXPECT_TRUE(shadowed.renderItems.empty());

    group.setVisible(true);
    group.draw();
    // Only the shown child draws, and the shadow caster adds one item for its brick.
    EXPECT_EQ(probe.draws, 1);
    EXPECT_EQ(shadowed.renderItems.size(), 1u);
}

TEST_F(ModelTransformTest, ShowingATransformLeavesItsChildrenAndTheirBodiesAlone)
{
    // This fixture does not set up physics, so the test starts the world and shuts it down itself.
    initPhysics();
    OriginProbe probe;
    Model child;
    child.object = &probe;
    child.physicalbased = true;
    child.boxsize = Vec3f(1.0f, 1.0f, 1.0f);
    child.createBody();
    ModelTransform group;
    group.children.push_back(&child);

    group.setVisible(false);
    group.setVisible(true);
    EXPECT_FALSE(child.visible);
    // The child's body stays disabled: the group's visibility does not reach it.
    EXPECT_FALSE(rbBodyIsEnabled(physicsBodyAt(child.bodyIndex)));
    shutdownPhysics();
}

TEST_F(ModelTransformTest, AChildWithoutAnObjectDrawsNothing)
{
    Model empty;
    show(empty, nullptr);
    empty.castshadow = true;
    ModelTransform group;
    group.children.push_back(&empty);
    group.draw();
    EXPECT_TRUE(empty.renderItems.empty());
}

TEST_F(ModelTransformTest, TheLineIsOneClosedElementWithoutTheChildren)
{
    ModelTransform group;
    // The axis (0,2,0) is written as the unit (0,1,0).
    place(group, {90.0f, {0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, -0.5f}});
    group.id = 2;
    Model child;
    group.children.push_back(&child);
    // Unlike a Model's line, this one has no indent.
    EXPECT_EQ(group.toXml(), "<ModelTransform id=\"2\" position=\"1 0 -0.5\" rotation=\"0 1 0 90\"/>\n");
    // A new ModelTransform starts visible, while a new Model starts hidden.
    EXPECT_TRUE(ModelTransform().visible);
}

}  // namespace
