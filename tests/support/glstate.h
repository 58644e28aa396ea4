// A fixture for tests that change the shared GL context.
#pragma once

#include <gtest/gtest.h>

// Saves every attribute, client attribute and both matrices of the current context
// and leaves the modelview matrix current; restoreGLState brings them back.
void saveGLState();
void restoreGLState();

// Each test leaves the shared context as it found it: its state is saved before the
// test and brought back after. The modelview matrix is current when the test starts.
class GLStateTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

// The same for its own life, in a test whose suite otherwise does without GL.
class GLStateScope {
public:
    GLStateScope();
    ~GLStateScope();
    GLStateScope(const GLStateScope&) = delete;
    GLStateScope& operator=(const GLStateScope&) = delete;
};

// A 320 x 240 perspective view with the depth test on, `halfWidth` wide at the near
// plane 1 (three quarters of that high), its modelview moved `distance` down -z for
// the caller to turn the scene there; lit by GL_LIGHT0 alone, a point light at
// (3, 4, 5) in eye space. The modelview matrix is left current.
void setUpLitView(double halfWidth, float distance);
