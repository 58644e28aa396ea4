#include "player/shadowpass.h"

#include <GL/gl.h>

#include <cstdio>

#include "movie/records.h"
#include "player/playback.h"
#include "scene/models.h"
#include "scene/modeltransform.h"


namespace {

// Light 0's diffuse and specular colour in the dimmed and in the lit pass.
constexpr GLfloat kShadowedLightColor[4] = {0.1f, 0.1f, 0.1f, 0.5f};
constexpr GLfloat kLitLightColor[4] = {1.0f, 1.0f, 1.0f, 0.5f};

void setLight0Color(const float color[4])
{
    glLightfv(GL_LIGHT0, GL_DIFFUSE, color);
    glLightfv(GL_LIGHT0, GL_SPECULAR, color);
}

void drawScene()
{
    terrain.draw();
    if (movie != nullptr) {
        drawModels(movie->models);
    }
}

void drawVolumes()
{
    if (movie != nullptr) {
        drawModelShadowVolumes(movie->models);
    }
}

}  // namespace

void drawModels(const std::vector<BaseModel*>& models)
{
    for (BaseModel* model : models) {
        if (model == nullptr) {
            continue;
        }
        const Model* placed = dynamic_cast<const Model*>(model);
        if (placed != nullptr && placed->object == nullptr) {
            std::printf("Object %d does not exist\n", placed->objectid);
            std::fflush(stdout);
            continue;
        }
        model->draw();
    }
}

void drawModelShadowVolumes(const std::vector<BaseModel*>& models)
{
    for (BaseModel* model : models) {
        if (model == nullptr || !model->visible) {
            continue;
        }
        if (Model* placed = dynamic_cast<Model*>(model)) {
            placed->drawShadowVolumes(inverseModelview);
        } else if (ModelTransform* group = dynamic_cast<ModelTransform*>(model)) {
            drawModelShadowVolumes(group->children);
        }
    }
}

void drawShadowedScene()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);

    glDisable(GL_STENCIL_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    // The lit pass redraws the same surfaces and must pass where they already are.
    glDepthFunc(GL_LEQUAL);
    setLight0Color(kShadowedLightColor);
    drawScene();
    // Hands the sky and the dimmed scene to the renderer's threads while the volumes
    // and the lit pass are built; a software renderer that batched both passes of a
    // large scene at once would run out of room and slow down several times over.
    glFlush();

    setLight0Color(kLitLightColor);

    // The volumes only count: they must neither show nor hide what lies behind them.
    glDisable(GL_LIGHTING);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_FALSE);
    glClearStencil(0);
    // Every bit counts, whatever mask the caller left.
    glStencilMask(~0u);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 1, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
    glEnable(GL_CULL_FACE);
    // The walls run counter-clockwise seen from outside their volume.
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    drawVolumes();

    glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
    glCullFace(GL_FRONT);
    drawVolumes();

    glStencilFunc(GL_EQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glEnable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    drawScene();

    glPopAttrib();
}
