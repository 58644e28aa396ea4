#include <cmath>
#include <cstring>

#include "scene/facesets.h"

namespace {

// How far each silhouette corner is pushed away from the light.
constexpr float kShadowExtrusion = 20.0f;

bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

static_assert(sizeof(Vec3f) == 3 * sizeof(float), "walls go to GL as packed float triples");

// The light turned into the axes of the face set of an item; see drawShadowVolume.
Vec3f lightInFaceSet(const float modelview[16], const Vec3f& light, const Mat4x4f& inverseCamera)
{
    const Mat4x4f placement = Mat4x4f(modelview) * inverseCamera;
    const Vec4f turned = placement * Vec4f(light.x, light.y, light.z, 1.0f);
    return Vec3f(turned.x, turned.y, turned.z);
}

// Bit for bit, so that a NaN in a matrix never keeps stale walls alive.
bool sameFloats(const float* a, const float* b, size_t count) { return std::memcmp(a, b, count * sizeof(float)) == 0; }

bool sameItems(const std::vector<RenderItem>& a, const std::vector<RenderItem>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].geometry != b[i].geometry || !sameFloats(a[i].modelview, b[i].modelview, 16)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// With W the placement the face set was drawn under (camera inverse times item
// modelview), the product below is W transposed, so the light is turned into the
// face set's axes while W's translation stays out: every object throws its shadow
// the same way relative to itself.
void IndexedFaceSet::drawShadowVolume(const float modelview[16], const Vec3f& light, const Mat4x4f& inverseCamera)
{
    const Vec3f local = lightInFaceSet(modelview, light, inverseCamera);
    markLitFaces(local);
    drawSilhouetteQuads(local);
}

void IndexedFaceSet::appendShadowVolume(const float modelview[16], const Vec3f& light, const Mat4x4f& inverseCamera,
                                        std::vector<Vec3f>& walls)
{
    const Vec3f local = lightInFaceSet(modelview, light, inverseCamera);
    markLitFaces(local);
    appendSilhouetteQuads(local, walls);
}

void IndexedFaceSet::markLitFaces(const Vec3f& light)
{
    // A light in the plane, and a sum that is not a number, leave the face unlit.
    for (const std::unique_ptr<Face>& face : faces) {
        face->lit = dot(face->normal, light) + face->offset > 0.0f;
    }
}

void IndexedFaceSet::drawSilhouetteQuads(const Vec3f& light)
{
    std::vector<Vec3f> walls;
    appendSilhouetteQuads(light, walls);
    glBegin(GL_QUADS);
    for (const Vec3f& corner : walls) {
        glVertex3f(corner.x, corner.y, corner.z);
    }
    glEnd();
}

// One wall for every edge from a lit face to an unlit one, wound so that its front
// faces out of the volume for faces that run counter-clockwise seen from outside.
void IndexedFaceSet::appendSilhouetteQuads(const Vec3f& light, std::vector<Vec3f>& walls) const
{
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
            walls.push_back(b);
            walls.push_back(a);
            walls.push_back(farA);
            walls.push_back(farB);
        }
    }
}

void updateShadowWalls(ShadowWalls& walls, const std::vector<RenderItem>& items, const Vec3f& light,
                       const Mat4x4f& inverseCamera)
{
    float camera[16] = {};
    inverseCamera.toArray(camera);
    if (walls.made && sameItems(walls.items, items) && std::memcmp(&walls.light, &light, sizeof(Vec3f)) == 0 &&
        sameFloats(walls.inverseCamera, camera, 16)) {
        return;
    }
    walls.items = items;
    walls.light = light;
    std::memcpy(walls.inverseCamera, camera, sizeof(camera));
    walls.corners.clear();
    walls.itemEnds.clear();
    for (const RenderItem& item : items) {
        if (item.geometry != nullptr) {
            item.geometry->appendShadowVolume(item.modelview, light, inverseCamera, walls.corners);
        }
        walls.itemEnds.push_back(walls.corners.size());
    }
    walls.made = true;
}

void drawShadowWalls(const ShadowWalls& walls)
{
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vec3f), walls.corners.data());
    size_t begin = 0;
    for (size_t i = 0; i < walls.items.size() && i < walls.itemEnds.size(); ++i) {
        const size_t end = walls.itemEnds[i];
        if (walls.items[i].geometry != nullptr) {
            glLoadMatrixf(walls.items[i].modelview);
            if (end > begin) {
                glDrawArrays(GL_QUADS, GLint(begin), GLsizei(end - begin));
            }
        }
        begin = end;
    }
    glPopClientAttrib();
}
