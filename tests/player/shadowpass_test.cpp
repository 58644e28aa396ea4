// The shadowed scene drawn into a real GL context and read back from the stencil and
// colour buffers: a brick floating above flat ground, the camera straight above.
#include <gtest/gtest.h>

#include <GL/glu.h>
#include <GL/glut.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "movie/records.h"
#include "player/emptyground.h"
#include "player/playback.h"
#include "player/shadowpass.h"
#include "scene/brick.h"
#include "scene/modeltransform.h"
#include "scene/models.h"
#include "scene/nodes.h"
#include "scene/objects.h"
#include "support/glreadback.h"
#include "support/glstate.h"

namespace {

constexpr int kGridPoints = 21;
constexpr float kGridCell = 2.0f;
constexpr float kGridOrigin = -20.0f;
constexpr GLfloat kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};

// The brick is 2 x 2 x 2 around (0, 2, 0); the light at (13, 10, 8) from it throws the
// shadow of its middle onto the ground at (-2.6, 0, -1.6). The mirror point lies on
// the light's side, off the brick's footprint as well.
const Vec3f kBrickAt(0.0f, 2.0f, 0.0f);
const Vec3f kShadowSide(-2.6f, 0.0f, -1.6f);
const Vec3f kLightSide(2.6f, 0.0f, 1.6f);

struct Buffers {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> stencil;

    int luminance(int x, int y) const
    {
        const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
        return rgb[i] + rgb[i + 1] + rgb[i + 2];
    }
    int stencilAt(int x, int y) const { return stencil[size_t(y) * size_t(width) + size_t(x)]; }
};

// A flat 21 x 21 ground from -20 to 20, compiled by the first draw as the player's is.
void makeFlatTerrain()
{
    emptyGround();
    terrain.columns = kGridPoints;
    terrain.rows = kGridPoints;
    terrain.cellX = kGridCell;
    terrain.cellZ = kGridCell;
    terrain.originX = kGridOrigin;
    terrain.originZ = kGridOrigin;
    terrain.heights.assign(size_t(kGridPoints * kGridPoints), 0.0f);
    terrain.buildMesh();
    terrain.draw();
}

class ShadowPassTest : public GLStateTest {
protected:
    void SetUp() override
    {
        GLStateTest::SetUp();
        GLint stencilBits = 0;
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        ASSERT_GT(stencilBits, 0);
        makeFlatTerrain();
        width = glutGet(GLUT_WINDOW_WIDTH);
        height = glutGet(GLUT_WINDOW_HEIGHT);
        glViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60.0, double(width) / double(height), 1.0, 100.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        gluLookAt(0.0, 25.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, -1.0);
        float view[16] = {};
        glGetFloatv(GL_MODELVIEW_MATRIX, view);
        inverseModelview = invertAffine(Mat4x4f(view));
        // As the player has it once an object has loaded: light 0 on, two-sided.
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
        const GLfloat light[4] = {kLightPosition.x, kLightPosition.y, kLightPosition.z, 1.0f};
        glLightfv(GL_LIGHT0, GL_POSITION, light);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, kWhite);
        glLightfv(GL_LIGHT0, GL_SPECULAR, kWhite);

        brick.size = Vec3f(10.0f, 25.0f, 10.0f);
        brick.load();
        movie = &scene;
    }

    void TearDown() override
    {
        movie = nullptr;
        inverseModelview = Mat4x4f();
        emptyGround();
        GLStateTest::TearDown();
    }

    // A shown, shadow-casting brick at kBrickAt.
    Model* addBrick(std::vector<BaseModel*>& list)
    {
        Model* model = new Model();
        ownedModels.emplace_back(model);
        model->object = &brick;
        model->castshadow = true;
        model->position = kBrickAt;
        model->setVisible(true);
        list.push_back(model);
        return model;
    }

    Buffers drawAndRead()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        // As the frame does: the stencil keeps what the last pass left in it.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawShadowedScene();
        return readBack();
    }

    // The ground alone, lit at full strength, without the pass: what no shadow looks like.
    Buffers litGround()
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        terrain.draw();
        return readBack();
    }

    Buffers readBack() const
    {
        glFinish();
        Buffers buffers;
        buffers.width = width;
        buffers.height = height;
        glReadBuffer(GL_BACK);
        buffers.rgb = readPixelBytes(0, 0, width, height, GL_RGB);
        buffers.stencil = readPixelBytes(0, 0, width, height, GL_STENCIL_INDEX);
        return buffers;
    }

    // The window pixel showing a world point.
    void pixelOf(const Vec3f& world, int& x, int& y) const
    {
        GLdouble model[16] = {};
        GLdouble projection[16] = {};
        GLint viewport[4] = {};
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
        GLdouble wx = 0.0;
        GLdouble wy = 0.0;
        GLdouble wz = 0.0;
        gluProject(world.x, world.y, world.z, model, projection, viewport, &wx, &wy, &wz);
        x = int(wx);
        y = int(wy);
    }

    int width = 0;
    int height = 0;
    PlokObject brick;
    Movie scene;
    // Models have no virtual destructor, so each kind is freed as itself.
    std::vector<std::unique_ptr<Model>> ownedModels;
    std::vector<std::unique_ptr<ModelTransform>> ownedGroups;
};

