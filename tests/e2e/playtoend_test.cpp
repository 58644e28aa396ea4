// A movie plays to its end: a crowd of bodies does not end it, and its clock is right
// at sequence boundaries, after the last sequence and across a stall.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <thread>

#include "e2e/harness.h"

namespace {

const std::string kPlaying = "Loading music file...\n";

// A still camera from eye to target, for the whole of a sequence.
std::string stillCamera(const std::string& eye, const std::string& target, const std::string& duration)
{
    return R"(<Camera><CameraElement duration=")" + duration + R"(">
        <Eye><Point position=")" + eye + R"("/></Eye>
        <LookAt><Point position=")" + target + R"("/></LookAt>
      </CameraElement></Camera>)";
}

// An animation of a model that does not exist: every frame that plays its sequence
// prints "Error<id> modellen eksistere ikke", which tells which sequence played.
std::string missingModelAnimation(int id)
{
    return "<Animations><Animation modelid=\"" + std::to_string(id) +
           R"("><KeyFramePosition keytime="0" position="0 0 0"/></Animation></Animations>)";
}

std::string errorLine(int id) { return "Error" + std::to_string(id) + " modellen eksistere ikke\n"; }

class PlayToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
            GTEST_SKIP() << *why;
        }
    }

    // Plays `movie` on a fresh server, with `files` (source, name) beside it.
    void start(const std::string& movie, const std::vector<std::pair<std::string, std::string>>& files = {})
    {
        stage.emplace("movie.xmo", movie);
        for (const auto& [source, name] : files) {
            stage->dir.copyIn(source, name);
        }
        server.emplace(e2e::ServerKind::Xvfb);
        e2e::PlayerOptions options;
        options.workDir = stage->dir.path();
        options.args = {"movie.xmo"};
        player.emplace(*server, options);
        ASSERT_TRUE(player->waitForOutput(kPlaying)) << player->describe();
    }

    void escape()
    {
        server->key("Escape");
        EXPECT_EQ(player->waitForExit(), 0) << player->describe();
    }

    std::optional<e2e::Stage> stage;
    std::optional<e2e::XServer> server;
    std::optional<e2e::Player> player;
};

// Forty plates at one point, as lines copied without changing the position give:
// their contact points far outnumber the constraints there are room for.
TEST_F(PlayToEnd, FortyPlatesInOneSpotPlayOnAndTheOverflowIsSaidOnce)
{
    std::string models;
    std::string ids;
    for (int id = 1; id <= 40; ++id) {
        models += "<Model id=\"" + std::to_string(id) +
                  R"(" objectid="1" position="0 0.2 0" physicalbased="true"/>)" + "\n";
        ids += std::to_string(id) + " ";
    }
    start(R"(<Movie><Objects><PlokObject id="1" size="8 1 8" color="1"/></Objects>
<Models>)" + models + R"(</Models>
<Sequences><Sequence duration="600">)" +
          stillCamera("3 3 5", "0 0.3 0", "600") + R"(
  <XFunctions><XFunction xfunctiontype="enablemodels" timer1="0.2" modelids=")" + ids +
          R"(" frommodelid="1" tomodelid="0"/></XFunctions>
</Sequence></Sequences></Movie>)");
    const std::string said = "Too many contacts at once: some are left out, and bodies may sink into each other.\n";
    ASSERT_TRUE(e2e::waitUntil([&] { return player->err() == said || !player->running(); }))
        << player->describe();
    ASSERT_TRUE(player->running()) << "the crowd ended the movie\n" << player->describe();
    const std::optional<e2e::Window> window = server->waitForFullScreenWindow(e2e::kTimeout, 3);
    ASSERT_TRUE(window) << player->describe();

    // The plates lie about where they were dropped, drawn black without a light on the
    // grey ground, however few steps they have taken.
    const std::pair<int, int> pile = e2e::screenPoint(window->rect, {3, 3, 5}, {0, 0.3, 0}, {0, 0.1, 0});
    const e2e::Rect around{pile.first - 150, pile.second - 150, 300, 300};
    const e2e::Image shot = server->screenshot();
    const long black = long(around.width) * around.height - shot.countOther(around, e2e::kBlack, 8);
    EXPECT_GT(black, around.width * around.height / 10)
        << "no plates at the pile: " << shot.keep("pile") << "\n" << player->describe();
    escape();
    EXPECT_EQ(player->err(), said);
}

