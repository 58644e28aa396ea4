#include "motion/camera.h"

#include <cmath>
#include <string>

#include "motion/curves.h"

std::vector<Vec3f> eyeSplinePoints;
std::vector<float> eyeSplineKnots;
std::vector<Vec3f> lookAtSplinePoints;
std::vector<float> lookAtSplineKnots;
const CameraElement* cachedCameraElement = nullptr;

namespace {

const char* const kHermite = "hermite";
const Vec3f kCameraUp(0.0f, 0.0f, 1.0f);

bool hasSpline(const std::vector<Vec3f*>& points) { return int(points.size()) >= kSplineMinPoints; }

bool isFinite(const Vec3f& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// No points: the origin; too few for a curve: the first point; else the spline.
Vec3f pathPoint(const std::vector<Vec3f*>& source, const std::vector<Vec3f>& splinePoints,
                const std::vector<float>& splineKnots, float parameter)
{
    if (source.empty()) {
        return Vec3f();
    }
    const Vec3f first = source.front() != nullptr ? *source.front() : Vec3f();
    if (!hasSpline(source)) {
        return first;
    }
    Vec3f point;
    evaluateSpline(splinePoints, splineKnots, parameter, point);
    // Far before time 0 a short eased element extrapolates beyond the float range.
    return isFinite(point) ? point : first;
}

// The index of the element that covers t, with its start time; -1 when none does.
int chooseElement(const Camera& camera, float t, float& start)
{
    float sum = 0.0f;
    for (int i = 0; i < int(camera.elements.size()); ++i) {
        const float duration = camera.elements[std::size_t(i)]->duration;
        if (t < sum + duration) {
            start = sum;
            return i;
        }
        sum = sum + duration;
    }
    return -1;
}

}  // namespace

bool evaluateCamera(const Camera* camera, float t, Vec3f& eye, Vec3f& lookAt, Vec3f& up)
{
    if (camera == nullptr) {
        return false;
    }
    float start = 0.0f;
    const int index = chooseElement(*camera, t, start);
    if (index < 0) {
        return false;
    }
    const CameraElement& element = *camera->elements[std::size_t(index)];

    const float fraction = (t - start) / element.duration;
    float parameter = element.interpolationfunction == kHermite ? hermiteEase(fraction) : fraction;
    // A zero-length element chosen before time 0 has no fraction: hold it at its start.
    if (!std::isfinite(parameter)) {
        parameter = 0.0f;
    }

    // The eye's rebuild also rebuilds the look-at spline, so the look-at finds the
    // cache current; an element without any spline leaves the cache as it was.
    if (hasSpline(element.eyePoints) && cachedCameraElement != &element) {
        buildSpline(eyeSplinePoints, eyeSplineKnots, element.eyePoints);
        if (hasSpline(element.lookAtPoints)) {
            buildSpline(lookAtSplinePoints, lookAtSplineKnots, element.lookAtPoints);
        }
        cachedCameraElement = &element;
    }
    if (hasSpline(element.lookAtPoints) && cachedCameraElement != &element) {
        buildSpline(lookAtSplinePoints, lookAtSplineKnots, element.lookAtPoints);
        cachedCameraElement = &element;
    }

    eye = pathPoint(element.eyePoints, eyeSplinePoints, eyeSplineKnots, parameter);
    lookAt = pathPoint(element.lookAtPoints, lookAtSplinePoints, lookAtSplineKnots, parameter);
    up = kCameraUp;
    return true;
}
