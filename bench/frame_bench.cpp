// Frame costs: the bundled movie's frame, and the shadowed frame of a scene with one
// large shadow caster against a bare GL loop drawing the same triangles as often.
#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "glcontext.h"
#include "movie/movieloader.h"
#include "movie/records.h"
#include "player/frame.h"
#include "player/main.h"
#include "player/particles.h"
#include "player/playback.h"
#include "player/shadowpass.h"
#include "player/sky.h"
#include "player/soundplayer.h"
#include "player/terrain.h"
#include "scene/facesets.h"
#include "scene/models.h"
#include "scene/nodes.h"
#include "scene/objects.h"
#include "scene/physicsworld.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The player's start-up state, as its main sets it for an 800x600 window.
void playerGLState()
{
    initGL();
    reshape(kWidth, kHeight);
}

double milliseconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const size_t index = std::min(values.size() - 1, size_t(fraction * double(values.size())));
    return values[index];
}

// The bundled movie, started as the player starts it; false when it is not found
// (the benchmarks run from the project root).
bool startBundledMovie()
{
    static int started = -1;
    if (started >= 0) {
        return started == 1;
    }
    started = 0;
    if (access("demo/Vavozavuzired.xmo", R_OK) != 0 || chdir("demo") != 0) {
        return false;
    }
    ensureBenchGLContext(kWidth, kHeight);
    startWorld("Vavozavuzired.xmo");
    reshape(kWidth, kHeight);
    timer.start();
    started = 1;
    return true;
}

// Frames of the movie from its start, each timed from the clear to the end of the
// buffer swap; the movie clock runs on, as in the player.
void BM_BundledMovieFrame(benchmark::State& state)
{
    if (!startBundledMovie()) {
        state.SkipWithError("demo/Vavozavuzired.xmo not found: run from the project root");
        return;
    }
    // The first frames compile the display lists.
    constexpr int kWarmUpFrames = 10;
    for (int i = 0; i < kWarmUpFrames; ++i) {
        display();
    }
    std::vector<double> frames;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        display();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        frames.push_back(milliseconds(end - start));
    }
    const double median = percentile(frames, 0.5);
    const double p99 = percentile(frames, 0.99);
    state.counters["median_ms"] = median;
    state.counters["p99_ms"] = p99;
    state.counters["p99_per_median"] = median > 0.0 ? p99 / median : 0.0;
}
BENCHMARK(BM_BundledMovieFrame)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMillisecond);

// A wavy sheet of kColumns x kRows quadrilaterals, 100,000 faces, across the view.
constexpr int kColumns = 400;
constexpr int kRows = 250;
constexpr float kCell = 0.1f;
constexpr float kWaveHeight = 0.6f;
constexpr float kWaveLength = 1.7f;
const Vec3f kEye(0.0f, 18.0f, 22.0f);
const Vec3f kLookAt(0.0f, 0.0f, 0.0f);
const Vec3f kUp(0.0f, 0.0f, 1.0f);

Vec3f sheetPoint(int column, int row)
{
    const float x = (float(column) - kColumns / 2.0f) * kCell;
    const float z = (float(row) - kRows / 2.0f) * kCell;
    return Vec3f(x, kWaveHeight * std::sin(x * kWaveLength) * std::cos(z * kWaveLength), z);
}

int sheetIndex(int column, int row) { return row * (kColumns + 1) + column; }

// Corners run counter-clockwise seen from above: (c, r), (c, r+1), (c+1, r+1), (c+1, r).
IndexedFaceSet* makeSheet()
{
    IndexedFaceSet* sheet = new IndexedFaceSet();
    sheet->coord = new Coordinate();
    for (int r = 0; r <= kRows; ++r) {
        for (int c = 0; c <= kColumns; ++c) {
            sheet->coord->point.push_back(sheetPoint(c, r));
        }
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            const int corners[4] = {sheetIndex(c, r), sheetIndex(c, r + 1), sheetIndex(c + 1, r + 1),
                                    sheetIndex(c + 1, r)};
            sheet->coordIndex.insert(sheet->coordIndex.end(), corners, corners + 4);
            sheet->coordIndex.push_back(-1);
        }
    }
    // The neighbour search is not what this measures: the grid's neighbours are known.
    sheet->finish();
    sheet->castshadow = true;
    sheet->buildShadowFaces();
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            Face& face = *sheet->faces[size_t(r * kColumns + c)];
            face.neighbour[0] = c > 0 ? r * kColumns + c - 1 : -1;
            face.neighbour[1] = r + 1 < kRows ? (r + 1) * kColumns + c : -1;
            face.neighbour[2] = c + 1 < kColumns ? r * kColumns + c + 1 : -1;
            face.neighbour[3] = r > 0 ? (r - 1) * kColumns + c : -1;
        }
    }
    return sheet;
}

