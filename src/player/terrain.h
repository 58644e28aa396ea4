// The ground under every movie: a height field from an image, lit, textured once
// and compiled into a display list on its first draw.
#pragma once

#include <cstddef>
#include <vector>

#include "kit/vec.h"

// The images that start-up hands to the terrain, read from the working directory.
constexpr const char* kHeightMapFile = "heigh.bmp";
constexpr const char* kGroundImageFile = "moon1024.jpg";
// A larger height map ends the player: the mesh grows with the square of the side,
// and one of this side already takes about a second and a quarter of a gigabyte.
constexpr int kLargestHeightMapSide = 1025;

// Corners relative to the grid origin; normals as `Terrain::vertexNormal` gives them,
// pointing downward.
struct Triangle {
    Vec3f vertices[3] = {};
    Vec3f normals[3] = {};

    Triangle() = default;
};

struct Terrain {
    unsigned int displayList = 0;
    bool dirty = true;
    // Row by row: column x of row z is element z * columns + x.
    std::vector<float> heights;
    // Of every grid point, as `heights`: what `vertexNormal` gave when the mesh was built.
    // The triangles are read from the grid, so a cell costs no more than its point.
    std::vector<Vec3f> normals;
    float originX = 0.0f;
    float originZ = 0.0f;
    int columns = 0;
    float cellX = 0.0f;
    int rows = 0;
    float cellZ = 0.0f;
    // Blue, green, red, opacity per pixel, exactly as handed to GL.
    std::vector<unsigned char> groundPixels;
    unsigned int groundTexture = 0;
    int groundWidth = 0;
    int groundHeight = 0;

    Terrain() = default;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;
    // Makes no GL call: at exit the context may already be gone, and the list and
    // the texture end with the process.
    ~Terrain() = default;

    // Makes the mesh of the grid: two triangles per cell, cells column by column.
    // Call once, after loading.
    void buildMesh();
    // 0 until the mesh is built.
    std::size_t triangleCount() const;
    // Triangle i of the mesh, below triangleCount().
    Triangle triangle(std::size_t i) const;
    // The first call compiles the display list without drawing; later calls replay it,
    // so changes to the mesh after the first call never show. Needs a current GL context.
    void draw();
    // 0 for a grid point outside the grid.
    float height(int x, int z) const;
    // Unit normal of grid point (x, z), pointing downward; at an edge the point itself
    // stands in for the missing neighbour.
    Vec3f vertexNormal(int x, int z) const;
    // Bilinear height under the world point (x, z); 0 outside the grid.
    float heightAt(float x, float z) const;
    // A 20 x 20 grid of sine hills, cells of 4, origin (-40, -40); mesh and texture untouched.
    void makeTestField();
};

// Reads the height map into the terrain and uploads the ground image as its texture.
// An image that cannot be read prints "Error in loading file <name>" on stdout and
// ends the process with exit code 1; so does a height map of more than
// kLargestHeightMapSide pixels a side, told from its header before its pixels are
// decoded, with ": height maps are at most <limit> pixels a side" after the name.
// Needs a current GL context.
void loadTerrain(const char* fileName, Terrain& terrain, const char* groundFileName = kGroundImageFile);
