/*
 * Storage for the playback globals; fovX and fovY start at 0.
 */
#include "player/playback.h"

Movie* movie = nullptr;
Vec3f eye;
Vec3f lookAt;
Vec3f up;
Mat4x4f inverseModelview;
Timer timer;
Terrain terrain;
float fovX = 0.0f;
float fovY = 0.0f;
