// One frame of playback: the display callback.
#pragma once

#include "kit/vec.h"

void display();

// Sets the look-at view with the camera's up vector's y and z exchanged, and returns
// the inverse of the resulting modelview; keeps `previous` when the view is singular.
Mat4x4f setView(const Vec3f& eye, const Vec3f& lookAt, const Vec3f& up, const Mat4x4f& previous);

// The inverse modelview with its translation dropped, as a GL array: the camera's
// rotation undone, which turns sprites to face the camera.
void billboardMatrix(const Mat4x4f& inverseModelview, float billboard[16]);
