// Pictures kept for a failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// A binary PPM (P6) of rows from the top, three bytes a pixel.
void writePpm(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb);

// Keeps the picture (rows from the top, three bytes a pixel): a PNG (a PPM where it
// cannot be converted) in the folder "e2e-pictures" of the test's working directory,
// named after the running test and `label`. Gives its path.
std::string keepPicture(const std::string& label, int width, int height, const std::vector<unsigned char>& rgb);

// Whether two pictures as readPixelBytes(0, 0, width, height, GL_RGBA) gives them are
// the same; when not, both are kept as `label`-actual and `label`-expected, and the
// message counts the pixels that differ and names the two files.
testing::AssertionResult samePicture(const std::vector<unsigned char>& actual,
                                     const std::vector<unsigned char>& expected, int width, int height,
                                     const std::string& label);
