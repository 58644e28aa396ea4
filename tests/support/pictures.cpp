/*
 * Keeps failing pictures as files. samePicture compares two RGBA readbacks pixel by pixel. On a
 * difference it flips both to top-down RGB, writes each as a PPM and turns it into a PNG by
 * spawning convert, dropping the PPM when that works. Files go under e2e-pictures in the working
 * directory, named after the running test.
 */
#include "support/pictures.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

// The process's own environment, passed on to the spawned child.
extern char** environ;

namespace {

// Runs `convert from to` with its output thrown away; true when it converted.
bool convertPicture(const std::string& from, const std::string& to)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string program = "convert";
    // argv takes char*, so the arguments are copied into strings whose data() is writable.
    std::string source = from;
    std::string target = to;
    char* argv[] = {program.data(), source.data(), target.data(), nullptr};
    pid_t pid = -1;
    // The p variant searches PATH for convert. A spawn failure, a failed wait, death by a signal
    // or a nonzero exit all give false.
    const int spawned = posix_spawnp(&pid, "convert", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Rows from the bottom, four bytes a pixel, to rows from the top, three a pixel.
std::vector<unsigned char> rgbFromTop(const std::vector<unsigned char>& rgba, int width, int height)
{
    std::vector<unsigned char> rgb;
    rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
    // GL's row 0 is the bottom, so output starts with the last input row. In a 2 x 2 picture the
    // first pixel read starts at byte (1 * 2 + 0) * 4 = 8, and alpha is dropped.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t i = (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4;
            rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
        }
    }
    return rgb;
}

}  // namespace

void writePpm(const std::string& path, int width, int height, const std::vector<unsigned char>& rgb)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

std::string keepPicture(const std::string& label, int width, int height, const std::vector<unsigned char>& rgb)
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test the name falls back to "picture".
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "picture";
    // Parameterised test names contain '/', which would otherwise put the file in a subfolder.
    std::replace(name.begin(), name.end(), '/', '-');
    const std::filesystem::path folder = std::filesystem::absolute("e2e-pictures");
    std::filesystem::create_directories(folder);
    const std::string stem = (folder / (name + "-" + label)).string();
    writePpm(stem + ".ppm", width, height, rgb);
    // When convert is missing or fails, the PPM is kept and its path is given.
    if (!convertPicture(stem + ".ppm", stem + ".png")) {
        return stem + ".ppm";
    }
    std::remove((stem + ".ppm").c_str());
    return stem + ".png";
}

testing::AssertionResult samePicture(const std::vector<unsigned char>& actual,
                                     const std::vector<unsigned char>& expected, int width, int height,
                                     const std::string& label)
{
    const std::size_t size = std::size_t(width) * std::size_t(height) * 4;
    // Both sizes are checked before comparing, so a short vector is reported rather than read
    // past.
    if (actual.size() != size || expected.size() != size) {
        return testing::AssertionFailure() << label << ": pictures of " << actual.size() << " and "
                                           << expected.size() << " bytes, not " << size;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < size; i += 4) {
        // A pixel counts once however many of its four bytes differ, alpha included.
        differing += !std::equal(&actual[i], &actual[i] + 4, &expected[i]);
    }
    if (differing == 0) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << label << ": " << differing << " pixels differ; the pictures: "
                                       << keepPicture(label + "-actual", width, height,
                                                      rgbFromTop(actual, width, height))
                                       << " and "
                                       << keepPicture(label + "-expected", width, height,
                                                      rgbFromTop(expected, width, height));
}
