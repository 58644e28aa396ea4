// The examples of docs/movie-format.md, read from the guide itself and played, so
// that they can never drift from what the player does.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kGuide = std::string(BRICK_SOURCE_DIR) + "/docs/movie-format.md";

struct CodeBlock {
    std::string heading;  // the last "## " heading before the block
    std::string language;
    std::string text;
};

std::vector<CodeBlock> codeBlocks(const std::string& markdown)
{
    std::vector<CodeBlock> blocks;
    std::istringstream lines(markdown);
    std::string line;
    std::string heading;
    std::optional<CodeBlock> open;
    while (std::getline(lines, line)) {
        if (open) {
            if (line.rfind("```", 0) == 0) {
                blocks.push_back(*open);
                open.reset();
            } else {
                open->text += line + "\n";
            }
        } else if (line.rfind("```", 0) == 0) {
            open = CodeBlock{heading, line.substr(3), ""};
        } else if (line.rfind("## ", 0) == 0) {
            heading = line.substr(3);
        }
    }
    return blocks;
}

// The first xml block of the section that holds `part`.
std::string xmlBlock(const std::string& heading, const std::string& part)
{
    for (const CodeBlock& block : codeBlocks(e2e::readFile(kGuide))) {
        if (block.heading == heading && block.language == "xml" && block.text.find(part) != std::string::npos) {
            return block.text;
        }
    }
    throw std::runtime_error("no xml block holding " + part + " under '## " + heading + "' in " + kGuide);
}

e2e::Point3 pointOf(const std::string& text)
{
    std::istringstream numbers(text);
    e2e::Point3 p;
    if (!(numbers >> p.x >> p.y >> p.z)) {
        throw std::runtime_error("not a point: " + text);
    }
    return p;
}

// An attribute of three numbers of the first element that `before` finds, as the
// example writes it.
e2e::Point3 pointAfter(const std::string& movie, const std::string& before, const std::string& attribute = "position")
{
    std::smatch m;
    if (!std::regex_search(movie, m, std::regex(before + R"([^>]*?\b)" + attribute + R"(="([^"]*)\")"))) {
        throw std::runtime_error("the example has no " + attribute + " after " + before);
    }
    return pointOf(m[1]);
}

// World units of one stud across, as the guide's units give it.
constexpr double kStudSize = 0.2;
// How long the bricks at rest are watched. The red brick reaches the yellow one at some
// 3 units a second: falling through it, it would pass where it rests in a tenth of a
// second and lie on the ground a tenth later.
constexpr e2e::Duration kAtRest{2000};

// The lamp shines from the eye: faces turned away from it are darker, yellow all the same.
bool isYellow(const e2e::Rgb& c) { return c.r > 100 && c.g * 10 > c.r * 7 && c.b < 40; }
bool isRed(const e2e::Rgb& c) { return c.r > 120 && c.g < 50 && c.b < 50; }
bool isBlack(const e2e::Rgb& c) { return e2e::near(c, e2e::kBlack, 8); }

// Every pixel of a small square around the point passes.
template <typename Test>
bool square(const e2e::Image& shot, std::pair<int, int> at, Test test)
{
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            if (!test(shot.at(at.first + dx, at.second + dy))) {
                return false;
            }
        }
    }
    return true;
}

