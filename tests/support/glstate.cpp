/*
 * Pairs attribute and matrix pushes with pops in reverse order, for a per-test fixture and a scope
 * object, and builds a fixed lit perspective view.
 */
#include "support/glstate.h"

#include <GL/gl.h>

#include "support/testsupport.h"

void saveGLState()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void restoreGLState()
{
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    // Attributes are popped last, so the caller's saved matrix mode comes back after the matrix
    // pops have switched modes.
    glPopClientAttrib();
    glPopAttrib();
}

void GLStateTest::SetUp()
{
    ensureGLContext();
    saveGLState();
}

void GLStateTest::TearDown() { restoreGLState(); }

GLStateScope::GLStateScope()
{
    ensureGLContext();
    saveGLState();
}

GLStateScope::~GLStateScope() { restoreGLState(); }

void setUpLitView(double halfWidth, float distance)
{
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // The 0.75 matches 240 / 320; with halfWidth 0.5 the near plane spans ±0.5 by ±0.375.
    glFrustum(-halfWidth, halfWidth, -0.75 * halfWidth, 0.75 * halfWidth, 1.0, 30.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_LIGHTING);
    for (int other = 1; other < 8; ++other) {
        glDisable(GLenum(GL_LIGHT0 + other));
    }
    glEnable(GL_LIGHT0);
    // The position is set before the translate, so the translate moves the scene but not the
    // light.
    const GLfloat light[4] = {3.0f, 4.0f, 5.0f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, light);
    glTranslatef(0.0f, 0.0f, -distance);
}
