// The one way a process ends on an error, so every fatal path is visible and testable.
#pragma once

#include <cstdio>

// Writes the message to the stream, flushes both standard streams and exits with the code.
[[noreturn]] void fatalExit(FILE* stream, int code, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A loader invariant that holds in every build: on failure it writes the condition
// text and the source file's name on the error stream and ends with exit code 3.
#define REQUIRE_THAT(condition, sourceName)                                                     \
    do {                                                                                         \
        if (!(condition)) {                                                                      \
            fatalExit(stderr, 3, "Assertion failed: %s, file %s, line %d\n", #condition,          \
                      sourceName, __LINE__);                                                     \
        }                                                                                        \
    } while (0)