class GuideExample : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
            GTEST_SKIP() << *why;
        }
        movie = xmlBlock("A first movie", "<Movie>");
        eye = pointAfter(movie, "<Eye><Point");
        target = pointAfter(movie, "<LookAt><Point");
        bottom = pointAfter(movie, R"(<Model id="1")");
        bottomSize = pointAfter(movie, R"(<PlokObject id="1")", "size");
        topSize = pointAfter(movie, R"(<PlokObject id="2")", "size");
    }

    // Plays `text` as the guide says to, with the world images of every start and
    // `extra` files beside it, and gives the first picture that `shows` accepts,
    // where points map through the example's still camera; `awaited` says what that
    // is for the failure message. With `held`, every picture for that long after it
    // must show it too: what has come to rest stays, what passes by goes.
    e2e::Image play(const std::string& text, const std::vector<std::pair<std::string, std::string>>& extra,
                    const std::string& awaited, const std::function<bool(const e2e::Image&, const e2e::Rect&)>& shows,
                    e2e::Duration held = e2e::Duration(0))
    {
        const e2e::Stage stage("first.xmo", text);
        for (const auto& [name, content] : extra) {
            std::ofstream(stage.dir.file(name)) << content;
        }
        e2e::XServer server(e2e::ServerKind::Xvfb);
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = {"first.xmo"};
        e2e::Player player(server, options);
        EXPECT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
        const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
        EXPECT_TRUE(window) << player.describe();
        e2e::Image shot;
        if (window) {
            const bool shown = e2e::waitUntil([&] {
                shot = server.screenshot();
                return shows(shot, window->rect);
            });
            EXPECT_TRUE(shown) << "no picture showed " << awaited << "; the last one: " << shot.keep("example")
                               << "\n" << player.describe();
            if (shown && held > e2e::Duration(0)) {
                // Watched for the whole stretch: the wait ends early only on a picture without it.
                const bool went = e2e::waitUntil(
                    [&] {
                        shot = server.screenshot();
                        return !shows(shot, window->rect);
                    },
                    held);
                EXPECT_FALSE(went) << awaited << " showed, then went: " << shot.keep("went") << "\n"
                                   << player.describe();
            }
        }
        server.key("Escape");
        EXPECT_EQ(player.waitForExit(), 0) << player.describe();
        EXPECT_EQ(player.err(), "");
        return shot;
    }

    std::pair<int, int> onScreen(const e2e::Rect& window, const e2e::Point3& world) const
    {
        return e2e::screenPoint(window, eye, target, world);
    }

    // Where the red brick rests on the yellow one: above the yellow brick's top, higher
    // than a brick lying on the ground reaches.
    e2e::Point3 onTop() const { return {bottom.x, bottom.y * 3.1, bottom.z}; }

    // The red brick's height: its plates as many times the bottom brick's height as
    // the bottom brick's plates.
    double topHeight() const { return bottom.y * 2.0 * topSize.y / bottomSize.y; }

    // High on the face towards the eye of the red brick at rest on the yellow one, to
    // its left, middle and right; turned a quarter, its studs across make its depth.
    // Lower, in the yellow brick, it would leave the ground to be seen there.
    std::vector<e2e::Point3> restingFace() const
    {
        const double high = bottom.y * 2.0 + topHeight() * 0.75;
        const double front = bottom.z + topSize.x * kStudSize / 2.0;
        const double aside = topSize.z * kStudSize / 2.0 * 0.6;
        return {{bottom.x - aside, high, front}, {bottom.x, high, front}, {bottom.x + aside, high, front}};
    }

    // Over the red brick at rest and its studs, where the ground shows beyond: a red
    // brick held higher would be seen there.
    e2e::Point3 overTop() const { return {bottom.x, bottom.y * 2.0 + topHeight() * 1.75, bottom.z}; }

    // A small square around each point passes.
    template <typename Test>
    bool everyPoint(const e2e::Image& shot, const e2e::Rect& window, const std::vector<e2e::Point3>& points,
                    Test test) const
    {
        for (const e2e::Point3& point : points) {
            if (!square(shot, onScreen(window, point), test)) {
                return false;
            }
        }
        return true;
    }

    std::string movie;
    e2e::Point3 eye, target, bottom;
    e2e::Point3 bottomSize, topSize;  // studs across, plates high, studs deep
};

