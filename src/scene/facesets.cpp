#include "scene/facesets.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

std::vector<RenderItem> renderList;

namespace {

// A normal for polygons whose first corners give no direction.
const Vec3f kFallbackNormal(0.0f, 1.0f, 0.0f);

bool isCorner(const IndexedFaceSet& set, int index)
{
    return set.coord && index >= 0 && size_t(index) < set.coord->point.size();
}

// Calls `polygon(begin, end, closed)` for every polygon of coordIndex: each runs up to
// a negative entry (then it is closed) or to the end of the list.
template <typename Polygon>
void forEachPolygon(const std::vector<int>& coordIndex, Polygon polygon)
{
    size_t begin = 0;
    for (size_t i = 0; i < coordIndex.size(); ++i) {
        if (coordIndex[i] < 0) {
            polygon(begin, i, true);
            begin = i + 1;
        }
    }
    polygon(begin, coordIndex.size(), false);
}

// Calls `corner(index)` for the corners of coordIndex[begin, end) that name a point,
// in order, until it returns false.
template <typename Corner>
void forEachValidCorner(const IndexedFaceSet& set, size_t begin, size_t end, Corner corner)
{
    for (size_t i = begin; i < end; ++i) {
        if (isCorner(set, set.coordIndex[i]) && !corner(set.coordIndex[i])) {
            return;
        }
    }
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

// Calls `polygon(begin, end, closed, normal)` for every polygon of coordIndex with
// the right-hand normal of its first three corners. A polygon with fewer than three
// usable corners keeps the normal of the one before it.
template <typename Polygon>
void forEachFlatNormal(const IndexedFaceSet& set, Polygon polygon)
{
    Vec3f n;
    forEachPolygon(set.coordIndex, [&](size_t begin, size_t end, bool closed) {
        int corners[3] = {};
        int found = 0;
        forEachValidCorner(set, begin, end, [&](int corner) {
            corners[found++] = corner;
            return found < 3;
        });
        if (found == 3) {
            const std::vector<Vec3f>& points = set.coord->point;
            n = polygonNormal(points[corners[0]], points[corners[1]], points[corners[2]]);
        }
        polygon(begin, end, closed, n);
    });
}

// One normal copy and one index per corner, -1 where coordIndex has it. The last
// polygon takes at least two indices, so a closing -1 is followed by two more.
void makeFlatNormals(IndexedFaceSet& set)
{
    Normal* node = new Normal();
    set.normal = node;
    // The made normals go corner by corner, whatever the file said; a normalIndex it
    // gave named normals it never gave, and would lead the corners away from these.
    set.normalPerVertex = true;
    set.normalIndex.clear();
    // At most one normal per entry and two more after the last polygon.
    node->vector.reserve(set.coordIndex.size() + 2);
    set.normalIndex.reserve(set.coordIndex.size() + 2);
    forEachFlatNormal(set, [&](size_t begin, size_t end, bool closed, const Vec3f& n) {
        size_t count = end - begin;
        if (!closed && count < 2) {
            count = 2;
        }
        for (size_t c = 0; c < count; ++c) {
            set.normalIndex.push_back(int(node->vector.size()));
            node->vector.push_back(n);
        }
        if (closed) {
            set.normalIndex.push_back(-1);
        }
    });
}

// One normal per polygon of a face set whose normals go with its polygons: normal
// normalIndex[f] for polygon f, or normal f without a normalIndex. A polygon whose
// entry names no normal, or that has no entry, keeps its flat normal.
std::vector<Vec3f> normalsByPolygon(const IndexedFaceSet& set)
{
    const std::vector<Vec3f>& given = set.normal->vector;
    std::vector<Vec3f> normals;
    forEachFlatNormal(set, [&](size_t /*begin*/, size_t /*end*/, bool /*closed*/, const Vec3f& flat) {
        const size_t polygon = normals.size();
        size_t n = polygon;
        if (!set.normalIndex.empty()) {
            const bool listed = polygon < set.normalIndex.size() && set.normalIndex[polygon] >= 0;
            n = listed ? size_t(set.normalIndex[polygon]) : given.size();
        }
        normals.push_back(n < given.size() ? given[n] : flat);
    });
    return normals;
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
    // As X3D has it, normals given without their own index go with the points, or
    // with the polygons when they are not per vertex. Read here rather than copied at
    // finish, so a face set that a parse error left unfinished is lit the same way.
    const std::vector<int>& normalIndex = set.normalIndex.empty() ? set.coordIndex : set.normalIndex;
    const bool perPolygon = set.normal && !set.normalPerVertex;
    const std::vector<Vec3f> byPolygon = perPolygon ? normalsByPolygon(set) : std::vector<Vec3f>();
    size_t polygon = 0;
    corners.reserve(set.coordIndex.size());
    size_t texPosition = 0;
    for (size_t i = 0; i < set.coordIndex.size(); ++i) {
        const int e = set.coordIndex[i];
        if (e < 0) {
            polygonEnds.push_back(corners.size());
            ++polygon;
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
        if (perPolygon) {
            if (polygon < byPolygon.size()) {
                corner.normal = byPolygon[polygon];
                corner.hasNormal = true;
            }
        } else if (set.normal && i < normalIndex.size()) {
            const int n = normalIndex[i];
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
    std::vector<int> corners;
    forEachPolygon(coordIndex, [&](size_t begin, size_t end, bool /*closed*/) {
        corners.clear();
        forEachValidCorner(*this, begin, end, [&](int corner) {
            corners.push_back(corner);
            return true;
        });
        if (corners.size() < 3) {
            return;
        }
        if (corners.size() <= 4) {
            faces.push_back(std::make_unique<Face>());
            Face& face = *faces.back();
            for (size_t c = 0; c < corners.size(); ++c) {
                face.vertex[c] = corners[c];
            }
            computeFacePlane(face);
            return;
        }
        for (size_t c = 1; c + 1 < corners.size(); ++c) {
            faces.push_back(std::make_unique<Face>());
            Face& face = *faces.back();
            face.vertex[0] = corners[0];
            face.vertex[1] = corners[c];
            face.vertex[2] = corners[c + 1];
            computeFacePlane(face);
        }
    });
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

// The neighbour rule, edge by edge in face order: an edge still open looks at every
// other face in order, takes the last that shares it, and sets that face's first
// edge with the same two corners back to itself, over whatever it held.
//
// Slots are only ever written by edges with the same two corners, so each corner pair
// replays on its own.
void IndexedFaceSet::findNeighbours()
{
    // Edge k of face j is numbered 4j + k. Its corners, smaller and larger.
    const size_t slotCount = faces.size() * 4;
    std::vector<int> low(slotCount, -1);
    std::vector<int> high(slotCount, -1);
    std::vector<int> edges;
    edges.reserve(slotCount);
    int cornerLimit = 0;  // above every corner index
    for (size_t j = 0; j < faces.size(); ++j) {
        const Face& face = *faces[j];
        const int corners = face.cornerCount();
        for (int k = 0; k < corners; ++k) {
            const int a = face.vertex[k];
            const int b = face.vertex[(k + 1) % corners];
            const size_t edge = 4 * j + size_t(k);
            low[edge] = std::min(a, b);
            high[edge] = std::max(a, b);
            cornerLimit = std::max(cornerLimit, high[edge] + 1);
            edges.push_back(int(edge));
        }
    }

    // Two stable counting sorts, by the larger corner and then by the smaller, bring
    // the edges of every corner pair together, in edge order: linear in the edges
    // and the points.
    std::vector<int> start(size_t(cornerLimit) + 1);
    std::vector<int> sorted(edges.size());
    const auto sortBy = [&start](const std::vector<int>& key, const std::vector<int>& from, std::vector<int>& to) {
        std::fill(start.begin(), start.end(), 0);
        for (const int edge : from) {
            ++start[size_t(key[size_t(edge)]) + 1];
        }
        for (size_t c = 1; c < start.size(); ++c) {
            start[c] += start[c - 1];
        }
        for (const int edge : from) {
            to[size_t(start[size_t(key[size_t(edge)])]++)] = edge;
        }
    };
    sortBy(high, edges, sorted);
    sortBy(low, sorted, edges);
    std::vector<int>().swap(sorted);
    std::vector<int>().swap(start);

    for (size_t begin = 0; begin < edges.size();) {
        const size_t first = size_t(edges[begin]);
        size_t end = begin + 1;
        while (end < edges.size() && low[size_t(edges[end])] == low[first] && high[size_t(edges[end])] == high[first]) {
            ++end;
        }
        replayPair(edges.data() + begin, edges.data() + end);
        begin = end;
    }
}

// With the pair's faces F in face order: the first face's first edge looks, and its
// look sets the first edges of all the others, so they never look; every later edge
// of a face with the pair a second time looks too. A look by j gives j's edge the
// last face of F other than j and gives every other face's first edge j; so a first
// edge ends with the latest looker other than its own face.
void IndexedFaceSet::replayPair(const int* begin, const int* end)
{
    const int firstFace = *begin / 4;
    const int lastFace = *(end - 1) / 4;
    if (firstFace == lastFace) {
        return;  // one face alone never finds another
    }
    int lastButOne = -1;  // the last face of the pair before `lastFace`
    for (const int* e = begin; e != end; ++e) {
        if (*e / 4 != lastFace) {
            lastButOne = *e / 4;
        }
    }
    int latestLooker = -1;
    int latestOtherLooker = -1;  // the latest looker other than `latestLooker`
    for (const int* e = begin; e != end; ++e) {
        const int face = *e / 4;
        const bool firstOfFace = e == begin || *(e - 1) / 4 != face;
        if (firstOfFace && face != firstFace) {
            continue;
        }
        faces[size_t(face)]->neighbour[*e % 4] = face == lastFace ? lastButOne : lastFace;
        if (face != latestLooker) {
            latestOtherLooker = latestLooker;
            latestLooker = face;
        }
    }
    for (const int* e = begin; e != end; ++e) {
        const int face = *e / 4;
        const bool firstOfFace = e == begin || *(e - 1) / 4 != face;
        const int looker = face == latestLooker ? latestOtherLooker : latestLooker;
        if (firstOfFace && looker != -1) {
            faces[size_t(face)]->neighbour[*e % 4] = looker;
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
