// Shared helpers of the test binaries.
#pragma once

#include <string>

// A current GL context (a small GLUT window with depth and stencil) on $DISPLAY;
// made once per test binary.
void ensureGLContext(int width = 320, int height = 240);

// The folder of this test process's own files, made under TEST_TMPDIR (else TMPDIR,
// else /tmp) before the first test and removed with all it holds when the process
// ends, whether its tests passed or failed. A death test's child, forked or started
// afresh, writes into its parent's, which outlives it. The process's TMPDIR and
// TEST_TMPDIR name it, so what libraries and started programs put in the temporary
// folder goes with it.
const std::string& testFolder();

// Writes the text to a file of that name in testFolder(); gives its path.
std::string writeTempFile(const std::string& name, const std::string& text);
// Such a path, for a file the test writes itself.
std::string tempFilePath(const std::string& name);

// Path of a file in tests/fixtures.
std::string fixturePath(const std::string& name);

// The text as a regular expression that matches it literally (for death tests).
std::string escapedForRegex(const std::string& text);
