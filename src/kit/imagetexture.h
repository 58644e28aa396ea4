// Pictures read from image files, uploaded as GL textures the way every image of the
// player is: the library's bytes unchanged as RGBA, repeating, nearest texel.
#pragma once

#include <GL/gl.h>

// A new texture, bound, holding the width x height records of blue, green, red and
// opacity: red and blue come out exchanged and the opacity lands in alpha.
GLuint uploadImageTexture(int width, int height, const unsigned char* pixels);
