// Questions asked of a loaded scene graph: the box of its geometry and the node of a name.
#pragma once

#include <string>

#include "kit/vec.h"
#include "scene/facesets.h"
#include "scene/nodes.h"

// The box of the points that the face set's coordIndex names; an empty box (lower
// corner 1000000, upper -1000000) when it names none.
void computeFaceSetBounds(const IndexedFaceSet* faceSet, Vec3f& boundsMin, Vec3f& boundsMax);

// The box of every Shape's face set under the root, coordinates as written in the
// file (Transforms are not applied); the empty box without a root.
void computeBounds(Group* root, Vec3f& boundsMin, Vec3f& boundsMax);

// The node with this DEF name: all children of a group are compared before anything
// below them, child groups from the last to the first; a Shape's geometry is compared
// with the Shape. Null when none, or without a root.
Drawable* findNodeByName(std::string name, Group* root);
