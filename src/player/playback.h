// The globals of playback: written at start-up and by the frame, handed to the stages.
#pragma once

#include "kit/vec.h"
#include "player/terrain.h"
#include "player/timer.h"

struct Movie;

extern Movie* movie;
extern Vec3f eye;
extern Vec3f lookAt;
extern Vec3f up;
// The camera's inverse modelview in the row-by-row layout; all zeros before the first frame.
extern Mat4x4f inverseModelview;
extern Timer timer;
// Destroyed at exit, like every global.
extern Terrain terrain;
// Radians, set by reshape for the sky.
extern float fovX;
extern float fovY;
