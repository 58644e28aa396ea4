/*
 * Runs the end-to-end checks' outside world: child processes, an X server, and the player under
 * test. Process forks and execs a program with its output sent to files and its environment merged
 * from the parent's, and keeps the exit code once reaped. XServer starts Xvfb or Xorg on a display
 * the server picks and reports through a pipe, then opens its own XCB connection for screenshots
 * and DAMAGE-based frame counting. It queries screens and windows and sends keys by running
 * xdpyinfo, xwininfo and xdotool with DISPLAY set. Player needs a running XServer for its display
 * and runs in a TempDir of copied fixtures. Every wait polls through waitUntil, whose limits grow
 * by timeScale.
 */
#include "e2e/harness.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/pictures.h"
#include "support/testsupport.h"

// The test binary's own environment, read before fork as the base of the child's environment.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Pause between two checks in waitUntil. Duration counts are passed to poll as milliseconds below,
// so this is 10 ms.
constexpr Duration kPoll{10};

// Each harness error is thrown as an exception, which GoogleTest reports as a failure of the
// running test.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Walks back from the end one newline more than `count`, because the first newline found ends the
// last line. For "a\nb\nc\n" and count 2, it finds newlines at 5, 3 and 1 and returns "b\nc\n".
// Text with too few newlines comes back whole.
std::string lastLines(const std::string& text, int count)
{
    std::size_t pos = text.size();
    for (int i = 0; i <= count && pos > 0; ++i) {
        pos = text.rfind('\n', pos - 1);
        if (pos == std::string::npos) {
            return text;
        }
    }
    return text.substr(pos + 1);
}

}  // namespace

// Computed once per process. An environment value of 1 or more wins. A missing value, one below 1,
// or text atof cannot read (0) falls back to the build's slowdown factor.
double timeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("BRICK_E2E_TIME_SCALE");
        const double given = text != nullptr ? std::atof(text) : 0.0;
        return given >= 1.0 ? given : double(BRICK_E2E_SLOWDOWN);
    }();
    return scale;
}

// Truncates toward zero: a limit of 3000 at a scale of 2.5 becomes 7500.
Duration scaled(Duration limit)
{
    return Duration(static_cast<Duration::rep>(double(limit.count()) * timeScale()));
}

