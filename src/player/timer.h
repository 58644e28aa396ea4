// Wall-clock time turned into a clamped frame step and the movie time.
#pragma once

#include <vector>

struct Sequence;

struct Timer {
    int currentMs = 0;   // millisecond part of the clock at the last tick
    int previousMs = 0;  // the same at the tick before
    int startMs = 0;     // the same when the timer was started
    int seconds = 0;     // one for every tick at which the millisecond part went down
    float dt = 0.0f;     // step of the last tick, 0.01 to 0.1 seconds

    // Reads the clock once.
    void tick();
    // Same as tick, with the clock's millisecond part given.
    void tickAt(int clockMs);
    void start();
    float deltaTime() const { return dt; }
    float elapsed() const;
};

// The sequence playing at movie time t and the local time in it. Past the end, and on
// a boundary, the last sequence plays. An empty list gives no sequence and local t.
void findSequenceAt(const std::vector<Sequence*>& sequences, float t, Sequence*& sequence, float& local);
