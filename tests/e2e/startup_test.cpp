// The player binary on a real X server: start-up output, the full-screen
// window, the first frame, and the keyboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <sstream>
#include <string>

#include "e2e/harness.h"

namespace {

using e2e::Duration;
using e2e::Rect;
using e2e::ServerKind;

const char* const kNoGameMode = "The current mode is not supported in this system\n";
const char* const kProgress = ".\nLoading music file...\n";
const std::string kFixtures = BRICK_FIXTURES;
// A movie of no sequences: every frame is black and writes nothing.
const std::string kEmptyMovie = kFixtures + "/movies/empty.xmo";
// A movie whose one model lacks its object: every frame is black and reports it,
// so that the output counts the frames.
const std::string kReportingMovie = kFixtures + "/e2e/missingobject.xmo";
const std::string kReport = "Object 7 does not exist\n";

struct ServerCase {
    ServerKind kind;
    bool gameModePossible;
    // What the player's window must cover and show its frame in: the game
    // mode's 800x600 viewport, or the whole screen of the fallback window.
    Rect visible;
};

void PrintTo(const ServerCase& c, std::ostream* os) { *os << e2e::name(c.kind); }

std::string caseName(const testing::TestParamInfo<ServerCase>& info)
{
    return e2e::name(info.param.kind);
}

std::string expectedOutput(const ServerCase& c)
{
    return std::string(c.gameModePossible ? "" : kNoGameMode) + kProgress;
}

std::string describe(const std::optional<e2e::VideoMode>& mode)
{
    if (!mode) {
        return "none";
    }
    std::ostringstream text;
    text << *mode;
    return text.str();
}

bool is800x600at85(const std::optional<e2e::VideoMode>& mode)
{
    return mode && mode->width == 800 && mode->height == 600 && std::abs(mode->refreshHz - 85) < 1;
}

class Startup : public testing::TestWithParam<ServerCase> {
protected:
    void SetUp() override
    {
        if (auto why = e2e::XServer::unavailable(GetParam().kind)) {
            GTEST_SKIP() << *why;
        }
        server_.emplace(GetParam().kind);
        modeBefore_ = server_->videoMode();
    }

    // Starts the player on the movie, in a world that draws black, and waits for its
    // start-up output and first frame.
    e2e::Player& startPlayer(const std::string& movie)
    {
        e2e::PlayerOptions options;
        options.worldImages = false;
        options.files = {{movie, "Vavozavuzired.xmo"},
                         {kFixtures + "/e2e/dark/heigh.bmp", "heigh.bmp"},
                         {kFixtures + "/e2e/dark/moon1024.jpg", "moon1024.jpg"},
                         {kFixtures + "/e2e/dark/test4.jpg", "test4.jpg"}};
        player_.emplace(*server_, options);
        EXPECT_TRUE(player_->waitForOutput(kProgress)) << player_->describe();
        // The window is mapped first and takes its full-screen size a moment later:
        // wait until it covers the screen and has kept its size for a while.
        std::optional<e2e::Rect> previous;
        int steady = 0;
        e2e::waitUntil([&] {
            window_ = server_->waitForWindow(Duration(0));
            const bool same = window_ && previous && *previous == window_->rect;
            steady = same ? steady + 1 : 0;
            previous = window_ ? std::optional<e2e::Rect>(window_->rect) : std::nullopt;
            return window_ && window_->rect.covers(GetParam().visible) && steady >= 3;
        });
        EXPECT_TRUE(window_) << "no window mapped\n" << player_->describe();
        return *player_;
    }

    // The frame covers the visible area in the clear colour; the server's root
    // is white, so this fails for a window that was never drawn.
    bool blackFrame(const char* when)
    {
        e2e::Image shot;
        const Rect& area = GetParam().visible;
        if (!server_->waitForColour(area, e2e::kBlack, e2e::kTimeout, &shot)) {
            std::pair<int, int> first;
            const long others = shot.countOther(area, e2e::kBlack, 0, &first);
            ADD_FAILURE() << when << ": " << others << " pixels of " << area
                          << " are not black; the first at (" << first.first << ", "
                          << first.second << ") is " << shot.at(first.first, first.second);
            return false;
        }
        return true;
    }

