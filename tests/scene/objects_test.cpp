/*
 * Tests Object, which loads one named group from an X3D fixture file, keeps its root and bounding
 * box, draws that root into renderList, and writes itself as one XML line. The tests check only
 * printed output and fields. A load prints "." when it succeeds and "Error in loading object"
 * followed by the name and a newline when it fails. loadObject fills in filename and objectname,
 * which load reads, and returns what load printed. The draw test reads GL material and light state
 * back, with every light first moved away from the headlight position.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdio>
#include <string>
#include <vector>

#include "scene/facesets.h"
#include "scene/objects.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

void expectVec(const Vec3f& actual, const Vec3f& expected)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x);
    EXPECT_FLOAT_EQ(actual.y, expected.y);
    EXPECT_FLOAT_EQ(actual.z, expected.z);
}

// Loads one object of a fixture file and gives what it printed.
std::string loadObject(Object& object, const std::string& file, const std::string& objectname)
{
    object.filename = fixturePath("objects/" + file);
    object.objectname = objectname;
    testing::internal::CaptureStdout();
    object.load();
    // Flushes so that everything load printed reaches the capture before it ends.
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

using ObjectLoad = GLStateTest;

TEST_F(ObjectLoad, PicksTheNamedGroupAndItsBounds)
{
    struct Case {
        const char* name;
        const char* file;
        const char* objectname;
        const char* printed;
        bool loaded;
        Vec3f boundsMin;
        Vec3f boundsMax;
    };
    // Rows run in order: the file without a scene comes after figure.x3d, whose scene
    // bears the name it asks for.
    const Case cases[] = {
        {"the scene", "figure.x3d", "Figure", ".", true, Vec3f(-1, -2, -3), Vec3f(1, 2, 3)},
        {"a transform, its scale ignored", "figure.x3d", "Arm", ".", true, Vec3f(0, 0, 0), Vec3f(1, 1, 0)},
        {"a group", "figure.x3d", "Body", ".", true, Vec3f(-1, -2, -3), Vec3f(1, 2, 3)},
        {"a shape is no group", "figure.x3d", "Hand", "Error in loading objectHand\n", false, Vec3f(), Vec3f()},
        {"no such name", "figure.x3d", "Nobody", "Error in loading objectNobody\n", false, Vec3f(), Vec3f()},
        {"a file without a scene", "noscene.x3d", "Figure", "Error in loading objectFigure\n", false, Vec3f(),
         Vec3f()},
        {"a group without geometry has no box", "figure.x3d", "Empty", ".", true, Vec3f(), Vec3f()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Object object;
        // Inverted bounds that no row expects. Every row expects either zero or the group's box,
        // so load must overwrite both fields, even when it fails.
        object.boundsMin = Vec3f(9, 9, 9);
        object.boundsMax = Vec3f(-9, -9, -9);
        EXPECT_EQ(loadObject(object, c.file, c.objectname), c.printed);
        EXPECT_EQ(object.loaded, c.loaded);
        EXPECT_EQ(object.root != nullptr, c.loaded);
        if (object.root) {
            // The root kept is the node whose name was asked for.
            EXPECT_EQ(object.root->name, c.objectname);
        }
        expectVec(object.boundsMin, c.boundsMin);
        expectVec(object.boundsMax, c.boundsMax);
    }
}

TEST_F(ObjectLoad, ThreeObjectsPrintThreeDotsOnOneLine)
{
    Object objects[3];
    const char* names[3] = {"Figure", "Arm", "Body"};
    objects[0].filename = objects[1].filename = objects[2].filename = fixturePath("objects/figure.x3d");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 3; ++i) {
        objects[i].objectname = names[i];
        objects[i].load();
    }
    std::fflush(stdout);
    // Three successful loads print a dot each, with no newline.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "...");
}

// The fixture's viewpoint at (0, 0, 5) looking along +z, as GL holds it.
const float kLookAt[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 5, 1};
// kLookAt followed by a uniform scale of 2: the first three columns are doubled and the
// translation is unchanged.
const float kLookAtScaled[16] = {-2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -2, 0, 0, 0, 5, 1};
const float kScaled[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// GL lights whose position is the headlight's, seen from an identity modelview.
int lightsAtHeadlight()
{
    int count = 0;
    // GL_LIGHT0 to GL_LIGHT7 are consecutive enum values, so a plain loop visits all eight.
    for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) {
        float position[4] = {};
        glGetLightfv(light, GL_POSITION, position);
        // Exact comparison works because each position is written and read under the identity
        // modelview.
        count += position[0] == 13.0f && position[1] == 10.0f && position[2] == 8.0f && position[3] == 1.0f;
    }
    return count;
}

TEST_F(ObjectLoad, DrawsItsRootOnly)
{
    struct Case {
        const char* objectname;
        bool drawsSceneState;  // default material, headlight and viewpoint
        std::vector<const float*> itemModelviews;
    };
    const Case cases[] = {
        {"Figure", true, {kLookAtScaled, kLookAt}},
        {"Arm", false, {kScaled}},
        {"Body", false, {kIdentity}},
        {"Nobody", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.objectname);
        Object object;
        loadObject(object, "figure.x3d", c.objectname);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Blue diffuse and every light at (1, 2, 3) make a baseline that only scene-state drawing
        // can change.
        const float blue[4] = {0, 0, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, blue);
        const float elsewhere[4] = {1, 2, 3, 1};
        for (GLenum light = GL_LIGHT0; light <= GL_LIGHT7; ++light) {
            glLightfv(light, GL_POSITION, elsewhere);
        }
        // Cleared so the sizes compared below count only this draw's items.
        renderList.clear();

        object.draw();

        float diffuse[4] = {};
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
        // A scene root writes the default diffuse of 0.8. Any other root leaves the blue (0, 0, 1)
        // set above.
        EXPECT_FLOAT_EQ(diffuse[2], c.drawsSceneState ? 0.8f : 1.0f);
        EXPECT_FLOAT_EQ(diffuse[0], c.drawsSceneState ? 0.8f : 0.0f);
        EXPECT_EQ(lightsAtHeadlight(), c.drawsSceneState ? 1 : 0);
        // Figure adds two items, Arm one under a scale of 2, and Body one under identity. A failed
        // load adds none.
        ASSERT_EQ(renderList.size(), c.itemModelviews.size());
        for (size_t i = 0; i < renderList.size(); ++i) {
            for (int k = 0; k < 16; ++k) {
                EXPECT_NEAR(renderList[i].modelview[k], c.itemModelviews[i][k], 1e-5f) << "item " << i << ", " << k;
            }
        }
    }
    // Leaves the identity modelview and an empty renderList for the tests that follow.
    glLoadIdentity();
    renderList.clear();
}

TEST(ObjectXml, WritesTheLineWithNamesEscaped)
{
    struct Case {
        int id;
        const char* filename;
        const char* objectname;
        const char* line;
    };
    const Case cases[] = {
        {7, "figure.x3d", "Arm", "  <Object id=\"7\" filename=\"figure.x3d\" objectname=\"Arm\"/>\n"},
        {-12, "a&b.x3d", "say \"hi\"", "  <Object id=\"-12\" filename=\"a&amp;b.x3d\" objectname=\"say &quot;hi&quot;\"/>\n"},
        {12345, "<x>", "", "  <Object id=\"12345\" filename=\"&lt;x&gt;\" objectname=\"\"/>\n"},
    };
    for (const Case& c : cases) {
        Object object;
        object.id = c.id;
        object.filename = c.filename;
        object.objectname = c.objectname;
        // Two spaces of indent and a self-closing element. &, ", < and > are escaped. A negative
        // id and an empty name are written as they are.
        EXPECT_EQ(object.toXml(), c.line);
    }
}

}  // namespace
