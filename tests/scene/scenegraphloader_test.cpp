#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "scene/queries.h"
#include "scene/scenegraphloader.h"
#include "support/glcapture.h"
#include "support/glreadback.h"
#include "support/glstate.h"
#include "support/pictures.h"
#include "support/testsupport.h"

namespace {

std::string x3dFixture(const std::string& name) { return fixturePath("x3d/" + name); }

template <typename T>
T* childAs(Group* group, size_t index)
{
    return index < group->children.size() ? dynamic_cast<T*>(group->children[index]) : nullptr;
}

// The face set of the scene's first child, a Shape; none where either is missing.
IndexedFaceSet* firstFaceSet(Scene* scene)
{
    Shape* shape = scene ? childAs<Shape>(scene, 0) : nullptr;
    return shape ? dynamic_cast<IndexedFaceSet*>(shape->geometry) : nullptr;
}

TEST(X3DReader, BuildsTheNestedSceneTransformShapeExample)
{
    Scene* scene = loadX3D(x3dFixture("nested.x3d").c_str());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name, "World");
    ASSERT_EQ(scene->children.size(), 1u);

    Transform* body = childAs<Transform>(scene, 0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->name, "Body");
    EXPECT_EQ(body->parent, scene);
    EXPECT_EQ(body->translation, Vec3f(5, 0, 0));
    EXPECT_EQ(body->scale, Vec3f(2, 2, 2));
    float angle = 0, x = 0, y = 0, z = 0;
    body->rotation.toAxisAngle(angle, x, y, z);
    EXPECT_NEAR(angle, 90.0f, 1e-3f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);

    // The Sphere inside the Shape joins the Transform, after the Shape.
    ASSERT_EQ(body->children.size(), 2u);
    Shape* hull = childAs<Shape>(body, 0);
    ASSERT_NE(hull, nullptr);
    EXPECT_EQ(hull->name, "Hull");
    Sphere* ball = childAs<Sphere>(body, 1);
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->radius, 2.5f);

    ASSERT_NE(hull->appearance, nullptr);
    EXPECT_EQ(hull->appearance->name, "Look");
    Material* red = hull->appearance->material;
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->name, "Red");
    EXPECT_EQ(red->diffuseColor, Vec3f(1, 0, 0));
    EXPECT_FLOAT_EQ(red->transparency, 0.25f);
    EXPECT_FLOAT_EQ(red->shininess, 0.5f);
    EXPECT_FLOAT_EQ(red->ambientIntensity, 0.2f);

    IndexedFaceSet* faces = dynamic_cast<IndexedFaceSet*>(hull->geometry);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->name, "Faces");
    EXPECT_TRUE(faces->castshadow);
    EXPECT_EQ(faces->coordIndex, (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
    ASSERT_NE(faces->coord, nullptr);
    EXPECT_EQ(faces->coord->point, (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}));
    // Finished at its end tag: normals and shadow faces are there.
    ASSERT_NE(faces->normal, nullptr);
    EXPECT_EQ(faces->normalIndex.size(), 10u);
    EXPECT_EQ(faces->faces.size(), 2u);

    ASSERT_EQ(scene->viewpoints.size(), 2u);
    EXPECT_EQ(scene->viewpoints[0]->name, "Front");
    EXPECT_EQ(scene->viewpoints[0]->position, Vec3f(0, 1, 10));
    EXPECT_FLOAT_EQ(scene->viewpoints[0]->fieldOfView, 0.5f);
    EXPECT_EQ(scene->viewpoints[1]->name, "Back");
    // The reader makes no light and no navigation info of its own.
    EXPECT_EQ(scene->navigationInfo, nullptr);
    EXPECT_EQ(scene->defaultMaterial, nullptr);
}

TEST(X3DReader, FoldsEveryRunOfWhiteSpaceInAValueToOneBlank)
{
    Scene* scene = loadX3D(x3dFixture("nested.x3d").c_str());
    ASSERT_NE(scene, nullptr);
    Shape* hull = childAs<Shape>(childAs<Transform>(scene, 0), 0);
    ASSERT_NE(hull, nullptr);
    ImageTexture* skin = hull->appearance->texture;
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->url, "textures/my skin file.png");
    EXPECT_FALSE(skin->repeatS);
    EXPECT_TRUE(skin->repeatT);
    EXPECT_EQ(skin->texture, 0u);
}

