// The backdrop of every frame: one picture on a full-screen quad, scrolled with the camera.
#pragma once

#include <vector>

#include "kit/vec.h"

// The sky picture, read from the working directory at start-up.
constexpr const char* kSkyImageFile = "test4.jpg";

extern unsigned int skyTexture;
// Blue, green, red, opacity per pixel, rows from the top, exactly as handed to GL.
extern std::vector<unsigned char> skyPixels;

// Reads the picture and uploads it unchanged as RGBA, so red and blue show exchanged
// and the opacity becomes alpha; a picture larger than GL takes is scaled down to fit.
// A picture that cannot be read prints "Error in loading file <name>" on stdout and
// ends the process with exit code 1. Needs a current GL context.
void loadSkyTexture(const char* fileName = kSkyImageFile);

// Draws the picture over the whole viewport without writing depth, its window chosen
// by the camera's heading and half its elevation. Leaves the modelview matrix selected
// and set to the identity, depth writes on and GL_TEXTURE_2D off. A view straight up or
// down, or no view direction at all, counts as heading along -z.
void drawSky(Vec3f eye, Vec3f lookAt, float fovX, float fovY);
