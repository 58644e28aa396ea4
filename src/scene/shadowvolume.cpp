#include <cmath>

#include "scene/facesets.h"

namespace {

// How far each silhouette corner is pushed away from the light.
constexpr float kShadowExtrusion = 20.0f;

bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

void vertex(const Vec3f& v) { glVertex3f(v.x, v.y, v.z); }

}  // namespace

// With W the placement the face set was drawn under (camera inverse times item
// modelview), the product below is W transposed, so the light is turned into the
// face set's axes while W's translation stays out: every object throws its shadow
// the same way relative to itself.
void IndexedFaceSet::drawShadowVolume(const float modelview[16], const Vec3f& light, const Mat4x4f& inverseCamera)
{
    const Mat4x4f placement = Mat4x4f(modelview) * inverseCamera;
    const Vec4f turned = placement * Vec4f(light.x, light.y, light.z, 1.0f);
    const Vec3f local(turned.x, turned.y, turned.z);
    markLitFaces(local);
    drawSilhouetteQuads(local);
}

void IndexedFaceSet::markLitFaces(const Vec3f& light)
{
    // A light in the plane, and a sum that is not a number, leave the face unlit.
    for (const std::unique_ptr<Face>& face : faces) {
        face->lit = dot(face->normal, light) + face->offset > 0.0f;
    }
}

// One wall for every edge from a lit face to an unlit one, wound so that its front
// faces out of the volume for faces that run counter-clockwise seen from outside.
void IndexedFaceSet::drawSilhouetteQuads(const Vec3f& light)
{
    glBegin(GL_QUADS);
    const size_t pointCount = coord ? coord->point.size() : 0;
    for (const std::unique_ptr<Face>& face : faces) {
        if (!face->lit) {
            continue;
        }
        const int corners = face->cornerCount();
        for (int k = 0; k < corners; ++k) {
            const int across = face->neighbour[k];
            if (across < 0 || size_t(across) >= faces.size() || faces[across]->lit) {
                continue;
            }
            const int ia = face->vertex[k];
            const int ib = face->vertex[(k + 1) % corners];
            if (size_t(ia) >= pointCount || size_t(ib) >= pointCount) {
                continue;
            }
            const Vec3f& a = coord->point[ia];
            const Vec3f& b = coord->point[ib];
            const Vec3f farA = a + normalize(a - light) * kShadowExtrusion;
            const Vec3f farB = b + normalize(b - light) * kShadowExtrusion;
            // A corner at the light has no direction to be pushed along.
            if (!isFinite(a) || !isFinite(b) || !isFinite(farA) || !isFinite(farB)) {
                continue;
            }
            vertex(b);
            vertex(a);
            vertex(farA);
            vertex(farB);
        }
    }
    glEnd();
}
