/*
 * Answers two questions about a loaded scene graph by walking it with an explicit stack of groups
 * instead of recursion, so deep nesting costs heap rather than call stack. computeBounds gathers
 * the raw coordinate box of every Shape's face set through computeFaceSetBounds and widen.
 * findNodeByName returns the first node whose name matches. Without a root, both end at once: the
 * box stays empty and the search gives null.
 */
#include "scene/queries.h"

#include <vector>

namespace {

// Start values of a box; they also bound what a box can hold.
constexpr float kBoundsLimit = 1000000.0f;

// Min starts above max on every axis, so the first widen takes the values of any point inside the
// limit; a box never widened keeps min above max, which reads as empty.
void startBox(Vec3f& boundsMin, Vec3f& boundsMax)
{
    boundsMin = Vec3f(kBoundsLimit, kBoundsLimit, kBoundsLimit);
    boundsMax = Vec3f(-kBoundsLimit, -kBoundsLimit, -kBoundsLimit);
}

// Each axis is widened on its own; passing one point as both lower and upper adds that point. An
// empty box (lower 1000000, upper -1000000) changes nothing, so face sets without points drop out
// of computeBounds.
void widen(Vec3f& boundsMin, Vec3f& boundsMax, const Vec3f& lower, const Vec3f& upper)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (upper[axis] > boundsMax[axis]) {
            boundsMax[axis] = upper[axis];
        }
        if (lower[axis] < boundsMin[axis]) {
            boundsMin[axis] = lower[axis];
        }
    }
}

// Null for a node that is not a Shape, and for a Shape whose geometry is null or is not an
// IndexedFaceSet.
IndexedFaceSet* shapeFaceSet(Drawable* node)
{
    Shape* shape = dynamic_cast<Shape*>(node);
    return shape ? dynamic_cast<IndexedFaceSet*>(shape->geometry) : nullptr;
}

}  // namespace

void computeFaceSetBounds(const IndexedFaceSet* faceSet, Vec3f& boundsMin, Vec3f& boundsMax)
{
    startBox(boundsMin, boundsMax);
    if (!faceSet || !faceSet->coord) {
        return;
    }
    const std::vector<Vec3f>& points = faceSet->coord->point;
    for (int index : faceSet->coordIndex) {
        // Indices outside the point list, such as the -1 that ends each face, are skipped, so only
        // named points widen the box.
        if (index >= 0 && size_t(index) < points.size()) {
            widen(boundsMin, boundsMax, points[index], points[index]);
        }
    }
}

void computeBounds(Group* root, Vec3f& boundsMin, Vec3f& boundsMax)
{
    startBox(boundsMin, boundsMax);
    std::vector<Group*> stack;
    if (root) {
        stack.push_back(root);
    }
    while (!stack.empty()) {
        Group* group = stack.back();
        stack.pop_back();
        for (Drawable* child : group->children) {
            if (Group* childGroup = dynamic_cast<Group*>(child)) {
                stack.push_back(childGroup);
            } else if (IndexedFaceSet* faceSet = shapeFaceSet(child)) {
                Vec3f lower;
                Vec3f upper;
                computeFaceSetBounds(faceSet, lower, upper);
                widen(boundsMin, boundsMax, lower, upper);
            }
        }
    }
}

Drawable* findNodeByName(std::string name, Group* root)
{
    std::vector<Group*> stack;
    if (root) {
        stack.push_back(root);
    }
    while (!stack.empty()) {
        Group* group = stack.back();
        stack.pop_back();
        // Only the root can match here: every other group was already compared as a child before
        // it was pushed.
        if (group->name == name) {
            return group;
        }
        for (Drawable* child : group->children) {
            if (child->name == name) {
                return child;
            }
            if (Group* childGroup = dynamic_cast<Group*>(child)) {
                stack.push_back(childGroup);
            }
            // A child group that matched has already returned above; a Shape's geometry is
            // compared right after the Shape itself.
            Shape* shape = dynamic_cast<Shape*>(child);
            if (shape && shape->geometry && shape->geometry->name == name) {
                return shape->geometry;
            }
        }
    }
    return nullptr;
}
