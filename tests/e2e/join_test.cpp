// The player with a physics brick joined to a hidden one: the hidden body holds the
// join's point still, so the shown brick hangs where it was placed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "e2e/harness.h"

namespace {

const std::string kFixtures = std::string(BRICK_FIXTURES) + "/e2e/";

struct Point3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Point3 unit(const Point3& a)
{
    const double length = std::sqrt(dot(a, a));
    return {a.x / length, a.y / length, a.z / length};
}

// Where the view of hangingjoin.xmo (eye (0, 6, 16) towards (0, 4, 0), up +y, 60
// degrees high) shows a world point, in screen pixels from the top left.
std::pair<int, int> screenPoint(const e2e::Rect& window, const Point3& world)
{
    const Point3 eye{0.0, 6.0, 16.0};
    const Point3 forward = unit(minus(Point3{0.0, 4.0, 0.0}, eye));
    const Point3 side = unit(cross(forward, Point3{0.0, 1.0, 0.0}));
    const Point3 up = cross(side, forward);
    const Point3 offset = minus(world, eye);
    const double depth = dot(offset, forward);
    const double halfHeight = std::tan(30.0 * 3.14159265358979 / 180.0);
    const double aspect = double(window.width) / double(window.height);
    const double ndcX = dot(offset, side) / depth / (halfHeight * aspect);
    const double ndcY = dot(offset, up) / depth / halfHeight;
    return {window.x + int((ndcX + 1.0) / 2.0 * window.width),
            window.y + int((1.0 - ndcY) / 2.0 * window.height)};
}

bool near(const e2e::Rgb& a, const e2e::Rgb& b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

// The static brick is drawn first, then the hanging one in its place: both pictures
// of the place agree, up to a rim of edge pixels. Had the hidden body been woken by
// the join, both bricks would have fallen to the ground long before the marker shows.
TEST(JoinPlayback, ABrickJoinedToAHiddenOneHangsWhereAStaticBrickIsDrawn)
{
    if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
        GTEST_SKIP() << *why;
    }
    e2e::XServer server(e2e::ServerKind::Xvfb);
    e2e::PlayerOptions options;
    options.files = {{kFixtures + "hangingjoin.xmo", "hangingjoin.xmo"},
                     {kFixtures + "lamp.x3d", "lamp.x3d"}};
    options.args = {"hangingjoin.xmo"};
    e2e::Player player(server, options);
    ASSERT_TRUE(player.waitForOutput("Loading music file...\n")) << player.describe();
    std::optional<e2e::Window> window;
    ASSERT_TRUE(e2e::waitUntil([&] {
        window = server.waitForWindow(e2e::Duration(0));
        return window && window->rect.covers(server.screen());
    })) << player.describe();

    // The brick's box, 2 units on a side around (0, 4, 0), with a margin; the sky
    // behind it is black.
    const auto [left, top] = screenPoint(window->rect, {-1.3, 5.3, 1.3});
    const auto [right, bottom] = screenPoint(window->rect, {1.3, 2.7, 1.3});
    const e2e::Rect place{left, top, right - left, bottom - top};
    const auto [brickX, brickY] = screenPoint(window->rect, {0.0, 4.0, 1.0});
    const auto [markerX, markerY] = screenPoint(window->rect, {-5.0, 4.0, 1.0});

    e2e::Image reference;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            reference = server.screenshot();
            return reference.at(brickX, brickY) != e2e::kBlack;
        },
        e2e::Duration(15000)))
        << "the static brick never appeared\n" << player.describe();
    // The brick's face fills most of the place.
    const long area = long(place.width) * place.height;
    const e2e::Rgb face = reference.at(brickX, brickY);
    EXPECT_GT((area - reference.countOther(place, face, 24)) * 2, area) << place << " " << face;

    e2e::Image hanging;
    ASSERT_TRUE(e2e::waitUntil(
        [&] {
            hanging = server.screenshot();
            return hanging.at(markerX, markerY) != e2e::kBlack;
        },
        e2e::Duration(30000)))
        << "the marker never appeared\n" << player.describe();
    long differing = 0;
    for (int y = place.y; y < place.y + place.height; ++y) {
        for (int x = place.x; x < place.x + place.width; ++x) {
            differing += near(reference.at(x, y), hanging.at(x, y), 8) ? 0 : 1;
        }
    }
    EXPECT_LT(differing * 100, area)
        << differing << " of " << place.width * place.height << " pixels differ in " << place;

    server.key("Escape");
    EXPECT_EQ(player.waitForExit(), 0) << player.describe();
}

}  // namespace
