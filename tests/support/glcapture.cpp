#include "support/glcapture.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

std::vector<Polygon> capturePolygons(const std::function<void()>& drawing, bool identityModelview)
{
    std::vector<float> buffer(1 << 16);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-kCaptureBox, kCaptureBox, -kCaptureBox, kCaptureBox, -kCaptureBox, kCaptureBox);
    glMatrixMode(GL_MODELVIEW);
    if (identityModelview) {
        glLoadIdentity();
    }
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    drawing();
    const int count = glRenderMode(GL_RENDER);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    if (identityModelview) {
        glLoadIdentity();
    }
    EXPECT_GE(count, 0) << "feedback buffer too small";

    std::vector<Polygon> polygons;
    int i = 0;
    while (i < count) {
        const int token = int(buffer[i++]);
        if (token != GL_POLYGON_TOKEN || i >= count) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const int corners = int(buffer[i++]);
        Polygon polygon;
        for (int c = 0; c < corners && i + 2 < count; ++c, i += 3) {
            const float x = (buffer[i] - float(viewport[0])) / float(viewport[2]) * 2.0f - 1.0f;
            const float y = (buffer[i + 1] - float(viewport[1])) / float(viewport[3]) * 2.0f - 1.0f;
            const float z = buffer[i + 2] * 2.0f - 1.0f;
            polygon.push_back(Vec3f(x * kCaptureBox, y * kCaptureBox, -z * kCaptureBox));
        }
        polygons.push_back(polygon);
    }
    return polygons;
}
