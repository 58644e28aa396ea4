// Shared helpers of the test binaries.
#pragma once

#include <string>

// A current GL context (a small GLUT window with depth and stencil) on $DISPLAY;
// made once per test binary.
void ensureGLContext(int width = 320, int height = 240);

// Writes the text to a file of that name in the temporary folder, kept apart by the
// process id from every other run of the tests, which may share the folder; gives its
// path.
std::string writeTempFile(const std::string& name, const std::string& text);
// Such a path, for a file the test writes itself.
std::string tempFilePath(const std::string& name);

// Path of a file in tests/fixtures.
std::string fixturePath(const std::string& name);

// The text as a regular expression that matches it literally (for death tests).
std::string escapedForRegex(const std::string& text);
