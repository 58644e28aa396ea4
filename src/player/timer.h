// The clock turned into a clamped frame step and the movie time.
#pragma once

#include <vector>

struct Sequence;

struct Timer {
    long long currentMs = 0;   // the clock at the last tick
    long long previousMs = 0;  // the clock at the tick before
    long long startMs = 0;     // the clock when the timer was started
    float dt = 0.0f;           // step of the last tick, 0.01 to 0.1 seconds

    // Reads the clock once.
    void tick();
    // Same as tick, with the clock's reading in milliseconds given.
    void tickAt(long long clockMs);
    void start();
    float deltaTime() const { return dt; }
    // Seconds from the start to the last tick, however long any one step took.
    float elapsed() const;
};

// The sequence playing at movie time t, the one whose [start, start + duration) holds
// t, and the local time in it. Past the end the last sequence plays on, its local
// time counted from its own start. A sequence of duration 0 or less is never found
// inside the movie. An empty list gives no sequence and local t.
void findSequenceAt(const std::vector<Sequence*>& sequences, float t, Sequence*& sequence, float& local);