TEST(X3DReader, DEFNamesOnlyTheNodesThatTakeIt)
{
    Scene* scene = loadX3D(x3dFixture("nested.x3d").c_str());
    ASSERT_NE(scene, nullptr);
    Transform* body = childAs<Transform>(scene, 0);
    ASSERT_NE(body, nullptr);
    Shape* hull = childAs<Shape>(body, 0);
    ASSERT_NE(hull, nullptr);
    IndexedFaceSet* faces = dynamic_cast<IndexedFaceSet*>(hull->geometry);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->coord->name, "");
    EXPECT_EQ(childAs<Sphere>(body, 1)->name, "");
    EXPECT_EQ(hull->appearance->texture->name, "Skin");
    // Names found in the graph are those the reader kept.
    EXPECT_EQ(findNodeByName("Faces", scene), faces);
    EXPECT_EQ(findNodeByName("Points", scene), nullptr);
    EXPECT_EQ(findNodeByName("Ball", scene), nullptr);
}

TEST(X3DReader, ParseErrorReportsItsFileLineAndKeepsThePartialScene)
{
    testing::internal::CaptureStderr();
    Scene* scene = loadX3D(x3dFixture("broken.x3d").c_str());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "mismatched tag at line 5\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name, "Partial");
    ASSERT_EQ(scene->children.size(), 1u);
    Group* kept = childAs<Group>(scene, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->name, "Kept");
    ASSERT_EQ(kept->children.size(), 1u);
    EXPECT_EQ(kept->children[0]->name, "Before");
}

TEST(X3DReader, EachFileHasItsOwnSceneAndTexturesAccumulate)
{
    const size_t before = pendingTextures.size();
    Scene* first = loadX3D(x3dFixture("nested.x3d").c_str());
    Scene* second = loadX3D(x3dFixture("second.x3d").c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->name, "Second");
    ASSERT_EQ(pendingTextures.size(), before + 3);
    EXPECT_EQ(pendingTextures[before]->name, "Skin");
    EXPECT_EQ(pendingTextures[before + 1]->url, "a.png");
    EXPECT_EQ(pendingTextures[before + 2]->url, "b.png");
}

TEST(X3DReader, AFileWithoutASceneGivesNone)
{
    loadX3D(x3dFixture("second.x3d").c_str());
    const std::string path = writeTempFile("noscene.x3d", "<X3D><head/></X3D>");
    EXPECT_EQ(loadX3D(path.c_str()), nullptr);
}

// The parser finds an element left open only at the end of the file: it reports the
// line where the file ends, not the line of the last word.
TEST(X3DReader, AnErrorAtTheEndOfTheFileIsOnTheLineWhereItEnds)
{
    const std::string path = writeTempFile("open.x3d", "<X3D>\n<Scene DEF='Open'>\n\n\n");
    testing::internal::CaptureStderr();
    Scene* scene = loadX3D(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no element found at line 5\n");
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name, "Open");
}

// X3D lets a face set leave out the -1 after its last polygon; that polygon still
// faces the light with its plane and joins its neighbours.
TEST(X3DReader, ALastPolygonWithoutItsClosingEntryIsAWholeShadowFace)
{
    const std::string path = writeTempFile(
        "unclosed.x3d",
        "<X3D><Scene><Shape><IndexedFaceSet castshadow='true' coordIndex='0 2 1 -1 0 1 3 -1 1 2 3 -1 2 0 3'>"
        "<Coordinate point='0 0 0, 1 0 0, 0 1 0, 0 0 1'/></IndexedFaceSet></Shape></Scene></X3D>");
    IndexedFaceSet* tetrahedron = firstFaceSet(loadX3D(path.c_str()));
    ASSERT_NE(tetrahedron, nullptr);
    ASSERT_EQ(tetrahedron->faces.size(), 4u);
    const Face& last = *tetrahedron->faces[3];
    // Corners 2, 0, 3 wind towards -x: the plane x = 0, seen from outside.
    EXPECT_FLOAT_EQ(last.normal.x, -1.0f);
    EXPECT_FLOAT_EQ(last.normal.y, 0.0f);
    EXPECT_FLOAT_EQ(last.normal.z, 0.0f);
    EXPECT_FLOAT_EQ(last.offset, 0.0f);
    tetrahedron->markLitFaces(Vec3f(-5, 0.2f, 0.2f));
    EXPECT_TRUE(last.lit);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(last.neighbour[k], 0) << "edge " << k;
    }
}

