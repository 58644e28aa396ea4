/*
 * Checks the scene-graph nodes against a live GL context. Each test builds nodes, calls draw, and
 * reads back GL state: modelview matrices, material and light parameters, the GL_NORMALIZE switch,
 * the 2D texture binding, or whole pixel buffers. MatrixProbe is a leaf Drawable that records the
 * modelview and the normalize switch at the moment its parent draws it, so the tests can see what
 * a parent set up for its children. The last test renders a lit box through litPixels and compares
 * the pixels of scaled and unscaled Transforms. The global lightCount carries over between scenes,
 * so the light test resets it first.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "scene/facesets.h"
#include "scene/nodes.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

// Fixture for tests that read matrices back, so each one starts from a known modelview.
class NodesGL : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        // Resets the modelview after the shared GL setup, so the probe matrices compared against
        // identity-based expectations are not shifted by whatever an earlier test left loaded.
        glLoadIdentity();
    }
};

// Remembers the modelview it was drawn under, and whether normals were normalized.
struct MatrixProbe : Drawable {
    // Column-major 4x4 copied from GL on the last draw; all zeros until the probe is drawn.
    float seen[16] = {};
    bool normalizing = false;
    int draws = 0;

    void draw() override
    {
        glGetFloatv(GL_MODELVIEW_MATRIX, seen);
        normalizing = glIsEnabled(GL_NORMALIZE);
        ++draws;
    }
};

// Compares all four components of one material parameter of one face, each within 1e-6.
void expectRGBA(GLenum face, GLenum parameter, float r, float g, float b, float a)
{
    float value[4] = {};
    glGetMaterialfv(face, parameter, value);
    EXPECT_NEAR(value[0], r, 1e-6f);
    EXPECT_NEAR(value[1], g, 1e-6f);
    EXPECT_NEAR(value[2], b, 1e-6f);
    EXPECT_NEAR(value[3], a, 1e-6f);
}

// Returns a Vec4f so callers can compare a whole light parameter with one exact EXPECT_EQ.
Vec4f lightParameter(GLenum light, GLenum parameter)
{
    float value[4] = {};
    glGetLightfv(light, parameter, value);
    return Vec4f(value[0], value[1], value[2], value[3]);
}

// The probe's matrix applied to a point, GL's column-major order.
Vec3f transformed(const float m[16], const Vec3f& p)
{
    // Column-major: m[12], m[13] and m[14] hold the translation. For example, after
    // glTranslatef(1, 2, 3) with no rotation, the point (0, 0, 0) maps to (1, 2, 3).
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
    // Starts numbering from zero, so the first scene must get GL_LIGHT0. The list expects each new
    // scene to take the next light up to GL_LIGHT7, and the ninth and tenth to share GL_LIGHT7.
    lightCount = 0;
    const GLenum expected[] = {GL_LIGHT0, GL_LIGHT1, GL_LIGHT2, GL_LIGHT3, GL_LIGHT4,
                               GL_LIGHT5, GL_LIGHT6, GL_LIGHT7, GL_LIGHT7, GL_LIGHT7};
    for (GLenum light : expected) {
        // Disabling first means glIsEnabled can only pass if ensureDefaultLightAndMaterial turned
        // this light on itself.
        glDisable(light);
        Scene* scene = new Scene();
        ensureDefaultLightAndMaterial(scene);
        ASSERT_NE(scene->navigationInfo, nullptr);
        ASSERT_NE(scene->navigationInfo->headlight, nullptr);
        EXPECT_EQ(scene->navigationInfo->headlight->lightNumber, light);
        EXPECT_TRUE(glIsEnabled(light));
        EXPECT_TRUE(scene->navigationInfo->headlight->dirty);
    }
    // The counter counts every headlight made, not just the eight GL lights: ten scenes give 10.
    EXPECT_EQ(lightCount, 10);
}

TEST_F(NodesGL, EnsuringTwiceKeepsTheHeadlightAndReplacesTheMaterial)
{
    Scene scene;
    ensureDefaultLightAndMaterial(&scene);
    PointLight* headlight = scene.navigationInfo->headlight;
    Material* firstMaterial = scene.defaultMaterial;
    const int count = lightCount;
    // The second call must reuse the existing headlight: same pointer and no new light number. It
    // must still put a new object in defaultMaterial.
    ensureDefaultLightAndMaterial(&scene);
    EXPECT_EQ(scene.navigationInfo->headlight, headlight);
    EXPECT_EQ(lightCount, count);
    ASSERT_NE(scene.defaultMaterial, nullptr);
    EXPECT_NE(scene.defaultMaterial, firstMaterial);
    // (13, 10, 8) is the headlight's fixed location, which the scene and object tests also expect
    // from GL.
    EXPECT_EQ(headlight->location, Vec3f(13, 10, 8));

    // A navigation info that wants no headlight gets none.
    Scene dark;
    dark.navigationInfo = new NavigationInfo();
    dark.navigationInfo->on = false;
    ensureDefaultLightAndMaterial(&dark);
    EXPECT_EQ(dark.navigationInfo->headlight, nullptr);
    // A headlight that is switched off also takes no light number: the counter is unchanged.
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
    // Ambient is diffuse times ambientIntensity: 0.5*0.5=0.25, 0.6*0.5=0.3, 0.7*0.5=0.35. Alpha on
    // all four colours is 1 - transparency = 0.75. With shininess left at its default, GL reads
    // back 0.2.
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
    // 0.16 is the default diffuse 0.8 times an ambientIntensity of 0.2, following the same
    // diffuse-times-intensity rule.
    expectRGBA(GL_FRONT, GL_AMBIENT, 0.16f, 0.16f, 0.16f, 1.0f);
    expectRGBA(GL_BACK, GL_DIFFUSE, 0.8f, 0.8f, 0.8f, 1.0f);
}

TEST_F(NodesGL, PointLightReachesGLOnceAtItsFirstDrawsModelview)
{
    PointLight light;
    light.color = Vec3f(1.0f, 0.5f, 0.25f);
    light.ambientIntensity = 0.5f;
    light.attenuation = Vec3f(1.0f, 0.1f, 0.01f);
    // Before enableLight the light has no number, so this draw must write nothing to GL.
    light.draw();  // not enabled yet: nothing to set
    light.enableLight();
    const GLenum number = light.lightNumber;

    glTranslatef(1.0f, 2.0f, 3.0f);
    // GL transforms a light position by the current modelview, so the location (13, 10, 8) plus
    // the translation (1, 2, 3) reads back as (14, 12, 11). Ambient is color times
    // ambientIntensity: (0.5, 0.25, 0.125).
    light.draw();
    // Clearing dirty is what makes later draws skip GL.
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
    // The new colour never reaches GL, because dirty is already false.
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
    // Only the scale of 2 shows: (1, 2, 3) becomes (2, 4, 6). The translation of 5 in x and the
    // quarter turn about y are not applied.
    expectNear(transformed(probe.seen, Vec3f(1, 2, 3)), Vec3f(2, 4, 6));
    // The caller's matrix is back afterwards.
    float after[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    // A leftover scale of 2 would show in element 0, so reading 1.0 shows the matrix was popped.
    EXPECT_EQ(after[0], 1.0f);

    Transform plain;
    plain.addChild(&probe);
    plain.draw();
    // A default Transform has unit scale, so the probe sees the point unchanged.
    expectNear(transformed(probe.seen, Vec3f(1, 2, 3)), Vec3f(1, 2, 3));
}

TEST_F(NodesGL, AScaledTransformNormalizesItsChildrenAndRestoresTheSwitch)
{
    MatrixProbe probe;
    Transform scaled;
    scaled.scale = Vec3f(0.1f, 0.1f, 0.1f);
    scaled.addChild(&probe);
    // A scale of 0.1 shrinks normals, so children must be drawn with GL_NORMALIZE on. The test
    // runs from both starting states to check that the caller's setting comes back either way.
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "enabled before" : "disabled before");
        before ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);
        scaled.draw();
        EXPECT_TRUE(probe.normalizing);
        EXPECT_EQ(bool(glIsEnabled(GL_NORMALIZE)), before);
    }

    // Unscaled children draw as before: the switch stays as the caller left it.
    glDisable(GL_NORMALIZE);
    Transform plain;
    plain.addChild(&probe);
    plain.draw();
    EXPECT_FALSE(probe.normalizing);

    // Inside another scaled Transform the inner one leaves the switch to the outer.
    Transform outer;
    outer.scale = Vec3f(1, 2, 1);
    Transform inner;
    inner.scale = Vec3f(3, 3, 3);
    MatrixProbe afterInner;
    outer.addChild(&inner);
    outer.addChild(&afterInner);
    inner.addChild(&probe);
    // After outer returns, the switch must be off again, as it was at the glDisable above.
    outer.draw();
    EXPECT_TRUE(probe.normalizing);
    // afterInner is drawn after inner has returned and still sees normalizing on, so inner did not
    // switch it off on its way out.
    EXPECT_TRUE(afterInner.normalizing);
    EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    // The Transforms' switching must not raise any GL error.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(NodesGL, SceneAppliesOnlyItsFirstViewpoint)
{
    Scene scene;
    ensureDefaultLightAndMaterial(&scene);
    MatrixProbe probe;
    scene.addChild(&probe);

    scene.draw();
    // With no viewpoint the scene adds nothing to the probe's matrix.
    expectNear(transformed(probe.seen, Vec3f(1, 2, 3)), Vec3f(1, 2, 3));

    Viewpoint* first = new Viewpoint();
    first->position = Vec3f(0, 0, 5);
    Viewpoint* second = new Viewpoint();
    second->position = Vec3f(7, 7, 7);
    scene.addViewpoint(first);
    // Only the first viewpoint added counts. Applying the one at (7, 7, 7) would move the eye away
    // from the origin.
    scene.addViewpoint(second);
    glLoadIdentity();
    scene.draw();
    // The eye at (0, 0, 5) looks along +z: the eye goes to the origin and the point
    // ahead of it onto -z.
    expectNear(transformed(probe.seen, Vec3f(0, 0, 5)), Vec3f(0, 0, 0));
    expectNear(transformed(probe.seen, Vec3f(0, 0, 6)), Vec3f(0, 0, -1));
    // (0, 1, 5) mapping to (0, 1, 0) shows that up stays +y.
    expectNear(transformed(probe.seen, Vec3f(0, 1, 5)), Vec3f(0, 1, 0));
}

TEST_F(NodesGL, SceneDrawSetsItsDefaultMaterialAndHeadlight)
{
    Scene scene;
    ensureDefaultLightAndMaterial(&scene);
    Material other;
    other.diffuseColor = Vec3f(0, 1, 0);
    other.draw();
    // Scene.draw must reapply its own default diffuse of 0.8 over the green material drawn just
    // before. It also writes its headlight, at (13, 10, 8) under the identity modelview.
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
    // With no texture, the Appearance must leave the texture bound by the test in place.
    appearance.draw();
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(GLuint(bound), name);

    ImageTexture texture;
    appearance.texture = &texture;
    Material material;
    material.diffuseColor = Vec3f(0.25f, 0.5f, 1.0f);
    appearance.material = &material;
    // A default-constructed ImageTexture binds 0, which replaces the test's texture. The material
    // set on the Appearance is drawn as well.
    appearance.draw();
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    expectRGBA(GL_FRONT, GL_DIFFUSE, 0.25f, 0.5f, 1.0f, 1.0f);
}

// A box of the given half sizes around the origin: six quads facing out, with the
// flat normals the reader gives a face set without its own.
Shape* boxShape(const Vec3f& half)
{
    // Corner bits choose the sign on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 0 is
    // (-x, -y, -z) and corner 7 is (+x, +y, +z).
    IndexedFaceSet* box = new IndexedFaceSet();
    box->coord = new Coordinate();
    for (int corner = 0; corner < 8; ++corner) {
        box->coord->point.push_back(Vec3f(corner & 1 ? half.x : -half.x, corner & 2 ? half.y : -half.y,
                                          corner & 4 ? half.z : -half.z));
    }
    // Six quads separated by -1. The first one, 0 2 3 1, uses only corners with bit 2 clear, so it
    // is the -z face.
    box->coordIndex = {0, 2, 3, 1, -1, 4, 5, 7, 6, -1, 0, 1, 5, 4, -1,
                       2, 6, 7, 3, -1, 0, 4, 6, 2, -1, 1, 3, 7, 5, -1};
    // finish gives the face set its normals before anything draws it.
    box->finish();
    Shape* shape = new Shape();
    shape->geometry = box;
    return shape;
}

// The colour buffer after drawing, in a view that sees three faces of a box at the
// origin, lit by one white light.
std::vector<unsigned char> litPixels(const std::function<void()>& drawing)
{
    setUpLitView(0.4, 6.0f);
    // The tilt in x and turn in y bring three faces of the box into view, each at a different
    // angle to the light.
    glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
    glRotatef(-40.0f, 0.0f, 1.0f, 0.0f);
    Material grey;
    grey.diffuseColor = Vec3f(0.5f, 0.5f, 0.5f);
    grey.specularColor = Vec3f(0.3f, 0.3f, 0.3f);
    grey.shininess = 20.0f;
    // The box Shape has no Appearance of its own, so it is lit with this grey material.
    grey.draw();
    glClearColor(0, 0, 0, 0);
    // Clearing to zero leaves uncovered pixels with red 0, which the caller counts as not covered.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawing();
    // RGBA bytes, four per pixel, row by row from the lower left.
    return readPixelBytes(0, 0, 320, 240, GL_RGBA);
}

using ScaledLighting = GLStateTest;

// A model exported at another scale and scaled back is lit as the same model drawn
// at its own size, also under an uneven scale.
TEST_F(ScaledLighting, AScaledBoxGivesThePixelsOfTheSameBoxUnscaled)
{
    Transform unscaled;
    unscaled.addChild(boxShape(Vec3f(1, 1, 1)));
    // The first draw compiles the list, so the pixels below come from a compiled draw.
    unscaled.draw();  // the face set's first draw compiles its list
    const std::vector<unsigned char> expected = litPixels([&] { unscaled.draw(); });
    size_t covered = 0;
    size_t white = 0;
    // Steps four bytes at a time and looks only at the red byte of each pixel.
    for (size_t i = 0; i < expected.size(); i += 4) {
        covered += expected[i] != 0;
        white += expected[i] == 255;
    }
    // More than 7680 of the 76800 pixels must be lit for the comparison to mean anything.
    ASSERT_GT(covered, 320u * 240u / 10u) << "the box must fill much of the view";
    // A saturated channel could hide a difference in lighting, so the reference must have none.
    ASSERT_EQ(white, 0u) << "the unscaled box is lit without saturating";

    struct Case {
        const char* name;
        Vec3f half;
        Vec3f scale;
    };
    // In every row the half size times the scale is 1 on each axis: 10*0.1, 0.25*4, and (2*0.5,
    // 0.5*2, 4*0.25). Each scaled box therefore covers the same place as the unit box.
    const Case cases[] = {
        {"PointsTimesTenUnderScaleOneTenth", Vec3f(10, 10, 10), Vec3f(0.1f, 0.1f, 0.1f)},
        {"PointsOverFourUnderScaleFour", Vec3f(0.25f, 0.25f, 0.25f), Vec3f(4, 4, 4)},
        {"UnevenScale", Vec3f(2, 0.5f, 4), Vec3f(0.5f, 2, 0.25f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform scaled;
        scaled.scale = c.scale;
        scaled.addChild(boxShape(c.half));
        scaled.draw();
        const std::vector<unsigned char> actual = litPixels([&] { scaled.draw(); });
        ASSERT_EQ(actual.size(), expected.size());
        size_t differing = 0;
        for (size_t i = 0; i < actual.size(); i += 4) {
            for (size_t k = i; k < i + 4; ++k) {
                // A pixel counts as differing if any of its channels is off by more than 1. The
                // break counts it only once.
                if (std::abs(int(actual[k]) - int(expected[k])) > 1) {
                    ++differing;
                    break;
                }
            }
        }
        // Normals made unit length again may round a channel the other way.
        EXPECT_EQ(differing, 0u) << "pixels more than one step apart";
        // Each scaled draw must hand the normalize switch back as it was found.
        EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
    }
}

}  // namespace