// The condition runs at least once, even with a zero timeout, so Duration(0) means a single check.
// Its result is tested before the deadline, so a condition that becomes true on the last poll
// still counts. Side effects such as screenshots happen on every poll.
bool waitUntil(const std::function<bool()>& condition, Duration timeout)
{
    const auto deadline = Clock::now() + scaled(timeout);
    for (;;) {
        if (condition()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

// A missing or unreadable file gives an empty string rather than an error. Callers read output
// files that may not exist yet this way.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- TempDir

TempDir::TempDir()
{
    // mkdtemp rewrites the X's in place inside the string's buffer, so afterwards `pattern` holds
    // the name of the directory it made.
    std::string pattern = testFolder() + "/e2e-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        fail("mkdtemp " + pattern + ": " + std::strerror(errno));
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    // The error_code form never throws, so the destructor cannot throw even when files are already
    // gone.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void TempDir::copyIn(const std::string& source, const std::string& name) const
{
    // An empty name keeps the source's file name. An existing file of that name is replaced.
    const fs::path target = fs::path(path_) / (name.empty() ? fs::path(source).filename() : fs::path(name));
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

// ---- Process

std::string findInPath(const std::string& program)
{
    // A name containing a slash is taken as a path and only checked for execute permission.
    // Otherwise PATH entries are tried in order, an empty entry meaning the current directory.
    // Without PATH, /usr/bin and /bin are searched. An empty result means not found.
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0 ? program : "";
    }
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        // Requiring a regular file keeps an executable directory of the same name from matching.
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return "";
}

Process::Process(const ProcessOptions& options)
{
    if (options.argv.empty()) {
        fail("no program to start");
    }
    // Resolved before fork, so the child runs execve on a full path and does no PATH search of its
    // own.
    const std::string program = findInPath(options.argv[0]);
    if (program.empty()) {
        fail("program not found: " + options.argv[0]);
    }

    // Everything the child needs is built before fork: only async-signal-safe
    // calls may follow it.
    std::vector<std::string> envText;
    // Parent entries whose key also appears in options.env are dropped, and the option pairs are
    // appended after the rest. With DISPLAY=:0 in the parent and DISPLAY=:5 given, the child sees
    // only DISPLAY=:5.
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string key = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : options.env) {
            replaced = replaced || k == key;
        }
        if (!replaced) {
            envText.push_back(entry);
        }
    }
    for (const auto& [k, v] : options.env) {
        envText.push_back(k + "=" + v);
    }
    // The pointers refer into envText and argText. Both stay alive until execve, and the child
    // works on its copy of that memory.
    std::vector<char*> envp;
    for (auto& e : envText) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // Copied because execve wants non-const char pointers, which data() of a non-const string
    // gives.
    std::vector<std::string> argText = options.argv;
    std::vector<char*> argv;
    for (auto& a : argText) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    // An empty path throws the stream away into /dev/null.
    const std::string outPath = options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath;
    const std::string errPath = options.stderrPath.empty() ? "/dev/null" : options.stderrPath;
    // Taken before fork so the child can tell whether the process that forked it is still its
    // parent.
    const pid_t parent = getpid();

    pid_ = fork();
    if (pid_ < 0) {
        fail(std::string("fork: ") + std::strerror(errno));
    }
    if (pid_ == 0) {
        // Nothing outlives a crashed test binary.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl ran, no death signal would ever arrive, so the child
        // gives up at once.
        if (getppid() != parent) {
            _exit(127);
        }
        // The files open close-on-exec, but dup2's copies on 0, 1 and 2 do not inherit that flag.
        // Only those copies survive exec. O_TRUNC empties output left by an earlier start. Every
        // setup failure ends the child with 127, which reap records.
        const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(127);
        }
        // The given descriptor lands at 3 without close-on-exec. XServer hands the pipe's write
        // end here for the server's -displayfd 3.
        if (options.fd3 >= 0) {
            // dup2 onto itself would keep close-on-exec.
            const int ok = options.fd3 == 3 ? fcntl(3, F_SETFD, 0) : dup2(options.fd3, 3);
            if (ok < 0) {
                _exit(127);
            }
        }
        if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) {
            _exit(127);
        }
        // Soft and hard limits are equal and apply only to the child, set after fork.
        if (options.addressSpaceLimit > 0) {
            const struct rlimit limit = {options.addressSpaceLimit, options.addressSpaceLimit};
            if (setrlimit(RLIMIT_AS, &limit) != 0) {
                _exit(127);
            }
        }
        // execve returns only when it fails.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
}

// A child still running when its Process goes away is stopped first.
Process::~Process() { stop(); }

// Returns true once the child's status is known. A non-blocking call returns false while it runs.
// A call interrupted by a signal is retried.
bool Process::reap(bool block)
{
    // A reaped pid may be reused, so after the first success only the stored status is consulted.
    if (status_) {
        return true;
    }
    int status = 0;
    pid_t r;
    do {
        r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // Zero from WNOHANG means still running. -1 for any error but EINTR also counts as not ended.
    if (r != pid_) {
        return false;
    }
    // Follows the shell convention: a normal exit gives its code, a death by signal 128 plus the
    // signal. SIGKILL, for example, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool Process::running() { return !reap(false); }

// Polls without blocking until the scaled timeout. An empty result means the child is still
// running.
std::optional<int> Process::waitForExit(Duration timeout)
{
    waitUntil([this] { return reap(false); }, timeout);
    return status_;
}

// Nothing to do when there is no child or it has already ended.
void Process::stop()
{
    if (pid_ <= 0 || reap(false)) {
        return;
    }
    // SIGTERM first, with a grace period of 3000 scaled. Then SIGKILL, and a blocking reap so no
    // zombie is left.
    kill(pid_, SIGTERM);
    if (!waitForExit(Duration(3000))) {
        kill(pid_, SIGKILL);
        reap(true);
    }
}

// ---- Pixels and geometry

std::ostream& operator<<(std::ostream& os, const Rgb& c)
{
    // Channels are cast to int so that byte-sized values print as numbers rather than characters.
    return os << "rgb(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ")";
}

// True when `o` lies wholly inside this rectangle, shared edges included. A 1024x768 screen at 0,0
// covers a window of exactly that size and place.
bool Rect::covers(const Rect& o) const
{
    return x <= o.x && y <= o.y && x + width >= o.x + o.width && y + height >= o.y + o.height;
}

// X geometry notation, for example 1024x768+0+0.
std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

std::ostream& operator<<(std::ostream& os, const Window& w)
{
    return os << w.id << " \"" << w.name << "\" " << w.rect
              << (w.viewable ? " viewable" : " not viewable");
}

std::ostream& operator<<(std::ostream& os, const VideoMode& m)
{
    return os << m.width << "x" << m.height << "@" << m.refreshHz;
}

// Pixels are row-major RGB, three bytes each. The buffer must hold exactly width × height × 3
// bytes, or construction throws.
Image::Image(int width, int height, std::vector<std::uint8_t> rgb)
    : width_(width), height_(height), rgb_(std::move(rgb))
{
    if (width < 0 || height < 0 || rgb_.size() != std::size_t(width) * height * 3) {
        fail("image size does not match its pixels");
    }
}

Image Image::readPpm(const std::string& path)
{
    const std::string data = readFile(path);
    std::size_t pos = 0;
    // Returns the next header token, skipping whitespace and comments that run from '#' to the end
    // of the line. At the end of the data it returns an empty string, which stoi below rejects
    // with an exception.
    auto token = [&]() {
        for (;;) {
            while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) {
                ++pos;
            }
            if (pos < data.size() && data[pos] == '#') {
                pos = data.find('\n', pos);
                pos = pos == std::string::npos ? data.size() : pos;
                continue;
            }
            break;
        }
        const std::size_t start = pos;
        while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) {
            ++pos;
        }
        return data.substr(start, pos - start);
    };
    if (token() != "P6") {
        fail("not a binary PPM: " + path);
    }
    const int width = std::stoi(token());
    const int height = std::stoi(token());
    const int maxval = std::stoi(token());
    // The format allows exactly one whitespace byte between maxval and the samples, so no token
    // skipping happens here.
    ++pos;  // the one whitespace before the pixels
    // Samples above 255 take two bytes each, most significant first.
    const int bytes = maxval > 255 ? 2 : 1;
    const std::size_t samples = std::size_t(width) * height * 3;
    if (maxval <= 0 || maxval > 65535 || data.size() < pos + samples * bytes) {
        fail("truncated PPM: " + path);
    }
    std::vector<std::uint8_t> rgb(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data() + pos + i * bytes);
        const int value = bytes == 2 ? (p[0] << 8 | p[1]) : p[0];
        // Rescales each sample to 0..255 with rounding. With maxval 65535, a value of 32768 gives
        // (8355840 + 32767) / 65535 = 128. With maxval 255, each value is kept as it is.
        rgb[i] = static_cast<std::uint8_t>((value * 255 + maxval / 2) / maxval);
    }
    return Image(width, height, std::move(rgb));
}