// Long words and many words cross the reader's chunks whole, and the line of an
// error is still counted in the file.
TEST(X3DReader, LongWordsAndManyWordsReachTheParserWhole)
{
    const std::string longUrl(5000, 'u');
    std::string indices;
    const int entryCount = 25000;
    for (int i = 0; i < entryCount; ++i) {
        indices += std::to_string(i % 7) + (i % 3 == 0 ? "\n" : "  ");
    }
    const std::string text = "<X3D>\n<Scene>\n<Shape>\n<Appearance><ImageTexture url=\"" + longUrl +
                             "\"/></Appearance>\n<IndexedFaceSet coordIndex=\"" + indices +
                             "\"/>\n</Shape>\n<Oops>\n</Scene>\n</X3D>\n";
    // The parser stops at the end tag that does not match <Oops>.
    const long errorLine = 1 + std::count(text.begin(), text.begin() + long(text.find("</Scene>")), '\n');
    const std::string path = writeTempFile("long.x3d", text);

    testing::internal::CaptureStderr();
    Scene* scene = loadX3D(path.c_str());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "mismatched tag at line " + std::to_string(errorLine) + "\n");
    ASSERT_NE(scene, nullptr);
    Shape* shape = childAs<Shape>(scene, 0);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->appearance->texture->url, longUrl);
    IndexedFaceSet* faces = dynamic_cast<IndexedFaceSet*>(shape->geometry);
    ASSERT_NE(faces, nullptr);
    ASSERT_EQ(faces->coordIndex.size(), size_t(entryCount));
    EXPECT_EQ(faces->coordIndex[entryCount - 1], (entryCount - 1) % 7);
}

// The shape every file of the table below holds: a red triangle at the origin.
const char* const kDrawnShape =
    "<Shape DEF='Drawn'><Appearance><Material diffuseColor='1 0 0'/></Appearance>"
    "<IndexedFaceSet DEF='Faces' coordIndex='0 1 2 -1'><Coordinate point='0 0 0, 1 0 0, 0 1 0'/>"
    "</IndexedFaceSet></Shape>";

struct SkippedElement {
    const char* name;
    const char* file;  // "DRAWN" stands for the drawn shape
};

