// The movie's sounds: loaded once at start-up, each started once when the movie time
// passes its start time, never stopped.
#pragma once

#include <vector>

struct Sound;

// Checks and starts the sound layer, then loads every sound in list order. Returns
// silently, loading nothing, when there is no audio output. Ends the process (exit
// code 1) on a layer failure.
void initSound(const std::vector<Sound*>& sounds);
// Starts, in list order, every loaded sound not yet played whose start time is before
// the movie time t.
void updateSounds(const std::vector<Sound*>& sounds, float t);

// Stops every sound and closes the sound layer, its thread with it; the sounds keep
// no sample, so none starts again.
void stopSounds(const std::vector<Sound*>& sounds);

// Ends the process when the file does not load.
void loadSound(Sound& sound);
void playSound(Sound& sound);

// Prints a marker line; nothing registers it.
void orderCallback();

// How the sound layer reads sound files, on the C standard I/O functions; the handle
// is the FILE*.
void* soundFileOpen(const char* name);
void soundFileClose(void* handle);
int soundFileRead(void* buffer, int size, void* handle);
int soundFileSeek(void* handle, int position, signed char mode);
int soundFileTell(void* handle);
