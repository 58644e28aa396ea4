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

// Running out of memory is never a signal: the process ends with "Out of memory" and,
// while a file is being loaded, " while loading " and its name on the error stream,
// and exit code 1. Allocates nothing; for the allocators that report a failure to
// their caller.
[[noreturn]] void outOfMemoryExit();

// Makes operator new end the process through outOfMemoryExit when it finds no memory.
void installOutOfMemoryExit();

// While it lives, names the file being loaded in the out-of-memory message. Loads
// nest: the outer name comes back when the inner load ends. The name is not copied.
class LoadingFile {
public:
    explicit LoadingFile(const char* name);
    ~LoadingFile();
    LoadingFile(const LoadingFile&) = delete;
    LoadingFile& operator=(const LoadingFile&) = delete;

private:
    const char* outer = nullptr;
};
