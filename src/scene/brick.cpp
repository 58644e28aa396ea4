/*
 * Builds the procedural brick in two stages. load only sets the bounds from size; the first draw
 * calls build, which compiles one display list of the material, a grid of studs on the top face
 * and the six box quads, and fills a shadow face set from the corner and face tables. Each later
 * draw replays the list and records that face set with the current modelview.
 */
#include "scene/brick.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

const Vec3f brickColors[kBrickColorCount] = {
    Vec3f(0.2f, 0.2f, 0.2f),           Vec3f(0.4f, 0.4f, 0.345098f),  Vec3f(0.0f, 0.2f, 0.698039f),
    Vec3f(0.0f, 0.501961f, 1.0f),      Vec3f(0.0f, 0.498039f, 0.2f),  Vec3f(0.2f, 1.0f, 0.4f),
    Vec3f(0.0f, 0.709804f, 0.65098f),  Vec3f(0.670588f, 0.992157f, 0.976471f),
    Vec3f(0.8f, 0.0f, 0.0f),           Vec3f(1.0f, 0.0f, 0.0f),       Vec3f(1.0f, 0.2f, 0.6f),
    Vec3f(1.0f, 0.690196f, 0.8f),      Vec3f(0.4f, 0.2f, 0.0f),       Vec3f(1.0f, 0.898039f, 0.0f),
    Vec3f(0.6f, 0.6f, 0.6f),           Vec3f(1.0f, 1.0f, 1.0f),
};

const Vec3f brickSpecularColors[kBrickColorCount] = {
    Vec3f(0.16f, 0.16f, 0.16f),          Vec3f(0.32f, 0.32f, 0.276078f),  Vec3f(0.0f, 0.16f, 0.558431f),
    Vec3f(0.0f, 0.401569f, 0.8f),        Vec3f(0.0f, 0.398431f, 0.16f),   Vec3f(0.16f, 0.8f, 0.32f),
    Vec3f(0.0f, 0.567843f, 0.520784f),   Vec3f(0.536471f, 0.793725f, 0.781176f),
    Vec3f(0.64f, 0.0f, 0.0f),            Vec3f(0.8f, 0.0f, 0.0f),         Vec3f(0.8f, 0.16f, 0.48f),
    Vec3f(0.8f, 0.552157f, 0.64f),       Vec3f(0.32f, 0.16f, 0.0f),       Vec3f(0.8f, 0.718431f, 0.0f),
    Vec3f(0.48f, 0.48f, 0.48f),          Vec3f(0.8f, 0.8f, 0.8f),
};

const int brickCorners[8][3] = {
    {-1, 2, 3}, {1, 2, 3}, {1, -2, 3}, {-1, -2, 3}, {-1, 2, -3}, {1, 2, -3}, {1, -2, -3}, {-1, -2, -3},
};

const int brickFaces[6][4] = {
    {3, 2, 1, 0}, {4, 5, 6, 7}, {1, 2, 6, 5}, {0, 1, 5, 4}, {3, 0, 4, 7}, {2, 3, 7, 6},
};

float signOf(float value) { return value > 0.0f ? 1.0f : -1.0f; }

namespace {

constexpr double kPi = 3.14159265358979323846;
// Six ring points whose first and last coincide: a pentagonal stud.
constexpr int kStudRingPoints = 6;

Vec3f halfExtents(const Vec3f& size)
{
    // Size counts studs and plates, so halving and scaling gives the half box in world units: size
    // (2, 3, 4) gives (0.2, 0.12, 0.4).
    return Vec3f(size.x / 2.0f * kStudSize, size.y / 2.0f * kPlateHeight, size.z / 2.0f * kStudSize);
}

// Walls and cap face inward and down, winding and normals alike: the two-sided light
// model lights their outer sides with the normals reversed.
void drawStud(const Vec3f& base)
{
    const Vec3f top = base + Vec3f(0.0f, kStudHeight, 0.0f);
    Vec3f offsets[kStudRingPoints];
    for (int a = 0; a < kStudRingPoints; ++a) {
        // Angles run from -2π to 0 in fifths of a turn, so points 0 and 5 both sit at (radius, 0,
        // 0) and the strip and cap close on themselves.
        const double angle = double(a - 5) / 5.0 * 2.0 * kPi;
        offsets[a] = Vec3f(float(std::cos(angle) * kStudRadius), 0.0f, float(std::sin(angle) * kStudRadius));
    }
    // Each ring point gives an upper and a lower vertex; consecutive pairs make the five wall
    // quads.
    glBegin(GL_QUAD_STRIP);
    for (const Vec3f& offset : offsets) {
        const Vec3f inward = -normalize(offset);
        glNormal3f(inward.x, inward.y, inward.z);
        const Vec3f upper = top + offset;
        glVertex3f(upper.x, upper.y, upper.z);
        glNormal3f(inward.x, inward.y, inward.z);
        const Vec3f lower = base + offset;
        glVertex3f(lower.x, lower.y, lower.z);
    }
    glEnd();
    glBegin(GL_POLYGON);
    glNormal3f(0.0f, -1.0f, 0.0f);
    for (const Vec3f& offset : offsets) {
        const Vec3f upper = top + offset;
        glVertex3f(upper.x, upper.y, upper.z);
    }
    glEnd();
}

// The axis that all four corners of the face share, with its sign.
Vec3f faceAxis(const int face[4])
{
    Vec3f axis;
    for (int k = 0; k < 3; ++k) {
        // Slot k is shared when all four corners hold the same code there: face {3, 2, 1, 0}
        // shares code 3, giving axis (0, 0, 1), while its x and y signs differ.
        const int code = brickCorners[face[0]][k];
        bool shared = true;
        for (int c = 1; c < 4; ++c) {
            shared = shared && brickCorners[face[c]][k] == code;
        }
        if (shared) {
            axis[std::abs(code) - 1] = signOf(float(code));
        }
    }
    return axis;
}

// A flat or unbounded box has faces whose cross product has no length; they take
// their axis so that no NaN normal reaches GL.
Vec3f faceNormal(const int face[4], const std::vector<Vec3f>& corners)
{
    const Vec3f p0 = corners[face[0]];
    const Vec3f normal = cross(corners[face[1]] - p0, corners[face[2]] - p0);
    const float len = length(normal);
    // A zero, infinite or NaN length falls through to the table axis.
    if (len > 0.0f && std::isfinite(len)) {
        return normal / len;
    }
    return faceAxis(face);
}

}  // namespace