struct CasterScene {
    IndexedFaceSet* sheet = nullptr;
    Movie* movie = nullptr;
    GLuint bareList = 0;
    Material* material = nullptr;
};

// One visible shadow-casting Model whose object is an X3D-like scene holding the sheet.
CasterScene& casterScene()
{
    static CasterScene scene;
    if (scene.movie != nullptr) {
        return scene;
    }
    ensureBenchGLContext(kWidth, kHeight);
    playerGLState();
    scene.sheet = makeSheet();

    Scene* root = new Scene();
    Shape* shape = new Shape();
    shape->appearance = new Appearance();
    shape->appearance->material = new Material();
    shape->appearance->material->diffuseColor = Vec3f(0.3f, 0.6f, 0.9f);
    shape->geometry = scene.sheet;
    root->addChild(shape);
    ensureDefaultLightAndMaterial(root);
    Object* object = new Object();
    object->root = root;

    Model* model = new Model();
    model->object = object;
    model->rotation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
    model->castshadow = true;
    model->visible = true;
    scene.movie = new Movie();
    scene.movie->objects.push_back(object);
    scene.movie->models.push_back(model);
    scene.material = shape->appearance->material;

    // The same triangles, two per quadrilateral with the corners in the order GL splits
    // the polygons, with the flat normals, in a list of their own: on this renderer a
    // list replays faster than buffer objects drawn by glDrawArrays or glDrawElements.
    const std::vector<Vec3f>& points = scene.sheet->coord->point;
    const std::vector<Vec3f>& normals = scene.sheet->normal->vector;
    scene.bareList = glGenLists(1);
    glNewList(scene.bareList, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (size_t f = 0; f < scene.sheet->faces.size(); ++f) {
        const Face& face = *scene.sheet->faces[f];
        const Vec3f& n = normals[size_t(scene.sheet->normalIndex[f * 5])];
        glNormal3f(n.x, n.y, n.z);
        const int order[6] = {1, 2, 0, 2, 3, 0};
        for (int corner : order) {
            const Vec3f& p = points[size_t(face.vertex[corner])];
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
    glEndList();

    // The first draws compile the display lists and set the headlight.
    Movie* previous = movie;
    movie = scene.movie;
    for (int i = 0; i < 2; ++i) {
        drawShadowedScene();
    }
    glFinish();
    movie = previous;
    return scene;
}

void useCasterScene(CasterScene& scene)
{
    movie = scene.movie;
    // The terrain is left out: an empty one, so that only the caster is measured.
    terrain.normals.clear();
    terrain.dirty = true;
    eye = kEye;
    lookAt = kLookAt;
    up = kUp;
}

// The shadowed scene of the frame: clear, view, two scene passes, two volume passes.
void casterFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    inverseModelview = setView(eye, lookAt, up, inverseModelview);
    drawShadowedScene();
    glFinish();
}

// The same triangles drawn twice, lit as the scene passes light them. The flush
// between the draws is the one the shadow pass makes after its dimmed pass: without
// it this renderer bins both draws into one batch and runs several times slower.
void bareLoop(const CasterScene& scene)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    inverseModelview = setView(eye, lookAt, up, inverseModelview);
    glDepthFunc(GL_LEQUAL);
    scene.material->draw();
    glCallList(scene.bareList);
    glFlush();
    glCallList(scene.bareList);
    glFinish();
    glPopAttrib();
}

// Each iteration times one frame and one bare loop, so that a busy machine slows
// both alike; the counters are the medians and their ratio.
void BM_LargeCasterFrameAgainstBareLoop(benchmark::State& state)
{
    CasterScene& scene = casterScene();
    useCasterScene(scene);
    std::vector<double> frames;
    std::vector<double> bare;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        casterFrame();
        const auto middle = std::chrono::steady_clock::now();
        bareLoop(scene);
        const auto end = std::chrono::steady_clock::now();
        frames.push_back(milliseconds(middle - start));
        bare.push_back(milliseconds(end - middle));
    }
    glutSwapBuffers();
    const double frame = percentile(frames, 0.5);
    const double reference = percentile(bare, 0.5);
    state.counters["frame_ms"] = frame;
    state.counters["bare_loop_ms"] = reference;
    state.counters["frame_per_bare_loop"] = reference > 0.0 ? frame / reference : 0.0;
}

}  // namespace

BENCHMARK(BM_LargeCasterFrameAgainstBareLoop)->UseRealTime()->Iterations(40)->Unit(benchmark::kMillisecond);
