// The harness where a movie could mislead it: it must tell a frame drawn at the full
// screen's size by the drawing itself, not by the colours drawn.
#include <gtest/gtest.h>

#include <Magick++.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kDark = std::string(BRICK_FIXTURES) + "/e2e/dark/";

// A client of the test's own: one window of the given size at the screen's top left,
// mapped, that draws only what it is told to.
class Canvas {
public:
    Canvas(const std::string& display, const e2e::Rect& size) : connection_(xcb_connect(display.c_str(), nullptr))
    {
        if (xcb_connection_has_error(connection_) != 0) {
            xcb_disconnect(connection_);
            throw std::runtime_error("cannot connect to " + display);
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        // No background: mapping and growing paint nothing, so nothing but fill() draws.
        const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, std::int16_t(size.x),
                          std::int16_t(size.y), std::uint16_t(size.width), std::uint16_t(size.height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT, values);
        gc_ = xcb_generate_id(connection_);
        const std::uint32_t black = screen->black_pixel;
        xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND, &black);
        xcb_map_window(connection_, window_);
        sync();
    }

    ~Canvas() { xcb_disconnect(connection_); }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // As X prints it, "0x200001".
    std::string id() const
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", window_);
        return text;
    }

    // Fills `area` of the window; the server has drawn it on return.
    void fill(const e2e::Rect& area)
    {
        const xcb_rectangle_t rectangle = {std::int16_t(area.x), std::int16_t(area.y), std::uint16_t(area.width),
                                           std::uint16_t(area.height)};
        xcb_poly_fill_rectangle(connection_, window_, gc_, 1, &rectangle);
        sync();
    }

private:
    // The server has carried out every request before its answer.
    void sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_gcontext_t gc_ = 0;
};

// A window of the screen's size draws a part of itself once the wait watches it, and
// all of itself only after the wait has seen that part: the wait must end on the
// whole, never on a part that stops short of the bottom-right pixel.
TEST(Harness, AFrameCountsOnlyWhenItsDrawingReachesTheBottomRightPixel)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    struct Case {
        const char* name;
        e2e::Rect (*part)(const e2e::Rect& whole);
    };
    const Case cases[] = {
        {"the top-left quarter", [](const e2e::Rect& w) { return e2e::Rect{0, 0, w.width / 2, w.height / 2}; }},
        {"all but the bottom row", [](const e2e::Rect& w) { return e2e::Rect{0, 0, w.width, w.height - 1}; }},
        {"all but the right column", [](const e2e::Rect& w) { return e2e::Rect{0, 0, w.width - 1, w.height}; }},
    };
    e2e::XServer server(e2e::ServerKind::Xvfb);
    const e2e::Rect whole = server.screen();
    Canvas canvas(server.display(), whole);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string drawn = "nothing";
        int looks = 0;
        const std::optional<e2e::Window> window = server.waitForFullScreenWindow(e2e::kTimeout, 1, [&] {
            // The first look comes as the watch begins; the second has read the part.
            if (++looks == 1) {
                canvas.fill(c.part(whole));
                drawn = c.name;
            } else if (looks == 2) {
                canvas.fill(whole);
                drawn = "the whole window";
            }
        });
        ASSERT_TRUE(window) << "the wait did not end once the window was drawn whole, after " << c.name;
        EXPECT_EQ(window->id, canvas.id());
        EXPECT_EQ(drawn, "the whole window") << "the wait ended when the window had drawn " << drawn
                                             << ", which stops short of its bottom-right pixel";
    }
}

// Once the wait ends, a picture shows a whole frame in the movie's colour: a frame
// that covers the screen in the root's own white counts as drawn, and one that does
// not cover it yet does not count.
TEST(Harness, WaitsForTheFirstFrameDrawnAtTheFullScreensSize)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    struct Case {
        const char* name;
        const char* sequence;  // in a world that draws black
        e2e::Rgb frame;
    };
    const Case cases[] = {
        {"black", "", e2e::kBlack},
        {"a white image over it",
         " <Sequence duration=\"600\">\n  <Tiles loadimage=\"white8.png\" starttime=\"0\" endtime=\"600\"/>\n"
         " </Sequence>\n",
         e2e::kRootWhite},
    };
    e2e::XServer server(e2e::ServerKind::Xvfb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Stage stage("movie.xmo", std::string("<Movie>\n") + c.sequence + "</Movie>\n");
        for (const char* image : {"heigh.bmp", "moon1024.jpg", "test4.jpg"}) {
            stage.dir.copyIn(kDark + image, image);
        }
        Magick::InitializeMagick(nullptr);
        Magick::Image white(Magick::Geometry(8, 8), Magick::Color("white"));
        white.write("png:" + stage.dir.file("white8.png"));
        e2e::PlayerOptions options;
        options.workDir = stage.dir.path();
        options.args = {"movie.xmo"};
        e2e::Player player(server, options);
        ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
        const std::optional<e2e::Window> window = server.waitForFullScreenWindow();
        ASSERT_TRUE(window) << player.describe();
        const e2e::Image shot = server.screenshot();
        EXPECT_EQ(shot.countOther(window->rect, c.frame), 0) << "the picture: " << shot.keep(c.name);
        server.key("Escape");
        EXPECT_EQ(player.waitForExit(), 0) << player.describe();
    }
}

}  // namespace
