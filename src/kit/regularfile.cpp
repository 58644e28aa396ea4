#include "kit/regularfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

FILE* openRegularFile(const char* name, const char* mode)
{
    if (name == nullptr || mode == nullptr) {
        return nullptr;
    }
    // Checked before opening, since opening a device can act, and again on what was
    // opened, since the name may have changed in between.
    struct stat byName {};
    if (::stat(name, &byName) != 0) {
        return nullptr;
    }
    if (!S_ISREG(byName.st_mode)) {
        errno = ENOENT;
        return nullptr;
    }
    // Non-blocking, so a fifo put in place after the check does not hang the open.
    const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        errno = ENOENT;
        return nullptr;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        ::close(fd);
    }
    return file;
}

long long regularFileLength(FILE* file)
{
    struct stat status {};
    if (file == nullptr || ::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    return static_cast<long long>(status.st_size);
}

bool readRegularFile(const char* name, std::vector<unsigned char>& out, std::size_t maxBytes)
{
    FILE* file = openRegularFile(name, "rb");
    if (file == nullptr) {
        return false;
    }
    const long long length = regularFileLength(file);
    if (length < 0 || static_cast<unsigned long long>(length) > maxBytes) {
        std::fclose(file);
        return false;
    }
    std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
    const std::size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    // A file that grew or shrank while read is not the one that was measured.
    const bool whole = got == bytes.size() && std::fgetc(file) == EOF && !std::ferror(file);
    std::fclose(file);
    if (!whole) {
        return false;
    }
    out = std::move(bytes);
    return true;
}

std::string regularFileKey(const char* name)
{
    struct stat status {};
    if (name != nullptr && ::stat(name, &status) == 0 && S_ISREG(status.st_mode)) {
        return "file " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    }
    return std::string("name ") + (name != nullptr ? name : "");
}