TEST_F(ShadowPassTest, AMovieWithoutModelsLeavesTheStencilAtZeroAndAllOfTheGroundLit)
{
    const Buffers lit = litGround();
    const Buffers drawn = drawAndRead();
    EXPECT_EQ(*std::max_element(drawn.stencil.begin(), drawn.stencil.end()), 0);
    int worst = 0;
    for (size_t i = 0; i < drawn.rgb.size(); ++i) {
        worst = std::max(worst, std::abs(int(drawn.rgb[i]) - int(lit.rgb[i])));
    }
    EXPECT_LE(worst, 1);
    // The ground fills the view, so a dimmed ground would have shown.
    int x = 0;
    int y = 0;
    pixelOf(kShadowSide, x, y);
    EXPECT_GT(lit.luminance(x, y), 0);
}

TEST_F(ShadowPassTest, OnlyAShownCastingBrickDarkensTheGroundAndOnlyAwayFromTheLight)
{
    struct Case {
        const char* name;
        bool visible;
        bool castshadow;
        // 0: top level; 1: inside a shown transform; 2: inside a hidden one.
        int group;
        bool shadow;
    };
    const Case cases[] = {
        {"shown and casting", true, true, 0, true},
        {"hidden", false, true, 0, false},
        {"shown, casting nothing", true, false, 0, false},
        {"inside a shown transform", true, true, 1, true},
        {"inside a hidden transform", true, true, 2, false},
    };
    int shadowX = 0;
    int shadowY = 0;
    int lightX = 0;
    int lightY = 0;
    pixelOf(kShadowSide, shadowX, shadowY);
    pixelOf(kLightSide, lightX, lightY);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene.models.clear();
        std::vector<BaseModel*>* list = &scene.models;
        ModelTransform* group = nullptr;
        if (c.group != 0) {
            group = new ModelTransform();
            ownedGroups.emplace_back(group);
            scene.models.push_back(group);
            list = &group->children;
        }
        Model* model = addBrick(*list);
        // Shown once first, so a hidden model still holds the shadow items of that draw.
        drawAndRead();
        model->setVisible(c.visible);
        if (group != nullptr) {
            group->setVisible(c.group == 1);
        }
        // The same scene without shadows: the brick's material also tints the lit
        // ground, so the ground alone is no reference here.
        model->castshadow = false;
        const Buffers unshadowed = drawAndRead();
        model->castshadow = c.castshadow;

        const Buffers drawn = drawAndRead();
        EXPECT_EQ(drawn.stencilAt(lightX, lightY), 0);
        EXPECT_EQ(drawn.luminance(lightX, lightY), unshadowed.luminance(lightX, lightY));
        if (c.shadow) {
            EXPECT_GT(drawn.stencilAt(shadowX, shadowY), 0);
            EXPECT_LT(drawn.luminance(shadowX, shadowY), unshadowed.luminance(shadowX, shadowY) * 7 / 10);
        } else {
            EXPECT_EQ(*std::max_element(drawn.stencil.begin(), drawn.stencil.end()), 0);
            EXPECT_EQ(drawn.luminance(shadowX, shadowY), unshadowed.luminance(shadowX, shadowY));
        }
    }
}

TEST_F(ShadowPassTest, AModelWithoutObjectIsReportedInBothPassesAndTheNextOneStillCasts)
{
    Model* missing = new Model();
    ownedModels.emplace_back(missing);
    missing->objectid = 7;
    missing->setVisible(true);
    scene.models.push_back(missing);
    addBrick(scene.models);
    int x = 0;
    int y = 0;
    pixelOf(kShadowSide, x, y);

    testing::internal::CaptureStdout();
    const Buffers drawn = drawAndRead();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Object 7 does not exist\nObject 7 does not exist\n");
    EXPECT_GT(drawn.stencilAt(x, y), 0);
}

