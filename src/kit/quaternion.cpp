/*
 * Quaternion rotations: built from an axis and an angle in degrees, read back as an axis and an
 * angle or as a matrix, composed by the Hamilton product, and blended by slerp. toMatrix and
 * inverse divide by the squared length, so a scaled quaternion gives the same rotation as its unit
 * one.
 */
#include "kit/quaternion.h"

#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
}

void Quaternion::makeRotation(float angleDegrees, float x, float y, float z)
{
    // Half the angle in radians: 90 degrees gives h = pi/4, so s = w = 0.7071.
    const float h = float(angleDegrees / 180.0f * kPi * 0.5);
    const float s = float(std::sin(double(h)));
    v = Vec3f(s * x, s * y, s * z);
    w = float(std::cos(double(h)));
}

void Quaternion::toAxisAngle(float& angleDegrees, float& x, float& y, float& z) const
{
    // Since w = cos(a/2), a is the full angle in radians, from 0 to 2 pi.
    const float a = float(2.0 * std::acos(double(w)));
    Vec3f axis;
    if (a < 1e-6f || std::isnan(a)) {
        axis = Vec3f(0.0f, 1.0f, 0.0f);
        angleDegrees = a;
    } else {
        const float s = float(std::sin(double(a)));
        // Only the direction is kept, since the vector is normalised below. For a = 270 degrees,
        // sin a = -1 flips the axis, and the check past 180 degrees flips it back.
        axis = Vec3f(v.x / s, v.y / s, v.z / s);
        angleDegrees = float(a / kPi * 180.0);
    }
    if (angleDegrees > 180.0f) {
        axis = -axis;
    }
    // A zero vector part has no direction to normalise; NaN would reach glRotatef.
    const float axisLength = length(axis);
    if (!(axisLength > 0.0f) || !std::isfinite(axisLength)) {
        axis = Vec3f(0.0f, 1.0f, 0.0f);
    } else {
        axis = axis / axisLength;
    }
    x = axis.x;
    y = axis.y;
    z = axis.z;
}

Mat4x4f Quaternion::toMatrix() const
{
    // With a unit quaternion s = 2.
    const float s = 2.0f / norm();
    const float x = v.x, y = v.y, z = v.z;
    return Mat4x4f(Vec4f(1 - s * (y * y + z * z), s * (x * y - w * z), s * (x * z + w * y), 0),
                   Vec4f(s * (x * y + w * z), 1 - s * (x * x + z * z), s * (y * z - w * x), 0),
                   Vec4f(s * (x * z - w * y), s * (y * z + w * x), 1 - s * (x * x + y * y), 0),
                   Vec4f(0, 0, 0, 1));
}

void Quaternion::rotate(const Vec3f& p, Vec3f& out) const
{
    // The point is sent through q, then the inverse of q. This leaves the scalar part as it was,
    // so the vector part is the turned point.
    const Quaternion turned = (*this * Quaternion(p, 1.0f)) * inverse();
    out = turned.v;
}

Quaternion Quaternion::operator*(const Quaternion& q) const
{
    // The product turns by q first, then by this one.
    const Vec3f vector = (cross(v, q.v) + q.w * v) + w * q.v;
    return Quaternion(vector, w * q.w - dot(v, q.v));
}

Quaternion Quaternion::operator*(float s) const { return Quaternion(v * s, w * s); }

Quaternion operator*(float s, const Quaternion& q) { return Quaternion(q.v * s, q.w * s); }

Quaternion Quaternion::operator+(const Quaternion& q) const { return Quaternion(v + q.v, w + q.w); }

Quaternion Quaternion::conjugate() const { return Quaternion(-v, w); }

float Quaternion::norm() const { return v.x * v.x + v.y * v.y + v.z * v.z + w * w; }

Quaternion Quaternion::inverse() const { return conjugate() * (1.0f / norm()); }

Quaternion slerp(const Quaternion& a, const Quaternion& b, float t)
{
    // The four-component dot product, whose acos is the arc between a and b.
    float d = a.v.x * b.v.x + a.v.y * b.v.y + a.v.z * b.v.z + a.w * b.w;
    // Rounding can carry the dot product of unit rotations past +-1, where acos is NaN.
    if (d > 1.0f) {
        d = 1.0f;
    }
    if (d < -1.0f) {
        d = -1.0f;
    }
    const float theta = float(std::acos(double(d)));
    const float sinTheta = float(std::sin(double(theta)));
    // Equal rotations leave nothing to interpolate (and 1 / sin 0 is infinite).
    if (std::fabs(sinTheta) < 1e-6f) {
        return a;
    }
    const float k = 1.0f / sinTheta;
    // For t = 0.5 and theta = pi/2, each weight is sin(pi/4)/sin(pi/2) = 0.7071.
    const Quaternion sum = a * float(std::sin(double((1.0f - t) * theta))) + b * float(std::sin(double(t * theta)));
    Quaternion result = sum * k;
    // Near the identity rounding can carry the scalar part of unit rotations a hair past
    // +-1, where the angle read back (acos) is not a number.
    constexpr float kRoundingSlack = 1e-6f;
    // A w of 1.0000005 becomes 1. A w further out is left as it is.
    if (std::fabs(result.w) > 1.0f && std::fabs(result.w) <= 1.0f + kRoundingSlack) {
        result.w = std::copysign(1.0f, result.w);
    }
    return result;
}
