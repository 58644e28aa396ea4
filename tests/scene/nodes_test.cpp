#include <gtest/gtest.h>

#include <GL/gl.h>

#include "scene/nodes.h"
#include "support/testsupport.h"

namespace {

class NodesGL : public testing::Test {
protected:
    void SetUp() override
    {
        ensureGLContext();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
};

// Remembers the modelview it was drawn under.
struct MatrixProbe : Drawable {
    float seen[16] = {};
    int draws = 0;

    void draw() override
    {
        glGetFloatv(GL_MODELVIEW_MATRIX, seen);
        ++draws;
    }
};

void expectRGBA(GLenum face, GLenum parameter, float r, float g, float b, float a)
{
    float value[4] = {};
    glGetMaterialfv(face, parameter, value);
    EXPECT_NEAR(value[0], r, 1e-6f);
    EXPECT_NEAR(value[1], g, 1e-6f);
    EXPECT_NEAR(value[2], b, 1e-6f);
    EXPECT_NEAR(value[3], a, 1e-6f);
}

Vec4f lightParameter(GLenum light, GLenum parameter)
{
    float value[4] = {};
    glGetLightfv(light, parameter, value);
    return Vec4f(value[0], value[1], value[2], value[3]);
}

// The probe's matrix applied to a point, GL's column-major order.
Vec3f transformed(const float m[16], const Vec3f& p)
{
    return Vec3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                 m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
}

void expectNear(const Vec3f& a, const Vec3f& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(NodesGL, ScenesTakeLightsZeroToSevenThenAllShareSeven)
{
    lightCount = 0;
    const GLenum expected[] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4,
                               GL_LIGHT5, GL_LIGHT6, GL_LIGHT7, GL_LIGHT7, GL_LIGHT7};
    for (GLenum light : expected) {
        glDisable(light);
        Scene* scene = new Scene();
        ensureDefaultLightAndMaterial(scene);
        ASSERT_NE(scene->navigationInfo, nullptr);
        ASSERT_NE(scene->navigationInfo->headlight, nullptr);
        EXPECT_EQ(scene->navigationInfo->headlight->lightNumber, light);
        EXPECT_TRUE(glIsEnabled(light));
        EXPECT_TRUE(scene->navigationInfo->headlight->dirty);
    }
    EXPECT_EQ(lightCount, 10);
}

TEST_F(NodesGL, EnsuringTwiceKeepsTheHeadlightAndReplacesTheMaterial)
{
    Scene scene;
    ensureDefaultLightAndMaterial(&scene);
    PointLight* headlight = scene.navigationInfo->headlight;
    Material* firstMaterial = scene.defaultMaterial;
    const int count = lightCount;
    ensureDefaultLightAndMaterial(&scene);
    EXPECT_EQ(scene.navigationInfo->headlight, headlight);
    EXPECT_EQ(lightCount, count);
    ASSERT_NE(scene.defaultMaterial, nullptr);
    EXPECT_NE(scene.defaultMaterial, firstMaterial);
    EXPECT_EQ(headlight->location, Vec3f(13, 10, 8));

    // A navigation info that wants no headlight gets none.
    Scene dark;
    dark.navigationInfo = new NavigationInfo();
    dark.navigationInfo->on = false;
    ensureDefaultLightAndMaterial(&dark);
    EXPECT_EQ(dark.navigationInfo->headlight, nullptr);
    EXPECT_EQ(lightCount, count);
}

TEST_F(NodesGL, MaterialHandsAllFiveParametersToBothSides)
{
    Material material;
    material.diffuseColor = Vec3f(0.5f, 0.6f, 0.7f);
    material.ambientIntensity = 0.5f;
    material.specularColor = Vec3f(0.1f, 0.2f, 0.3f);
    material.emissiveColor = Vec3f(0.4f, 0.0f, 0.2f);
    material.transparency = 0.25f;
    material.draw();
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        expectRGBA(face, GL_AMBIENT, 0.25f, 0.3f, 0.35f, 0.75f);
        expectRGBA(face, GL_DIFFUSE, 0.5f, 0.6f, 0.7f, 0.75f);
        expectRGBA(face, GL_SPECULAR, 0.1f, 0.2f, 0.3f, 0.75f);
        expectRGBA(face, GL_EMISSION, 0.4f, 0.0f, 0.2f, 0.75f);
        float shininess = 0.0f;
        glGetMaterialfv(face, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, 0.2f);
    }

