// X3D load and neighbour search. Every load runs in a fresh process of its own
// (freshprocess.h): the loader keeps what it builds until the process ends, and only a
// fresh heap shows the load's own peak memory. Every load is set against the bare
// parse of the same text in the same run: expat fed the file in blocks, with a handler
// that only converts the numbers of the attributes.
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

// Blocks the bare parse reads the file in; the X3D reader's chunks are as large.
constexpr size_t kBareBlockBytes = 1000000;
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

// One load or bare parse in a process of its own; a failed one ends the benchmark.
bool measure(benchmark::State& state, const char* task, const GridFile& grid, Measurement& out)
{
    std::string failure;
    if (!measureInFreshProcess(task, grid.path, out, failure)) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    return true;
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

Measurement bareParse(const std::string& path)
{
    const WorkMeter meter;
    double sum = 0.0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &sum);
    XML_SetStartElementHandler(parser, bareStart);
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        std::exit(1);
    }
    std::vector<char> block(kBareBlockBytes);
    size_t count = 0;
    do {
        count = std::fread(block.data(), 1, block.size(), file);
        if (XML_Parse(parser, block.data(), int(count), count == 0) == XML_STATUS_ERROR) {
            std::abort();
        }
    } while (count > 0);
    std::fclose(file);
    XML_ParserFree(parser);
    Measurement measured;
    meter.stop(measured);
    measured.check = sum;
    return measured;
}

template <typename T>
double bytesOf(const std::vector<T>& list)
{
    return double(list.size() * sizeof(T));
}

Measurement loadGrid(const std::string& path)
{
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
        if (!measure(state, "x3d-bare-parse", grid, reference) || !measure(state, "x3d-load", grid, loaded)) {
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
        if (!measure(state, "x3d-bare-parse", shadowed, reference) || !measure(state, "x3d-load", plain, plainLoad) ||
            !measure(state, "x3d-load", shadowed, loaded)) {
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
