// The image library layer: image files as bytes in memory.
#pragma once

#include <string>
#include <vector>

// Four bytes a pixel in the order blue, green, red, opacity (0 = opaque), rows from the top.
struct ImagePixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
};

constexpr int kImageBytesPerPixel = 4;

// Reads a regular file in BMP, JPEG, PNG or GIF, told by its leading bytes; at most
// 16000 pixels a side. With maxSide > 0 an image larger than that in
// either direction is scaled down to fit, keeping its aspect ratio. False, with `out`
// untouched, for a file that cannot be read or holds no pixels.
bool readImagePixels(const std::string& fileName, ImagePixels& out, int maxSide = 0);

// The sides of the image readImagePixels would read from the file, told from its
// header without decoding its pixels. False, with the sides untouched, when the file
// cannot be read so far or its sides are out of bounds.
bool readImageSides(const std::string& fileName, int& width, int& height);
