#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <GL/glut.h>
#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

// A busy machine may start the server late, or a server may be between sessions.
constexpr std::chrono::seconds kDisplayPatience{10};
constexpr std::chrono::milliseconds kDisplayRetry{100};

// Why no connection to `display` could be made, as far as its socket tells.
std::string whyNoConnection(const std::string& display)
{
    const std::size_t colon = display.rfind(':');
    const std::string host = colon == std::string::npos ? "" : display.substr(0, colon);
    if (colon == std::string::npos || (!host.empty() && host != "unix")) {
        return "the server did not accept the connection";
    }
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    const std::string path = "/tmp/.X11-unix/X" + number;
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) {
        return std::string("no socket: ") + std::strerror(errno);
    }
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    const int error = errno;
    close(fd);
    if (!connected) {
        return path + ": " + std::strerror(error);
    }
    return "the server at " + path + " accepted the socket but refused the session";
}

}  // namespace

void ensureGLContext(int width, int height)
{
    static bool made = false;
    if (made) {
        return;
    }
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) {
        std::fprintf(stderr, "GL tests need an X display (run them under xvfb-run)\n");
        std::exit(2);
    }
    // Held until GLUT has its own connection, so a server that resets when its last
    // client leaves cannot do so in between.
    Display* held = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + kDisplayPatience;
    while ((held = XOpenDisplay(display)) == nullptr) {
        if (std::chrono::steady_clock::now() >= deadline) {
            std::fprintf(stderr, "GL tests could not open display '%s' within %lld s: %s\n", display,
                         static_cast<long long>(kDisplayPatience.count()), whyNoConnection(display).c_str());
            std::exit(2);
        }
        std::this_thread::sleep_for(kDisplayRetry);
    }
    int argc = 1;
    char name[] = "tests";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH | GLUT_STENCIL);
    glutInitWindowSize(width, height);
    glutCreateWindow("tests");
    XCloseDisplay(held);
    made = true;
}

namespace {

// Names the folder for the death tests' children that start the binary afresh.
constexpr const char* kFolderVariable = "BRICK_TEST_FOLDER";

struct ProcessFolder {
    std::string path;
    // The process that made the folder and removes it; 0 in a death test's child.
    pid_t owner = 0;
};

ProcessFolder makeProcessFolder()
{
    ProcessFolder folder;
    const char* inherited = std::getenv(kFolderVariable);
    std::error_code ignored;
    if (inherited != nullptr && std::filesystem::is_directory(inherited, ignored)) {
        folder.path = inherited;
    } else {
        std::string pattern = testing::TempDir() + "brick-tests-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::fprintf(stderr, "Tests could not make a folder %s: %s\n", pattern.c_str(), std::strerror(errno));
            std::exit(2);
        }
        folder.path = pattern;
        folder.owner = getpid();
        setenv(kFolderVariable, folder.path.c_str(), 1);
    }
    setenv("TMPDIR", folder.path.c_str(), 1);
    setenv("TEST_TMPDIR", folder.path.c_str(), 1);
    return folder;
}

// Never destroyed: the exit handler that removes the folder may run after static
// objects are gone.
const ProcessFolder& processFolder()
{
    static const ProcessFolder& folder = *new ProcessFolder(makeProcessFolder());
    return folder;
}

void removeProcessFolder()
{
    // A forked death test's child runs its parent's exit handlers too.
    if (getpid() == processFolder().owner) {
        std::error_code ignored;
        std::filesystem::remove_all(processFolder().path, ignored);
    }
}

// Before the first test, so that no child of a death test makes a folder of its own.
const bool folderMade = [] {
    if (processFolder().owner != 0) {
        std::atexit(removeProcessFolder);
    }
    return true;
}();

}  // namespace

const std::string& testFolder() { return processFolder().path; }

std::string tempFilePath(const std::string& name) { return testFolder() + "/" + name; }

std::string writeTempFile(const std::string& name, const std::string& text)
{
    const std::string path = tempFilePath(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string fixturePath(const std::string& name) { return std::string(BRICK_FIXTURES) + "/" + name; }

std::string escapedForRegex(const std::string& text)
{
    std::string escaped;
    for (char ch : text) {
        if (std::string("\\^$.|?*+()[]{}").find(ch) != std::string::npos) {
            escaped += '\\';
        }
        escaped += ch;
    }
    return escaped;
}
