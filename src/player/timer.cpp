#include "player/timer.h"

#include "kit/clock.h"
#include "movie/records.h"

namespace {
constexpr float kLongestStep = 0.1f;
constexpr float kShortestStep = 0.01f;
}

void Timer::tick() { tickAt(clockMilliseconds()); }

void Timer::tickAt(int clockMs)
{
    previousMs = currentMs;
    currentMs = clockMs;
    const int d = currentMs - previousMs;
    // Only the millisecond part is read, so whole seconds come from its wrap.
    if (currentMs < previousMs) {
        seconds += 1;
        dt = float(d + 1000);
    } else {
        dt = float(d);
    }
    dt = dt / 1000.0f;
    if (dt > kLongestStep) {
        dt = kLongestStep;
    }
    if (!(dt > 0.0f)) {
        dt = kShortestStep;
    }
}

void Timer::start()
{
    tick();
    startMs = currentMs;
}

float Timer::elapsed() const
{
    const float sum = float(seconds) + float(currentMs) / 1000.0f;
    return sum - float(startMs) / 1000.0f;
}

void findSequenceAt(const std::vector<Sequence*>& sequences, float t, Sequence*& sequence, float& local)
{
    float total = 0.0f;
    for (Sequence* s : sequences) {
        if (total < t && t < total + s->duration) {
            sequence = s;
            local = t - total;
            return;
        }
        total = total + s->duration;
    }
    sequence = sequences.empty() ? nullptr : sequences.back();
    local = t - total;
}
