/*
 * Tests the scene queries that bound a face set or a whole scene and that find a node by name.
 * Small helpers build nodes on the heap and link them into trees. The bounds tests compare results
 * with the inside-out box kEmptyMin..kEmptyMax, which a query returns when it counts no point.
 * NamedGraph builds one fixed tree whose repeated and empty names show the order in which
 * findNodeByName searches.
 */
#include <gtest/gtest.h>

#include <string>

#include "scene/queries.h"

namespace {

// The start of every box: a point counts only past these, so lower never rises above 1000000 and
// upper never falls below -1000000.
const Vec3f kEmptyMin(1000000, 1000000, 1000000);
const Vec3f kEmptyMax(-1000000, -1000000, -1000000);

// Takes the vectors by value and moves them in, so callers can pass braced lists; each face set
// gets its own new Coordinate.
IndexedFaceSet* makeFaceSet(std::vector<Vec3f> points, std::vector<int> coordIndex)
{
    IndexedFaceSet* faceSet = new IndexedFaceSet();
    faceSet->coord = new Coordinate();
    faceSet->coord->point = std::move(points);
    faceSet->coordIndex = std::move(coordIndex);
    return faceSet;
}

// geometry may be null, for a Shape the bounds must skip.
Shape* shapeOf(Geometry* geometry, const std::string& name = "")
{
    Shape* shape = new Shape();
    shape->name = name;
    shape->geometry = geometry;
    return shape;
}

template <typename T>
T* named(const std::string& name)
{
    T* node = new T();
    node->name = name;
    return node;
}

TEST(FaceSetBounds, CountsOnlyThePointsThatTheIndicesName)
{
    // Point 3 is named by no entry; 9 and the missing coord are not trusted.
    IndexedFaceSet* faceSet = makeFaceSet({{0, 0, 0}, {1, -2, 3}, {-1, 5, 0}, {100, 100, 100}}, {0, 1, -1, 2, 9, -1});
    Vec3f lower;
    Vec3f upper;
    // Only points 0, 1 and 2 are named, giving x from -1 to 1, y from -2 to 5 and z from 0 to 3;
    // point 3 at 100 would widen all three.
    computeFaceSetBounds(faceSet, lower, upper);
    EXPECT_EQ(lower, Vec3f(-1, -2, 0));
    EXPECT_EQ(upper, Vec3f(1, 5, 3));

    // Without a Coordinate the outputs are reset to the empty box, not joined with the box found
    // before.
    faceSet->coord = nullptr;
    computeFaceSetBounds(faceSet, lower, upper);
    EXPECT_EQ(lower, kEmptyMin);
    EXPECT_EQ(upper, kEmptyMax);
}

TEST(FaceSetBounds, StartValuesActAsLimits)
{
    Vec3f lower;
    Vec3f upper;
    // The lone point has x = 2000000: upper.x takes it, but lower.x stays at its start of 1000000
    // because the point is not below it.
    computeFaceSetBounds(makeFaceSet({{2000000, 0, 0}}, {0, -1}), lower, upper);
    EXPECT_EQ(lower.x, 1000000.0f);
    EXPECT_EQ(upper.x, 2000000.0f);

    // Only separators, so no point is counted.
    computeFaceSetBounds(makeFaceSet({{1, 1, 1}}, {-1, -1}), lower, upper);
    EXPECT_EQ(lower, kEmptyMin);
    EXPECT_EQ(upper, kEmptyMax);
}

TEST(SceneBounds, JoinsEveryShapeFaceSetWithTransformsNotApplied)
{
    Scene root;
    Transform* moved = new Transform();
    moved->translation = Vec3f(5, 0, 0);
    moved->scale = Vec3f(2, 2, 2);
    // This coordIndex has no closing -1, yet both points still count.
    moved->addChild(shapeOf(makeFaceSet({{-1, 0, 0}, {0, 2, 0}}, {0, 1})));
    Group* inner = new Group();
    inner->addChild(shapeOf(makeFaceSet({{0, 0, -3}, {0, 0, 4}}, {0, 1, -1})));
    moved->addChild(inner);
    root.addChild(moved);
    // Neither a Sphere nor a Shape without a face set adds anything.
    root.addChild(new Sphere());
    root.addChild(shapeOf(nullptr));

    Vec3f lower;
    Vec3f upper;
    // With the Transform applied, scale 2 and translation 5 would give x from 3 to 5; the expected
    // x from -1 to 0 is the points as written.
    computeBounds(&root, lower, upper);
    EXPECT_EQ(lower, Vec3f(-1, 0, -3));
    EXPECT_EQ(upper, Vec3f(0, 2, 4));
}

TEST(SceneBounds, WithoutFaceSetsOrRootTheBoxIsInsideOut)
{
    Scene root;
    root.addChild(new Sphere());
    Vec3f lower;
    Vec3f upper;
    computeBounds(&root, lower, upper);
    EXPECT_EQ(lower, kEmptyMin);
    EXPECT_EQ(upper, kEmptyMax);
    // A null root gives the empty box too.
    computeBounds(nullptr, lower, upper);
    EXPECT_EQ(lower, kEmptyMin);
    EXPECT_EQ(upper, kEmptyMax);
}

// Root
//   Group A: Shape dup, Group (no name)
//   Shape S1 with face set Faces, Appearance Look
//   Group B: Transform T (Shape deep), Sphere dup
//   Sphere Root
struct NamedGraph {
    Scene root;
    Group* a = named<Group>("A");
    Shape* aShape = named<Shape>("dup");
    Group* unnamed = named<Group>("");
    IndexedFaceSet* faces = named<IndexedFaceSet>("Faces");
    Shape* s1 = shapeOf(faces, "S1");
    Group* b = named<Group>("B");
    Transform* t = named<Transform>("T");
    Shape* deep = named<Shape>("deep");
    Sphere* bSphere = named<Sphere>("dup");
    Sphere* rootSphere = named<Sphere>("Root");

