// Shared helpers of the test binaries.
#pragma once

#include <string>

// A current GL context (a small GLUT window with depth and stencil) on $DISPLAY;
// made once per test binary.
void ensureGLContext(int width = 320, int height = 240);

// Path of a file in tests/fixtures.
std::string fixturePath(const std::string& name);

// The text as a regular expression that matches it literally (for death tests).
std::string escapedForRegex(const std::string& text);
