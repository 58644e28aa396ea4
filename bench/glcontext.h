// A GL context for the benchmarks: a double-buffered GLUT window with depth and
// stencil on the running X display (under xvfb-run where there is none).
#pragma once

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>

// Makes the window on the first call and keeps it current; later calls do nothing,
// whatever size they ask for. Ends the process when there is no display.
inline void ensureBenchGLContext(int width, int height)
{
    static bool made = false;
    if (made) {
        return;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "The benchmarks need an X display (run them under xvfb-run)\n");
        std::exit(2);
    }
    int argc = 1;
    char name[] = "brick_bench";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowPosition(0, 0);
    glutInitWindowSize(width, height);
    glutCreateWindow("brick_bench");
    glViewport(0, 0, width, height);
    made = true;
}
