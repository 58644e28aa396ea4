/*
 * Copies textures, pixels, depths and state from the current GL context into vectors. Every pixel
 * read first sets a pack alignment of 1, so rows are tightly packed.
 */
#include "support/glreadback.h"

#include <gtest/gtest.h>

namespace {

std::size_t bytesPerPixel(GLenum format)
{
    switch (format) {
    case GL_RGBA:
        return 4;
    case GL_RGB:
        return 3;
    case GL_ALPHA:
    case GL_STENCIL_INDEX:
        return 1;
    default:
        // An unknown format fails the test but still gets four bytes a pixel, so a buffer is
        // allocated and the read goes on.
        ADD_FAILURE() << "no byte count for pixel format " << format;
        return 4;
    }
}

} // namespace

std::vector<unsigned char> boundTextureBytes(GLenum format, std::size_t size)
{
    std::vector<unsigned char> bytes(size, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The caller's `size` must cover every byte GL writes for level 0 in this format.
    glGetTexImage(GL_TEXTURE_2D, 0, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

std::vector<unsigned char> readPixelBytes(int x, int y, int width, int height, GLenum format)
{
    std::vector<unsigned char> bytes(std::size_t(width) * std::size_t(height) * bytesPerPixel(format), 0);
    // With alignment 1, an RGB row 3 pixels wide is 9 bytes; the default of 4 would pad it to 12
    // and overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

std::vector<float> readDepths(int x, int y, int width, int height)
{
    std::vector<float> depths(std::size_t(width) * std::size_t(height), 0.0f);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_DEPTH_COMPONENT, GL_FLOAT, depths.data());
    return depths;
}

GLint integerState(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

std::array<float, 16> floatState(GLenum name)
{
    std::array<float, 16> value{};
    glGetFloatv(name, value.data());
    return value;
}
