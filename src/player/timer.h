// The clock turned into a clamped frame step and the movie time.
#pragma once

#include <vector>

struct Sequence;

struct Timer {
    long long currentMs = 0;   // the clock at the last tick
    long long previousMs = 0;  // the clock at the tick before
    long long startMs = 0;     // the clock when the timer was started
    // Step of the last tick in seconds: at most 0.1; a step of 0 or less counts as
    // 0.01, and a step of a few milliseconds stays as it is.
    float dt = 0.0f;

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
