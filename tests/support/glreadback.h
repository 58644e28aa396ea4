// What GL holds, read back into memory for checking.
#pragma once

#include <GL/gl.h>

#include <array>
#include <cstddef>
#include <vector>

// Level 0 of the bound 2D texture as `size` bytes of `format`, rows without padding.
std::vector<unsigned char> boundTextureBytes(GLenum format, std::size_t size);

// A rectangle of the read buffer as unsigned bytes of `format` (GL_RGBA, GL_RGB,
// GL_ALPHA or GL_STENCIL_INDEX), rows from the bottom without padding.
std::vector<unsigned char> readPixelBytes(int x, int y, int width, int height, GLenum format);

// A rectangle of the depth buffer, rows from the bottom.
std::vector<float> readDepths(int x, int y, int width, int height);

GLint integerState(GLenum name);

// Up to sixteen floats of state (a matrix, a colour, a single value), zero after them.
std::array<float, 16> floatState(GLenum name);
