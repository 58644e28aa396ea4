// Frame costs: the bundled movie's frames over its whole length against a bare frame
// that fills the same window once, and the shadowed frame of a scene with one large
// shadow caster against bare GL draws of the same triangles, twice (as often as the
// frame draws them) and once.
#include <GL/gl.h>
#include <GL/glu.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "figures.h"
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
const char* const kBundledMovie = "demo/Vavozavuzired.xmo";
const char* const kBundledMovieFolder = "demo";
const char* const kBundledMovieFile = "Vavozavuzired.xmo";

// The player's start-up state, as its main sets it for an 800x600 window.
void playerGLState()
{
    initGL();
    reshape(kWidth, kHeight);
}

// The bundled movie, started as the player starts it; false when it is not found
// (the benchmarks run from the project root).
bool startBundledMovie()
{
    if (access(kBundledMovie, R_OK) != 0 || chdir(kBundledMovieFolder) != 0) {
        return false;
    }
    ensureBenchGLContext(kWidth, kHeight);
    startWorld(kBundledMovieFile);
    reshape(kWidth, kHeight);
    timer.start();
    return true;
}

// The reference frame of the play: the window cleared as the frame clears it, every
// pixel filled once by a flat depth-tested quad, and the buffers swapped, the GL state
// left as it was. On a software renderer a frame is mostly the filling of pixels, so
// a frame over this counts the window fills it costs, which a busier or slower
// machine changes less than it changes milliseconds.
void fillFrame()
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    for (GLenum capability : {GL_LIGHTING, GL_TEXTURE_2D, GL_BLEND, GL_STENCIL_TEST, GL_CULL_FACE, GL_ALPHA_TEST}) {
        glDisable(capability);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor3f(0.4f, 0.6f, 0.8f);
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
    glFlush();
    glutSwapBuffers();
}

// After every so many frames of the play, one reference frame.
constexpr size_t kFramesPerFill = 4;

// Milliseconds of the frames of a stretch of the play, and of the reference frames
// made among them, each with the frame just before it.
struct PlayedFrames {
    std::vector<double> frames;
    std::vector<double> fills;
    std::vector<double> framesBeforeFills;
};

struct MoviePlay {
    bool played = false;
    PlayedFrames whole;
    std::vector<PlayedFrames> bySequence;
};

// Plays the bundled movie once, on the first call, from its start to the end of its
// last sequence, on the movie clock that the frame steps by the real clock as in the
// player; each frame is timed from the clear to the end of the buffer swap and counted
// in the sequence that it drew. The reference frames take from the play's time as a
// slower frame would: the movie clock runs on through them.
const MoviePlay& bundledMoviePlay()
{
    static MoviePlay play;
    static bool tried = false;
    if (tried) {
        return play;
    }
    tried = true;
    if (!startBundledMovie()) {
        return play;
    }
    float length = 0.0f;
    for (const Sequence* sequence : movie->sequences) {
        length += sequence->duration;
    }
    play.bySequence.resize(movie->sequences.size());
    while (true) {
        const auto start = std::chrono::steady_clock::now();
        display();
        const double frame = milliseconds(std::chrono::steady_clock::now() - start);
        // The time the frame drew; the timer ticks only in the next frame.
        const float t = timer.elapsed();
        if (t >= length) {
            break;
        }
        Sequence* sequence = nullptr;
        float local = 0.0f;
        findSequenceAt(movie->sequences, t, sequence, local);
        const size_t index = size_t(std::find(movie->sequences.begin(), movie->sequences.end(), sequence) -
                                    movie->sequences.begin());
        std::vector<PlayedFrames*> stretches = {&play.whole};
        if (index < play.bySequence.size()) {
            stretches.push_back(&play.bySequence[index]);
        }
        for (PlayedFrames* stretch : stretches) {
            stretch->frames.push_back(frame);
        }
        if (play.whole.frames.size() % kFramesPerFill == 0) {
            const auto fillStart = std::chrono::steady_clock::now();
            fillFrame();
            const double fill = milliseconds(std::chrono::steady_clock::now() - fillStart);
            for (PlayedFrames* stretch : stretches) {
                stretch->fills.push_back(fill);
                stretch->framesBeforeFills.push_back(frame);
            }
        }
    }
    play.played = true;
    return play;
}

// One row of the play: frame count, median and p99, and the reference frame's median
// and the median of the frame's ratio to it, pair by pair. The row's time is the
// median frame.
void reportFrames(benchmark::State& state, const PlayedFrames& played)
{
    const std::vector<double>& frames = played.frames;
    const double middle = median(frames);
    const double p99 = percentile(frames, 0.99);
    for (auto _ : state) {
        state.SetIterationTime(middle / 1e3);
    }
    state.counters["frames"] = double(frames.size());
    state.counters["median_ms"] = middle;
    state.counters["p99_ms"] = p99;
    state.counters["p99_per_median"] = middle > 0.0 ? p99 / middle : 0.0;
    state.counters["fill_ms"] = median(played.fills);
    state.counters["frame_x_fill"] = median(ratios(played.framesBeforeFills, played.fills));
}