// Without an X3D object nothing lights the scene: the bricks are drawn black on the
// dim ground, as the guide says. The bottom brick shows low on its face towards the
// eye, which the red brick, falling and resting behind that face, can never hide; the
// red brick shows where it rests on top of the bottom one, with ground above it,
// and stays there.
TEST_F(GuideExample, TheFirstMovieDrawsItsBrickBlackWithoutALight)
{
    const std::string awaited = "both bricks black on the dim ground: the bottom one low on its face towards the eye, "
                                "the red one at rest on top of it";
    const auto notBlack = [](const e2e::Rgb& c) { return !isBlack(c); };
    play(
        movie, {}, awaited,
        [&](const e2e::Image& shot, const e2e::Rect& window) {
            const e2e::Point3 nearFace{bottom.x, bottom.y / 2.0, bottom.z + bottomSize.z * kStudSize / 2.0};
            const e2e::Point3 beside{bottom.x + 1.5, 0.0, bottom.z - 1.5};
            return everyPoint(shot, window, {nearFace, onTop()}, isBlack) &&
                   everyPoint(shot, window, restingFace(), isBlack) &&
                   everyPoint(shot, window, {overTop(), beside}, notBlack);
        },
        kAtRest);
}

// With the guide's lamp the bricks show their colours, and the red brick has come to
// rest on top of the yellow one, and stays: just above the yellow brick, where the eye
// would otherwise see the yellow brick's top or the ground beyond, it sees red, and
// no red over it.
TEST_F(GuideExample, WithTheLampTheRedBrickLiesOnTheYellowOne)
{
    const std::string lamp = xmlBlock("A first movie", "<X3D>");
    const std::string line = xmlBlock("A first movie", R"(filename="lamp.x3d")");
    std::string lit = movie;
    const std::size_t objects = lit.find("<Objects>");
    ASSERT_NE(objects, std::string::npos) << movie;
    lit.insert(objects + std::string("<Objects>").size(), "\n" + line);

    const std::string awaited = "the yellow brick with the red one at rest on top of it";
    play(
        lit, {{"lamp.x3d", lamp}}, awaited,
        [&](const e2e::Image& shot, const e2e::Rect& window) {
            return everyPoint(shot, window, {bottom}, isYellow) && everyPoint(shot, window, {onTop()}, isRed) &&
                   everyPoint(shot, window, restingFace(), isRed) &&
                   everyPoint(shot, window, {overTop()}, [](const e2e::Rgb& c) { return !isRed(c); });
        },
        kAtRest);
}

// The box of the X3D section, placed by the guide's own Object line, draws in its
// material's colour, lit by the light its object brings.
TEST_F(GuideExample, TheX3DBoxDrawsInItsMaterialsColour)
{
    const std::string box = xmlBlock("X3D files", "<X3D>");
    std::smatch object;
    const std::string guide = e2e::readFile(kGuide);
    ASSERT_TRUE(std::regex_search(guide, object, std::regex(R"(<Object [^>]*filename="box.x3d"[^>]*/>)")));
    std::smatch id;
    const std::string line = object[0];
    ASSERT_TRUE(std::regex_search(line, id, std::regex(R"re(id="(\d+)")re")));
    const std::string placed = R"(
<Movie>
  <Objects>)" + line + R"(</Objects>
  <Models><Model id="1" objectid=")" + std::string(id[1]) + R"(" position="0 0.5 0"/></Models>
  <Sequence duration="10">
    <Camera><CameraElement duration="10">
      <Eye><Point position="1.5 1.2 2.5"/></Eye><LookAt><Point position="0 0.3 0"/></LookAt>
    </CameraElement></Camera>
    <XFunction xfunctiontype="enablemodels" modelids="1" frommodelid="1" tomodelid="0"/>
  </Sequence>
</Movie>
)";
    eye = {1.5, 1.2, 2.5};
    target = {0.0, 0.3, 0.0};
    const std::string awaited = "the box in its material's colour";
    play(placed, {{"box.x3d", box}}, awaited, [&](const e2e::Image& shot, const e2e::Rect& window) {
        return square(shot, onScreen(window, {0.0, 0.5, 0.0}),
                      [](const e2e::Rgb& c) { return c.r > 60 && c.r > c.g + 15 && c.g > c.b + 15; });
    });
}

}  // namespace
