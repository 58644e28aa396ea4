// The millisecond wall clock.
#pragma once

// Millisecond part (0-999) of the current wall-clock time.
int clockMilliseconds();
