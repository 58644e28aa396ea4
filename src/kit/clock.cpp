#include "kit/clock.h"

#include <chrono>

int clockMilliseconds()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    return int(ms % 1000);
}
