// The frame clock.
#pragma once

// Milliseconds on a clock that only goes forward, from an arbitrary start: setting
// the wall clock, or a suspended process, never moves it back.
long long clockMilliseconds();
