/*
 * Componentwise arithmetic, dot products, lengths and normalisation for the float vectors, plus
 * products, transposition and an affine inverse for the row-held 4x4 matrix. Matrix code reaches
 * elements only through operator[] and element(), so every index is wrapped into 0 to 3.
 * invertAffine works in double on the upper-left 3x3 part and reads only rows 0 to 3, columns 0 to
 * 2 of its input, throwing Mat4x4fSingular instead of returning a non-finite result.
 */
#include "kit/vec.h"

#include <cmath>

Vec2f operator+(const Vec2f& a, const Vec2f& b) { return {a.x + b.x, a.y + b.y}; }
Vec2f operator-(const Vec2f& a, const Vec2f& b) { return {a.x - b.x, a.y - b.y}; }
// Componentwise product, not a dot product: (1,2) * (3,4) is (3,8).
Vec2f operator*(const Vec2f& a, const Vec2f& b) { return {a.x * b.x, a.y * b.y}; }
Vec2f operator*(const Vec2f& a, float s) { return {a.x * s, a.y * s}; }
Vec2f operator*(float s, const Vec2f& a) { return a * s; }
Vec2f operator/(const Vec2f& a, float s) { return {a.x / s, a.y / s}; }
Vec2f operator-(const Vec2f& a) { return {-a.x, -a.y}; }
bool operator==(const Vec2f& a, const Vec2f& b) { return a.x == b.x && a.y == b.y; }
float dot(const Vec2f& a, const Vec2f& b) { return a.x * b.x + a.y * b.y; }
float length(const Vec2f& a) { return std::sqrt(dot(a, a)); }
// A zero vector divides 0 by 0 in each component, so the result is NaN.
Vec2f normalize(const Vec2f& a) { return a / length(a); }

