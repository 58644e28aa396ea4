#include "player/frame.h"

#include <GL/glut.h>

#include "motion/camera.h"
#include "motion/keyframes.h"
#include "movie/records.h"
#include "player/overlays.h"
#include "player/particles.h"
#include "player/playback.h"
#include "player/shadowpass.h"
#include "player/sky.h"
#include "player/soundplayer.h"
#include "player/timedactions.h"
#include "player/timer.h"
#include "scene/physicsworld.h"

Mat4x4f setView(const Vec3f& eye, const Vec3f& lookAt, const Vec3f& up, const Mat4x4f& previous)
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(eye.x, eye.y, eye.z, lookAt.x, lookAt.y, lookAt.z, up.x, up.z, up.y);
    float modelview[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    try {
        return invertAffine(Mat4x4f(modelview));
    } catch (const Mat4x4fSingular&) {
        // Eye on the look-at point, or looking straight along +y: no view to invert.
        return previous;
    }
}

void billboardMatrix(const Mat4x4f& inverseModelview, float billboard[16])
{
    inverseModelview.toArray(billboard);
    billboard[12] = 0.0f;
    billboard[13] = 0.0f;
    billboard[14] = 0.0f;
}

void display()
{
    // The stencil goes with the depth although the shadow pass clears it again: a
    // software renderer keeps both in one word and clears it with plain stores only
    // when neither half has to be kept.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    timer.tick();

    // Half the real step, then one millisecond more.
    stepPhysics(timer.deltaTime() * 0.5f);
    stepPhysics(0.001f);

    const float t = timer.elapsed();
    Sequence* sequence = nullptr;
    float local = 0.0f;
    findSequenceAt(movie->sequences, t, sequence, local);

    // The actions see the previous frame's camera and captured modelviews, which belong together.
    if (sequence != nullptr) {
        runXFunctions(movie, sequence, inverseModelview, local);
    }

    // Without a camera element for this time the view stays where it was.
    if (sequence != nullptr) {
        evaluateCamera(sequence->camera, local, eye, lookAt, up);
    }
    drawSky(eye, lookAt, fovX, fovY);

    inverseModelview = setView(eye, lookAt, up, inverseModelview);
    float billboard[16] = {};
    billboardMatrix(inverseModelview, billboard);

    if (sequence != nullptr) {
        evaluateAnimations(sequence->animations, local);
    }

    drawShadowedScene();

    if (sequence != nullptr) {
        moveParticles(sequence->particles, timer.deltaTime() * 0.5f);
        drawParticles(sequence->particles, billboard, local, eye, lookAt);
    }

    // Sound start times are movie times, whichever sequence plays.
    updateSounds(movie->sounds, t);

    // Images cover text, and fades cover both.
    if (sequence != nullptr) {
        drawTexts(sequence->textchunks, local);
        drawTiles(sequence->tiles, local);
        drawSpecialEffects(sequence->specialeffects, local);
    }

    glFlush();
    glutSwapBuffers();
}
