// Files and names that no reader may trust, made afresh in a folder of their own:
// image-library coder prefixes, a device, a directory, a fifo, a cut JPEG, a BMP that
// claims more pixels than any reader allocates and TXF fonts whose headers lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct HostileName {
    const char* name = "";
    std::string path;
};

// The folder and what is in it are removed at destruction.
class HostileFiles {
public:
    // A fresh folder, or the one given, made afresh: a death test's child process,
    // which runs the test again, then sees the names its parent expects.
    explicit HostileFiles(const std::string& folder = "");
    ~HostileFiles();
    HostileFiles(const HostileFiles&) = delete;
    HostileFiles& operator=(const HostileFiles&) = delete;

    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

    // Names that would choose one of the image library's coders; no such file exists.
    std::vector<HostileName> coderNames() const;
    // A device, a directory and a fifo: every reader refuses them like a missing file.
    std::vector<HostileName> specialFiles() const;
    // Both of the above.
    std::vector<HostileName> unopenable() const;
    // Regular files that no image reader may decode.
    std::vector<HostileName> badImages() const;
    // Regular files that no font reader may load.
    std::vector<HostileName> badFonts() const;
    // The one that "ephemeral:" would delete; it must outlive every reader.
    std::string victim() const { return path("victim.png"); }
    // A whole JPEG and the same cut halfway through its pixel data.
    std::string wholeJpeg() const { return path("whole.jpg"); }
    std::string cutJpeg() const { return path("cut.jpg"); }

private:
    std::string folder_;
};

// A 24-bit Windows bitmap of the given sides, whatever the pixel bytes that follow.
std::vector<unsigned char> bmpBytes(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes);

// A little-endian TXF header of one-byte texels, padded with zeros to `length` bytes.
std::vector<unsigned char> txfHeader(unsigned width, unsigned height, unsigned glyphs, std::size_t length);

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes);