Vec3f operator+(const Vec3f& a, const Vec3f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3f operator-(const Vec3f& a, const Vec3f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3f operator*(const Vec3f& a, const Vec3f& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3f operator*(const Vec3f& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3f operator*(float s, const Vec3f& a) { return a * s; }
Vec3f operator/(const Vec3f& a, float s) { return {a.x / s, a.y / s, a.z / s}; }
Vec3f operator-(const Vec3f& a) { return {-a.x, -a.y, -a.z}; }
// Each compound form assigns the binary result back and returns the same object, so calls can be
// chained.
Vec3f& operator+=(Vec3f& a, const Vec3f& b) { return a = a + b; }
Vec3f& operator-=(Vec3f& a, const Vec3f& b) { return a = a - b; }
Vec3f& operator*=(Vec3f& a, float s) { return a = a * s; }
bool operator==(const Vec3f& a, const Vec3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
float dot(const Vec3f& a, const Vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3f cross(const Vec3f& a, const Vec3f& b)
{
    // Right-handed: (1,0,0) cross (0,1,0) gives (0*0 - 0*1, 0*1 - 1*0, 1*1 - 0*0) = (0,0,1).
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3f& a) { return std::sqrt(dot(a, a)); }
Vec3f normalize(const Vec3f& a) { return a / length(a); }

Vec4f operator+(const Vec4f& a, const Vec4f& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
Vec4f operator-(const Vec4f& a, const Vec4f& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
Vec4f operator*(const Vec4f& a, const Vec4f& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
Vec4f operator*(const Vec4f& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
Vec4f operator*(float s, const Vec4f& a) { return a * s; }
Vec4f operator/(const Vec4f& a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
Vec4f operator-(const Vec4f& a) { return {-a.x, -a.y, -a.z, -a.w}; }
bool operator==(const Vec4f& a, const Vec4f& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
float dot(const Vec4f& a, const Vec4f& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
float length(const Vec4f& a) { return std::sqrt(dot(a, a)); }
Vec4f normalize(const Vec4f& a) { return a / length(a); }

Mat4x4f::Mat4x4f(const float elements[16])
{
    for (int i = 0; i < 4; ++i) {
        // Element 6, for example, lands in rows[1].z.
        rows[i] = Vec4f(elements[4 * i], elements[4 * i + 1], elements[4 * i + 2], elements[4 * i + 3]);
    }
}

Mat4x4f::Mat4x4f(const Vec4f& r0, const Vec4f& r1, const Vec4f& r2, const Vec4f& r3)
{
    rows[0] = r0;
    rows[1] = r1;
    rows[2] = r2;
    rows[3] = r3;
}

void Mat4x4f::toArray(float out[16]) const
{
    // Inverse of the array constructor, so building from an array and calling toArray gives back
    // the same 16 values.
    for (int i = 0; i < 16; ++i) {
        out[i] = element(i);
    }
}

Mat4x4f Mat4x4f::identity()
{
    return Mat4x4f(Vec4f(1, 0, 0, 0), Vec4f(0, 1, 0, 0), Vec4f(0, 0, 1, 0), Vec4f(0, 0, 0, 1));
}

Mat4x4f operator*(const Mat4x4f& a, const Mat4x4f& b)
{
    Mat4x4f product;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                // Row i of a dotted with column j of b. With row vectors, v * (a * b) applies a
                // first and then b.
                sum += a[i][k] * b[k][j];
            }
            product[i][j] = sum;
        }
    }
    return product;
}

Vec4f operator*(const Mat4x4f& m, const Vec4f& v)
{
    // Each output component is one row dotted with v, which treats v as a column.
    return {dot(m[0], v), dot(m[1], v), dot(m[2], v), dot(m[3], v)};
}

bool operator==(const Mat4x4f& a, const Mat4x4f& b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3];
}

Mat4x4f transpose(const Mat4x4f& m)
{
    Mat4x4f t;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            t[i][j] = m[j][i];
        }
    }
    return t;
}

Mat4x4f invertAffine(const Mat4x4f& m)
{
    // m = [A 0; t 1] in rows, so its inverse is [A^-1 0; -t A^-1 1].
    const float a00 = m[0][0], a01 = m[0][1], a02 = m[0][2];
    const float a10 = m[1][0], a11 = m[1][1], a12 = m[1][2];
    const float a20 = m[2][0], a21 = m[2][1], a22 = m[2][2];
    // Cofactors of row 0, formed in double so that the differences of near-equal products lose
    // less precision.
    const double c00 = double(a11) * a22 - double(a12) * a21;
    const double c01 = double(a12) * a20 - double(a10) * a22;
    const double c02 = double(a10) * a21 - double(a11) * a20;
    // Expansion along row 0; the float a00 is promoted because c00 is double.
    const double det = a00 * c00 + a01 * c01 + a02 * c02;
    // NaN fails this test too, so a degenerate view never yields a NaN inverse.
    if (!(std::fabs(det) > 1e-30)) {
        throw Mat4x4fSingular();
    }
    // The 3x3 inverse is the adjugate over det: column 0 of the inverse holds row 0's cofactors,
    // which is why c00, c01 and c02 go down that column.
    const double r = 1.0 / det;
    Mat4x4f inv;
    inv[0][0] = float(c00 * r);
    inv[0][1] = float((double(a02) * a21 - double(a01) * a22) * r);
    inv[0][2] = float((double(a01) * a12 - double(a02) * a11) * r);
    inv[1][0] = float(c01 * r);
    inv[1][1] = float((double(a00) * a22 - double(a02) * a20) * r);
    inv[1][2] = float((double(a02) * a10 - double(a00) * a12) * r);
    inv[2][0] = float(c02 * r);
    inv[2][1] = float((double(a01) * a20 - double(a00) * a21) * r);
    inv[2][2] = float((double(a00) * a11 - double(a01) * a10) * r);
    const Vec4f& t = m[3];
    for (int j = 0; j < 3; ++j) {
        // Row 3 of the inverse is -t times A^-1. A pure translation by (2,3,4) with A the identity
        // gives (-2,-3,-4).
        inv[3][j] = -(t.x * inv[0][j] + t.y * inv[1][j] + t.z * inv[2][j]);
    }
    // m's own last column is never read; the result always gets (0,0,0,1) there.
    inv[0][3] = 0.0f;
    inv[1][3] = 0.0f;
    inv[2][3] = 0.0f;
    inv[3][3] = 1.0f;
    return inv;
}
