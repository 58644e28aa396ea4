// Start-up and the window-system callbacks.
#pragma once

void initGL();
void idle();
// Escape stops the sound and leaves the event loop; any other key asks for a redisplay.
void keyboard(unsigned char key, int x, int y);
void reshape(int w, int h);
void drawFloorQuad();
// Start-up once the window is open: renderer, particles, physics, sky, terrain, the
// movie and its sounds; the frame timer is not started.
void startWorld(const char* movieName);

// The window system's event loop, until Escape or the window manager's close button
// ends it; the sound is stopped and the window closed when it returns.
void runEventLoop();

// Opens the 800x600 full-screen mode, or an ordinary full-screen window where the
// system cannot give that mode; true when the full-screen mode was entered.
bool openWindow(int& argc, char** argv);