    NamedGraph()
    {
        root.name = "Root";
        // The order of these addChild calls sets the search order that the FindNodeByName cases
        // rely on.
        a->addChild(aShape);
        a->addChild(unnamed);
        s1->appearance = named<Appearance>("Look");
        t->addChild(deep);
        b->addChild(t);
        b->addChild(bSphere);
        root.addChild(a);
        root.addChild(s1);
        root.addChild(b);
        root.addChild(rootSphere);
    }
};

TEST(FindNodeByName, SearchesChildrenFirstAndLaterGroupsBeforeEarlierOnes)
{
    NamedGraph graph;
    const struct {
        const char* name;
        Drawable* expected;
    } cases[] = {
        {"Root", &graph.root},   // the root before its child of the same name
        {"Faces", graph.faces},  // a Shape's geometry
        {"S1", graph.s1},
        {"T", graph.t},
        {"deep", graph.deep},
        {"dup", graph.bSphere},  // the last child group is searched first
        {"", graph.unnamed},     // the first node without a name
        {"Look", nullptr},       // appearances are never compared
        {"root", nullptr},       // case counts
        {"Missing", nullptr},
    };
    for (const auto& c : cases) {
        // The name goes into the failure message, so a failing case shows which name it was.
        EXPECT_EQ(findNodeByName(c.name, &graph.root), c.expected) << "name \"" << c.name << "\"";
    }
}

TEST(FindNodeByName, AnUnnamedRootAnswersTheEmptyNameAndNoRootNothing)
{
    Scene root;
    root.addChild(new Group());
    // An unnamed root matches the empty name before its unnamed child Group does.
    EXPECT_EQ(findNodeByName("", &root), &root);
    EXPECT_EQ(findNodeByName("", nullptr), nullptr);
}

}  // namespace