// ImageMagick's convert resizes with the point filter, so each pixel copies one source pixel and
// no colours are blended. The '!' forces the exact size, ignoring aspect ratio. The PPM is written
// in a temporary directory that goes away on return.
Image Image::readScaled(const std::string& path, int width, int height)
{
    TempDir dir;
    const std::string ppm = dir.file("scaled.ppm");
    ProcessOptions options;
    options.argv = {"convert", path, "-filter", "point", "-resize",
                    std::to_string(width) + "x" + std::to_string(height) + "!", "ppm:" + ppm};
    options.stderrPath = dir.file("convert.err");
    Process convert(options);
    // An empty result (timeout) also differs from 0 and fails. The Process destructor then stops
    // convert.
    const auto code = convert.waitForExit();
    if (code != 0) {
        fail("convert " + path + " failed: " + readFile(options.stderrPath));
    }
    return readPpm(ppm);
}

void Image::writePpm(const std::string& path) const { ::writePpm(path, width_, height_, rgb_); }

std::string Image::keep(const std::string& label) const { return keepPicture(label, width_, height_, rgb_); }

// Bounds are checked: a pixel outside the image throws rather than reading past the buffer.
Rgb Image::at(int x, int y) const
{
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
        fail("pixel outside the image");
    }
    // Row-major offset: in a 1024-wide image, pixel (2, 1) starts at (1024 + 2) × 3 = 3078.
    const std::size_t i = (std::size_t(y) * width_ + x) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
}

// Counts the pixels in `area` whose difference from `colour` exceeds `tolerance` in any channel.
// The first such pixel in row-major order goes to `first`, when given.
long Image::countOther(const Rect& area, Rgb colour, int tolerance, std::pair<int, int>* first) const
{
    // The area is clipped to the image, so an area partly or wholly outside it counts only what
    // overlaps, possibly nothing.
    const int x0 = std::max(area.x, 0), y0 = std::max(area.y, 0);
    const int x1 = std::min(area.x + area.width, width_);
    const int y1 = std::min(area.y + area.height, height_);
    long count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Rgb c = at(x, y);
            if (std::abs(c.r - colour.r) > tolerance || std::abs(c.g - colour.g) > tolerance ||
                std::abs(c.b - colour.b) > tolerance) {
                if (count++ == 0 && first) {
                    *first = {x, y};
                }
            }
        }
    }
    return count;
}

// ---- XServer

const char* name(ServerKind kind)
{
    return kind == ServerKind::Xvfb ? "Xvfb" : "XorgDummy";
}

namespace {

// The XorgDummy kind runs the Xorg binary with the configuration file below.
const char* serverBinary(ServerKind kind) { return kind == ServerKind::Xvfb ? "Xvfb" : "Xorg"; }

std::string configPath() { return std::string(BRICK_SOURCE_DIR) + "/tests/e2e/xorg-dummy.conf"; }

// An event's code, without the bit that marks one sent by another client.
constexpr std::uint8_t kEventCodeMask = 0x7f;

// XCB replies and events are malloc'd for the caller to free. Reply frees them on scope exit,
// including when fail throws.
struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

}  // namespace

