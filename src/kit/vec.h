// Small vector and matrix kit: float vectors and 4x4 matrices kept row by row.
#pragma once

#include <stdexcept>

struct Vec2f {
    float x = 0.0f;
    float y = 0.0f;

    Vec2f() = default;
    Vec2f(float x_, float y_) : x(x_), y(y_) {}
    float& operator[](int i) { return i == 0 ? x : y; }
    float operator[](int i) const { return i == 0 ? x : y; }
};

struct Vec3f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    Vec3f() = default;
    Vec3f(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

struct Vec4f {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    Vec4f() = default;
    Vec4f(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w)); }
};

Vec2f operator+(const Vec2f& a, const Vec2f& b);
Vec2f operator-(const Vec2f& a, const Vec2f& b);
Vec2f operator*(const Vec2f& a, const Vec2f& b);
Vec2f operator*(const Vec2f& a, float s);
Vec2f operator*(float s, const Vec2f& a);
Vec2f operator/(const Vec2f& a, float s);
Vec2f operator-(const Vec2f& a);
bool operator==(const Vec2f& a, const Vec2f& b);
float dot(const Vec2f& a, const Vec2f& b);
float length(const Vec2f& a);
Vec2f normalize(const Vec2f& a);

Vec3f operator+(const Vec3f& a, const Vec3f& b);
Vec3f operator-(const Vec3f& a, const Vec3f& b);
Vec3f operator*(const Vec3f& a, const Vec3f& b);
Vec3f operator*(const Vec3f& a, float s);
Vec3f operator*(float s, const Vec3f& a);
Vec3f operator/(const Vec3f& a, float s);
Vec3f operator-(const Vec3f& a);
Vec3f& operator+=(Vec3f& a, const Vec3f& b);
Vec3f& operator-=(Vec3f& a, const Vec3f& b);
Vec3f& operator*=(Vec3f& a, float s);
bool operator==(const Vec3f& a, const Vec3f& b);
float dot(const Vec3f& a, const Vec3f& b);
Vec3f cross(const Vec3f& a, const Vec3f& b);
float length(const Vec3f& a);
// A zero vector has no direction: its normalisation is NaN, as a division by zero gives.
Vec3f normalize(const Vec3f& a);

Vec4f operator+(const Vec4f& a, const Vec4f& b);
Vec4f operator-(const Vec4f& a, const Vec4f& b);
Vec4f operator*(const Vec4f& a, const Vec4f& b);
Vec4f operator*(const Vec4f& a, float s);
Vec4f operator*(float s, const Vec4f& a);
Vec4f operator/(const Vec4f& a, float s);
Vec4f operator-(const Vec4f& a);
bool operator==(const Vec4f& a, const Vec4f& b);
float dot(const Vec4f& a, const Vec4f& b);
float length(const Vec4f& a);
Vec4f normalize(const Vec4f& a);

// Thrown by `invertAffine` when the matrix has no inverse.
struct Mat4x4fSingular : std::runtime_error {
    Mat4x4fSingular() : std::runtime_error("Mat4x4fSingular") {}
};

// A 4x4 matrix held as four rows. Built from a GL array it is GL's matrix
// transposed: it then acts on row vectors and keeps the translation in row 3.
struct Mat4x4f {
    Vec4f rows[4] = {};

    Mat4x4f() = default;
    // Row i takes elements 4i to 4i+3.
    explicit Mat4x4f(const float elements[16]);
    Mat4x4f(const Vec4f& r0, const Vec4f& r1, const Vec4f& r2, const Vec4f& r3);

    Vec4f& operator[](int i) { return rows[i & 3]; }
    const Vec4f& operator[](int i) const { return rows[i & 3]; }

    // Element 4i + j is row i, column j: the layout the constructor reads.
    float element(int index) const { return rows[(index >> 2) & 3][index & 3]; }
    void toArray(float out[16]) const;

    static Mat4x4f identity();
};

Mat4x4f operator*(const Mat4x4f& a, const Mat4x4f& b);
// The matrix times a column vector.
Vec4f operator*(const Mat4x4f& m, const Vec4f& v);
bool operator==(const Mat4x4f& a, const Mat4x4f& b);
Mat4x4f transpose(const Mat4x4f& m);
// Inverse of a matrix whose last column is (0, 0, 0, 1); throws Mat4x4fSingular
// when its upper-left 3x3 part has no inverse.
Mat4x4f invertAffine(const Mat4x4f& m);
