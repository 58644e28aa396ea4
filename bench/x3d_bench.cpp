// X3D load and neighbour search. Every load runs in a fresh process of its own
// (freshprocess.h): the loader keeps what it builds until the process ends, and only a
// fresh heap shows the load's own peak memory. Every load is set against the bare
// parse of the same text in the same run: expat fed the whole text at once, with a
// handler that only converts the numbers of the attributes.
#include <benchmark/benchmark.h>

#include <expat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "figures.h"
#include "freshprocess.h"
#include "scene/facesets.h"
#include "scene/scenegraphloader.h"

namespace {

constexpr int kLoadRuns = 5;

// A flat grid of cells x cells quads, written as an exporter writes it: one line per
// row of points and per row of quads.
std::string gridText(int cells, bool castshadow)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<X3D version=\"3.0\">\n<Scene>\n<Shape>\n"
                       "<Appearance><Material diffuseColor=\"0.8 0.2 0.2\"/></Appearance>\n";
    text += std::string("<IndexedFaceSet castshadow=\"") + (castshadow ? "true" : "false") + "\" coordIndex=\"\n";
    const int side = cells + 1;
    for (int y = 0; y < cells; ++y) {
        for (int x = 0; x < cells; ++x) {
            const int a = y * side + x;
            text += std::to_string(a) + ' ' + std::to_string(a + 1) + ' ' + std::to_string(a + side + 1) + ' ' +
                    std::to_string(a + side) + " -1 ";
        }
        text += '\n';
    }
    text += "\">\n<Coordinate point=\"\n";
    char number[64];
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            std::snprintf(number, sizeof number, "%.4f %.4f %.4f, ", x * 0.01, (x * 7 + y * 3) % 11 * 0.001,
                          y * 0.01);
            text += number;
        }
        text += '\n';
    }
    text += "\"/>\n</IndexedFaceSet>\n</Shape>\n</Scene>\n</X3D>\n";
    return text;
}

struct GridFile {
    std::string path;
    size_t bytes = 0;
};

GridFile writeGrid(int cells, bool castshadow)
{
    GridFile grid;
    grid.path = benchTempFile("grid_" + std::to_string(cells) + (castshadow ? "_shadow" : "") + ".x3d");
    const std::string text = gridText(cells, castshadow);
    std::ofstream(grid.path, std::ios::binary) << text;
    grid.bytes = text.size();
    return grid;
}

void bareStart(void* userData, const char* /*name*/, const char** attributes)
{
    double& sum = *static_cast<double*>(userData);
    for (int i = 0; attributes[i]; i += 2) {
        const char* c = attributes[i + 1];
        const bool integers = std::strcmp(attributes[i], "coordIndex") == 0;
        while (*c) {
            char* end = nullptr;
            sum += integers ? double(std::strtol(c, &end, 10)) : std::strtod(c, &end);
            c = end == c ? c + 1 : end;
        }
    }
}

// Expat with a handler that only converts the numbers, for one text.
struct NumberParser {
    double sum = 0.0;
    XML_Parser parser = XML_ParserCreate(nullptr);

    NumberParser()
    {
        XML_SetUserData(parser, &sum);
        XML_SetStartElementHandler(parser, bareStart);
    }
    ~NumberParser() { XML_ParserFree(parser); }
    NumberParser(const NumberParser&) = delete;
    NumberParser& operator=(const NumberParser&) = delete;

    void parse(const std::string& text)
    {
        if (XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_ERROR) {
            std::abort();
        }
    }
};

// Both tasks first do their work once on a grid of one quad, untimed: the first run of
// the code in a new process costs more than any later one, on a busy machine up to as
// much again as the load of a 50x50 grid, and that is no part of loading a file. The
// quad casts shadows, so that it runs the code of loads with and without.
const std::string kOneQuadGrid = gridText(1, true);

// Only the parse is timed. The file is read and the parser made before the clock
// starts: where the process first touches a buffer, every page costs a fault, and on a
// busy machine a block of a megabyte cost more than the parse of a 50x50 grid. The
// text goes to expat at once, since expat rescans an unfinished token from its start
// with every further block, and a grid's attribute spans many blocks.
Measurement bareParse(const std::string& path)
{
    NumberParser().parse(kOneQuadGrid);
    const std::string text = fileText(path);
    if (text.empty()) {
        std::exit(1);
    }
    NumberParser numbers;
    const WorkMeter meter;
    numbers.parse(text);
    Measurement measured;
    meter.stop(measured);
    measured.check = numbers.sum;
    return measured;
}

template <typename T>
double bytesOf(const std::vector<T>& list)
{
    return double(list.size() * sizeof(T));
}

Measurement loadGrid(const std::string& path)
{
    const std::string oneQuad = benchTempFile("one_quad.x3d");
    std::ofstream(oneQuad, std::ios::binary) << kOneQuadGrid;
    loadX3D(oneQuad.c_str());
    const WorkMeter meter;
    Scene* scene = loadX3D(path.c_str());
    Measurement measured;
    meter.stop(measured);
    const Shape* shape = scene && !scene->children.empty() ? dynamic_cast<Shape*>(scene->children[0]) : nullptr;
    const IndexedFaceSet* set = shape ? dynamic_cast<IndexedFaceSet*>(shape->geometry) : nullptr;
    if (!set || !set->coord || !set->normal) {
        std::abort();
    }
    measured.builtBytes = bytesOf(set->coord->point) + bytesOf(set->coordIndex) + bytesOf(set->normal->vector) +
                          bytesOf(set->normalIndex) + bytesOf(set->faces) + double(set->faces.size() * sizeof(Face));
    measured.check = double(set->coordIndex.size() + set->faces.size());
    return measured;
}

