// The playback's ground, which the frame and the shadow pass draw.
#pragma once

#include <GL/gl.h>

#include <new>

#include "player/playback.h"

// Leaves the ground as the process starts with it, every field and any added later:
// no grid, no mesh, no image and no GL objects, so that its next draw compiles
// whatever mesh is built next.
inline void emptyGround()
{
    if (terrain.displayList != 0) {
        glDeleteLists(terrain.displayList, 1);
    }
    if (terrain.groundTexture != 0) {
        glDeleteTextures(1, &terrain.groundTexture);
    }
    // The ground is a global that cannot be assigned; it is made again in place.
    terrain.~Terrain();
    new (&terrain) Terrain();
}
