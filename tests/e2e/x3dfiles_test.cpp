// The player on X3D files as modelling tools write them: number lists without commas,
// and nodes the reader does not draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace {

const std::string kFixtures = BRICK_FIXTURES;
const char* const kMusic = "Loading music file...\n";

// A sphere of quads, 1.5 in radius, whose points have both signs and whole parts in
// every coordinate, so that a point that loses its first character moves.
struct Mesh {
    std::vector<std::string> points;  // "x y z", four decimals
    std::string coordIndex;
};

Mesh sphereMesh()
{
    constexpr int kRings = 8;
    constexpr int kSegments = 12;
    constexpr double kRadius = 1.5;
    const double pi = std::acos(-1.0);
    Mesh mesh;
    for (int ring = 0; ring <= kRings; ++ring) {
        const double polar = pi * ring / kRings;
        for (int segment = 0; segment < kSegments; ++segment) {
            const double around = 2.0 * pi * (segment + 0.5) / kSegments;
            char point[64];
            std::snprintf(point, sizeof point, "%.4f %.4f %.4f", kRadius * std::sin(polar) * std::cos(around),
                          kRadius * std::cos(polar), -kRadius * std::sin(polar) * std::sin(around));
            mesh.points.push_back(point);
        }
    }
    for (int ring = 0; ring < kRings; ++ring) {
        for (int segment = 0; segment < kSegments; ++segment) {
            const int a = ring * kSegments + segment;
            const int b = ring * kSegments + (segment + 1) % kSegments;
            mesh.coordIndex += std::to_string(a) + " " + std::to_string(a + kSegments) + " " +
                               std::to_string(b + kSegments) + " " + std::to_string(b) + " -1 ";
        }
    }
    return mesh;
}

// The mesh as a Group "Mesh", its points joined by `afterTriple`; `extra` stands
// before the mesh's Shape.
std::string meshFile(const Mesh& mesh, const std::string& afterTriple, const std::string& extra = "")
{
    std::string points;
    for (size_t i = 0; i < mesh.points.size(); ++i) {
        points += mesh.points[i] + (i + 1 < mesh.points.size() ? afterTriple : "");
    }
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D profile=\"Interchange\" version=\"3.3\">\n"
           "<Scene>\n<Group DEF=\"Mesh\">\n" +
           extra +
           "<Shape>\n<Appearance><Material diffuseColor=\"0.8 0.3 0.1\" specularColor=\"0.2 0.2 0.2\"/></Appearance>\n"
           "<IndexedFaceSet coordIndex=\"" +
           mesh.coordIndex + "\">\n<Coordinate point=\"" + points +
           "\"/>\n</IndexedFaceSet>\n</Shape>\n</Group>\n</Scene>\n</X3D>\n";
}

// The mesh's object shown from the start, seen from the front, in a world that draws
// black.
const char* const kMovie =
    "<Movie>\n"
    " <Objects><Object id=\"1\" filename=\"mesh.x3d\" objectname=\"Mesh\"/></Objects>\n"
    " <Models><Model id=\"1\" objectid=\"1\" position=\"0 2 0\"/></Models>\n"
    " <Sequence duration=\"600\">\n"
    "  <Camera><CameraElement duration=\"600\"><LookAt><Point position=\"0 2 0\"/></LookAt>"
    "<Eye><Point position=\"0 3 6\"/></Eye></CameraElement></Camera>\n"
    "  <XFunctions><XFunction xfunctiontype=\"enablemodels\" timer1=\"0\" modelids=\"1\"/></XFunctions>\n"
    " </Sequence>\n"
    "</Movie>\n";

class X3DFilePlayback : public testing::Test {
protected:
    void SetUp() override
    {
        if (auto why = e2e::XServer::unavailable(e2e::ServerKind::Xvfb)) {
            GTEST_SKIP() << *why;
        }
        server_.emplace(e2e::ServerKind::Xvfb);
    }

