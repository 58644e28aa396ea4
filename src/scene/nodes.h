// The X3D node classes an object's scene graph is made of, the GL light numbering
// and the headlight and material every loaded scene gets.
#pragma once

#include <GL/gl.h>

#include <string>
#include <vector>

#include "kit/quaternion.h"
#include "kit/vec.h"

// The one light of the movie: every scene's headlight and the shadow volumes use it.
const Vec3f kLightPosition(13.0f, 10.0f, 8.0f);

// Nodes are linked by plain pointers and live until the process ends, so no node
// is ever deleted through a base pointer and none needs a virtual destructor.
struct Drawable {
    std::string name;  // DEF name

    // Draws in the caller's current matrix.
    virtual void draw() = 0;
};

struct Geometry : Drawable {
    void draw() override {}
};

struct Coordinate : Drawable {
    std::vector<Vec3f> point;

    void draw() override {}
};

struct Normal : Drawable {
    std::vector<Vec3f> vector;

    void draw() override {}
};

struct TextureCoordinate : Drawable {
    std::vector<Vec2f> point;

    void draw() override {}
};

// X3D's Color node: in the class tree, never made by the reader.
struct Color : Drawable {
    void draw() override {}
};

struct Group : Drawable {
    std::vector<Drawable*> children;  // file order, not owned
    Group* parent = nullptr;          // enclosing group while the file is read

    void addChild(Drawable* child) { children.push_back(child); }
    void draw() override;
};

struct Transform : Group {
    // Placement comes from the model: translation and rotation are read, never applied.
    Vec3f translation;
    Quaternion rotation;
    Vec3f scale = Vec3f(1.0f, 1.0f, 1.0f);

    void draw() override;
};

struct Material : Drawable {
    // What the last draw handed to GL.
    float glAmbient[4] = {};
    float glDiffuse[4] = {};
    float glSpecular[4] = {};
    float glEmission[4] = {};
    float alpha = 1.0f;

    Vec3f diffuseColor = Vec3f(0.8f, 0.8f, 0.8f);
    float ambientIntensity = 0.2f;
    Vec3f specularColor;
    Vec3f emissiveColor;
    float shininess = 0.2f;  // handed to GL unscaled
    float transparency = 0.0f;

    // Sets all five material parameters for front and back faces.
    void draw() override;
};

// created -> enabled (enableLight: a light number, GL light on) -> set (first draw).
struct PointLight : Drawable {
    float glDiffuse[4] = {};
    float glPosition[4] = {};
    float glAmbient[4] = {};
    GLenum lightNumber = GL_LIGHT0;
    bool dirty = false;  // GL parameters still to be set

    bool on = true;
    float intensity = 1.0f;
    float ambientIntensity = 0.0f;
    Vec3f color = Vec3f(1.0f, 1.0f, 1.0f);
    Vec3f location = kLightPosition;
    float radius = 100.0f;
    Vec3f attenuation = Vec3f(1.0f, 0.0f, 0.0f);  // constant, linear, quadratic

    void enableLight();
    // Only the first draw after enableLight reaches GL; the position is then fixed in
    // the eye coordinates of that moment.
    void draw() override;
};

struct ImageTexture {
    std::string name;
    GLuint texture = 0;  // nothing loads the image, so it stays 0
    std::string url;
    bool repeatS = true;
    bool repeatT = true;

    void load() {}
};

struct Appearance : Drawable {
    Material* material = nullptr;
    ImageTexture* texture = nullptr;

    void draw() override;
};

struct Shape : Drawable {
    Appearance* appearance = nullptr;
    Geometry* geometry = nullptr;

    void draw() override;
};

struct Sphere : Drawable {
    float radius = 1.0f;

    void draw() override {}
};

struct Viewpoint {
    std::string name;
    Vec3f position;
    Quaternion orientation;
    float fieldOfView = 0.785398f;

    // Looks from position along orientation applied to +z, with +y up.
    void draw();
};

struct NavigationInfo {
    PointLight* headlight = nullptr;
    bool on = true;

    void draw();
};

struct Scene : Group {
    Material* defaultMaterial = nullptr;
    std::vector<Viewpoint*> viewpoints;
    NavigationInfo* navigationInfo = nullptr;

    void addViewpoint(Viewpoint* viewpoint) { viewpoints.push_back(viewpoint); }
    // Default material, headlight, first viewpoint, then the children.
    void draw() override;
};

// GL lights handed out by the process; never reset.
extern int lightCount;

// GL_LIGHT0 + lightCount for the first eight calls, GL_LIGHT7 from then on.
GLenum nextLightNumber();

// Gives the scene a navigation info with a headlight (enabled once) and a new
// default material.
void ensureDefaultLightAndMaterial(Scene* scene);
