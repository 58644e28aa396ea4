#include "support/testsupport.h"

#include <GL/glut.h>

#include <cstdlib>
#include <cstdio>

void ensureGLContext(int width, int height)
{
    static bool made = false;
    if (made) {
        return;
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::fprintf(stderr, "GL tests need an X display (run them under xvfb-run)\n");
        std::exit(2);
    }
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(width, height);
    glutCreateWindow("tests");
    made = true;
}

std::string fixturePath(const std::string& name) { return std::string(BRICK_FIXTURES) + "/" + name; }

std::string escapedForRegex(const std::string& text)
{
    std::string escaped;
    for (char ch : text) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) {
            escaped += '\\';
        }
        escaped += ch;
    }
    return escaped;
}
