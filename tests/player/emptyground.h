// The playback's ground, which the frame and the shadow pass draw.
#pragma once

#include <GL/gl.h>

#include "player/playback.h"

// Leaves the ground as the process starts with it: no grid, no mesh and no display
// list, so that its next draw compiles whatever mesh is built next.
inline void emptyGround()
{
    if (terrain.displayList != 0) {
        glDeleteLists(terrain.displayList, 1);
    }
    terrain.displayList = 0;
    terrain.dirty = true;
    terrain.heights.clear();
    terrain.normals.clear();
    terrain.originX = 0.0f;
    terrain.originZ = 0.0f;
    terrain.columns = 0;
    terrain.cellX = 0.0f;
    terrain.rows = 0;
    terrain.cellZ = 0.0f;
}
