// Camera paths: the eye and the look-at point of a sequence's camera at a local time,
// moved along B-splines through each camera element's points.
#pragma once

#include <string>
#include <vector>

#include "kit/vec.h"

// The camera records of the movie; each record's `toXml` is written by the movie writer.
struct CameraElement {
    float duration = 0.0f;
    std::string eyetype;     // carried and written back only
    std::string lookattype;  // carried and written back only
    // "hermite" eases the element's time.
    std::string interpolationfunction;
    std::vector<Vec3f*> lookAtPoints;
    std::vector<Vec3f*> eyePoints;

    std::string toXml() const;
};

struct Camera {
    std::vector<CameraElement*> elements;  // played one after another from local time 0

    std::string toXml() const;
};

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
