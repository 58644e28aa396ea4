#include "player/main.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

#include "kit/fatal.h"
#include "movie/movieloader.h"
#include "movie/records.h"
#include "player/frame.h"
#include "player/particles.h"
#include "player/playback.h"
#include "player/sky.h"
#include "player/soundplayer.h"
#include "scene/physicsworld.h"

namespace {

const char* const kDefaultMovie = "Vavozavuzired.xmo";
const char* const kGameMode = "800x600:32@85";
constexpr int kWindowWidth = 800;
constexpr int kWindowHeight = 600;
constexpr unsigned char kEscape = 27;
constexpr float kFovYRadians = 1.0471976f;
constexpr double kPi = 3.141592653589793;

bool gameModeEntered = false;

}  // namespace

bool openWindow(int& argc, char** argv)
{
    // freeglut answers no query before it is initialised.
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutGameModeString(kGameMode);
    // freeglut reports the requested width even for a mode it cannot enter.
    const bool possible = glutGameModeGet(GLUT_GAME_MODE_WIDTH) != -1 &&
                          glutGameModeGet(GLUT_GAME_MODE_POSSIBLE);
    if (possible && glutEnterGameMode() != 0) {
        return true;
    }
    std::printf("The current mode is not supported in this system\n");
    std::fflush(stdout);
    // Without a window manager nothing else puts the window at the corner.
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(kWindowWidth, kWindowHeight);
    glutCreateWindow("player");
    glutFullScreen();
    return false;
}

void initGL()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(50.0, 1.0, 0.1, 900.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
}

void idle() { glutPostRedisplay(); }

// Escape and the window manager's close button both end playback here. Ending the
// process from a callback would run the exit handlers while the audio thread mixes
// the samples and the renderer's threads may still work on the last frame. So the
// sound stops first, its thread with it, and the loop returns to main, which closes
// the window and with it the renderer's threads. A second call changes nothing:
// freeglut calls windowClosed for every window it closes after Escape too.
void endPlayback()
{
    if (movie != nullptr) {
        stopSounds(movie->sounds);
    }
    // freeglut would call it once more with no window left.
    glutIdleFunc(nullptr);
}

void keyboard(unsigned char key, int, int)
{
    if (key == kEscape) {
        endPlayback();
        if (gameModeEntered) {
            glutLeaveGameMode();
            gameModeEntered = false;
        }
        glutLeaveMainLoop();
        return;
    }
    glutPostRedisplay();
}

// The window manager's close button. freeglut destroys the window itself and then
// returns from the loop; but a full-screen window closed that way it destroys a
// second time in the loop's next turn, so the player must not go back there: it
// leaves the full-screen mode and ends here, the sound stopped first as on Escape.
void windowClosed()
{
    endPlayback();
    if (gameModeEntered) {
        gameModeEntered = false;
        glutLeaveGameMode();
        std::fflush(nullptr);
        std::_Exit(0);
    }
}

void runEventLoop()
{
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_GLUTMAINLOOP_RETURNS);
    glutCloseFunc(windowClosed);
    glutMainLoop();
}

void reshape(int w, int h)
{
    glViewport(0, 0, w, h);
    // A minimised window has no height: its aspect would put infinity or NaN into the
    // projection, so the last good projection and fields of view stay.
    if (w <= 0 || h <= 0) {
        return;
    }
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60.0, double(w) / double(h), 1.0, 100.0);
    glMatrixMode(GL_MODELVIEW);
    fovY = kFovYRadians;
    fovX = float(double(w) * 60.0 / double(h) / 180.0 * kPi);
}

void drawFloorQuad()
{
    const GLfloat specular[] = {1.0f, 1.0f, 1.0f, 0.15f};
    const GLfloat emission[] = {1.0f, 0.0f, 0.0f, 1.0f};
    const GLfloat diffuse[] = {1.0f, 1.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT, GL_SHININESS, 100.0f);
    glMaterialfv(GL_FRONT, GL_EMISSION, emission);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    glPushMatrix();
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 1.0f, 0.0f);
    glVertex3f(6.0f, 0.0f, 6.0f);
    glVertex3f(6.0f, 0.0f, -6.0f);
    glVertex3f(-6.0f, 0.0f, -6.0f);
    glVertex3f(-6.0f, 0.0f, 6.0f);
    glEnd();
    glPopMatrix();
}

void startWorld(const char* movieName)
{
    initGL();

    buildParticleTexture();
    initPhysics();
    addGroundPlane();
    getCollisionSpace();
    loadSkyTexture();
    {
        const LoadingFile loading(kHeightMapFile);
        loadTerrain(kHeightMapFile, terrain);
        terrain.buildMesh();
    }

    std::printf(".");
    std::fflush(stdout);

    movie = loadMovie(movieName);

    std::printf("\nLoading music file...\n");
    std::fflush(stdout);
    initSound(movie->sounds);
}

int main(int argc, char** argv)
{
    installOutOfMemoryExit();
    const char* movieName = argc >= 2 ? argv[1] : kDefaultMovie;

    gameModeEntered = openWindow(argc, argv);

    glutDisplayFunc(display);
    glutIdleFunc(idle);
    glutKeyboardFunc(keyboard);
    glutReshapeFunc(reshape);

    startWorld(movieName);

    timer.start();
    glutSetCursor(GLUT_CURSOR_NONE);
    runEventLoop();
    std::fflush(stdout);
    return 0;
}
