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
    for (const PolygonSpan& span : polygonSpans(coordIndex)) {
        const std::vector<int> corners = validCorners(*this, span);
        if (corners.size() < 3) {
            continue;
        }
        if (corners.size() <= 4) {
            faces.push_back(std::make_unique<Face>());
            Face& face = *faces.back();
            for (size_t c = 0; c < corners.size(); ++c) {
                face.vertex[c] = corners[c];
            }
            computeFacePlane(face);
            continue;
        }
        for (size_t c = 1; c + 1 < corners.size(); ++c) {
            faces.push_back(std::make_unique<Face>());
            Face& face = *faces.back();
            face.vertex[0] = corners[0];
            face.vertex[1] = corners[c];
            face.vertex[2] = corners[c + 1];
            computeFacePlane(face);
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
    struct Edge {
        unsigned long long key = 0;  // the two corners, smaller first
        int face = 0;
        int slot = 0;
    };
    std::vector<Edge> edges;
    for (size_t j = 0; j < faces.size(); ++j) {
        const Face& face = *faces[j];
        const int corners = face.cornerCount();
        for (int k = 0; k < corners; ++k) {
            const unsigned a = unsigned(face.vertex[k]);
            const unsigned b = unsigned(face.vertex[(k + 1) % corners]);
            const unsigned long long key = a < b ? (static_cast<unsigned long long>(a) << 32) | b
                                                 : (static_cast<unsigned long long>(b) << 32) | a;
            edges.push_back(Edge{key, int(j), k});
        }
    }

    // Groups edges by corner pair in one pass over an open-addressed table, numbering
    // the pairs in order of first use; a stable counting sort then lists each pair's
    // edges in face order.
    int tableBits = 4;
    while ((size_t(1) << tableBits) < 2 * edges.size()) {
        ++tableBits;
    }
    const size_t mask = (size_t(1) << tableBits) - 1;
    std::vector<int> table(mask + 1, -1);  // a pair number, or -1 for a free entry
    std::vector<int> pairOf(edges.size());
    std::vector<int> pairEdge;  // the first edge of every pair, which holds its key
    std::vector<int> pairSize;
    for (size_t e = 0; e < edges.size(); ++e) {
        const unsigned long long key = edges[e].key;
        size_t at = size_t((key * 0x9E3779B97F4A7C15ULL) >> (64 - tableBits));
        while (table[at] != -1 && edges[size_t(pairEdge[size_t(table[at])])].key != key) {
            at = (at + 1) & mask;
        }
        if (table[at] == -1) {
            table[at] = int(pairSize.size());
            pairEdge.push_back(int(e));
            pairSize.push_back(0);
        }
        pairOf[e] = table[at];
        ++pairSize[size_t(table[at])];
    }
    std::vector<size_t> pairStart(pairSize.size() + 1, 0);
    for (size_t p = 0; p < pairSize.size(); ++p) {
        pairStart[p + 1] = pairStart[p] + size_t(pairSize[p]);
    }
    std::vector<size_t> fill(pairStart.begin(), pairStart.end() - 1);
    std::vector<int> ordered(edges.size());
    for (size_t e = 0; e < edges.size(); ++e) {
        ordered[fill[size_t(pairOf[e])]++] = int(e);
    }

    for (size_t p = 0; p < pairSize.size(); ++p) {
        const int* begin = ordered.data() + pairStart[p];
        const int* end = ordered.data() + pairStart[p + 1];
        const int firstFace = edges[size_t(*begin)].face;
        const int lastFace = edges[size_t(*(end - 1))].face;
        if (firstFace == lastFace) {
            continue;  // one face alone never finds another
        }
        int lastButOne = -1;  // the last face of F before `lastFace`
        for (const int* e = end - 1; e != begin; --e) {
            if (edges[size_t(*(e - 1))].face != lastFace) {
                lastButOne = edges[size_t(*(e - 1))].face;
                break;
            }
        }
        int latestLooker = -1;
        int latestOtherLooker = -1;  // the latest looker other than `latestLooker`
        for (const int* e = begin; e != end; ++e) {
            const Edge& edge = edges[size_t(*e)];
            const bool firstOfFace = e == begin || edges[size_t(*(e - 1))].face != edge.face;
            if (firstOfFace && edge.face != firstFace) {
                continue;
            }
            faces[size_t(edge.face)]->neighbour[edge.slot] = edge.face == lastFace ? lastButOne : lastFace;
            if (edge.face != latestLooker) {
                latestOtherLooker = latestLooker;
                latestLooker = edge.face;
            }
        }
        for (const int* e = begin; e != end; ++e) {
            const Edge& edge = edges[size_t(*e)];
            const bool firstOfFace = e == begin || edges[size_t(*(e - 1))].face != edge.face;
            if (!firstOfFace) {
                continue;
            }
            const int looker = edge.face == latestLooker ? latestOtherLooker : latestLooker;
            if (looker != -1) {
                faces[size_t(edge.face)]->neighbour[edge.slot] = looker;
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
