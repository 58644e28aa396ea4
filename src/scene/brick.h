// The procedural brick: a box of studs and plates with its studs on top, one colour of
// a fixed table, drawn from one display list and casting the shadow of its box.
#pragma once

#include <GL/gl.h>

#include <string>

#include "kit/vec.h"
#include "scene/facesets.h"
#include "scene/objects.h"

// World units of one stud across (x and z) and one plate high (y).
constexpr float kStudSize = 0.2f;
constexpr float kPlateHeight = 0.08f;
// A stud stands half a plate high on the box, with a radius of 0.3 stud.
constexpr float kStudHeight = 0.5f * kPlateHeight;
constexpr float kStudRadius = 0.3f * kStudSize;
// The top bound lies a sixth of a stud height above the box, not on top of the studs.
constexpr float kBoundsAboveBox = kStudHeight / 6.0f;
// Guards the build against absurd sizes; the largest real brick plate has 48.
constexpr int kMaxStudsPerSide = 256;

constexpr int kBrickColorCount = 16;
// A colour outside the table draws as colour 0.
extern const Vec3f brickColors[kBrickColorCount];
// 0.8 times the base colour.
extern const Vec3f brickSpecularColors[kBrickColorCount];

// Each corner as three signed axis codes: magnitude 1, 2, 3 stands for hx, hy, hz and
// the sign is the sign of the coordinate.
extern const int brickCorners[8][3];
// Towards +z, -z, +x, +y, -x, -y; corners counter-clockwise seen from outside.
extern const int brickFaces[6][4];

// 1 above zero, else -1 (zero included).
float signOf(float value);

struct PlokObject : BaseObject {
    GLuint displayList = 0;
    bool built = false;
    IndexedFaceSet* shadowGeometry = nullptr;  // the box alone; never drawn as geometry
    Vec3f size;                                // studs across, plates high, studs deep
    int color = 0;                             // index into brickColors

    // Builds on the first call; every call replays the list and records the box.
    void draw() override;
    // Sets the bounds only; nothing is built here.
    void load() override;
    std::string toXml() const override;

    // One display list (material, studs, box) and the shadow face set. Nothing is
    // rebuilt when size or color change later.
    void build();
};