    // A new material's first draw already gives its own ambient.
    Material fresh;
    fresh.draw();
    expectRGBA(GL_FRONT, GL_AMBIENT, 0.16f, 0.16f, 0.16f, 1.0f);
    expectRGBA(GL_BACK, GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1.0f);
}

TEST_F(NodesGL, PointLightReachesGLOnceAtItsFirstDrawsModelview)
{
    PointLight light;
    light.color = Vec3f(1.0f, 0.5f, 0.25f);
    light.ambientIntensity = 0.5f;
    light.attenuation = Vec3f(1.0f, 0.1f, 0.01f);
    light.draw();  // not enabled yet: nothing to set
    light.enableLight();
    const GLenum number = light.lightNumber;

    glTranslatef(1.0f, 2.0f, 3.0f);
    light.draw();
    EXPECT_FALSE(light.dirty);
    EXPECT_EQ(lightParameter(number, GL_POSITION), Vec4f(14, 12, 11, 1));
    EXPECT_EQ(lightParameter(number, GL_DIFFUSE), Vec4f(1.0f, 0.5f, 0.25f, 1));
    EXPECT_EQ(lightParameter(number, GL_SPECULAR), Vec4f(1.0f, 0.5f, 0.25f, 1));
    EXPECT_EQ(lightParameter(number, GL_AMBIENT), Vec4f(0.5f, 0.25f, 0.125f, 1));
    float attenuation[3] = {};
    glGetLightfv(number, GL_CONSTANT_ATTENUATION, &attenuation[0]);
    glGetLightfv(number, GL_LINEAR_ATTENUATION, &attenuation[1]);
    glGetLightfv(number, GL_QUADRATIC_ATTENUATION, &attenuation[2]);
    EXPECT_EQ(Vec3f(attenuation[0], attenuation[1], attenuation[2]), Vec3f(1.0f, 0.1f, 0.01f));

    // Later draws leave GL alone, whatever changed since.
    glLoadIdentity();
    light.color = Vec3f(0, 0, 1);
    light.draw();
    EXPECT_EQ(lightParameter(number, GL_POSITION), Vec4f(14, 12, 11, 1));
    EXPECT_EQ(lightParameter(number, GL_DIFFUSE), Vec4f(1.0f, 0.5f, 0.25f, 1));
}

TEST_F(NodesGL, TransformAppliesOnlyItsScale)
{
    Transform transform;
    transform.translation = Vec3f(5, 0, 0);
    transform.rotation.makeRotation(90.0f, 0.0f, 1.0f, 0.0f);
    transform.scale = Vec3f(2, 2, 2);
    MatrixProbe probe;
    transform.addChild(&probe);
    transform.draw();
    expectNear(transformed(probe.seen, Vec3f(1, 2, 3)), Vec3f(2, 4, 6));
    // The caller's matrix is back afterwards.
    float after[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    EXPECT_EQ(after[0], 1.0f);

    Transform plain;
    plain.addChild(&probe);
    plain.draw();
    expectNear(transformed(probe.seen, Vec3f(1, 2, 3)), Vec3f(1, 2, 3));
}

TEST_F(NodesGL, SceneAppliesOnlyItsFirstViewpoint)
{
    Scene scene;
    ensureDefaultLightAndMaterial(&scene);
    MatrixProbe probe;
    scene.addChild(&probe);

    scene.draw();
    expectNear(transformed(probe.seen, Vec3f(1, 2, 3)), Vec3f(1, 2, 3));

    Viewpoint* first = new Viewpoint();
    first->position = Vec3f(0, 0, 5);
    Viewpoint* second = new Viewpoint();
    second->position = Vec3f(7, 7, 7);
    scene.addViewpoint(first);
    scene.addViewpoint(second);
    glLoadIdentity();
    scene.draw();
    // The eye at (0, 0, 5) looks along +z: the eye goes to the origin and the point
    // ahead of it onto -z.
    expectNear(transformed(probe.seen, Vec3f(0, 0, 5)), Vec3f(0, 0, 0));
    expectNear(transformed(probe.seen, Vec3f(0, 0, 6)), Vec3f(0, 0, -1));
    expectNear(transformed(probe.seen, Vec3f(0, 1, 5)), Vec3f(0, 1, 0));
}

TEST_F(NodesGL, SceneDrawSetsItsDefaultMaterialAndHeadlight)
{
    Scene scene;
    ensureDefaultLightAndMaterial(&scene);
    Material other;
    other.diffuseColor = Vec3f(0, 1, 0);
    other.draw();
    scene.draw();
    expectRGBA(GL_FRONT, GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1.0f);
    const GLenum number = scene.navigationInfo->headlight->lightNumber;
    EXPECT_EQ(lightParameter(number, GL_POSITION), Vec4f(13, 10, 8, 1));
    EXPECT_EQ(lightParameter(number, GL_DIFFUSE), Vec4f(1, 1, 1, 1));
}

TEST_F(NodesGL, AppearanceBindsItsTextureNameOnlyWhenItHasOne)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    Appearance appearance;
    appearance.draw();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), name);

    ImageTexture texture;
    appearance.texture = &texture;
    Material material;
    material.diffuseColor = Vec3f(0.25f, 0.5f, 1.0f);
    appearance.material = &material;
    appearance.draw();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    expectRGBA(GL_FRONT, GL_DIFFUSE, 0.25f, 0.5f, 1.0f, 1.0f);
}

}  // namespace
