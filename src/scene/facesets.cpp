#include "scene/facesets.h"

#include <cmath>
#include <cstdio>

std::vector<RenderItem> renderList;

namespace {

// A normal for polygons whose first corners give no direction.
const Vec3f kFallbackNormal(0.0f, 1.0f, 0.0f);

bool isCorner(const IndexedFaceSet& set, int index)
{
    return set.coord && index >= 0 && size_t(index) < set.coord->point.size();
}

// The polygons of coordIndex: each runs up to a negative entry or the end.
struct PolygonSpan {
    size_t begin = 0;
    size_t end = 0;      // one past the last corner
    bool closed = false;  // a negative entry ends it
};

std::vector<PolygonSpan> polygonSpans(const std::vector<int>& coordIndex)
{
    std::vector<PolygonSpan> spans;
    size_t begin = 0;
    for (size_t i = 0; i <= coordIndex.size(); ++i) {
        if (i == coordIndex.size() || coordIndex[i] < 0) {
            spans.push_back(PolygonSpan{begin, i, i < coordIndex.size()});
            begin = i + 1;
        }
    }
    return spans;
}

// The corners of a polygon that name a point.
std::vector<int> validCorners(const IndexedFaceSet& set, const PolygonSpan& span)
{
    std::vector<int> corners;
    for (size_t i = span.begin; i < span.end; ++i) {
        if (isCorner(set, set.coordIndex[i])) {
            corners.push_back(set.coordIndex[i]);
        }
    }
    return corners;
}

bool isFinite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Right-hand normal of the first three corners.
Vec3f polygonNormal(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2)
{
    const Vec3f n = cross(p1 - p0, p2 - p1);
    if (!(length(n) > 0.0f)) {
        return kFallbackNormal;
    }
    const Vec3f unit = normalize(n);
    return isFinite(unit) ? unit : kFallbackNormal;
}

// One normal copy and one index per corner, -1 where coordIndex has it. A polygon
// with fewer than three usable corners keeps the normal of the one before it. The
// last polygon takes at least two indices, so a closing -1 is followed by two more.
void makeFlatNormals(IndexedFaceSet& set)
{
    Normal* node = new Normal();
    set.normal = node;
    const std::vector<PolygonSpan> spans = polygonSpans(set.coordIndex);
    Vec3f n;
    for (size_t s = 0; s < spans.size(); ++s) {
        const std::vector<int> corners = validCorners(set, spans[s]);
        if (corners.size() >= 3) {
            const std::vector<Vec3f>& points = set.coord->point;
            n = polygonNormal(points[corners[0]], points[corners[1]], points[corners[2]]);
        }
        size_t count = spans[s].end - spans[s].begin;
        if (!spans[s].closed && count < 2) {
            count = 2;
        }
        for (size_t c = 0; c < count; ++c) {
            set.normalIndex.push_back(int(node->vector.size()));
            node->vector.push_back(n);
        }
        if (spans[s].closed) {
            set.normalIndex.push_back(-1);
        }
    }
}

// A corner as the list hands it to GL; an attribute it lacks stays GL's current one.
struct ListCorner {
    Vec3f point;
    Vec3f normal;
    Vec2f texCoord;
    bool hasNormal = false;
    bool hasTexCoord = false;
};

void emitCorner(const ListCorner& corner)
{
    if (corner.hasTexCoord) {
        glTexCoord2f(corner.texCoord.x, corner.texCoord.y);
    }
    if (corner.hasNormal) {
        glNormal3f(corner.normal.x, corner.normal.y, corner.normal.z);
    }
    glVertex3f(corner.point.x, corner.point.y, corner.point.z);
}

// The polygons' corners in coordIndex order; `polygonEnds` closes each polygon. A
// corner that names no point is left out, but still takes its texture coordinate entry.
void collectCorners(const IndexedFaceSet& set, std::vector<ListCorner>& corners, std::vector<size_t>& polygonEnds)
{
    const std::vector<Vec3f>& points = set.coord->point;
    corners.reserve(set.coordIndex.size());
    size_t texPosition = 0;
    for (size_t i = 0; i < set.coordIndex.size(); ++i) {
        const int e = set.coordIndex[i];
        if (e < 0) {
            polygonEnds.push_back(corners.size());
            continue;
        }
        const size_t texEntry = texPosition++;
        if (size_t(e) >= points.size()) {
            continue;
        }
        ListCorner corner;
        corner.point = points[e];
        if (set.texCoord && texEntry < set.texCoordIndex.size()) {
            const int t = set.texCoordIndex[texEntry];
            if (t >= 0 && size_t(t) < set.texCoord->point.size()) {
                corner.texCoord = set.texCoord->point[t];
                corner.hasTexCoord = true;
            }
        }
        if (set.normal && i < set.normalIndex.size()) {
            const int n = set.normalIndex[i];
            if (n >= 0 && size_t(n) < set.normal->vector.size()) {
                corner.normal = set.normal->vector[n];
                corner.hasNormal = true;
            }
        }
        corners.push_back(corner);
    }
    polygonEnds.push_back(corners.size());
}

// One primitive for the whole set: every polygon is split into the triangles that Mesa
// makes of a polygon, with the same corners in the same order, so the pixels stay
// those of one polygon each while the draw pays for one primitive instead of one per
// polygon. A corner that repeats must repeat its attributes, so sets where only some
// corners give a normal or a texture coordinate keep a polygon each.
void compilePolygons(const IndexedFaceSet& set)
{
    std::vector<ListCorner> corners;
    std::vector<size_t> polygonEnds;
    collectCorners(set, corners, polygonEnds);

    bool uniform = true;
    for (const ListCorner& corner : corners) {
        uniform = uniform && corner.hasNormal == corners.front().hasNormal &&
                  corner.hasTexCoord == corners.front().hasTexCoord;
    }
    size_t begin = 0;
    if (!uniform) {
        for (const size_t end : polygonEnds) {
            glBegin(GL_POLYGON);
            for (size_t c = begin; c < end; ++c) {
                emitCorner(corners[c]);
            }
            glEnd();
            begin = end;
        }
        return;
    }
    glBegin(GL_TRIANGLES);
    for (const size_t end : polygonEnds) {
        for (size_t c = begin; c + 2 < end; ++c) {
            emitCorner(corners[c + 1]);
            emitCorner(corners[c + 2]);
            emitCorner(corners[begin]);
        }
        begin = end;
    }
    glEnd();
    // GL's current normal and texture coordinate end as a polygon each would leave them.
    if (!corners.empty()) {
        const ListCorner& last = corners.back();
        if (last.hasTexCoord) {
            glTexCoord2f(last.texCoord.x, last.texCoord.y);
        }
        if (last.hasNormal) {
            glNormal3f(last.normal.x, last.normal.y, last.normal.z);
        }
    }
}

}  // namespace

