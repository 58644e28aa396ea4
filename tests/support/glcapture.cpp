/*
 * Captures what a drawing sends to the rasteriser: GL is switched to feedback mode over a buffer
 * of 65536 floats, the drawing runs, and the tokens are parsed after returning to render mode.
 * capturePolygons maps each corner back through the viewport and its own orthographic box into eye
 * space, while captureFeedback keeps the raw values. Both accept only polygon tokens, so the
 * drawing must emit filled polygons alone.
 */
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
    // Leaving feedback mode gives the count of floats written, or -1 on overflow; -1 fails the
    // check below and skips the parse loop.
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
            // Undoes the viewport, then the box. With viewport 0, 0, 320, 240, a window x of 240
            // gives 0.5 in normalised units and 25 in eye units.
            const float x = (buffer[i] - float(viewport[0])) / float(viewport[2]) * 2.0f - 1.0f;
            const float y = (buffer[i + 1] - float(viewport[1])) / float(viewport[3]) * 2.0f - 1.0f;
            // Depth from 0 to 1 becomes -1 to 1, and the box's projection maps eye z to minus that
            // times 50. So depth 0.25 comes back as eye z 25.
            const float z = buffer[i + 2] * 2.0f - 1.0f;
            polygon.push_back(Vec3f(x * kCaptureBox, y * kCaptureBox, -z * kCaptureBox));
        }
        polygons.push_back(polygon);
    }
    return polygons;
}

FeedbackCapture captureFeedback(const std::function<void()>& drawing)
{
    // Each vertex has three window values, four colour values and four texture values (s, t, r,
    // q); only s and t are kept.
    constexpr int kFloatsPerVertex = 11;
    std::vector<GLfloat> buffer(1 << 16, 0.0f);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    drawing();
    FeedbackCapture capture;
    capture.values = glRenderMode(GL_RENDER);
    int i = 0;
    while (i < capture.values) {
        if (static_cast<GLenum>(buffer[i]) != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << buffer[i];
            break;
        }
        const int count = static_cast<int>(buffer[i + 1]);
        i += 2;
        std::vector<FeedbackCorner> polygon;
        for (int v = 0; v < count; ++v, i += kFloatsPerVertex) {
            const GLfloat* f = &buffer[i];
            polygon.push_back({Vec3f(f[0], f[1], f[2]), Vec4f(f[3], f[4], f[5], f[6]), Vec2f(f[7], f[8])});
        }
        capture.polygons.push_back(polygon);
    }
    return capture;
}