const bool kTasksRegistered =
    registerFreshProcessTask("x3d-bare-parse", bareParse) && registerFreshProcessTask("x3d-load", loadGrid);

// The grid without shadows against the bare parse: time and peak memory.
void BM_LoadGrid(benchmark::State& state)
{
    const int cells = int(state.range(0));
    const GridFile grid = writeGrid(cells, false);
    std::vector<double> load, bare, peak;
    double geometry = 0.0;
    for (auto _ : state) {
        Measurement reference;
        Measurement loaded;
        if (!measureInFreshProcess(state, "x3d-bare-parse", grid.path, reference) ||
            !measureInFreshProcess(state, "x3d-load", grid.path, loaded)) {
            break;
        }
        bare.push_back(reference.seconds);
        load.push_back(loaded.seconds);
        peak.push_back(loaded.peakBytes);
        geometry = loaded.builtBytes;
        state.SetIterationTime(loaded.seconds);
    }
    std::remove(grid.path.c_str());
    if (load.empty()) {
        return;
    }
    const double megabyte = 1024.0 * 1024.0;
    state.counters["quads"] = double(cells) * cells;
    state.counters["file_MB"] = double(grid.bytes) / megabyte;
    state.counters["bare_ms"] = median(bare) * 1e3;
    state.counters["load_x_bare"] = median(load) / median(bare);
    state.counters["peak_MB"] = median(peak) / megabyte;
    state.counters["geometry_MB"] = geometry / megabyte;
    // Peak memory over its allowance: 1.5 times the file plus the geometry.
    state.counters["peak_x_allowed"] = median(peak) / (1.5 * double(grid.bytes) + geometry);
}
BENCHMARK(BM_LoadGrid)->Arg(50)->Arg(200)->Arg(500)->Iterations(kLoadRuns)->UseManualTime()->Unit(benchmark::kMillisecond);

// The grid with shadows against the same grid without, and against the bare parse.
void BM_LoadGridWithShadows(benchmark::State& state)
{
    const int cells = int(state.range(0));
    const GridFile plain = writeGrid(cells, false);
    const GridFile shadowed = writeGrid(cells, true);
    std::vector<double> withShadows, without, bare;
    for (auto _ : state) {
        Measurement reference;
        Measurement plainLoad;
        Measurement loaded;
        if (!measureInFreshProcess(state, "x3d-bare-parse", shadowed.path, reference) ||
            !measureInFreshProcess(state, "x3d-load", plain.path, plainLoad) ||
            !measureInFreshProcess(state, "x3d-load", shadowed.path, loaded)) {
            break;
        }
        bare.push_back(reference.seconds);
        without.push_back(plainLoad.seconds);
        withShadows.push_back(loaded.seconds);
        state.SetIterationTime(loaded.seconds);
    }
    std::remove(plain.path.c_str());
    std::remove(shadowed.path.c_str());
    if (withShadows.empty()) {
        return;
    }
    state.counters["quads"] = double(cells) * cells;
    state.counters["load_x_bare"] = median(withShadows) / median(bare);
    state.counters["x_without_shadows"] = median(withShadows) / median(without);
}
BENCHMARK(BM_LoadGridWithShadows)
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(500)
    ->Iterations(kLoadRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The shadow faces of a grid of about `faces` quads, bent into a tube so that every
// edge but the tube's two rims joins two faces.
IndexedFaceSet* tube(int faces)
{
    const int around = 50;
    const int along = std::max(1, faces / around);
    IndexedFaceSet* set = new IndexedFaceSet();
    set->coord = new Coordinate();
    for (int y = 0; y <= along; ++y) {
        for (int x = 0; x < around; ++x) {
            set->coord->point.emplace_back(float(x), float(y), 0.0f);
        }
    }
    for (int y = 0; y < along; ++y) {
        for (int x = 0; x < around; ++x) {
            const int next = (x + 1) % around;
            set->coordIndex.insert(set->coordIndex.end(), {y * around + x, y * around + next,
                                                           (y + 1) * around + next, (y + 1) * around + x, -1});
        }
    }
    set->buildShadowFaces();
    return set;
}

void BM_FindNeighbours(benchmark::State& state)
{
    IndexedFaceSet* set = tube(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        for (const std::unique_ptr<Face>& face : set->faces) {
            std::fill(std::begin(face->neighbour), std::end(face->neighbour), -1);
        }
        state.ResumeTiming();
        set->findNeighbours();
        benchmark::DoNotOptimize(set->faces.back()->neighbour[0]);
    }
    state.SetComplexityN(int64_t(set->faces.size()));
    state.counters["faces"] = double(set->faces.size());
}
BENCHMARK(BM_FindNeighbours)->Arg(1000)->Arg(10000)->Arg(100000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
