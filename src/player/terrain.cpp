#include "player/terrain.h"

#include <GL/gl.h>

#include <cmath>
#include <cstddef>

#include "kit/fatal.h"
#include "kit/image.h"
#include "kit/imagetexture.h"

namespace {

constexpr float kCellSize = 2.0f;
constexpr float kOrigin = -20.0f;
constexpr double kHeightScale = 3.0;
constexpr double kByteMax = 255.0;
// Byte 2 of blue, green, red, opacity.
constexpr int kRedByte = 2;

constexpr int kTestFieldSize = 20;
constexpr float kTestFieldCell = 4.0f;
constexpr float kTestFieldOrigin = -40.0f;
constexpr double kTestFieldPi = 3.141;

constexpr GLfloat kEmission[4] = {0.3f, 0.3f, 0.3f, 1.0f};
constexpr GLfloat kDiffuse[4] = {0.75f, 0.75f, 0.75f, 1.0f};

// Without an image the player cannot go on, so a library error ends the process
// here rather than escaping as an exception nobody handles.
ImagePixels readImageOrExit(const char* fileName)
{
    ImagePixels image;
    if (!readImagePixels(fileName, image)) {
        fatalExit(stdout, 1, "Error in loading file %s\n", fileName);
    }
    return image;
}

// Told from the header, so that a small file claiming a huge map costs nothing.
void refuseLargeHeightMap(const char* fileName)
{
    int width = 0;
    int height = 0;
    if (!readImageSides(fileName, width, height)) {
        fatalExit(stdout, 1, "Error in loading file %s\n", fileName);
    }
    if (width > kLargestHeightMapSide || height > kLargestHeightMapSide) {
        fatalExit(stdout, 1, "Error in loading file %s: height maps are at most %d pixels a side\n",
                  fileName, kLargestHeightMapSide);
    }
}

// The corners of a cell's two triangles, as steps from the cell's first grid point.
constexpr int kCellCorners[2][3][2] = {
    {{0, 0}, {1, 1}, {1, 0}},
    {{0, 0}, {0, 1}, {1, 1}},
};

}  // namespace

void loadTerrain(const char* fileName, Terrain& terrain, const char* groundFileName)
{
    refuseLargeHeightMap(fileName);
    const ImagePixels heightMap = readImageOrExit(fileName);
    terrain.columns = heightMap.width;
    terrain.rows = heightMap.height;
    const std::vector<unsigned char>& heightBytes = heightMap.bytes;
    // Filled afresh so element z * columns + x always belongs to this map.
    terrain.heights.clear();
    for (std::size_t i = kRedByte; i < heightBytes.size(); i += kImageBytesPerPixel) {
        terrain.heights.push_back(static_cast<float>(heightBytes[i] / kByteMax * kHeightScale));
    }
    terrain.cellX = kCellSize;
    terrain.cellZ = kCellSize;
    terrain.originX = kOrigin;
    terrain.originZ = kOrigin;

    ImagePixels ground = readImageOrExit(groundFileName);
    terrain.groundWidth = ground.width;
    terrain.groundHeight = ground.height;
    terrain.groundPixels = std::move(ground.bytes);

    terrain.groundTexture =
        uploadImageTexture(terrain.groundWidth, terrain.groundHeight, terrain.groundPixels.data());
}

float Terrain::height(int x, int z) const
{
    if (x < 0 || x >= columns || z < 0 || z >= rows) {
        return 0.0f;
    }
    const std::size_t index = static_cast<std::size_t>(z) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(x);
    return index < heights.size() ? heights[index] : 0.0f;
}

Vec3f Terrain::vertexNormal(int x, int z) const
{
    // Steps are grid units, not world units, so the shading sees slopes cellX times
    // steeper than the mesh has them.
    const int l = x == 0 ? 0 : 1;
    const int r = x == columns - 1 ? 0 : 1;
    const int b = z == 0 ? 0 : 1;
    const int f = z == rows - 1 ? 0 : 1;
    const Vec3f left(static_cast<float>(-l), height(x - l, z), 0.0f);
    const Vec3f right(static_cast<float>(r), height(x + r, z), 0.0f);
    const Vec3f back(0.0f, height(x, z - b), static_cast<float>(-b));
    const Vec3f front(0.0f, height(x, z + f), static_cast<float>(f));
    return normalize(cross(left - right, back - front));
}

