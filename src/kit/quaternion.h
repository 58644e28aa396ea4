// The one rotation type: axis and angle in degrees at the edges, a quaternion inside.
#pragma once

#include "kit/vec.h"

struct Quaternion {
    Vec3f v;         // vector part
    float w = 1.0f;  // scalar part; a default rotation is the identity

    Quaternion() = default;
    Quaternion(float x, float y, float z, float w_) : v(x, y, z), w(w_) {}
    Quaternion(const Vec3f& vector, float scalar) : v(vector), w(scalar) {}

    // The axis is kept as written, never normalised.
    void makeRotation(float angleDegrees, float x, float y, float z);
    // Angle in degrees and a unit axis.
    void toAxisAngle(float& angleDegrees, float& x, float& y, float& z) const;
    Mat4x4f toMatrix() const;
    void rotate(const Vec3f& p, Vec3f& out) const;

    Quaternion operator*(const Quaternion& q) const;
    Quaternion operator*(float s) const;
    Quaternion operator+(const Quaternion& q) const;
    Quaternion conjugate() const;
    // Sum of the squares, no square root.
    float norm() const;
    Quaternion inverse() const;
};

Quaternion operator*(float s, const Quaternion& q);

// Spherical interpolation from a (t = 0) to b (t = 1). No sign flip: a negative dot
// product takes the longer arc. Two (nearly) equal rotations give a.
Quaternion slerp(const Quaternion& a, const Quaternion& b, float t);