// Eighty sequences of 1/8 s, a length the clock's milliseconds reach exactly, then one
// that holds a puff fading over a minute. A frame that lands on a boundary must play
// the sequence that starts there: played as the last sequence instead, at a time
// before that sequence begins, it would start the puff's fade long before its
// sequence, and the puff would be gone by then.
TEST_F(PlayToEnd, TheLastSequencesPuffSurvivesManyBoundaries)
{
    // The short ones look up at the black sky; only the last looks at the ground.
    std::string shorts = "<Sequence duration=\"0.125\">" + stillCamera("0 1 0", "0 5 10", "1") + "</Sequence>\n";
    for (int i = 1; i < 80; ++i) {
        shorts += "<Sequence duration=\"0.125\"/>\n";
    }
    const e2e::Point3 eye{0, 1.5, 1.5};
    const e2e::Point3 puff{0, 0.5, 0};
    start("<Movie><Sequences>\n" + shorts + R"(<Sequence duration="600">)" + stillCamera("0 1.5 1.5", "0 0.5 0", "600") +
          R"(<Particles><Particle type="fade" position="0 0.5 0" fadetime="60"/></Particles>
</Sequence></Sequences></Movie>)");
    const std::optional<e2e::Window> window = server->waitForFullScreenWindow();
    ASSERT_TRUE(window) << player->describe();
    const std::pair<int, int> centre = e2e::screenPoint(window->rect, eye, puff, puff);

    // The puff's middle is dark on the grey ground; the ground beside it is not.
    e2e::Image shot;
    const auto puffShown = [&] {
        shot = server->screenshot();
        const e2e::Rgb ground = shot.at(centre.first + window->rect.width / 8, centre.second);
        const e2e::Rgb middle = shot.at(centre.first, centre.second);
        return ground.r > 30 && middle.r + 20 < ground.r;
    };
    ASSERT_TRUE(e2e::waitUntil(puffShown, e2e::Duration(10000) + e2e::kTimeout))
        << "no puff after the boundaries: " << shot.keep("puff") << "\n" << player->describe();
    // Not a lone frame: the puff stays while its sequence plays.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(puffShown()) << "the puff went: " << shot.keep("gone") << "\n" << player->describe();
    escape();
}

// The last sequence shows a picture over all but its last second. Once the picture is
// gone, it must not come back: the last sequence plays on from its own start, it does
// not start over where the movie ends, a second after the picture went. The lengths
// grow with the harness's time scale, so that a slow player is still watched while
// the picture shows.
TEST_F(PlayToEnd, TheLastSequenceDoesNotStartOverAtTheEnd)
{
    const int last = int(std::ceil(6 * e2e::timeScale()));
    start(R"(<Movie><Sequences>
<Sequence duration="1">)" + stillCamera("0 3 4", "0 0.5 0", "1") + R"(</Sequence>
<Sequence duration=")" + std::to_string(last) + R"("><Tiles loadimage="picture.png" starttime="0" endtime=")" +
              std::to_string(last - 1) + R"("/></Sequence>
</Sequences></Movie>)",
          {{std::string(BRICK_FIXTURES) + "/images/red640x480.png", "picture.png"}});
    const std::optional<e2e::Window> window = server->waitForFullScreenWindow();
    ASSERT_TRUE(window) << player->describe();
    const int x = window->rect.x + window->rect.width / 2;
    const int y = window->rect.y + window->rect.height / 2;
    // Red and blue come out exchanged.
    const auto pictureShown = [&](const e2e::Image& shot) { return e2e::near(shot.at(x, y), {0, 0, 255}, 40); };

    e2e::Image shot;
    ASSERT_TRUE(e2e::waitUntil([&] { return pictureShown(shot = server->screenshot()); }))
        << "the picture never showed: " << shot.keep("never") << "\n" << player->describe();
    ASSERT_TRUE(e2e::waitUntil([&] { return !pictureShown(shot = server->screenshot()); }))
        << "the picture never went: " << shot.keep("stayed") << "\n" << player->describe();
    // Starting over, the last sequence would show the picture again a second from now,
    // for as long as it showed before.
    const auto until = std::chrono::steady_clock::now() + e2e::scaled(e2e::Duration(3000));
    while (std::chrono::steady_clock::now() < until) {
        shot = server->screenshot();
        ASSERT_FALSE(pictureShown(shot)) << "the picture came back: " << shot.keep("back") << "\n"
                                         << player->describe();
    }
    escape();
}

// The player is stopped in its first sequence for a second longer than that sequence
// lasts. The movie clock follows the clock, not the frames: the first frame after the
// stall plays the second sequence. A frame already under way when the stop came may
// still finish in the first. The first sequence grows with the harness's time scale,
// so that a slow player is still in it when stopped.
TEST_F(PlayToEnd, AStallMovesTheMovieOnByItsWholeLength)
{
    const int first = int(std::ceil(4 * e2e::timeScale()));
    start("<Movie><Sequences><Sequence duration=\"" + std::to_string(first) + "\">" + missingModelAnimation(7) +
          "</Sequence><Sequence duration=\"600\">" + missingModelAnimation(8) + "</Sequence></Sequences></Movie>");
    const std::string inFirst = errorLine(7);
    const std::string inSecond = errorLine(8);
    ASSERT_TRUE(player->waitForOutput(inFirst)) << player->describe();

    ASSERT_EQ(::kill(player->pid(), SIGSTOP), 0);
    const std::string before = player->out();
    std::this_thread::sleep_for(std::chrono::seconds(first + 1));
    ASSERT_EQ(::kill(player->pid(), SIGCONT), 0);
    ASSERT_EQ(before.find(inSecond), std::string::npos)
        << "the first sequence was over before the stall\n" << player->describe();

    std::string after;
    ASSERT_TRUE(e2e::waitUntil([&] {
        after = player->out().substr(before.size());
        return after.find(inSecond) != std::string::npos;
    })) << player->describe();
    const std::string untilSecond = after.substr(0, after.find(inSecond));
    EXPECT_LE(untilSecond.size(), inFirst.size())
        << "the first sequence went on playing after the stall:\n" << untilSecond;
    escape();
}

}  // namespace