// Everything the pass touches, as numbers.
std::vector<float> passState()
{
    std::vector<float> state;
    for (GLenum capability : {GL_STENCIL_TEST, GL_CULL_FACE, GL_DEPTH_TEST, GL_LIGHTING, GL_TEXTURE_2D}) {
        state.push_back(float(glIsEnabled(capability)));
    }
    for (GLenum name : {GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_DEPTH_FUNC, GL_DEPTH_WRITEMASK, GL_STENCIL_FUNC,
                        GL_STENCIL_REF, GL_STENCIL_VALUE_MASK, GL_STENCIL_WRITEMASK, GL_STENCIL_FAIL,
                        GL_STENCIL_PASS_DEPTH_FAIL, GL_STENCIL_PASS_DEPTH_PASS, GL_STENCIL_CLEAR_VALUE,
                        GL_MATRIX_MODE}) {
        GLint value = 0;
        glGetIntegerv(name, &value);
        state.push_back(float(value));
    }
    GLboolean colorMask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, colorMask);
    state.insert(state.end(), colorMask, colorMask + 4);
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    state.push_back(float(envMode));
    for (GLenum colour : {GL_DIFFUSE, GL_SPECULAR}) {
        GLfloat value[4] = {};
        glGetLightfv(GL_LIGHT0, colour, value);
        state.insert(state.end(), value, value + 4);
    }
    GLfloat modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    state.insert(state.end(), modelview, modelview + 16);
    return state;
}

// An object whose group is its file's whole Scene sets the scene's headlight where
// the model that draws it puts it, once; the pass then puts the light back as it
// found it, so that place lights the rest of that one frame only.
TEST_F(ShadowPassTest, AScenesHeadlightLightsFromItsModelForTheFirstFrameOnly)
{
    addBrick(scene.models);
    Scene* lamp = new Scene();
    ensureDefaultLightAndMaterial(lamp);
    const PointLight& headlight = *lamp->navigationInfo->headlight;
    Object lampObject;
    lampObject.root = lamp;
    Model* placed = addBrick(scene.models);
    placed->object = &lampObject;
    placed->castshadow = false;
    placed->position = Vec3f(-10.0f, 0.0f, 0.0f);
    placed->rotation.makeRotation(180.0f, 0.0f, 1.0f, 0.0f);
    placed->setVisible(true);
    const auto position = [&headlight] {
        std::vector<float> p(4);
        glGetLightfv(headlight.lightNumber, GL_POSITION, p.data());
        return p;
    };
    const std::vector<float> before = position();

    const Buffers first = drawAndRead();
    EXPECT_FALSE(headlight.dirty) << "the headlight was never drawn";
    EXPECT_EQ(position(), before);
    const Buffers second = drawAndRead();
    EXPECT_EQ(position(), before);
    const Buffers third = drawAndRead();

    EXPECT_NE(first.rgb, second.rgb) << "the first frame was not lit from the lamp's place";
    EXPECT_EQ(second.rgb, third.rgb);
}

TEST_F(ShadowPassTest, EveryStateThePassChangesIsAsItWasBefore)
{
    // Two opposite starting points, so that a pass that ends on fixed values fails one.
    struct Case {
        const char* name;
        bool on;
    };
    const Case cases[] = {{"switched on", true}, {"switched off", false}};
    addBrick(scene.models);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto enable = [&c](GLenum capability) { c.on ? glEnable(capability) : glDisable(capability); };
        enable(GL_STENCIL_TEST);
        enable(GL_CULL_FACE);
        enable(GL_DEPTH_TEST);
        enable(GL_LIGHTING);
        enable(GL_TEXTURE_2D);
        glCullFace(c.on ? GL_FRONT : GL_BACK);
        glFrontFace(c.on ? GL_CW : GL_CCW);
        glDepthFunc(c.on ? GL_GREATER : GL_LESS);
        glDepthMask(c.on ? GL_FALSE : GL_TRUE);
        glStencilFunc(c.on ? GL_NOTEQUAL : GL_ALWAYS, c.on ? 3 : 0, c.on ? 0x0fu : ~0u);
        glStencilMask(c.on ? 0x0fu : ~0u);
        glStencilOp(c.on ? GL_ZERO : GL_KEEP, c.on ? GL_INVERT : GL_KEEP, c.on ? GL_REPLACE : GL_KEEP);
        glClearStencil(c.on ? 5 : 0);
        glColorMask(GL_TRUE, c.on ? GL_FALSE : GL_TRUE, GL_TRUE, c.on ? GL_FALSE : GL_TRUE);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, c.on ? GL_DECAL : GL_MODULATE);
        const GLfloat colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
        glLightfv(GL_LIGHT0, GL_DIFFUSE, c.on ? colour : kWhite);
        glLightfv(GL_LIGHT0, GL_SPECULAR, c.on ? kWhite : colour);
        const std::vector<float> before = passState();

        drawShadowedScene();

        EXPECT_EQ(passState(), before);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(~0u);
}

}  // namespace
