#include "scene/facesets.h"

#include <cmath>
#include <cstdio>
#include <limits>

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

// One normal copy and one index per corner, -1 where coordIndex has it. A polygon
// with fewer than three usable corners keeps the normal of the one before it. The
// last polygon takes at least two indices, so a closing -1 is followed by two more.
void makeFlatNormals(IndexedFaceSet& set)
{
    Normal* node = new Normal();
    set.normal = node;
    // At most one normal per entry and two more after the last polygon.
    node->vector.reserve(set.coordIndex.size() + 2);
    set.normalIndex.reserve(set.normalIndex.size() + set.coordIndex.size() + 2);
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
            const std::vector<Vec3f>& points = coord->point;
            size_t texPosition = 0;
            glBegin(GL_POLYGON);
            for (size_t i = 0; i < coordIndex.size(); ++i) {
                const int e = coordIndex[i];
                if (e < 0) {
                    glEnd();
                    glBegin(GL_POLYGON);
                    continue;
                }
                const size_t texEntry = texPosition++;
                if (size_t(e) >= points.size()) {
                    continue;
                }
                if (texCoord && texEntry < texCoordIndex.size()) {
                    const int t = texCoordIndex[texEntry];
                    if (t >= 0 && size_t(t) < texCoord->point.size()) {
                        glTexCoord2f(texCoord->point[t].x, texCoord->point[t].y);
                    }
                }
                if (normal && i < normalIndex.size()) {
                    const int n = normalIndex[i];
                    if (n >= 0 && size_t(n) < normal->vector.size()) {
                        const Vec3f& v = normal->vector[n];
                        glNormal3f(v.x, v.y, v.z);
                    }
                }
                glVertex3f(points[e].x, points[e].y, points[e].z);
            }
            glEnd();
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
// replays on its own. Within a pair, with its faces F in face order: the first face's
// first edge looks, and its look sets the first edges of all the others, so they never
// look; every later edge of a face with that pair a second time looks too. A look by j
// gives j's edge the last face of F other than j and gives every other face's first
// edge j; so a first edge ends with the latest looker other than its own face.
void IndexedFaceSet::findNeighbours()
{
    // Edge k of face j is numbered 4j + k; each corner pair chains its edges in that
    // order, found through an open-addressed table of pairs.
    struct Pair {
        unsigned long long key = 0;  // the two corners, smaller first
        int first = -1;
        int last = -1;
    };
    const auto keyOf = [this](int edge) {
        const Face& face = *faces[size_t(edge / 4)];
        const int corners = face.cornerCount();
        const unsigned a = unsigned(face.vertex[edge % 4]);
        const unsigned b = unsigned(face.vertex[(edge % 4 + 1) % corners]);
        return a < b ? (static_cast<unsigned long long>(a) << 32) | b : (static_cast<unsigned long long>(b) << 32) | a;
    };
    const size_t edgeCount = faces.size() * 4;
    if (edgeCount == 0 || edgeCount / 4 != faces.size() || edgeCount > size_t(std::numeric_limits<int>::max())) {
        return;
    }
    int tableBits = 4;
    while ((size_t(1) << tableBits) < edgeCount + edgeCount / 2) {
        ++tableBits;
    }
    const size_t mask = (size_t(1) << tableBits) - 1;
    std::vector<int> table(mask + 1, -1);  // index into `pairs`, or -1 for a free entry
    std::vector<Pair> pairs;
    std::vector<int> next(edgeCount, -1);  // the pair's next edge
    for (size_t j = 0; j < faces.size(); ++j) {
        const int corners = faces[j]->cornerCount();
        for (int k = 0; k < corners; ++k) {
            const int edge = int(4 * j) + k;
            const unsigned long long key = keyOf(edge);
            size_t at = size_t((key * 0x9E3779B97F4A7C15ULL) >> (64 - tableBits));
            while (table[at] != -1 && pairs[size_t(table[at])].key != key) {
                at = (at + 1) & mask;
            }
            if (table[at] == -1) {
                table[at] = int(pairs.size());
                pairs.push_back(Pair{key, edge, edge});
            } else {
                Pair& pair = pairs[size_t(table[at])];
                next[size_t(pair.last)] = edge;
                pair.last = edge;
            }
        }
    }
    std::vector<int>().swap(table);

    for (const Pair& pair : pairs) {
        const int firstFace = pair.first / 4;
        const int lastFace = pair.last / 4;
        if (firstFace == lastFace) {
            continue;  // one face alone never finds another
        }
        int lastButOne = -1;  // the last face of F before `lastFace`
        for (int e = pair.first; e != -1; e = next[size_t(e)]) {
            if (e / 4 != lastFace) {
                lastButOne = e / 4;
            }
        }
        int latestLooker = -1;
        int latestOtherLooker = -1;  // the latest looker other than `latestLooker`
        int previousFace = -1;
        for (int e = pair.first; e != -1; e = next[size_t(e)]) {
            const int face = e / 4;
            const bool firstOfFace = face != previousFace;
            previousFace = face;
            if (firstOfFace && face != firstFace) {
                continue;
            }
            faces[size_t(face)]->neighbour[e % 4] = face == lastFace ? lastButOne : lastFace;
            if (face != latestLooker) {
                latestOtherLooker = latestLooker;
                latestLooker = face;
            }
        }
        previousFace = -1;
        for (int e = pair.first; e != -1; e = next[size_t(e)]) {
            const int face = e / 4;
            const bool firstOfFace = face != previousFace;
            previousFace = face;
            const int looker = face == latestLooker ? latestOtherLooker : latestLooker;
            if (firstOfFace && looker != -1) {
                faces[size_t(face)]->neighbour[e % 4] = looker;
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
