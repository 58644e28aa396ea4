// Files read by name: regular files only. A device, fifo or directory could block,
// never end or act on being opened, so it is refused like a missing file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// std::fopen for reading ("r" or "rb"), null for a name that is no regular file; a
// fifo or device is never opened.
FILE* openRegularFile(const char* name, const char* mode);

// Byte length of an open regular file; -1 when it cannot be told.
long long regularFileLength(FILE* file);

// The whole regular file in `out`; false, with `out` untouched, when it cannot be
// opened or read or holds more than `maxBytes` bytes.
bool readRegularFile(const char* name, std::vector<unsigned char>& out, std::size_t maxBytes);

// One text for every name of one regular file ("a.png", "./a.png", a hard link), so
// that a cache keyed by it holds a file once however a movie spells its name; for a
// name that is no regular file, a text made of the name itself.
std::string regularFileKey(const char* name);