// Elements whose enclosing node is not open, as modelling tools and example
// collections write them.
const SkippedElement kSkippedElements[] = {
    {"LineSetCoordinatesBeforeAndAfterAFaceSet",
     "<X3D><Scene DEF='World'>"
     "<Shape><IndexedLineSet coordIndex='0 1 -1'><Coordinate point='5 5 5, 6 6 6'/></IndexedLineSet></Shape>"
     "DRAWN"
     "<Shape><IndexedLineSet coordIndex='0 1 -1'><Coordinate point='7 7 7, 8 8 8'/></IndexedLineSet></Shape>"
     "</Scene></X3D>"},
    {"NormalInATriangleSet",
     "<X3D><Scene DEF='World'>DRAWN"
     "<Shape><IndexedTriangleSet index='0 1 2'><Coordinate point='0 0 5, 1 0 5, 0 1 5'/>"
     "<Normal vector='1 0 0, 1 0 0, 1 0 0'/></IndexedTriangleSet></Shape>"
     "</Scene></X3D>"},
    {"MaterialInAPrototypeField",
     "<X3D><Scene DEF='World'>"
     "<ProtoDeclare name='Look'><ProtoInterface>"
     "<field name='look' type='SFNode' accessType='initializeOnly'><Material diffuseColor='0 0 1'/></field>"
     "</ProtoInterface><ProtoBody><Group/></ProtoBody></ProtoDeclare>"
     "DRAWN</Scene></X3D>"},
    {"TextureCoordinateInAShapeWithoutAFaceSet",
     "<X3D><Scene DEF='World'>"
     "<Shape><ElevationGrid xDimension='2' zDimension='2' height='0 0 0 0'>"
     "<TextureCoordinate point='0 0, 1 0, 0 1, 1 1'/></ElevationGrid></Shape>"
     "DRAWN</Scene></X3D>"},
    {"ImageTextureInABackground",
     "<X3D><Scene DEF='World'>"
     "<TextureBackground><ImageTexture containerField='frontTexture' url='sky.png'/></TextureBackground>"
     "DRAWN</Scene></X3D>"},
    {"AppearanceWithMaterialAndTextureInAPrototypeField",
     "<X3D><Scene DEF='World'>"
     "<ProtoDeclare name='Skin'><ProtoInterface><field name='skin' type='SFNode' accessType='initializeOnly'>"
     "<Appearance><Material diffuseColor='0 0 1'/><ImageTexture url='skin.png'/></Appearance>"
     "</field></ProtoInterface><ProtoBody><Group/></ProtoBody></ProtoDeclare>"
     "DRAWN</Scene></X3D>"},
    {"FaceSetInAPrototypeField",
     "<X3D><Scene DEF='World'>"
     "<ProtoDeclare name='Plate'><ProtoInterface><field name='plate' type='SFNode' accessType='initializeOnly'>"
     "<IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 5, 1 0 5, 0 1 5'/></IndexedFaceSet>"
     "</field></ProtoInterface><ProtoBody><Group/></ProtoBody></ProtoDeclare>"
     "DRAWN</Scene></X3D>"},
    {"ViewpointBeforeTheScene", "<X3D><Viewpoint position='0 0 20'/><Scene DEF='World'>DRAWN</Scene></X3D>"},
    {"GroupsShapesAndSpheresBeforeTheScene",
     "<X3D><Transform scale='9 9 9'><Shape><Appearance><Material/></Appearance>"
     "<IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 5, 1 0 5, 0 1 5'/></IndexedFaceSet>"
     "</Shape></Transform><Group/><Shape/><Sphere/>"
     "<Scene DEF='World'>DRAWN</Scene></X3D>"},
    // The group around a nested Scene has none to go back to.
    {"ShapeAfterASceneNestedInAGroup",
     "<X3D><Scene DEF='Outer'><Group><Scene DEF='World'>DRAWN</Scene></Group>"
     "<Shape><IndexedFaceSet coordIndex='0 1 2 -1'><Coordinate point='0 0 5, 1 0 5, 0 1 5'/></IndexedFaceSet>"
     "</Shape></Scene></X3D>"},
};

std::string withDrawnShape(const std::string& file)
{
    std::string text = file;
    const size_t at = text.find("DRAWN");
    return at == std::string::npos ? text : text.replace(at, 5, kDrawnShape);
}