    // Plays the movie on the X3D text until the mesh shows and the picture holds
    // still, and gives that picture; the player then ends on Escape with code 0 and
    // nothing on its error stream.
    e2e::Image steadyPicture(const std::string& x3d)
    {
        const e2e::TempDir files;
        std::ofstream(files.file("mesh.x3d")) << x3d;
        std::ofstream(files.file("movie.xmo")) << kMovie;
        e2e::PlayerOptions options;
        options.worldImages = false;
        options.files = {{files.file("movie.xmo"), "movie.xmo"},
                         {files.file("mesh.x3d"), "mesh.x3d"},
                         {kFixtures + "/e2e/dark/heigh.bmp", "heigh.bmp"},
                         {kFixtures + "/e2e/dark/moon1024.jpg", "moon1024.jpg"},
                         {kFixtures + "/e2e/dark/test4.jpg", "test4.jpg"}};
        options.args = {"movie.xmo"};
        e2e::Player player(*server_, options);
        EXPECT_TRUE(player.waitForOutput(kMusic)) << player.describe();
        const std::optional<e2e::Window> window = server_->waitForFullScreenWindow();
        EXPECT_TRUE(window) << player.describe();

        e2e::Image previous;
        e2e::Image shot;
        long lit = 0;
        const bool steady = e2e::waitUntil([&] {
            previous = shot;
            shot = server_->screenshot();
            lit = shot.countOther(shot.bounds(), e2e::kBlack);
            return lit > 2000 && previous.width() == shot.width() && previous.height() == shot.height() &&
                   differingPixels(previous, shot) == 0;
        });
        EXPECT_TRUE(steady) << "lit pixels: " << lit << "; the last picture: " << shot.keep("last") << "\n"
                            << player.describe();

        server_->key("Escape");
        EXPECT_EQ(player.waitForExit(), 0) << player.describe();
        EXPECT_EQ(player.err(), "");
        return shot;
    }

    static long differingPixels(const e2e::Image& a, const e2e::Image& b)
    {
        long differing = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                differing += a.at(x, y) != b.at(x, y);
            }
        }
        return differing;
    }

    std::optional<e2e::XServer> server_;
};

// Today's form, a comma after every triple, against white space alone.
TEST_F(X3DFilePlayback, AMeshWrittenWithoutCommasDrawsThePixelsOfTheSameMeshWithCommas)
{
    const Mesh mesh = sphereMesh();
    const e2e::Image withCommas = steadyPicture(meshFile(mesh, ",\n"));
    const e2e::Image withBlanks = steadyPicture(meshFile(mesh, " "));
    ASSERT_EQ(withBlanks.width(), withCommas.width());
    ASSERT_EQ(withBlanks.height(), withCommas.height());
    EXPECT_EQ(differingPixels(withCommas, withBlanks), 0)
        << "the pictures: " << withCommas.keep("commas") << " and " << withBlanks.keep("blanks");
}

// Nodes the player does not draw, holding Coordinates, Normals, TextureCoordinates and
// Materials with no face set or Appearance open around them.
TEST_F(X3DFilePlayback, AFileWithNodesThePlayerDoesNotDrawPlaysAndEndsWithCodeZero)
{
    const std::string skipped =
        "<ProtoDeclare name=\"Look\"><ProtoInterface>"
        "<field name=\"look\" type=\"SFNode\" accessType=\"initializeOnly\"><Material diffuseColor=\"0 0 1\"/></field>"
        "</ProtoInterface><ProtoBody><Group/></ProtoBody></ProtoDeclare>\n"
        "<Shape><IndexedLineSet coordIndex=\"0 1 -1\"><Coordinate point=\"0 0 0, 0 3 0\"/></IndexedLineSet></Shape>\n"
        "<Shape><IndexedTriangleSet index=\"0 1 2\"><Coordinate point=\"0 0 0 1 0 0 0 1 0\"/>"
        "<Normal vector=\"0 0 1 0 0 1 0 0 1\"/><TextureCoordinate point=\"0 0 1 0 0 1\"/></IndexedTriangleSet></Shape>\n";
    steadyPicture(meshFile(sphereMesh(), " ", skipped));
}

}  // namespace
