/*
 * Builds the fixture folder. BMP and TXF headers are assembled byte by byte, and a PNG and a JPEG
 * are made with Magick++. The constructor writes these, cut or lying versions of them, a fifo, a
 * directory and a script file into the folder. The list methods return name and path pairs into
 * that folder, plus fixed coder names and /dev/zero, for tests to loop over. The destructor
 * removes the folder.
 */
#include "support/hostilefiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <Magick++.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/testsupport.h"

namespace {

// Writes the low `bytes` bytes of value, lowest first: 54 over four bytes gives 0x36, 0, 0, 0.
void putLittle(std::vector<unsigned char>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

}  // namespace

std::vector<unsigned char> bmpBytes(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes)
{
    // 14 bytes of file header and 40 of info header. The sides are never checked against
    // pixelBytes, so huge.bmp claims 100000 x 100000 pixels yet carries 4096 bytes of 0x80.
    constexpr std::uint32_t kHeaderBytes = 54;
    std::vector<unsigned char> out = {'B', 'M'};
    putLittle(out, static_cast<std::uint32_t>(kHeaderBytes + pixelBytes), 4);
    putLittle(out, 0, 4);
    putLittle(out, kHeaderBytes, 4);
    putLittle(out, 40, 4);
    putLittle(out, width, 4);
    putLittle(out, height, 4);
    putLittle(out, 1, 2);   // planes
    putLittle(out, 24, 2);  // bits a pixel
    putLittle(out, 0, 4);   // no compression
    putLittle(out, 0, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 2835, 4);
    putLittle(out, 0, 4);
    putLittle(out, 0, 4);
    out.resize(out.size() + pixelBytes, 0x80);
    return out;
}

namespace {

std::vector<unsigned char> jpegBytes()
{
    // A gradient, so that the pixel data takes more than a few bytes.
    Magick::Image image;
    image.read(Magick::Geometry(64, 64), "gradient:orange-navy");
    image.magick("JPEG");
    Magick::Blob blob;
    image.write(&blob);
    const auto* data = static_cast<const unsigned char*>(blob.data());
    return std::vector<unsigned char>(data, data + blob.length());
}

std::vector<unsigned char> pngBytes()
{
    Magick::Image image(Magick::Geometry(2, 2), Magick::Color("blue"));
    image.magick("PNG");
    Magick::Blob blob;
    image.write(&blob);
    const auto* data = static_cast<const unsigned char*>(blob.data());
    return std::vector<unsigned char>(data, data + blob.length());
}

}  // namespace

std::vector<unsigned char> txfHeader(unsigned width, unsigned height, unsigned glyphs, std::size_t length)
{
    std::vector<unsigned char> out = {0xff, 't', 'x', 'f'};
    putLittle(out, 0x12345678, 4);
    putLittle(out, 0, 4);  // one byte a texel
    putLittle(out, width, 4);
    putLittle(out, height, 4);
    putLittle(out, 10, 4);  // ascent
    putLittle(out, 2, 4);   // descent
    putLittle(out, glyphs, 4);
    // Pads with zeros up to length; a length under the 32 header bytes cuts the header short.
    out.resize(length, 0);
    return out;
}

void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // Truncation lets a second run of the constructor on the same folder replace earlier files. A
    // failed open or write leaves the stream bad and throws.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

HostileFiles::HostileFiles(const std::string& folder)
{
    if (folder.empty()) {
        std::string pattern = testFolder() + "/hostileXXXXXX";
        // mkdtemp replaces the six X's in place through the string's writable data() and creates
        // the folder under that name.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder for hostile files");
        }
        folder_ = pattern;
    } else {
        std::filesystem::create_directories(folder);
        folder_ = folder;
    }
    // Must come before pngBytes and jpegBytes use the library.
    Magick::InitializeMagick(nullptr);
    // An existing fifo is accepted, so a death test's child that builds the same folder again does
    // not throw.
    if (mkfifo(path("fifo").c_str(), 0600) != 0 && errno != EEXIST) {
        throw std::runtime_error("cannot make a fifo");
    }
    std::filesystem::create_directory(path("folder.png"));
    writeBytes(victim(), pngBytes());
    const std::vector<unsigned char> jpeg = jpegBytes();
    writeBytes(wholeJpeg(), jpeg);
    // Halfway between the start of the scan and the end of the file.
    std::size_t scan = 0;
    // Finds the first 0xFF 0xDA pair. With none, scan stops at size - 1 and the cut keeps almost
    // the whole file. For a 2000-byte JPEG with the pair at 600, cut.jpg keeps 1300 bytes.
    while (scan + 1 < jpeg.size() && !(jpeg[scan] == 0xff && jpeg[scan + 1] == 0xda)) {
        ++scan;
    }
    writeBytes(cutJpeg(), std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + (scan + jpeg.size()) / 2));
    writeBytes(path("header-cut.jpg"), std::vector<unsigned char>(jpeg.begin(), jpeg.begin() + 40));
    writeBytes(path("huge.bmp"), bmpBytes(100000, 100000, 4096));
    // 44 bytes: the header and one glyph, then nothing of the texture it claims.
    writeBytes(path("hugetexture.txf"), txfHeader(65536, 65536, 1, 44));
    writeBytes(path("manyglyphs.txf"), txfHeader(64, 64, 0x80000000u, 64));
    // A movie that is also an image-library script, named through the script coder.
    std::ofstream(path("script.xmo")) << "<?xml version=\"1.0\"?>\n<image><read filename=\"rose:\"/>"
                                         "<write filename=\"" << path("written.png") << "\"/></image>\n";
}

HostileFiles::~HostileFiles()
{
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(folder_, ignored);
}

std::vector<HostileName> HostileFiles::coderNames() const
{
    return {
        {"text coder", "text:/proc/version"},
        {"script coder on a file that is one", "msl:" + path("script.xmo")},
        {"built-in rose picture", "rose:"},
        {"solid colour", "xc:red"},
        {"built-in pattern", "pattern:checkerboard"},
        {"read-then-delete coder", "ephemeral:" + victim()},
    };
}

std::vector<HostileName> HostileFiles::specialFiles() const
{
    return {
        {"device", "/dev/zero"},
        {"directory", path("folder.png")},
        {"fifo", path("fifo")},
    };
}

std::vector<HostileName> HostileFiles::unopenable() const
{
    // Coder names come first, then special files: six rows, then three.
    std::vector<HostileName> rows = coderNames();
    for (const HostileName& row : specialFiles()) {
        rows.push_back(row);
    }
    return rows;
}

std::vector<HostileName> HostileFiles::badImages() const
{
    return {
        {"JPEG cut inside its header", path("header-cut.jpg")},
        {"BMP claiming 100000 x 100000", path("huge.bmp")},
        {"TXF font", path("hugetexture.txf")},
    };
}

std::vector<HostileName> HostileFiles::badFonts() const
{
    // The PNG victim is a file that is an image but not a font.
    return {
        {"TXF claiming a 65536 x 65536 texture in 44 bytes", path("hugetexture.txf")},
        {"TXF claiming 2^31 glyphs in 64 bytes", path("manyglyphs.txf")},
        {"image", victim()},
    };
}