// The drawn shape whole: its red material, and its face set with the triangle's points
// and normals.
void expectDrawnShape(const Shape* drawn)
{
    ASSERT_NE(drawn, nullptr);
    ASSERT_NE(drawn->appearance, nullptr);
    ASSERT_NE(drawn->appearance->material, nullptr);
    EXPECT_EQ(drawn->appearance->material->diffuseColor, Vec3f(1, 0, 0));
    const IndexedFaceSet* faces = dynamic_cast<const IndexedFaceSet*>(drawn->geometry);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->name, "Faces");
    ASSERT_NE(faces->coord, nullptr);
    EXPECT_EQ(faces->coord->point, (std::vector<Vec3f>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
    EXPECT_NE(faces->normal, nullptr);
    EXPECT_EQ(faces->texCoord, nullptr);
}

using SkippedElements = GLStateTest;

// Each file loads without a message, its own shape is whole, and drawing the scene
// draws the triangle and nothing of what was skipped.
TEST_F(SkippedElements, AnElementWithoutItsEnclosingNodeIsSkippedWithWhatItHolds)
{
    for (const SkippedElement& c : kSkippedElements) {
        SCOPED_TRACE(c.name);
        const std::string path = writeTempFile(std::string(c.name) + ".x3d", withDrawnShape(c.file));
        const size_t textures = pendingTextures.size();
        testing::internal::CaptureStderr();
        Scene* scene = loadX3D(path.c_str());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->name, "World");
        EXPECT_TRUE(scene->viewpoints.empty());
        EXPECT_EQ(pendingTextures.size(), textures);

        ASSERT_NO_FATAL_FAILURE(expectDrawnShape(dynamic_cast<Shape*>(findNodeByName("Drawn", scene))));

        ensureDefaultLightAndMaterial(scene);
        scene->draw();  // the face set's first draw compiles its list
        const std::vector<Polygon> polygons = capturePolygons([scene] { scene->draw(); }, true);
        ASSERT_EQ(polygons.size(), 1u);
        std::vector<Vec3f> corners = polygons[0];
        for (Vec3f& corner : corners) {
            corner = Vec3f(std::round(corner.x * 1000) / 1000, std::round(corner.y * 1000) / 1000,
                           std::round(corner.z * 1000) / 1000);
        }
        EXPECT_EQ(corners, (std::vector<Vec3f>{{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}));
    }
}

// The end tags inside a skipped subtree leave the group, shape and appearance that
// were open around it open: what follows still goes into them.
TEST(X3DReader, ASkippedSubtreeClosesNothingThatWasOpenAroundIt)
{
    const std::string path = writeTempFile(
        "closesnothing.x3d",
        "<X3D><Scene DEF='World'><Group DEF='Holder'><Shape DEF='Drawn'><Appearance>"
        "<Coordinate point='9 9 9'><Group><Shape><Appearance></Appearance><IndexedFaceSet></IndexedFaceSet>"
        "</Shape></Group><Transform/><Scene/></Coordinate>"
        "<Material diffuseColor='1 0 0'/></Appearance>"
        "<IndexedFaceSet DEF='Faces' coordIndex='0 1 2 -1'>"
        "<Normal vector='0 0 1'/>"
        "<Coordinate point='0 0 0, 1 0 0, 0 1 0'/></IndexedFaceSet>"
        "</Shape><Sphere/></Group><Shape DEF='Last'/></Scene></X3D>");
    Scene* scene = loadX3D(path.c_str());
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->name, "World");
    ASSERT_EQ(scene->children.size(), 2u);
    Group* holder = childAs<Group>(scene, 0);
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->name, "Holder");
    EXPECT_EQ(childAs<Shape>(scene, 1)->name, "Last");
    ASSERT_EQ(holder->children.size(), 2u);
    EXPECT_NE(childAs<Sphere>(holder, 1), nullptr);
    Shape* drawn = childAs<Shape>(holder, 0);
    ASSERT_NO_FATAL_FAILURE(expectDrawnShape(drawn));
    // The file's own normal, not one made at the end tag.
    EXPECT_EQ(static_cast<IndexedFaceSet*>(drawn->geometry)->normal->vector, (std::vector<Vec3f>{{0, 0, 1}}));
}

