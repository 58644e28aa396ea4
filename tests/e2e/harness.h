// End-to-end harness: private X servers, the real player binary, its console
// output, keys, screenshots and exit codes.
//
// Typical use:
//   e2e::XServer server(e2e::ServerKind::Xvfb);
//   e2e::Player player(server, {workDir, {"movie.xmo"}});
//   ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
//   e2e::Image shot = server.screenshot();
//   EXPECT_EQ(shot.at(400, 300), (e2e::Rgb{0, 0, 0}));
//   server.key("Escape");
//   EXPECT_EQ(player.waitForExit(), 0);
// Everything started is stopped by the destructors, also when a test fails.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Duration = std::chrono::milliseconds;
// Limits are for what should come at once on an idle machine; they are generous
// because the machine may be busy, and every limit is stretched by timeScale().
inline constexpr Duration kTimeout{20000};

// How much slower than a plain build on an idle machine things may run here: the
// sanitizer build's players run several times slower. BRICK_E2E_TIME_SCALE (a
// number, 1 or more) overrides it.
double timeScale();
// `limit` stretched by timeScale().
Duration scaled(Duration limit);

// Polls `condition` until it holds or the scaled `timeout` passes; true if it held.
// Every limit of this harness is a limit of this function, so every one is scaled.
bool waitUntil(const std::function<bool()>& condition, Duration timeout = kTimeout);

std::string readFile(const std::string& path);

// A fresh directory in the test folder, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Copies `source` into the directory, as `name` when given.
    void copyIn(const std::string& source, const std::string& name = "") const;

private:
    std::string path_;
};

// A fresh folder holding the world images every start reads (flat, grey and black)
// and a movie, for a player started in it through PlayerOptions::workDir.
struct Stage {
    TempDir dir;

    Stage(const std::string& movieName, const std::string& movie);
};

struct ProcessOptions {
    std::vector<std::string> argv;  // argv[0] is the program, looked up in PATH
    std::string workDir;            // empty: the current one
    std::vector<std::pair<std::string, std::string>> env;  // set on top of ours
    std::string stdoutPath;         // empty: /dev/null
    std::string stderrPath;         // empty: /dev/null
    int fd3 = -1;                   // handed to the child as descriptor 3
    // The child's address-space limit (RLIMIT_AS) in bytes; 0: none.
    unsigned long long addressSpaceLimit = 0;
};

// A child process; terminated (then killed) at destruction if still running.
class Process {
public:
    explicit Process(const ProcessOptions& options);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // Exit code, 128 + signal number when killed by a signal, none on timeout.
    std::optional<int> waitForExit(Duration timeout = kTimeout);
    // SIGTERM, then SIGKILL when it does not end in time; reaps the child.
    void stop();

private:
    bool reap(bool block);

    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Absolute path of `program` in PATH, empty when there is none.
std::string findInPath(const std::string& program);

// The player binary the tests start: BRICK_E2E_PLAYER when set, else this build's.
std::string playerBinary();
// True when that binary is built with AddressSanitizer, whose shadow memory takes
// terabytes of address space: no address-space limit leaves it room to start.
bool playerIsSanitized();
// Why a test that limits the player's address space skips such a player.
constexpr const char* kSanitizedPlayerTakesNoAddressLimit =
    "the player is built with AddressSanitizer, whose shadow memory takes terabytes of address space: "
    "under an address-space limit it cannot start";

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
};
inline constexpr Rgb kBlack{0, 0, 0};
// The servers' root: what a window shows where nothing has drawn.
inline constexpr Rgb kRootWhite{255, 255, 255};
std::ostream& operator<<(std::ostream& os, const Rgb& c);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool covers(const Rect& o) const;
    bool operator==(const Rect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};
std::ostream& operator<<(std::ostream& os, const Rect& r);

// Each channel within the tolerance.
bool near(const Rgb& a, const Rgb& b, int tolerance);

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

// Where the player's view from eye towards target (up +y, 60 degrees high, the
// window's aspect) shows a world point, in screen pixels from the top left.
std::pair<int, int> screenPoint(const Rect& window, const Point3& eye, const Point3& target, const Point3& world);

class Image {
public:
    Image() = default;
    Image(int width, int height, std::vector<std::uint8_t> rgb);
    static Image readPpm(const std::string& path);  // binary P6
    // Any picture file ImageMagick reads, stretched to width x height by taking the
    // nearest pixel, as the player's textures sample it.
    static Image readScaled(const std::string& path, int width, int height);
    void writePpm(const std::string& path) const;
    // Keeps the picture for a failure message: a PNG (a PPM where it cannot be
    // converted) in the folder "e2e-pictures" of the test's working directory, named
    // after the running test and `label`. Gives its path.
    std::string keep(const std::string& label) const;

    int width() const { return width_; }
    int height() const { return height_; }
    Rect bounds() const { return {0, 0, width_, height_}; }
    Rgb at(int x, int y) const;  // (0, 0) is the top left; throws outside
    // Pixels of `area` (clipped to the image) with a channel more than
    // `tolerance` away from `colour`; the first one in `first` when given.
    long countOther(const Rect& area, Rgb colour, int tolerance = 0,
                    std::pair<int, int>* first = nullptr) const;

private:
    int width_ = 0, height_ = 0;
    std::vector<std::uint8_t> rgb_;
};

