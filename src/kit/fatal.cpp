#include "kit/fatal.h"

#include <cstdarg>
#include <cstdlib>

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