// Every numeric attribute of a file reads commas as white space, and the triples of a
// point list may follow each other with blanks alone.
TEST(X3DReader, ReadsNumbersSeparatedByBlanksOrCommas)
{
    const std::string path = writeTempFile(
        "commas.x3d",
        "<X3D><Scene><Transform translation='1,2,3' rotation='0,1,0,90' scale='2, 2, 2'>"
        "<Shape><Appearance><Material diffuseColor='1,0,0' specularColor='0,0.5,0' shininess=',0.5'/></Appearance>"
        "<IndexedFaceSet coordIndex='0 1 2 -1, 0 2 3 -1,' texCoordIndex='0,1,2,-1,0,2,3,-1'>"
        "<Coordinate point='-1 -1 0 1 -1 0 1 1 0 -1 1 0'/>"
        "<TextureCoordinate point='0 0 1 0 1 1 0 1'/></IndexedFaceSet></Shape>"
        "<Sphere radius=',2.5'/></Transform>"
        "<Viewpoint position='0,1,10' fieldOfView=',0.5'/></Scene></X3D>");
    Scene* scene = loadX3D(path.c_str());
    ASSERT_NE(scene, nullptr);
    Transform* transform = childAs<Transform>(scene, 0);
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->translation, Vec3f(1, 2, 3));
    EXPECT_EQ(transform->scale, Vec3f(2, 2, 2));
    float angle = 0, x = 0, y = 0, z = 0;
    transform->rotation.toAxisAngle(angle, x, y, z);
    EXPECT_NEAR(angle, 90.0f, 1e-3f);
    EXPECT_NEAR(y, 1.0f, 1e-5f);
    Shape* shape = childAs<Shape>(transform, 0);
    ASSERT_NE(shape, nullptr);
    Material* material = shape->appearance->material;
    EXPECT_EQ(material->diffuseColor, Vec3f(1, 0, 0));
    EXPECT_EQ(material->specularColor, Vec3f(0, 0.5f, 0));
    EXPECT_FLOAT_EQ(material->shininess, 0.5f);
    IndexedFaceSet* faces = dynamic_cast<IndexedFaceSet*>(shape->geometry);
    ASSERT_NE(faces, nullptr);
    EXPECT_EQ(faces->coordIndex, (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
    EXPECT_EQ(faces->texCoordIndex, (std::vector<int>{0, 1, 2, -1, 0, 2, 3, -1}));
    EXPECT_EQ(faces->coord->point, (std::vector<Vec3f>{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}));
    EXPECT_EQ(faces->texCoord->point, (std::vector<Vec2f>{{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_EQ(faces->faces.size(), 0u);
    EXPECT_EQ(faces->normalIndex.size(), 10u);
    Sphere* sphere = childAs<Sphere>(transform, 1);
    ASSERT_NE(sphere, nullptr);
    EXPECT_FLOAT_EQ(sphere->radius, 2.5f);
    ASSERT_EQ(scene->viewpoints.size(), 1u);
    EXPECT_EQ(scene->viewpoints[0]->position, Vec3f(0, 1, 10));
    EXPECT_FLOAT_EQ(scene->viewpoints[0]->fieldOfView, 0.5f);
}

// normalPerVertex reads as every boolean does: true only when written "true", and
// true when left out.
TEST(X3DReader, ReadsNormalPerVertex)
{
    const struct {
        const char* attribute;
        bool perVertex;
    } cases[] = {
        {"normalPerVertex='false'", false},
        {"normalPerVertex='true'", true},
        {"", true},
        {"normalPerVertex='TRUE'", false},
        {"normalPerVertex='1'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        const std::string path = writeTempFile(
            "pervertex.x3d", std::string("<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 2' ") + c.attribute +
                                 "><Coordinate point='0 0 0, 1 0 0, 0 1 0'/><Normal vector='0 0 1'/>"
                                 "</IndexedFaceSet></Shape></Scene></X3D>");
        const IndexedFaceSet* faces = firstFaceSet(loadX3D(path.c_str()));
        ASSERT_NE(faces, nullptr);
        EXPECT_EQ(faces->normalPerVertex, c.perVertex);
    }
}

// Face order: +z, -z, +x, -x, +y, -y.
const char* const kCubeCoordIndex = "4 5 6 7 -1 0 3 2 1 -1 1 2 6 5 -1 0 4 7 3 -1 3 7 6 2 -1 0 1 5 4 -1";
const char* const kCubePoints[] = {"-1 -1 -1", "1 -1 -1", "1 1 -1", "-1 1 -1",
                                   "-1 -1 1",  "1 -1 1",  "1 1 1",  "-1 1 1"};

// The cube of the points (+-1, +-1, +-1), every face wound outwards, in a face set
// with `attributes` besides its coordIndex and `normal` (an element, or nothing).
std::string cube(const std::string& attributes, const std::string& normal)
{
    std::string point;
    for (const char* const p : kCubePoints) {
        point += std::string(p) + ", ";
    }
    return std::string("<X3D><Scene><Shape><Appearance>"
                       "<Material diffuseColor='0.8 0.6 0.2' specularColor='0.4 0.4 0.4' shininess='20'/>"
                       "</Appearance><IndexedFaceSet coordIndex='") +
           kCubeCoordIndex + "' " + attributes + "><Coordinate point='" + point + "'/>" + normal +
           "</IndexedFaceSet></Shape></Scene></X3D>";
}

// The cube's normals point out through its corners, the first `normals` of them
// given, with or without a normalIndex written out.
std::string smoothCube(int normals, bool withNormalIndex)
{
    std::string vector;
    for (int i = 0; i < normals; ++i) {
        for (const char c : std::string(kCubePoints[i])) {
            vector += c == '1' ? std::string("0.57735") : std::string(1, c);
        }
        vector += ", ";
    }
    return cube(withNormalIndex ? std::string("normalIndex='") + kCubeCoordIndex + "'" : "",
                "<Normal vector='" + vector + "'/>");
}

using X3DReaderPixels = GLStateTest;

// Three faces of the cube in view, with the light across them.
void setUpCubeView()
{
    setUpLitView(0.6, 7.0f);
    glRotatef(35.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-135.0f, 0.0f, 1.0f, 0.0f);
}

// The view as the file draws it, read from a file of that name.
std::vector<unsigned char> renderX3D(const std::string& name, const std::string& text)
{
    Scene* scene = loadX3D(writeTempFile(name, text).c_str());
    EXPECT_NE(scene, nullptr);
    // A corner left without a normal would light as flatly as this one.
    glNormal3f(0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (scene) {
        scene->draw();  // the face set's first draw compiles its list
        scene->draw();
    }
    return readPixelBytes(0, 0, 320, 240, GL_RGBA);
}

// The text up to the face set's end tag, as a parse error leaves it: read with its
// error message checked.
std::vector<unsigned char> renderCutOffX3D(const std::string& name, const std::string& text)
{
    testing::internal::CaptureStderr();
    const std::vector<unsigned char> pixels = renderX3D(name, text.substr(0, text.find("</IndexedFaceSet>")));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "no element found at line 1\n");
    return pixels;
}

// Normals without a normalIndex go with the points: each corner takes the normal of
// its own point, and a point without one leaves its corners GL's current normal, just
// as a normalIndex equal to coordIndex has it. So too in a face set that a parse
// error cut off before its end tag.
TEST_F(X3DReaderPixels, NormalsWithoutAnIndexGoWithThePoints)
{
    setUpCubeView();
    for (const int normals : {8, 6}) {
        SCOPED_TRACE(std::to_string(normals) + " normals");
        const std::vector<unsigned char> expected = renderX3D("indexed.x3d", smoothCube(normals, true));
        std::set<unsigned> shades;
        for (size_t i = 0; i < expected.size(); i += 4) {
            shades.insert(unsigned(expected[i]) << 16 | unsigned(expected[i + 1]) << 8 | expected[i + 2]);
        }
        EXPECT_GT(shades.size(), 100u) << "the cube must be lit corner by corner";

        const std::string unindexed = smoothCube(normals, false);
        EXPECT_TRUE(renderX3D("unindexed.x3d", unindexed) == expected);
        EXPECT_TRUE(renderCutOffX3D("cutoff.x3d", unindexed) == expected);
    }
}

// The flat normal of each face, in face order.
const char* const kCubeFlatNormals[] = {"0 0 1", "0 0 -1", "1 0 0", "-1 0 0", "0 1 0", "0 -1 0"};
// Each face's normal tilted by 31 degrees towards the next axis (z to x, x to y, y to
// z), of unit length: a face lit by one looks unlike a flat face.
const char* const kTiltedNormals[] = {"0.514496 0 0.857493",  "0.514496 0 -0.857493", "0.857493 0.514496 0",
                                      "-0.857493 0.514496 0", "0 0.857493 0.514496",  "0 -0.857493 0.514496"};
// The faces in view: -z, +x and +y.
const int kFacesInView[] = {1, 2, 4};

// A Normal element of the vectors; nothing for none.
std::string normalNode(const std::vector<std::string>& vectors)
{
    if (vectors.empty()) {
        return "";
    }
    std::string vector;
    for (const std::string& v : vectors) {
        vector += v + ", ";
    }
    return "<Normal vector='" + vector + "'/>";
}

// The cube with every corner of face f given normal faceNormals[f] of `normals`, or
// the face's flat normal where that is -1, through a normalIndex of one entry per
// corner.
std::string cubeLitPerCorner(std::vector<std::string> normals, const std::array<int, 6>& faceNormals)
{
    const int flat = int(normals.size());
    normals.insert(normals.end(), std::begin(kCubeFlatNormals), std::end(kCubeFlatNormals));
    std::string normalIndex;
    for (int face = 0; face < 6; ++face) {
        const std::string n = std::to_string(faceNormals[face] < 0 ? flat + face : faceNormals[face]);
        normalIndex += n + " " + n + " " + n + " " + n + " -1 ";
    }
    return cube("normalIndex='" + normalIndex + "'", normalNode(normals));
}

// Normals not per vertex go with the faces, in face order or through a normalIndex
// of one entry per face, and a face whose entry names no normal keeps its flat
// normal: each face is lit as by its normal given to every one of its corners, so
// too in a face set that a parse error cut off, which never made its flat normals.
// Without a Normal, neither normalPerVertex nor a normalIndex takes a face off its
// flat normal.
TEST_F(X3DReaderPixels, NormalsPerFaceLightTheCubeAsTheSameNormalsPerCorner)
{
    setUpCubeView();
    const std::vector<std::string> inFaceOrder(std::begin(kTiltedNormals), std::end(kTiltedNormals));
    // +y, -z, -x, +z, -y, +x.
    const std::vector<std::string> shuffled = {kTiltedNormals[4], kTiltedNormals[1], kTiltedNormals[3],
                                               kTiltedNormals[0], kTiltedNormals[5], kTiltedNormals[2]};
    const std::array<int, 6> allFlat = {-1, -1, -1, -1, -1, -1};
    const std::vector<unsigned char> flat = renderX3D("flat.x3d", cube("", ""));
    // So that a face in view shows which normal it took.
    for (const int face : kFacesInView) {
        std::array<int, 6> oneTilted = allFlat;
        oneTilted[face] = face;
        EXPECT_FALSE(renderX3D("onetilted.x3d", cubeLitPerCorner(inFaceOrder, oneTilted)) == flat)
            << "face " << face << " lit alike by its flat and its tilted normal";
    }
    // Taken point by point, the same normals light it otherwise.
    EXPECT_FALSE(renderX3D("perpoint.x3d", cube("", normalNode(inFaceOrder))) ==
                 renderX3D("percorner.x3d", cubeLitPerCorner(inFaceOrder, {0, 1, 2, 3, 4, 5})));

    const struct {
        const char* name;
        std::string attributes;
        std::vector<std::string> normals;  // in the Normal element; none: no element
        std::array<int, 6> faceNormals;    // the normal each face must show; -1 its flat one
        bool cutOff;
    } cases[] = {
        {"InFaceOrder", "normalPerVertex='false'", inFaceOrder, {0, 1, 2, 3, 4, 5}, false},
        {"ThroughAShuffledIndex", "normalPerVertex='false' normalIndex='3 1 5 2 0 4'", shuffled, {3, 1, 5, 2, 0, 4},
         false},
        // -z named by -1, +y out of range, -y past the end: the first two in view,
        // beside the given +x.
        {"SomeFacesWithoutANormal", "normalPerVertex='false' normalIndex='3 -1 5 2 6'", shuffled,
         {3, -1, 5, 2, -1, -1}, false},
        {"CutOffBeforeItsEndTag", "normalPerVertex='false' normalIndex='3 -1 5 2 6'", shuffled,
         {3, -1, 5, 2, -1, -1}, true},
        {"WithoutANormal", "normalPerVertex='false'", {}, allFlat, false},
        // The index names normals the file never gave.
        {"AnIndexWithoutANormal", "normalIndex='0 1 2 3 4 5'", {}, allFlat, false},
        {"AnIndexOfFacesWithoutANormal", "normalPerVertex='false' normalIndex='0 1 2 3 4 5'", {}, allFlat, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> expected =
            renderX3D("percorner.x3d", cubeLitPerCorner(c.normals, c.faceNormals));
        if (!c.normals.empty()) {
            EXPECT_FALSE(expected == flat) << "the given normals must light the cube unlike its flat normals";
        }
        const std::string text = cube(c.attributes, normalNode(c.normals));
        const std::vector<unsigned char> actual =
            c.cutOff ? renderCutOffX3D("faceted.x3d", text) : renderX3D("faceted.x3d", text);
        EXPECT_TRUE(samePicture(actual, expected, 320, 240, c.name));
    }
}

using X3DReaderDeathTest = testing::Test;

TEST_F(X3DReaderDeathTest, AMissingFileEndsTheProcessWithAFailureCode)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = x3dFixture("no-such-file.x3d");
    // The message goes to the output stream; sent to the error stream to be matched.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);
            loadX3D(path.c_str());
        },
        testing::ExitedWithCode(1), "Error in loading file [^\n]*no-such-file\\.x3d\n$");
}

}  // namespace