    // Exit code 0, nothing but the frames' reports after the start-up output, each
    // frame's two whole, and the full-screen mode left.
    void expectCleanEnd(e2e::Player& player)
    {
        const ServerCase& c = GetParam();
        EXPECT_EQ(player.waitForExit(), std::optional<int>(0)) << player.describe();
        const std::string out = player.out();
        ASSERT_EQ(out.substr(0, expectedOutput(c).size()), expectedOutput(c));
        const std::string frames = out.substr(expectedOutput(c).size());
        ASSERT_EQ(frames.size() % (2 * kReport.size()), 0u) << frames;
        for (std::size_t at = 0; at < frames.size(); at += kReport.size()) {
            ASSERT_EQ(frames.substr(at, kReport.size()), kReport) << "at byte " << at;
        }
        if (c.gameModePossible) {
            const auto after = server_->videoMode();
            ASSERT_TRUE(after && modeBefore_);
            EXPECT_EQ(after->width, modeBefore_->width) << "game mode not left";
            EXPECT_EQ(after->height, modeBefore_->height) << "game mode not left";
        }
    }

    std::optional<e2e::XServer> server_;
    std::optional<e2e::VideoMode> modeBefore_;
    std::optional<e2e::Player> player_;
    std::optional<e2e::Window> window_;
};

TEST_P(Startup, PrintsProgressAndDrawsABlackFrameOverTheWholeScreen)
{
    const ServerCase& c = GetParam();
    e2e::Player& player = startPlayer(kEmptyMovie);
    ASSERT_TRUE(window_);

    EXPECT_EQ(player.out(), expectedOutput(c));
    EXPECT_EQ(player.err().find("freeglut"), std::string::npos) << player.err();
    EXPECT_TRUE(window_->rect.covers(c.visible))
        << "window " << *window_ << " does not cover " << c.visible;
    if (c.gameModePossible) {
        ASSERT_TRUE(modeBefore_);
        EXPECT_FALSE(is800x600at85(modeBefore_)) << "the server must start in another mode";
        EXPECT_TRUE(is800x600at85(server_->videoMode()))
            << "game mode not entered; the mode is " << describe(server_->videoMode());
    } else {
        EXPECT_FALSE(server_->videoMode()) << "this server must not switch video modes";
        EXPECT_EQ(server_->screen(), c.visible);
    }
    blackFrame("first frame");
}

TEST_P(Startup, OtherKeysChangeNothingAndEscapeEndsWithExitCodeZero)
{
    const ServerCase& c = GetParam();
    e2e::Player& player = startPlayer(kReportingMovie);
    ASSERT_TRUE(window_);
    ASSERT_TRUE(blackFrame("before the keys"));
    const std::string err = player.err();
    const auto mode = server_->videoMode();

    // "q" and Return: keys other programs quit on.
    server_->keys({"a", "q", "space", "Return"});
    // The player takes the events that have come before it begins a frame: three more
    // frames, one of which may have begun before the keys, and it has taken the keys.
    const std::size_t before = player.out().size();
    const bool framesDrawn = e2e::waitUntil(
        [&] { return !player.running() || player.out().size() >= before + 3 * 2 * kReport.size(); });
    EXPECT_TRUE(framesDrawn) << "no frames drawn after the keys\n" << player.describe();
    EXPECT_TRUE(player.running()) << "ended on a key other than Escape\n" << player.describe();
    EXPECT_EQ(player.err(), err);
    const auto windowAfter = server_->waitForWindow(Duration(0));
    ASSERT_TRUE(windowAfter);
    // The same window still covers the picture; the game-mode window may grow to the
    // root's size on its own in the meantime.
    EXPECT_EQ(windowAfter->id, window_->id);
    EXPECT_TRUE(windowAfter->viewable);
    EXPECT_TRUE(windowAfter->rect.covers(c.visible)) << *windowAfter;
    if (mode) {
        EXPECT_TRUE(is800x600at85(server_->videoMode())) << describe(server_->videoMode());
    }
    blackFrame("after the keys");

    server_->key("Escape");
    expectCleanEnd(player);
}

// A window manager's close button ends the player as Escape does.
TEST_P(Startup, TheCloseButtonEndsLikeEscape)
{
    e2e::Player& player = startPlayer(kReportingMovie);
    ASSERT_TRUE(window_);
    ASSERT_TRUE(blackFrame("before the close button"));

    server_->pressCloseButton(*window_);
    expectCleanEnd(player);
    EXPECT_EQ(player.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Startup,
    testing::Values(ServerCase{ServerKind::XorgDummy, true, Rect{0, 0, 800, 600}},
                    ServerCase{ServerKind::Xvfb, false, Rect{0, 0, 1024, 768}}),
    caseName);

}  // namespace