void BM_BundledMovieFrame(benchmark::State& state, int sequence)
{
    const MoviePlay& play = bundledMoviePlay();
    if (!play.played) {
        state.SkipWithError("demo/Vavozavuzired.xmo not found: run from the project root");
        return;
    }
    if (sequence < 0) {
        reportFrames(state, play.whole);
    } else if (size_t(sequence) < play.bySequence.size()) {
        reportFrames(state, play.bySequence[size_t(sequence)]);
    } else {
        state.SkipWithError("the bundled movie has fewer sequences");
    }
}

// A row for the whole movie and one for each of its sequences, counted in the file
// before anything runs; the movie plays once, in the first of these rows that runs.
int registerBundledMovieRows()
{
    std::ifstream in(kBundledMovie);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int sequences = 0;
    for (size_t at = text.find("<Sequence "); at != std::string::npos; at = text.find("<Sequence ", at + 1)) {
        ++sequences;
    }
    const auto row = [](const std::string& name, int sequence) {
        benchmark::RegisterBenchmark(name.c_str(), BM_BundledMovieFrame, sequence)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    };
    row("BM_BundledMovieFrame/whole", -1);
    for (int i = 0; i < sequences; ++i) {
        row("BM_BundledMovieFrame/sequence:" + std::to_string(i + 1), i);
    }
    return sequences;
}
const int kBundledMovieSequences = registerBundledMovieRows();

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

// The references: the same triangles, lit as the scene passes light them, drawn twice
// or once. The flush between the two draws is the one the shadow pass makes after its
// dimmed pass: without it this renderer bins both draws into one batch and runs several
// times slower.
void bareLoop(const CasterScene& scene, int draws)
{
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    inverseModelview = setView(eye, lookAt, up, inverseModelview);
    glDepthFunc(GL_LEQUAL);
    scene.material->draw();
    for (int i = 0; i < draws; ++i) {
        if (i > 0) {
            glFlush();
        }
        glCallList(scene.bareList);
    }
    glFinish();
    glPopAttrib();
}

constexpr int kCasterRuns = 50;

// Milliseconds of every run, the three measured one after the other in each run so
// that a busy machine slows them alike.
struct CasterRuns {
    std::vector<double> frame;
    std::vector<double> twoDraws;
    std::vector<double> oneDraw;
};

const CasterRuns& casterRuns()
{
    static CasterRuns runs;
    if (!runs.frame.empty()) {
        return runs;
    }
    CasterScene& scene = casterScene();
    useCasterScene(scene);
    for (int i = 0; i < kCasterRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        casterFrame();
        const auto afterFrame = std::chrono::steady_clock::now();
        bareLoop(scene, 2);
        const auto afterTwo = std::chrono::steady_clock::now();
        bareLoop(scene, 1);
        const auto end = std::chrono::steady_clock::now();
        runs.frame.push_back(milliseconds(afterFrame - start));
        runs.twoDraws.push_back(milliseconds(afterTwo - afterFrame));
        runs.oneDraw.push_back(milliseconds(end - afterTwo));
    }
    glutSwapBuffers();
    return runs;
}

// Median, 10th and 90th percentile of `values` under the counter names that `name` starts.
void spread(benchmark::State& state, const std::string& name, const std::vector<double>& values)
{
    state.counters[name] = median(values);
    state.counters[name + "_p10"] = percentile(values, 0.1);
    state.counters[name + "_p90"] = percentile(values, 0.9);
}

// The shadowed frame alone: clear, view, both scene passes, both volume passes, finish.
void BM_LargeCasterFrame(benchmark::State& state)
{
    const CasterRuns& runs = casterRuns();
    for (auto _ : state) {
        state.SetIterationTime(median(runs.frame) / 1e3);
    }
    spread(state, "frame_ms", runs.frame);
}

// The frame against one of the references, run by run: the reference's spread and
// the spread of the frame's ratio to it.
void reportAgainst(benchmark::State& state, const std::vector<double>& reference)
{
    const CasterRuns& runs = casterRuns();
    for (auto _ : state) {
        state.SetIterationTime(median(reference) / 1e3);
    }
    spread(state, "ref_ms", reference);
    spread(state, "frame_x_ref", ratios(runs.frame, reference));
}

void BM_LargeCasterAgainstTwoDraws(benchmark::State& state) { reportAgainst(state, casterRuns().twoDraws); }
void BM_LargeCasterAgainstOneDraw(benchmark::State& state) { reportAgainst(state, casterRuns().oneDraw); }

}  // namespace

// The rows share one set of runs, made by the first of them that runs.
BENCHMARK(BM_LargeCasterFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCasterAgainstTwoDraws)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeCasterAgainstOneDraw)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
