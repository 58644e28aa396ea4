#include "kit/fatal.h"

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <new>

namespace {

// The name of the file being loaded, or none.
const char* loading = nullptr;

}  // namespace

void fatalExit(FILE* stream, int code, const char* format, ...)
{
    std::fflush(stdout);
    va_list args;
    va_start(args, format);
    std::vfprintf(stream, format, args);
    va_end(args);
    std::fflush(stream);
    std::fflush(stderr);
    std::exit(code);
}

void outOfMemoryExit()
{
    // What runs at exit may run out of memory too; the message is out by then. The
    // error stream is unbuffered, so writing to it allocates nothing.
    static std::atomic<bool> ending{false};
    if (ending.exchange(true)) {
        std::_Exit(1);
    }
    if (loading != nullptr) {
        fatalExit(stderr, 1, "Out of memory while loading %s\n", loading);
    }
    fatalExit(stderr, 1, "Out of memory\n");
}

void installOutOfMemoryExit() { std::set_new_handler(outOfMemoryExit); }

LoadingFile::LoadingFile(const char* name) : outer(loading) { loading = name; }

LoadingFile::~LoadingFile() { loading = outer; }