// The harness's own client of a server. It reads the screen from the server, which
// changes it only between requests, and watches drawing through the DAMAGE extension,
// which a movie cannot fool the way it can a pixel's colour.
class XServer::Connection {
public:
    // xcb_connect returns a connection object even on failure, so each failure path disconnects
    // before throwing.
    explicit Connection(const std::string& display) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            fail("cannot connect to " + display);
        }
        // Only the first screen of the setup is used, and its root is what screenshots read.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present) {
            xcb_disconnect(connection_);
            fail(display + " lacks the DAMAGE extension");
        }
        // The extension's event codes start at its first_event, so DamageNotify on this connection
        // is that base plus the notify offset.
        damageNotify_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        // The server takes no other damage request before the version is agreed.
        Reply<xcb_damage_query_version_reply_t> version(xcb_damage_query_version_reply(
            connection_, xcb_damage_query_version(connection_, XCB_DAMAGE_MAJOR_VERSION, XCB_DAMAGE_MINOR_VERSION),
            nullptr));
        if (!version) {
            xcb_disconnect(connection_);
            fail(display + " did not agree a DAMAGE version");
        }
    }

    ~Connection() { xcb_disconnect(connection_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reads the whole root window as a Z-pixmap over all planes, then unpacks each 32-bit pixel
    // through the visual's colour masks.
    Image screenshot() const
    {
        const xcb_window_t root = screen_->root;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root), nullptr));
        if (!geometry) {
            fail("the server did not give the root's size");
        }
        const int width = geometry->width, height = geometry->height;
        Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, geometry->width, geometry->height, ~0u),
            nullptr));
        if (!image) {
            fail("the server did not give the root's picture");
        }
        const xcb_visualtype_t* visual = visualType(image->visual);
        // Lines are taken as exactly four bytes per pixel with no padding, and the length check
        // below requires at least that many bytes.
        const std::uint32_t bytesPerLine = std::uint32_t(width) * 4;
        if (visual == nullptr || bitsPerPixel(image->depth) != 32 ||
            std::size_t(xcb_get_image_data_length(image.get())) < std::size_t(bytesPerLine) * height) {
            fail("the root's picture is not of 32-bit pixels");
        }
        // The server's image byte order decides how four bytes assemble into one pixel value.
        const bool mostFirst = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
        const std::uint32_t masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
        const std::uint8_t* data = xcb_get_image_data(image.get());
        std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = data + std::size_t(y) * bytesPerLine;
            for (int x = 0; x < width; ++x) {
                const std::uint8_t* b = row + 4 * x;
                const std::uint32_t pixel =
                    mostFirst ? std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3]
                              : std::uint32_t(b[3]) << 24 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[1]) << 8 | b[0];
                for (int c = 0; c < 3; ++c) {
                    // Each mask is shifted down to bit 0 by its count of trailing zeros. A red
                    // mask of 0xff0000 shifts by 16. A zero mask is given shift 0, because
                    // counting trailing zeros of zero is undefined.
                    const int shift = masks[c] != 0 ? __builtin_ctz(masks[c]) : 0;
                    rgb[(std::size_t(y) * width + x) * 3 + c] = std::uint8_t((pixel & masks[c]) >> shift);
                }
            }
        }
        return Image(width, height, std::move(rgb));
    }

    // Watches what is drawn on `window` from now on, in place of any earlier window;
    // false when there is no such window.
    bool watch(xcb_window_t window)
    {
        // At most one damage object exists at a time, so any earlier one is destroyed first.
        unwatch();
        const xcb_damage_damage_t damage = xcb_generate_id(connection_);
        // A checked request makes an error, such as a window that no longer exists, come back here
        // instead of as a later event.
        Reply<xcb_generic_error_t> error(xcb_request_check(
            connection_,
            xcb_damage_create_checked(connection_, damage, window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES)));
        if (error) {
            return false;
        }
        // A new watch reports the whole window at once, drawn or not; that report came
        // before the check's answer, with nothing else that need count.
        while (xcb_generic_event_t* before = xcb_poll_for_queued_event(connection_)) {
            std::free(before);
        }
        // The count restarts with each new watch.
        damage_ = damage;
        cornerDrawings_ = 0;
        return true;
    }

    // Destroys the damage object and flushes so the server stops reporting. With damage_ empty,
    // cornerDrawings counts nothing, even for reports still in flight.
    void unwatch()
    {
        if (damage_) {
            xcb_damage_destroy(connection_, *damage_);
            xcb_flush(connection_);
            damage_.reset();
        }
    }

    // How often, since watch(), something was drawn on the window's bottom-right pixel
    // while the window was at least `size` large: a frame of the player is one drawing.
    int cornerDrawings(const Rect& size)
    {
        // A round trip first: the server reports a drawing before it answers a later
        // request, so every drawing made before this call counts.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        // Drains every event now queued. Events other than DamageNotify are discarded.
        while (xcb_generic_event_t* next = xcb_poll_for_event(connection_)) {
            Reply<xcb_generic_event_t> event(next);
            if ((event->response_type & kEventCodeMask) != damageNotify_) {
                continue;
            }
            const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event.get());
            const xcb_rectangle_t& area = notify->area;
            // The last column and row of the drawable as the event gives its size. A drawing
            // counts when its rectangle contains that pixel. For a 1024x768 window, {0,0,1024,768}
            // contains (1023,767), but a frame drawn at {0,0,800,600} does not.
            const int right = notify->geometry.width - 1, bottom = notify->geometry.height - 1;
            if (damage_ && notify->damage == *damage_ && notify->geometry.width >= size.width &&
                notify->geometry.height >= size.height && area.x <= right && right < area.x + area.width &&
                area.y <= bottom && bottom < area.y + area.height) {
                ++cornerDrawings_;
            }
        }
        return cornerDrawings_;
    }

    // What a window manager sends when its close button is pressed.
    void pressCloseButton(xcb_window_t window)
    {
        // A WM_PROTOCOLS client message carrying WM_DELETE_WINDOW. Sent with an empty event mask,
        // it goes to the client that created the window. No reply is awaited, so the flush sends
        // it at once.
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    // Searches every visual of every allowed depth. A null result makes screenshot fail.
    const xcb_visualtype_t* visualType(xcb_visualid_t id) const
    {
        for (auto depth = xcb_screen_allowed_depths_iterator(screen_); depth.rem != 0; xcb_depth_next(&depth)) {
            for (auto visual = xcb_depth_visuals_iterator(depth.data); visual.rem != 0; xcb_visualtype_next(&visual)) {
                if (visual.data->visual_id == id) {
                    return visual.data;
                }
            }
        }
        return nullptr;
    }

    // only_if_exists is 0, so the server creates the atom if it does not exist yet.
    xcb_atom_t atom(const char* name) const
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        if (!reply) {
            fail(std::string("the server did not name the atom ") + name);
        }
        return reply->atom;
    }

    // Looks up the depth among the setup's pixmap formats. 0 means the depth is not listed, which
    // screenshot rejects.
    int bitsPerPixel(std::uint8_t depth) const
    {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        for (auto format = xcb_setup_pixmap_formats_iterator(setup); format.rem != 0; xcb_format_next(&format)) {
            if (format.data->depth == depth) {
                return format.data->bits_per_pixel;
            }
        }
        return 0;
    }

    // Owned: the destructor disconnects, and copying is deleted.
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    // DamageNotify's event code on this connection, set once in the constructor.
    std::uint8_t damageNotify_ = 0;
    // Holds a value only between watch() and unwatch().
    std::optional<xcb_damage_damage_t> damage_;
    // Corner drawings counted since the last watch(). It accumulates across cornerDrawings calls.
    int cornerDrawings_ = 0;
};

