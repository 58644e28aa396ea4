#include "player/sky.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "kit/fatal.h"
#include "kit/image.h"
#include "kit/imagetexture.h"

unsigned int skyTexture = 0;
std::vector<unsigned char> skyPixels;

namespace {

// The angles as the movies were made with them: a full turn scrolls the picture once.
constexpr double kHalfTurn = 3.14159265;
constexpr double kFullTurn = 6.2831853;
// Texture row at the top of the screen when the camera looks level.
constexpr double kLevelTop = 0.25;
constexpr double kBoxNear = -10.0;
constexpr double kBoxFar = 100.0;

// The part of the picture that covers the screen: s0, t0 at the top right corner.
struct SkyWindow {
    float s0 = 0.0f;
    float ds = 0.0f;
    float t0 = 0.0f;
    float dt = 0.0f;
};

// NaN or infinity in a texture coordinate would reach GL; 0 shows a sky at least.
float finiteOrZero(double value) { return std::isfinite(value) ? static_cast<float>(value) : 0.0f; }

SkyWindow skyWindow(const Vec3f& eye, const Vec3f& lookAt, float fovX, float fovY)
{
    // In double, so that far-apart points cannot overflow the heading's length.
    const double dx = static_cast<double>(lookAt.x) - eye.x;
    const double dy = static_cast<double>(lookAt.y) - eye.y;
    const double dz = static_cast<double>(lookAt.z) - eye.z;
    const double horizontal = std::hypot(dx, dz);

    // A vertical view has no heading; it then counts as looking along -z.
    double yaw = 0.0;
    if (horizontal > 0.0 && std::isfinite(horizontal)) {
        // Rounding may push the sine a hair past 1, where asin gives NaN.
        yaw = std::asin(std::clamp(dx / horizontal, -1.0, 1.0));
        if (dz > 0.0) {
            yaw = kHalfTurn - yaw;
        }
    }
    // atan2 gives a vertical view its full +-90 degrees and no view direction 0.
    double pitch = std::atan2(dy, horizontal) / 2.0;
    if (!std::isfinite(pitch)) {
        pitch = 0.0;
    }

    SkyWindow window;
    window.s0 = finiteOrZero(yaw / -kFullTurn);
    window.ds = finiteOrZero(fovX / kFullTurn);
    window.t0 = finiteOrZero(kLevelTop + pitch / -kFullTurn);
    window.dt = finiteOrZero(fovY / kFullTurn);
    return window;
}

}  // namespace

void loadSkyTexture(const char* fileName)
{
    // A picture GL cannot take would leave the sky blank, so it is scaled to fit.
    GLint maxSide = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
    ImagePixels image;
    if (!readImagePixels(fileName, image, maxSide)) {
        fatalExit(stdout, 1, "Error in loading file %s\n", fileName);
    }
    skyPixels = std::move(image.bytes);

    skyTexture = uploadImageTexture(image.width, image.height, skyPixels.data());
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
}

void drawSky(Vec3f eye, Vec3f lookAt, float fovX, float fovY)
{
    const SkyWindow w = skyWindow(eye, lookAt, fovX, fovY);

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-1.0, 1.0, -1.0, 1.0, kBoxNear, kBoxFar);
    // Not pushed: the frame sets the view afresh right after.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // Everything drawn later covers the sky.
    glDepthMask(GL_FALSE);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, skyTexture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    // s falls from left to right, so the picture runs mirrored; its top row is at the top.
    glBegin(GL_POLYGON);
    glTexCoord2f(w.s0 + w.ds, w.t0 + w.dt);
    glVertex3f(-1.0f, -1.0f, 0.0f);
    glTexCoord2f(w.s0, w.t0 + w.dt);
    glVertex3f(1.0f, -1.0f, 0.0f);
    glTexCoord2f(w.s0, w.t0);
    glVertex3f(1.0f, 1.0f, 0.0f);
    glTexCoord2f(w.s0 + w.ds, w.t0);
    glVertex3f(-1.0f, 1.0f, 0.0f);
    glEnd();

    glDisable(GL_TEXTURE_2D);
    glDepthMask(GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}
