// Deep nesting: the X3D reader's limit on Groups and Transforms, and transforms
// nested deeper than GL's matrix stack drawn with the right matrix.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <functional>
#include <string>

#include "scene/modeltransform.h"
#include "scene/models.h"
#include "scene/objects.h"
#include "scene/queries.h"
#include "scene/scenegraphloader.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/testsupport.h"

namespace {

// `levels` nested elements of the kind, one a line from line 2, around a named
// square of side 1 at the origin; every `doublingEvery`th Transform doubles x and y.
std::string nestedX3D(int levels, const char* kind, int doublingEvery = 0)
{
    std::string text = "<Scene DEF='World'>\n";
    for (int i = 1; i <= levels; ++i) {
        const bool doubles = doublingEvery > 0 && i % doublingEvery == 0;
        text += std::string("<") + kind + (doubles ? " scale='2 2 1'" : "") + ">\n";
    }
    text += "<Shape DEF='Square'><IndexedFaceSet coordIndex='0 1 2 3 -1'>"
            "<Coordinate point='0 0 0, 1 0 0, 1 1 0, 0 1 0'/></IndexedFaceSet></Shape>\n";
    for (int i = 0; i < levels; ++i) {
        text += std::string("</") + kind + ">";
    }
    return text + "\n</Scene>\n";
}

TEST(NestingDeathTest, GroupsNestedPastTheLimitEndTheReadingWithTheirLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string line = std::to_string(kMaxGroupNesting + 2);
    for (const char* kind : {"Group", "Transform"}) {
        SCOPED_TRACE(kind);
        const std::string path = writeTempFile(std::string("deep") + kind + ".x3d", nestedX3D(200000, kind));
        EXPECT_EXIT(loadX3D(path.c_str()), testing::ExitedWithCode(1),
                    "Error in loading file [^\n]*deep" + std::string(kind) +
                        "\\.x3d: Group and Transform elements nested deeper than " + std::to_string(kMaxGroupNesting) +
                        " at line " + line + "\n");
    }
}

TEST(Nesting, GroupsAtTheLimitAreReadWalkedAndFound)
{
    const std::string path = writeTempFile("limit.x3d", nestedX3D(kMaxGroupNesting, "Group"));
    Scene* scene = loadX3D(path.c_str());
    ASSERT_NE(scene, nullptr);
    int depth = 0;
    for (Group* group = scene; group->children.size() == 1 && dynamic_cast<Group*>(group->children[0]);
         group = dynamic_cast<Group*>(group->children[0])) {
        ++depth;
    }
    EXPECT_EQ(depth, kMaxGroupNesting);
    EXPECT_NE(dynamic_cast<Shape*>(findNodeByName("Square", scene)), nullptr);
    Vec3f lower;
    Vec3f upper;
    computeBounds(scene, lower, upper);
    EXPECT_EQ(lower, Vec3f(0, 0, 0));
    EXPECT_EQ(upper, Vec3f(1, 1, 0));
}

using DeepDrawing = GLStateTest;

// Corners of the polygons the drawing gives, in eye coordinates.
std::vector<Vec3f> corners(const std::function<void()>& drawing)
{
    std::vector<Vec3f> all;
    for (const Polygon& polygon : capturePolygons(drawing, true)) {
        all.insert(all.end(), polygon.begin(), polygon.end());
    }
    return all;
}

// Every corner is a corner of the square, and every corner of the square is drawn
// (GL may hand the square on as two triangles).
void expectSquare(const std::vector<Vec3f>& found, const Vec3f& origin, float side)
{
    const Vec3f expected[] = {origin, origin + Vec3f(side, 0, 0), origin + Vec3f(side, side, 0),
                              origin + Vec3f(0, side, 0)};
    auto same = [](const Vec3f& a, const Vec3f& b) {
        return std::abs(a.x - b.x) < 1e-3f && std::abs(a.y - b.y) < 1e-3f && std::abs(a.z - b.z) < 1e-3f;
    };
    ASSERT_FALSE(found.empty());
    for (const Vec3f& corner : found) {
        EXPECT_TRUE(std::any_of(std::begin(expected), std::end(expected), [&](const Vec3f& e) { return same(corner, e); }))
            << corner.x << ", " << corner.y << ", " << corner.z;
    }
    for (const Vec3f& corner : expected) {
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const Vec3f& f) { return same(corner, f); }))
            << corner.x << ", " << corner.y << ", " << corner.z;
    }
}

// Far more levels than GL's modelview stack holds, on both sides of a Model: its
// ModelTransforms around it, each moving by (0.1, 0, 0), and the Transforms inside
// its X3D object, every tenth doubling the size.
TEST_F(DeepDrawing, AModelNestedDeeperThanTheMatrixStackIsDrawnWithTheRightMatrix)
{
    const int stackDepth = integerState(GL_MAX_MODELVIEW_STACK_DEPTH);
    const int levels = stackDepth + 8;
    Object object;
    object.filename = writeTempFile("deepobject.x3d", nestedX3D(levels, "Transform", 10));
    object.objectname = "World";
    object.load();
    ASSERT_NE(object.root, nullptr);

    Model model;
    model.object = &object;
    model.visible = true;
    ModelTransform* outermost = nullptr;
    BaseModel* inner = &model;
    for (int i = 0; i < levels; ++i) {
        ModelTransform* transform = new ModelTransform();
        transform->position = Vec3f(0.1f, 0.0f, 0.0f);
        transform->children.push_back(inner);
        inner = transform;
        outermost = transform;
    }
    const int depthBefore = integerState(GL_MODELVIEW_STACK_DEPTH);
    // The face set's display list is made by its first draw.
    outermost->draw();
    const float side = float(1 << (levels / 10));
    expectSquare(corners([&] { outermost->draw(); }), Vec3f(0.1f * float(levels), 0, 0), side);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(integerState(GL_MODELVIEW_STACK_DEPTH), depthBefore);

    // The caller's matrix is as it was after each level.
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);
    outermost->draw();
    const std::array<float, 16> after = floatState(GL_MODELVIEW_MATRIX);
    EXPECT_FLOAT_EQ(after[12], 1.0f);
    EXPECT_FLOAT_EQ(after[13], 2.0f);
    EXPECT_FLOAT_EQ(after[14], 3.0f);
    EXPECT_FLOAT_EQ(after[0], 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