// Only checks that the server's program can be found in PATH. An empty result does not promise
// that the server will start.
std::optional<std::string> XServer::unavailable(ServerKind kind)
{
    if (findInPath(serverBinary(kind)).empty()) {
        return std::string(serverBinary(kind)) + " is not installed";
    }
    return std::nullopt;
}

XServer::XServer(ServerKind kind, Duration timeout) : kind_(kind), logPath_(dir_.file("server.log"))
{
    // The server picks a free display itself and writes its number to this
    // pipe once it accepts connections: no race with other servers.
    int fds[2];
    // Close-on-exec on both ends. Only the write end is placed at descriptor 3 in the server,
    // through fd3.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        fail(std::string("pipe: ") + std::strerror(errno));
    }
    ProcessOptions options;
    // White root: a window that never draws shows white, not the black the
    // player clears to.
    if (kind == ServerKind::Xvfb) {
        // -noreset keeps the server alive when its last client leaves. "-extension RANDR" turns
        // that extension off.
        options.argv = {"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                        "-noreset", "-wr", "-extension", "RANDR"};
        options.stderrPath = logPath_;
    } else {
        // -sharevts and -novtswitch: never take over the console of a real machine.
        options.argv = {"Xorg", "-displayfd", "3", "-config", configPath(), "-noreset", "-nolisten",
                        "tcp", "-wr", "-sharevts", "-novtswitch", "-logfile", logPath_};
        options.stderrPath = dir_.file("server.stderr");
    }
    options.fd3 = fds[1];
    // If starting the server throws, both pipe ends are closed before the exception continues.
    try {
        process_.emplace(options);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // The parent's copy of the write end must go, or a server that dies without writing would
    // never produce end-of-file on the read end.
    close(fds[1]);

    std::string number;
    const auto deadline = Clock::now() + scaled(timeout);
    // Reads one byte at a time, each poll bounded by the time left. It stops at the newline after
    // the number, at end of file, on error or at the deadline.
    for (;;) {
        const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
        pollfd p{fds[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) {
            break;
        }
        char c;
        const ssize_t n = read(fds[0], &c, 1);
        if (n <= 0 || c == '\n') {
            break;
        }
        number += c;
    }
    close(fds[0]);
    // An empty number means the server died or was too slow. A short wait for an exit code tells
    // the two apart in the message.
    if (number.empty()) {
        const auto code = process_->waitForExit(Duration(500));
        process_->stop();
        fail(std::string(name(kind)) +
             (code ? " ended with " + std::to_string(*code)
                   : " did not start within " + std::to_string(scaled(timeout).count()) + " ms") +
             "; its log ends:\n" + log());
    }
    // With a number such as 5, the display is ":5".
    display_ = ":" + number;
    try {
        // xdpyinfo succeeding shows that ordinary clients can connect before the harness's own
        // connection opens. On either failure the server is stopped before throwing.
        run({"xdpyinfo"});
        connection_ = std::make_unique<Connection>(display_);
    } catch (const std::exception& e) {
        process_->stop();
        fail(std::string(name(kind)) + " on " + display_ + " does not answer: " + e.what() +
             "\nits log ends:\n" + log());
    }
}

XServer::~XServer() = default;

// Xvfb's log is its stderr. Xorg writes a log file and a separate stderr, and both are joined.
// Only the last 30 lines are kept.
std::string XServer::log() const
{
    std::string text = readFile(logPath_);
    if (kind_ == ServerKind::XorgDummy) {
        text += readFile(dir_.file("server.stderr"));
    }
    return lastLines(text, 30);
}

// Runs an X client against this display and returns its stdout. It throws on timeout, or on a
// nonzero exit together with the tool's stderr.
std::string XServer::run(std::vector<std::string> argv, Duration timeout) const
{
    // A fresh numbered file stem per run keeps the outputs of successive tools apart.
    const std::string stem = dir_.file("tool-" + std::to_string(files_++));
    ProcessOptions options;
    options.argv = argv;
    options.env = {{"DISPLAY", display_}};
    options.stdoutPath = stem + ".out";
    options.stderrPath = stem + ".err";
    std::string command;
    for (const auto& a : argv) {
        command += (command.empty() ? "" : " ") + a;
    }
    Process tool(options);
    const auto code = tool.waitForExit(timeout);
    const std::string out = readFile(options.stdoutPath);
    const std::string err = readFile(options.stderrPath);
    // Both output files are deleted once read, whatever the outcome.
    std::remove(options.stdoutPath.c_str());
    std::remove(options.stderrPath.c_str());
    if (!code) {
        fail("`" + command + "` on " + display_ + " did not end within " +
             std::to_string(scaled(timeout).count()) + " ms");
    }
    if (*code != 0) {
        fail("`" + command + "` on " + display_ + " failed with " + std::to_string(*code) + ": " + err);
    }
    return out;
}

// Parses "dimensions: WxH pixels" from xdpyinfo. The screen's origin is taken as 0,0.
Rect XServer::screen() const
{
    const std::string info = run({"xdpyinfo"});
    std::smatch m;
    if (!std::regex_search(info, m, std::regex(R"(dimensions:\s+(\d+)x(\d+) pixels)"))) {
        fail("no screen dimensions in xdpyinfo output");
    }
    return {0, 0, std::stoi(m[1]), std::stoi(m[2])};
}

// Empty when xdpyinfo shows no current mode for the extension. Otherwise the refresh rate is the
// pixel clock over the horizontal total times the vertical total.
std::optional<VideoMode> XServer::videoMode() const
{
    const std::string info = run({"xdpyinfo", "-ext", "XFree86-VidModeExtension"});
    // Clock in MHz, then the horizontal and vertical timings:
    // display, sync start, sync end, total.
    std::smatch m;
    const std::regex current(
        R"(Current Video Mode Setting:\s*\n\s*([0-9.]+)\s+(\d+)\s+\d+\s+\d+\s+(\d+)\s+(\d+)\s+\d+\s+\d+\s+(\d+))");
    if (!std::regex_search(info, m, current)) {
        return std::nullopt;
    }
    // Captures are the clock, horizontal display, horizontal total, vertical display and vertical
    // total. At 65 MHz with totals 1344 and 806, the rate is 65e6 / 1083264 ≈ 60.0 Hz.
    const double clockHz = std::stod(m[1]) * 1e6;
    const double total = std::stod(m[3]) * std::stod(m[5]);
    return VideoMode{std::stoi(m[2]), std::stoi(m[4]), clockHz / total};
}

// Lists the root's children, then asks xwininfo about each one for geometry, name and map state,
// keeping the listing's order.
std::vector<Window> XServer::topLevelWindows() const
{
    const std::string tree = run({"xwininfo", "-root", "-children"});
    std::vector<Window> windows;
    // Child lines in the listing are indented and begin with the window's hex id.
    const std::regex child(R"(^\s+(0x[0-9a-fA-F]+) )");
    std::istringstream lines(tree);
    std::string line;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_search(line, m, child)) {
            continue;
        }
        Window w;
        w.id = m[1];
        std::string info;
        try {
            info = run({"xwininfo", "-id", w.id});
        } catch (const std::exception&) {
            continue;  // gone since the listing
        }
        std::smatch f;
        // Numbers may be negative for windows partly off the screen. A missing label throws.
        auto number = [&](const char* label) {
            if (!std::regex_search(info, f, std::regex(std::string(label) + R"(:\s+(-?\d+))"))) {
                fail(std::string("no ") + label + " in xwininfo output");
            }
            return std::stoi(f[1]);
        };
        w.rect = {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                  number("Height")};
        // A window without a quoted name keeps an empty name.
        if (std::regex_search(info, f, std::regex(R"re(Window id: 0x[0-9a-fA-F]+ "(.*)")re"))) {
            w.name = f[1];
        }
        w.viewable = info.find("Map State: IsViewable") != std::string::npos;
        windows.push_back(w);
    }
    return windows;
}

