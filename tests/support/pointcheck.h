// Checks on points, and the reference curve paths are checked against.
#pragma once

#include <string>
#include <vector>

#include "kit/vec.h"

// Each coordinate within 1e-4; `where` names the point in a failure.
void expectNearPoint(const Vec3f& actual, const Vec3f& expected, const std::string& where);

// The cubic Bezier curve of four points in Bernstein form; a polynomial, so it also
// gives the continuation outside 0..1.
Vec3f bezier(const std::vector<Vec3f>& p, float t);
