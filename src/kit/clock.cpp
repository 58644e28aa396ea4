/*
 * Reads the steady clock's time since its epoch, truncated to whole milliseconds.
 */
#include "kit/clock.h"

#include <chrono>

long long clockMilliseconds()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count();
}
