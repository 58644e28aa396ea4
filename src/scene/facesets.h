// Polygon geometry of the scene graph: indexed face sets, their shadow faces, and
// the render list that remembers where each face set was drawn.
#pragma once

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "kit/vec.h"
#include "scene/nodes.h"

// One shadow face: a triangle or a quadrilateral of corner indices into the face
// set's points, with its plane and the face across each edge.
struct Face {
    int vertex[4] = {-1, -1, -1, -1};  // -1 marks an empty slot
    Vec3f normal;                      // plane normal, not of unit length
    float offset = 0.0f;               // points p of the plane: normal . p + offset = 0
    // Entry k: index in `faces` of the face across the edge from corner k to the next
    // corner (corner 0 after the last); -1 for an open edge.
    int neighbour[4] = {-1, -1, -1, -1};
    bool lit = false;  // valid until the next shadow volume of its face set

    // Corners in use: 3 for a triangle, 4 for a quadrilateral.
    int cornerCount() const
    {
        int count = 0;
        while (count < 4 && vertex[count] >= 0) {
            ++count;
        }
        return count;
    }
};

struct IndexedFaceSet;

struct RenderItem {
    IndexedFaceSet* geometry = nullptr;  // not owned
    float modelview[16] = {};            // as GL returns it, column after column
};

// Every face set drawn since a model last cleared it, with its modelview.
extern std::vector<RenderItem> renderList;

// No index is trusted: a corner outside the points, a missing `coord`, or index
// lists of the wrong length are skipped wherever they are read.
struct IndexedFaceSet : Geometry {
    GLuint displayList = 0;
    bool dirty = true;  // the display list is still to be compiled
    std::vector<std::unique_ptr<Face>> faces;
    Coordinate* coord = nullptr;
    std::vector<int> coordIndex;  // -1 ends a polygon
    TextureCoordinate* texCoord = nullptr;
    std::vector<int> texCoordIndex;  // one entry per corner
    Normal* normal = nullptr;
    std::vector<int> normalIndex;  // one entry per coordIndex entry; empty: coordIndex serves
    // False: `normal` holds one normal per polygon, and normalIndex one entry per
    // polygon (empty: the normals in polygon order).
    bool normalPerVertex = true;
    bool castshadow = false;

    // Run once the fields are filled: flat normals when none were given, then the
    // shadow faces when the face set casts shadows.
    void finish();
    // The first draw compiles the display list without drawing; later draws replay it.
    // Every draw records a render item.
    void draw() override;
    // Appends this face set with the current GL modelview to `renderList`.
    void recordRenderItem();

    // Polygons of up to four corners give one face; larger ones a fan of triangles.
    void buildShadowFaces();
    void computeFacePlane(Face& face);
    // Linear in the number of edges and points; runs once.
    void findNeighbours();
    // The neighbour rule for the edges of one corner pair, given in edge order
    // (edge k of face j is 4j + k).
    void replayPair(const int* begin, const int* end);
    void printNeighbours() const;

    // Draws the walls of this face set's shadow volume in its own coordinates. The
    // modelview is the item's (GL order) and the inverse camera is the frame's
    // inverse modelview in the row-by-row layout.
    void drawShadowVolume(const float modelview[16], const Vec3f& light, const Mat4x4f& inverseCamera);
    // The same walls appended to `walls`, four corners each in drawing order; marks
    // the lit faces on the way.
    void appendShadowVolume(const float modelview[16], const Vec3f& light, const Mat4x4f& inverseCamera,
                            std::vector<Vec3f>& walls);
    // Light in the face set's coordinates.
    void markLitFaces(const Vec3f& light);
    void drawSilhouetteQuads(const Vec3f& light);
    // Walls from the lit flags as they stand.
    void appendSilhouetteQuads(const Vec3f& light, std::vector<Vec3f>& walls) const;
};

// The walls of a list of render items' shadow volumes, kept while the items, the light
// and the camera stay the same: the shadow pass draws every volume twice a frame, and
// the silhouettes are the costly part.
struct ShadowWalls {
    std::vector<RenderItem> items;  // what the walls were made for
    Vec3f light;
    float inverseCamera[16] = {};  // row by row
    bool made = false;
    std::vector<Vec3f> corners;   // four per wall
    std::vector<size_t> itemEnds;  // the walls of items[i] end at corner itemEnds[i]
};

// Makes the walls afresh unless they were made for these items, light and camera.
void updateShadowWalls(ShadowWalls& walls, const std::vector<RenderItem>& items, const Vec3f& light,
                       const Mat4x4f& inverseCamera);
// Draws each item's walls under the item's modelview, which it loads as the current GL
// modelview matrix: the same quadrilaterals as drawShadowVolume gives for each item.
void drawShadowWalls(const ShadowWalls& walls);
