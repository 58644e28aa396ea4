/*
 * Turns clock readings in milliseconds into a clamped frame step and the time since start, and
 * finds which sequence plays at a given movie time by adding up sequence durations in list order.
 */
#include "player/timer.h"

#include "kit/clock.h"
#include "movie/records.h"

namespace {
constexpr float kLongestStep = 0.1f;
constexpr float kShortestStep = 0.01f;
}

void Timer::tick() { tickAt(clockMilliseconds()); }

void Timer::tickAt(long long clockMs)
{
    previousMs = currentMs;
    currentMs = clockMs;
    dt = float(currentMs - previousMs) / 1000.0f;
    if (dt > kLongestStep) {
        dt = kLongestStep;
    }
    // Catches a step of zero or less, such as two ticks in the same millisecond or a clock that
    // went back, so dt always moves time forward.
    if (!(dt > 0.0f)) {
        dt = kShortestStep;
    }
}

void Timer::start()
{
    tick();
    startMs = currentMs;
}

float Timer::elapsed() const { return float(double(currentMs - startMs) / 1000.0); }

void findSequenceAt(const std::vector<Sequence*>& sequences, float t, Sequence*& sequence, float& local)
{
    float start = 0.0f;
    float lastStart = 0.0f;
    for (Sequence* s : sequences) {
        // Empty for a duration of 0 or less, so such a sequence is never found.
        if (start <= t && t < start + s->duration) {
            sequence = s;
            local = t - start;
            return;
        }
        lastStart = start;
        start = start + s->duration;
    }
    // Durations 2 and 3 with t = 7 give the second sequence, local 7 - 2 = 5, past its own
    // duration.
    sequence = sequences.empty() ? nullptr : sequences.back();
    local = t - lastStart;
}