// Returns the first viewable top-level window in listing order, or nothing after the timeout.
std::optional<Window> XServer::waitForWindow(Duration timeout) const
{
    std::optional<Window> found;
    waitUntil(
        [&] {
            for (const auto& w : topLevelWindows()) {
                if (w.viewable) {
                    found = w;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

// Waits for a viewable window that covers the whole screen, then for `frames` drawings of its
// bottom-right pixel at full size. Each poll without enough drawings calls `looked`, when given.
std::optional<Window> XServer::waitForFullScreenWindow(Duration timeout, int frames,
                                                       const std::function<void()>& looked) const
{
    const Rect whole = screen();
    std::optional<Window> window;
    const bool found = waitUntil(
        [&] {
            // A window found but not covering the screen is dropped and searched for again on the
            // next poll. A smaller first window is passed over this way. Once watched, a window is
            // kept.
            if (!window) {
                window = waitForWindow(Duration(0));
                const bool watched = window && window->rect.covers(whole) &&
                                     connection_->watch(std::stoul(window->id, nullptr, 16));
                if (!watched) {
                    window.reset();
                    return false;
                }
            }
            // Until the player draws a frame at the new size, the part the first window
            // did not reach shows the root; but a frame may draw the root's colour there
            // too, so the server tells when anything draws that far. A busy player may
            // take long.
            const bool drawn = connection_->cornerDrawings(whole) >= frames;
            if (!drawn && looked) {
                looked();
            }
            return drawn;
        },
        timeout);
    // The watch ends whether or not the wait succeeded.
    connection_->unwatch();
    return found ? window : std::nullopt;
}

Image XServer::screenshot() const { return connection_->screenshot(); }

void XServer::pressCloseButton(const Window& window) const
{
    // Window ids come from xwininfo as hex text.
    connection_->pressCloseButton(std::stoul(window.id, nullptr, 16));
}

// True once every pixel of `area` is within the default tolerance of `colour`. `last` receives the
// final shot either way, for failure messages.
bool XServer::waitForColour(const Rect& area, Rgb colour, Duration timeout, Image* last) const
{
    Image shot;
    const bool ok = waitUntil(
        [&] {
            shot = screenshot();
            return shot.countOther(area, colour) == 0;
        },
        timeout);
    if (last) {
        *last = std::move(shot);
    }
    return ok;
}

void XServer::keys(const std::vector<std::string>& keysyms) const
{
    // The keysyms are passed to a single xdotool call, in order. A failure throws through run.
    std::vector<std::string> argv = {"xdotool", "key"};
    argv.insert(argv.end(), keysyms.begin(), keysyms.end());
    run(argv);
}

// ---- Player

Stage::Stage(const std::string& movieName, const std::string& movie)
{
    // The same three world images Player copies when worldImages is set. The movie is written as
    // given.
    for (const char* image : {"heigh.bmp", "moon1024.jpg", "test4.jpg"}) {
        dir.copyIn(std::string(BRICK_FIXTURES) + "/e2e/" + image, image);
    }
    std::ofstream(dir.file(movieName)) << movie;
}

std::string playerBinary()
{
    // Another build of the player (a sanitised one, say) may stand in.
    const char* other = std::getenv("BRICK_E2E_PLAYER");
    // A non-empty BRICK_E2E_PLAYER replaces the built player's path.
    return other && *other ? other : BRICK_PLAYER;
}

// Scans the whole binary file for the name, once per process. A player that cannot be found reads
// as empty and counts as not sanitised.
bool playerIsSanitized()
{
    // The sanitizer's start-up routine is named in every binary built with it.
    static const bool sanitized = readFile(findInPath(playerBinary())).find("__asan_init") != std::string::npos;
    return sanitized;
}

Player::Player(const XServer& server, PlayerOptions options)
{
    ProcessOptions p;
    p.argv = {playerBinary()};
    p.argv.insert(p.argv.end(), options.args.begin(), options.args.end());
    // With a workDir given, nothing is copied and the player runs there. Its stdout and stderr
    // still go to this Player's own directory.
    p.workDir = options.workDir.empty() ? dir_.path() : options.workDir;
    if (options.workDir.empty()) {
        if (options.worldImages) {
            for (const char* image : {"heigh.bmp", "moon1024.jpg", "test4.jpg"}) {
                dir_.copyIn(std::string(BRICK_FIXTURES) + "/e2e/" + image, image);
            }
        }
        for (const auto& [source, name] : options.files) {
            dir_.copyIn(source, name);
        }
    }
    p.env = options.env;
    // DISPLAY is appended after the given variables, so the player always finds this server's
    // display among them.
    p.env.emplace_back("DISPLAY", server.display());
    p.addressSpaceLimit = options.addressSpaceLimit;
    p.stdoutPath = dir_.file("player.out");
    p.stderrPath = dir_.file("player.err");
    // Started last, once the files and options are in place.
    process_.emplace(p);
}

// Read afresh on each call, so it shows whatever the player has written so far.
std::string Player::out() const { return readFile(dir_.file("player.out")); }

std::string Player::err() const { return readFile(dir_.file("player.err")); }

// VmPeak is in kB. "VmPeak:   123456 kB" gives 123456 × 1024 bytes, since stoull skips the leading
// spaces and stops at " kB". Zero means no such line was read.
unsigned long long Player::peakAddressSpace() const
{
    std::istringstream status(readFile("/proc/" + std::to_string(process_->pid()) + "/status"));
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmPeak:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

bool Player::waitForOutput(const std::string& text, Duration timeout)
{
    bool found = false;
    waitUntil(
        [&] {
            // Whether the process ended is taken before its output is read. Text written just
            // before exit is then still seen, and the wait stops early once nothing more can come.
            const bool ended = !process_->running();
            found = out().find(text) != std::string::npos;
            return found || ended;
        },
        timeout);
    return found;
}

std::string Player::describe()
{
    std::string text = "player stdout:\n" + out() + "\nplayer stderr:\n" + err();
    // A zero timeout checks just once, so the exit code is added only if the player has already
    // ended.
    if (auto code = process_->waitForExit(Duration(0))) {
        text += "\nplayer ended with " + std::to_string(*code);
    }
    return text;
}

unsigned long long playingAddressSpace(const XServer& server)
{
    // An empty movie in a staged directory, played with silent audio, gives the address space of
    // playing alone.
    const Stage stage("empty.xmo", "<Movie>\n</Movie>\n");
    PlayerOptions options;
    options.workDir = stage.dir.path();
    options.args = {"empty.xmo"};
    options.env = {kSilentAudio};
    Player player(server, options);
    // The sound's thread and the buffers of the full screen come after the output, and
    // take some 30 MB; the peak holds still once frames of that size are drawn.
    constexpr int kSettledFrames = 3;
    if (!player.waitForOutput("Loading music file...\n") ||
        !server.waitForFullScreenWindow(kTimeout, kSettledFrames)) {
        fail("the player did not play an empty movie\n" + player.describe());
    }
    // Read while the player still runs, after three full-size frames. A zero reading throws.
    const unsigned long long peak = player.peakAddressSpace();
    if (peak == 0) {
        fail("no address space read for the player\n" + player.describe());
    }
    // The player must also end on Escape with code 0, or the measurement is rejected.
    server.key("Escape");
    if (player.waitForExit() != 0) {
        fail("the player did not end an empty movie on Escape with code 0\n" + player.describe());
    }
    return peak;
}

// True when every channel is within `tolerance`, inclusive. (255,204,26) and (250,210,30) differ
// by 5, 6 and 4, so they are near at tolerance 10.
bool near(const Rgb& a, const Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

namespace {

Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Scales to length 1 by dividing each component by the vector's length.
Point3 unit(const Point3& a)
{
    const double length = std::sqrt(dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

}  // namespace

// Projects a world point through a camera at `eye` looking at `target`, with world up along +y and
// a 60° vertical field of view. The result is window pixels, with y growing downwards.
std::pair<int, int> screenPoint(const Rect& window, const Point3& eye, const Point3& target, const Point3& world)
{
    const Point3 forward = unit(minus(target, eye));
    // Forward crossed with up points to the picture's right, and up is rebuilt from side and
    // forward so that all three are perpendicular.
    const Point3 side = unit(cross(forward, Point3{0.0, 1.0, 0.0}));
    const Point3 up = cross(side, forward);
    const Point3 offset = minus(world, eye);
    const double depth = dot(offset, forward);
    // Half the height of the view at depth 1: tan 30°, for a 60° vertical field.
    const double halfHeight = std::tan(30.0 * 3.14159265358979 / 180.0);
    const double aspect = double(window.width) / double(window.height);
    const double ndcX = dot(offset, side) / depth / (halfHeight * aspect);
    const double ndcY = dot(offset, up) / depth / halfHeight;
    // Maps -1..1 to pixels. A point on the line of sight has ndc (0, 0), which is (512, 384) in a
    // 1024x768 window at the origin. ndcX = 1 lands on the right edge.
    return {window.x + int((ndcX + 1.0) / 2.0 * window.width), window.y + int((1.0 - ndcY) / 2.0 * window.height)};
}

}  // namespace e2e
