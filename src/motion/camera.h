// Camera paths: the eye and the look-at point of a sequence's camera at a local time,
// moved along B-splines through each camera element's points.
#pragma once

#include <vector>

#include "kit/vec.h"

struct Camera;
struct CameraElement;

// The splines of the last element that had one, kept across frames and sequences.
// Only `evaluateCamera` writes them; they are visible so that a rebuild can be seen.
extern std::vector<Vec3f> eyeSplinePoints;
extern std::vector<float> eyeSplineKnots;
extern std::vector<Vec3f> lookAtSplinePoints;
extern std::vector<float> lookAtSplineKnots;
// The element whose splines were built last; not owned.
extern const CameraElement* cachedCameraElement;

// The camera at local time t. True when an element covers t; then eye, lookAt and
// up (always (0, 0, 1)) are written. False, with nothing written, when none does or
// there is no camera. A spline is built only when the chosen element differs from
// the cached one (rules in the .cpp).
bool evaluateCamera(const Camera* camera, float t, Vec3f& eye, Vec3f& lookAt, Vec3f& up);
