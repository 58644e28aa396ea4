#include "scene/nodes.h"

#include <GL/glu.h>

namespace {

// The last GL light; every light after the eighth shares it.
constexpr int kMaxLights = 8;

void setRGBA(float target[4], const Vec3f& rgb, float a)
{
    target[0] = rgb.x;
    target[1] = rgb.y;
    target[2] = rgb.z;
    target[3] = a;
}

}  // namespace

int lightCount = 0;

GLenum nextLightNumber()
{
    const int slot = lightCount < kMaxLights ? lightCount : kMaxLights - 1;
    ++lightCount;
    return GLenum(GL_LIGHT0 + slot);
}

void Group::draw()
{
    for (Drawable* child : children) {
        child->draw();
    }
}

void Transform::draw()
{
    // Kept here rather than on GL's matrix stack, which holds only a few dozen
    // levels while groups nest deeper.
    GLfloat parent[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, parent);
    glScalef(scale.x, scale.y, scale.z);
    // GL scales the normals with the modelview: under a scale the children are lit
    // with their normals made unit length again. Switched by hand, not on the
    // attribute stack, which holds fewer levels than Transforms nest.
    const bool scaled = !(scale == Vec3f(1.0f, 1.0f, 1.0f));
    const bool normalizeHere = scaled && !glIsEnabled(GL_NORMALIZE);
    if (normalizeHere) {
        glEnable(GL_NORMALIZE);
    }
    Group::draw();
    if (normalizeHere) {
        glDisable(GL_NORMALIZE);
    }
    glLoadMatrixf(parent);
}

void Scene::draw()
{
    if (defaultMaterial) {
        defaultMaterial->draw();
    }
    if (navigationInfo) {
        navigationInfo->draw();
    }
    if (!viewpoints.empty()) {
        viewpoints.front()->draw();
    }
    Group::draw();
}

void Shape::draw()
{
    if (appearance) {
        appearance->draw();
    }
    if (geometry) {
        geometry->draw();
    }
}

void Appearance::draw()
{
    // Texturing itself is switched by whoever draws; only the name is bound here.
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture->texture);
    }
    if (material) {
        material->draw();
    }
}

void Material::draw()
{
    alpha = 1.0f - transparency;
    setRGBA(glAmbient, diffuseColor * ambientIntensity, alpha);
    setRGBA(glDiffuse, diffuseColor, alpha);
    setRGBA(glSpecular, specularColor, alpha);
    setRGBA(glEmission, emissiveColor, alpha);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, glDiffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, glAmbient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, glSpecular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, glEmission);
}

void PointLight::enableLight()
{
    lightNumber = nextLightNumber();
    glEnable(lightNumber);
    dirty = true;
}

void PointLight::draw()
{
    if (!dirty) {
        return;
    }
    dirty = false;
    setRGBA(glDiffuse, color, 1.0f);
    setRGBA(glPosition, location, 1.0f);
    setRGBA(glAmbient, color * ambientIntensity, 1.0f);
    glLightfv(lightNumber, GL_AMBIENT, glAmbient);
    glLightfv(lightNumber, GL_DIFFUSE, glDiffuse);
    glLightfv(lightNumber, GL_SPECULAR, glDiffuse);
    glLightfv(lightNumber, GL_POSITION, glPosition);
    glLightf(lightNumber, GL_CONSTANT_ATTENUATION, attenuation.x);
    glLightf(lightNumber, GL_LINEAR_ATTENUATION, attenuation.y);
    glLightf(lightNumber, GL_QUADRATIC_ATTENUATION, attenuation.z);
}

void Viewpoint::draw()
{
    Vec3f ahead;
    orientation.rotate(Vec3f(0.0f, 0.0f, 1.0f), ahead);
    const Vec3f at = position + ahead;
    gluLookAt(position.x, position.y, position.z, at.x, at.y, at.z, 0.0, 1.0, 0.0);
}

void NavigationInfo::draw()
{
    if (headlight) {
        headlight->draw();
    }
}

void ensureDefaultLightAndMaterial(Scene* scene)
{
    // A file without a Scene element gives no scene to equip.
    if (!scene) {
        return;
    }
    if (!scene->navigationInfo) {
        scene->navigationInfo = new NavigationInfo();
    }
    NavigationInfo* info = scene->navigationInfo;
    if (!info->headlight && info->on) {
        info->headlight = new PointLight();
        info->headlight->enableLight();
    }
    scene->defaultMaterial = new Material();
}
