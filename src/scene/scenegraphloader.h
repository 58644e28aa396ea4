// The X3D reader: one file into one scene graph.
#pragma once

#include <vector>

#include "scene/facesets.h"
#include "scene/nodes.h"

// Every ImageTexture read by the process, in reading order; never emptied.
extern std::vector<ImageTexture*> pendingTextures;

// Groups and Transforms nest at most this deep; drawing recurses through them, and a
// deeper file could overflow the stack.
constexpr int kMaxGroupNesting = 1000;

// Reads the file and gives its Scene (null when the file has none). An element whose
// enclosing node is not open (a Coordinate outside a face set, a Material outside an
// Appearance) is skipped with everything inside it. A file that cannot be opened, or
// Groups and Transforms nested deeper than the limit, end the process with exit code
// 1; a parse error is reported on the error stream and gives the scene built so far.
// The reader's state is process-wide: one file at a time.
Scene* loadX3D(const char* fileName);

// The parser's element handlers; the user data is not used.
void x3dStartElement(void* userData, const char* name, const char** attributes);
void x3dEndElement(void* userData, const char* name);

// Loads every pending texture, then gives the scene its headlight and default material.
void loadPendingTextures(Scene* scene);