void Terrain::buildMesh()
{
    normals.clear();
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            normals.push_back(vertexNormal(x, z));
        }
    }
}

std::size_t Terrain::triangleCount() const
{
    if (columns < 2 || rows < 2 || normals.size() != std::size_t(columns) * std::size_t(rows)) {
        return 0;
    }
    return 2 * std::size_t(columns - 1) * std::size_t(rows - 1);
}

Triangle Terrain::triangle(std::size_t i) const
{
    // Two per cell, cells column by column: rows - 1 cells to a column.
    const std::size_t cell = i / 2;
    const int q = int(cell / std::size_t(rows - 1));
    const int r = int(cell % std::size_t(rows - 1));
    Triangle made;
    for (int corner = 0; corner < 3; ++corner) {
        const int x = q + kCellCorners[i % 2][corner][0];
        const int z = r + kCellCorners[i % 2][corner][1];
        made.vertices[corner] = Vec3f(static_cast<float>(x) * cellX, height(x, z), static_cast<float>(z) * cellZ);
        made.normals[corner] = normals[std::size_t(z) * std::size_t(columns) + std::size_t(x)];
    }
    return made;
}

void Terrain::draw()
{
    if (!dirty) {
        glCallList(displayList);
        return;
    }
    dirty = false;
    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);

    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, groundTexture);
    // The environment colour stays GL's black: the texture darkens the lit colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
    glPushMatrix();
    glTranslatef(originX, 0.0f, originZ);
    glMaterialfv(GL_FRONT, GL_EMISSION, kEmission);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, kDiffuse);

    // The texture covers the grid once; its last texel row and column fall past the far edges.
    const float spanS = static_cast<float>(columns) * cellX;
    const float spanT = static_cast<float>(rows) * cellZ;
    glBegin(GL_TRIANGLES);
    const std::size_t count = triangleCount();
    for (std::size_t t = 0; t < count; ++t) {
        const Triangle drawn = triangle(t);
        for (int i = 0; i < 3; ++i) {
            const Vec3f& vertex = drawn.vertices[i];
            const Vec3f& normal = drawn.normals[i];
            glTexCoord2f(vertex.x / spanS, vertex.z / spanT);
            glNormal3f(-normal.x, -normal.y, -normal.z);
            glVertex3f(vertex.x, vertex.y, vertex.z);
        }
    }
    glEnd();

    glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEndList();
}

float Terrain::heightAt(float x, float z) const
{
    if (columns < 1 || rows < 1 || cellX == 0.0f || cellZ == 0.0f) {
        return 0.0f;
    }
    const float gridX = (x - originX) / cellX;
    const float gridZ = (z - originZ) / cellZ;
    // Written so that NaN falls outside too.
    const bool inside = gridX >= 0.0f && gridX <= static_cast<float>(columns - 1) && gridZ >= 0.0f &&
                        gridZ <= static_cast<float>(rows - 1);
    if (!inside) {
        return 0.0f;
    }
    // On the far edges the next point is the point itself, so no read passes the grid.
    const int x0 = static_cast<int>(gridX);
    const int z0 = static_cast<int>(gridZ);
    const int x1 = x0 + 1 < columns ? x0 + 1 : x0;
    const int z1 = z0 + 1 < rows ? z0 + 1 : z0;
    const float fx = gridX - static_cast<float>(x0);
    const float fz = gridZ - static_cast<float>(z0);
    const float nearRow = height(x0, z0) * (1.0f - fx) + height(x1, z0) * fx;
    const float farRow = height(x0, z1) * (1.0f - fx) + height(x1, z1) * fx;
    return nearRow * (1.0f - fz) + farRow * fz;
}

void Terrain::makeTestField()
{
    columns = kTestFieldSize;
    rows = kTestFieldSize;
    cellX = kTestFieldCell;
    cellZ = kTestFieldCell;
    originX = kTestFieldOrigin;
    originZ = kTestFieldOrigin;
    heights.clear();
    for (int z = 0; z < rows; ++z) {
        for (int x = 0; x < columns; ++x) {
            heights.push_back(static_cast<float>(std::sin(kTestFieldPi * x / kTestFieldSize) -
                                                 std::sin(kTestFieldPi * z / kTestFieldSize)));
        }
    }
}
