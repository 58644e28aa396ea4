// Geometry that reaches the GL rasteriser, captured in feedback mode.
#pragma once

#include <functional>
#include <vector>

#include "kit/vec.h"

using Polygon = std::vector<Vec3f>;

// Half the side of the orthographic box the capture projects through: coordinates
// within it come back unchanged.
constexpr float kCaptureBox = 50.0f;

// Runs the drawing in feedback mode under an orthographic projection of the capture
// box and gives its polygons in eye coordinates. The modelview is left as the caller
// set it; with `identityModelview` it is loaded with the identity first and after.
std::vector<Polygon> capturePolygons(const std::function<void()>& drawing, bool identityModelview = false);

// A corner as GL_3D_COLOR_TEXTURE feedback gives it: window x and y, depth from 0 to
// 1, the RGBA colour and the texture's s and t.
struct FeedbackCorner {
    Vec3f window;
    Vec4f color;
    Vec2f texCoord;
};

struct FeedbackCapture {
    // What glRenderMode gave back: -1 when the buffer was too small.
    int values = 0;
    std::vector<std::vector<FeedbackCorner>> polygons;
};

// Runs the drawing in feedback mode under the matrices and viewport as they are.
FeedbackCapture captureFeedback(const std::function<void()>& drawing);