void IndexedFaceSet::finish()
{
    if (!normal) {
        makeFlatNormals(*this);
    }
    if (castshadow) {
        buildShadowFaces();
        findNeighbours();
    }
}

void IndexedFaceSet::draw()
{
    if (dirty) {
        dirty = false;
        displayList = glGenLists(1);
        glNewList(displayList, GL_COMPILE);
        if (coord) {
            compilePolygons(*this);
        }
        glEndList();
    } else {
        glCallList(displayList);
    }
    recordRenderItem();
}

void IndexedFaceSet::recordRenderItem()
{
    RenderItem item;
    item.geometry = this;
    glGetFloatv(GL_MODELVIEW_MATRIX, item.modelview);
    renderList.push_back(item);
}

void IndexedFaceSet::buildShadowFaces()
{
    for (const PolygonSpan& span : polygonSpans(coordIndex)) {
        const std::vector<int> corners = validCorners(*this, span);
        if (corners.size() < 3) {
            continue;
        }
        // An unclosed last polygon gets its plane only with four corners or more.
        const bool withPlane = span.closed || corners.size() >= 4;
        if (corners.size() <= 4) {
            faces.push_back(std::make_unique<Face>());
            Face& face = *faces.back();
            for (size_t c = 0; c < corners.size(); ++c) {
                face.vertex[c] = corners[c];
            }
            if (withPlane) {
                computeFacePlane(face);
            }
            continue;
        }
        for (size_t c = 1; c + 1 < corners.size(); ++c) {
            faces.push_back(std::make_unique<Face>());
            Face& face = *faces.back();
            face.vertex[0] = corners[0];
            face.vertex[1] = corners[c];
            face.vertex[2] = corners[c + 1];
            if (withPlane) {
                computeFacePlane(face);
            }
        }
    }
}

void IndexedFaceSet::computeFacePlane(Face& face)
{
    if (!isCorner(*this, face.vertex[0]) || !isCorner(*this, face.vertex[1]) || !isCorner(*this, face.vertex[2])) {
        return;
    }
    const Vec3f& p0 = coord->point[face.vertex[0]];
    const Vec3f& p1 = coord->point[face.vertex[1]];
    const Vec3f& p2 = coord->point[face.vertex[2]];
    face.normal = cross(p2 - p1, p0 - p1);
    face.offset = -dot(face.normal, p1);
}

void IndexedFaceSet::findNeighbours()
{
    for (size_t j = 0; j < faces.size(); ++j) {
        Face& face = *faces[j];
        const int corners = face.cornerCount();
        for (int k = 0; k < corners; ++k) {
            if (face.neighbour[k] != -1) {
                continue;
            }
            const int a = face.vertex[k];
            const int b = face.vertex[(k + 1) % corners];
            for (size_t m = 0; m < faces.size(); ++m) {
                if (m == j) {
                    continue;
                }
                Face& other = *faces[m];
                const int otherCorners = other.cornerCount();
                for (int l = 0; l < otherCorners; ++l) {
                    const int c = other.vertex[l];
                    const int d = other.vertex[(l + 1) % otherCorners];
                    if ((a == c && b == d) || (a == d && b == c)) {
                        face.neighbour[k] = int(m);
                        other.neighbour[l] = int(j);
                        break;
                    }
                }
            }
        }
    }
}

void IndexedFaceSet::printNeighbours() const
{
    for (size_t i = 0; i < faces.size(); ++i) {
        std::printf("Triangle: %d", int(i));
        for (int k = 0; k < 4; ++k) {
            std::printf("n%d: %d ", k, faces[i]->neighbour[k]);
        }
        std::printf("\n");
    }
}