struct Window {
    std::string id;  // as X prints it, "0x200002"
    std::string name;
    Rect rect;       // absolute, in root coordinates
    bool viewable = false;
};
std::ostream& operator<<(std::ostream& os, const Window& w);

struct VideoMode {
    int width = 0, height = 0;
    double refreshHz = 0;
};
std::ostream& operator<<(std::ostream& os, const VideoMode& m);

enum class ServerKind {
    Xvfb,       // no video-mode extension: full-screen game mode is impossible
    XorgDummy,  // dummy driver with an 800x600 85 Hz mode, starts at 1024x768
};
const char* name(ServerKind kind);

// A private X server on a display number the server picks itself.
class XServer {
public:
    // Why the server cannot be tried here (its binary is missing), or none.
    static std::optional<std::string> unavailable(ServerKind kind);

    // Starts the server and waits until it answers; throws std::runtime_error
    // with the server's log when it does not.
    explicit XServer(ServerKind kind, Duration timeout = Duration(30000));
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    ServerKind kind() const { return kind_; }
    const std::string& display() const { return display_; }  // ":N"
    std::string log() const;

    // Runs an X client on this display to completion and returns its stdout;
    // throws when it fails or times out.
    std::string run(std::vector<std::string> argv, Duration timeout = kTimeout) const;

    Rect screen() const;  // root window size
    // Current video mode; none when the server lacks XFree86-VidMode.
    std::optional<VideoMode> videoMode() const;
    std::vector<Window> topLevelWindows() const;
    // First viewable top-level window; none on timeout.
    std::optional<Window> waitForWindow(Duration timeout = kTimeout) const;
    // The player's window once it covers the screen and the player has drawn `frames`
    // frames at that size: it first maps at 800 x 600 and then goes full screen, and a
    // frame drawn before it took the new size fills only part of it. None on timeout.
    // `looked`, when given, is called after each look at the watched window that finds
    // too few frames among every drawing made before the look: a test draws between
    // the looks.
    std::optional<Window> waitForFullScreenWindow(Duration timeout = kTimeout, int frames = 1,
                                                  const std::function<void()>& looked = {}) const;
    // The whole root window, read from the server, which draws a frame in one request
    // and answers between requests: the picture is of one frame. A few milliseconds.
    Image screenshot() const;
    // Polls screenshots until `area` is all `colour`; the last one in `last`.
    bool waitForColour(const Rect& area, Rgb colour, Duration timeout = kTimeout,
                       Image* last = nullptr) const;
    // Sends the window what a window manager's close button sends (WM_DELETE_WINDOW).
    void pressCloseButton(const Window& window) const;
    // Presses and releases keys in turn; xdotool names: "Escape", "a", "space".
    void key(const std::string& keysym) const { keys({keysym}); }
    void keys(const std::vector<std::string>& keysyms) const;

private:
    class Connection;

    ServerKind kind_;
    TempDir dir_;
    std::string logPath_;
    std::string display_;
    std::optional<Process> process_;
    // The harness's own client; closed before the server stops.
    std::unique_ptr<Connection> connection_;
    mutable int files_ = 0;
};

struct PlayerOptions {
    std::string workDir;            // empty: a fresh directory holding `files`
    // Copied into the fresh directory: the source path, then the name there.
    std::vector<std::pair<std::string, std::string>> files;
    // The height map, ground and sky every start reads: flat, grey and black.
    bool worldImages = true;
    std::vector<std::string> args;  // after the program name
    std::vector<std::pair<std::string, std::string>> env;
    unsigned long long addressSpaceLimit = 0;  // bytes; 0: none
};

// The player binary on `server`, its output captured to files.
class Player {
public:
    explicit Player(const XServer& server, PlayerOptions options = {});

    std::string out() const;
    std::string err() const;
    // True once stdout contains `text`; false on timeout or when the player
    // ends without writing it.
    bool waitForOutput(const std::string& text, Duration timeout = kTimeout);
    bool running() { return process_->running(); }
    pid_t pid() const { return process_->pid(); }
    std::optional<int> waitForExit(Duration timeout = kTimeout)
    {
        return process_->waitForExit(timeout);
    }
    // The most address space the running player has had, in bytes (VmPeak).
    unsigned long long peakAddressSpace() const;
    // Both streams, for failure messages.
    std::string describe();

private:
    TempDir dir_;
    std::optional<Process> process_;
};

// The environment a memory-limit test starts the player with: sounds load on SDL's
// silent stand-in device, wherever the test runs.
inline const std::pair<std::string, std::string> kSilentAudio{"SDL_AUDIODRIVER", "dummy"};

// The most address space the player takes to play an empty movie on `server` with
// kSilentAudio, up to a few frames drawn at the full screen's size: what a
// memory-limit test adds its room to, measured on this machine (it grows with the
// number of cores, one drawing thread each). From run to run it varies by some 25 MB,
// which the room must absorb both ways. Throws when that player does not play and
// end on Escape with code 0.
unsigned long long playingAddressSpace(const XServer& server);

}  // namespace e2e