void PlokObject::load()
{
    const Vec3f half = halfExtents(size);
    boundsMin = Vec3f(-half.x, -half.y, -half.z);
    // Size (2, 3, 4) gives bounds from (-0.2, -0.12, -0.4) to (0.2, about 0.1267, 0.4).
    boundsMax = Vec3f(half.x, half.y + kBoundsAboveBox, half.z);
}

void PlokObject::draw()
{
    // Building waits for the first draw, so the GL calls of build run while drawing rather than at
    // load.
    if (!built) {
        build();
    }
    glCallList(displayList);
    // Records the box under the modelview current at this draw, so the shadow pass can place it.
    shadowGeometry->recordRenderItem();
}

std::string PlokObject::toXml() const
{
    std::ostringstream line;
    // The classic locale keeps a plain decimal point whatever the global locale is.
    line.imbue(std::locale::classic());
    line << "  <PlokObject";
    if (hasId) {
        line << " id=\"" << id << '"';
    }
    line << " size=\"" << size.x << " " << size.y << " " << size.z << "\" color=\"" << color << "\"/>\n";
    return line.str();
}

void PlokObject::build()
{
    const Vec3f half = halfExtents(size);
    const int colorIndex = color >= 0 && color < kBrickColorCount ? color : 0;

    displayList = glGenLists(1);
    glNewList(displayList, GL_COMPILE);

    Material material;
    material.diffuseColor = brickColors[colorIndex];
    material.ambientIntensity = 0.0f;
    material.specularColor = brickSpecularColors[colorIndex];
    material.emissiveColor = Vec3f();
    material.shininess = 1.0f;
    material.transparency = 0.0f;
    // Called between glNewList and glEndList, so its GL calls are compiled into the list and
    // replayed on every draw.
    material.draw();

    // Studs sit one stud apart, centred on the top face: size.x 2 gives x offsets -0.1 and 0.1.
    // The float comparison rounds a fractional size up, 2.5 giving three studs.
    for (int i = 0; i < size.x && i < kMaxStudsPerSide; ++i) {
        for (int j = 0; j < size.z && j < kMaxStudsPerSide; ++j) {
            drawStud(Vec3f((float(i) - (size.x - 1.0f) / 2.0f) * kStudSize, half.y,
                           (float(j) - (size.z - 1.0f) / 2.0f) * kStudSize));
        }
    }

    shadowGeometry = new IndexedFaceSet();
    shadowGeometry->coord = new Coordinate();
    std::vector<Vec3f>& corners = shadowGeometry->coord->point;
    for (const int(&codes)[3] : brickCorners) {
        Vec3f corner;
        for (int code : codes) {
            // Corner {-1, 2, 3} becomes (-hx, hy, hz).
            corner[std::abs(code) - 1] = signOf(float(code)) * half[std::abs(code) - 1];
        }
        corners.push_back(corner);
    }
    glBegin(GL_QUADS);
    for (const int(&face)[4] : brickFaces) {
        // Each quad and its closing -1 go into coordIndex: 30 entries for the six faces.
        shadowGeometry->coordIndex.insert(shadowGeometry->coordIndex.end(), face, face + 4);
        shadowGeometry->coordIndex.push_back(-1);
        const Vec3f normal = faceNormal(face, corners);
        glNormal3f(normal.x, normal.y, normal.z);
        for (int corner : face) {
            glVertex3f(corners[corner].x, corners[corner].y, corners[corner].z);
        }
    }
    glEnd();

    glEndList();

    // Must be set before finish so that it builds the shadow faces and neighbours; with no normal
    // set, finish also makes flat normals.
    shadowGeometry->castshadow = true;
    shadowGeometry->finish();
    built = true;
}
