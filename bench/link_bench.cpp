// The movie reader and its link step: movies of 1k, 10k and 100k top-level Models,
// and a movie with one very long attribute, each against a bare expat parse of the
// same file measured in the same run. Linear growth shows as a steady rate across the
// sizes. The Models movies are read and linked in fresh processes (freshprocess.h),
// each holding only its own movie: movies are never freed, and in a process that held
// the ones read before it, the link step of the largest took 20 to 70 times as long
// as that of one tenth the size.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "figures.h"
#include "freshprocess.h"
#include "movie/movieloader.h"
#include "movie/timeditems.h"
#include "scene/physicsworld.h"

namespace {

// Every tenth top-level entry is a ModelTransform holding a Model and a transform
// with two more; the records that link name ids spread over the whole movie.
std::string movieText(int models)
{
    constexpr int kObjects = 10;
    std::ostringstream text;
    text << "<Movie>\n <Objects>\n";
    for (int i = 0; i < kObjects; ++i) {
        text << "  <PlokObject id=\"" << i << "\" size=\"2 3 2\" color=\"" << i << "\"/>\n";
    }
    text << " </Objects>\n <Models>\n";
    int id = 0;
    for (int i = 0; i < models; ++i) {
        if (i % 10 == 9) {
            text << "  <ModelTransform id=\"" << id << "\" position=\"1 0 0\" rotation=\"0 1 0 90\">"
                 << "<Model id=\"" << id + 1 << "\" objectid=\"1\"/><ModelTransform id=\"" << id + 2 << "\">"
                 << "<Model id=\"" << id + 3 << "\" objectid=\"2\"/><Model id=\"" << id + 4
                 << "\" objectid=\"3\"/></ModelTransform></ModelTransform>\n";
            id += 5;
        } else {
            text << "  <Model id=\"" << id << "\" objectid=\"" << i % kObjects << "\" position=\"" << i
                 << " 0 1\" rotation=\"0 1 0 45\" castshadow=\"true\"/>\n";
            ++id;
        }
    }
    text << " </Models>\n";
    const int step = 97;  // spreads the named ids over the tree
    for (int i = 0; i < models / 100; ++i) {
        text << " <Join modelid0=\"" << (i * step) % id << "\" modelid1=\"-1\" position=\"0 1 0\"/>\n";
        text << " <Contact modelid0=\"" << (i * step) % id << "\" modelid1=\"" << (i * step + 1) % id << "\"/>\n";
    }
    text << " <Sequence duration=\"10\">\n";
    for (int i = 0; i < models / 10; ++i) {
        text << "  <Animation modelid=\"" << (i * step) % id << "\"><KeyFramePosition keytime=\"1\" position=\"0 1 0\"/>"
             << "</Animation>\n";
    }
    for (int i = 0; i < models / 100; ++i) {
        const int first = (i * step) % id;
        text << "  <XFunction modelid=\"" << first << "\" xfunctiontype=\"enablemodels\" timer1=\"1\" modelids=\""
             << first << ' ' << (first + 1) % id << ' ' << (first + 2) % id << "\" frommodelid=\"" << first + 10
             << "\" tomodelid=\"" << first + 19 << "\"/>\n";
    }
    text << " </Sequence>\n</Movie>\n";
    return text.str();
}

// The movie of each size, written once per run.
const std::string& movieFile(int models)
{
    static std::map<int, std::string> files;
    std::string& path = files[models];
    if (path.empty()) {
        path = benchTempFile("models_" + std::to_string(models) + ".xmo");
        std::ofstream(path) << movieText(models);
    }
    return path;
}

// The reference task: expat parses the text in one piece, read before the clock starts,
// and counts its elements.
Measurement bareParseMovie(const std::string& path)
{
    const std::string text = fileText(path);
    long elements = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &elements);
    XML_SetStartElementHandler(parser, [](void* count, const char*, const char**) { ++*static_cast<long*>(count); });
    const WorkMeter meter;
    XML_Parse(parser, text.data(), int(text.size()), XML_TRUE);
    Measurement measured;
    meter.stop(measured);
    XML_ParserFree(parser);
    measured.check = double(elements);
    return measured;
}

// The link step makes bodies and joints in the world, which the player makes first.
void startPhysicsWorld()
{
    initPhysics();
    addGroundPlane();
}

Measurement loadAndLinkMovie(const std::string& path)
{
    startPhysicsWorld();
    const WorkMeter meter;
    const Movie* movie = loadMovie(path.c_str());
    Measurement measured;
    meter.stop(measured);
    measured.check = double(movie->models.size());
    return measured;
}

Measurement linkMovie(const std::string& path)
{
    startPhysicsWorld();
    Movie* movie = readMovie(path.c_str());
    const WorkMeter meter;
    resolveMovieReferences(movie);
    Measurement measured;
    meter.stop(measured);
    measured.check = double(movie->models.size());
    return measured;
}

const bool kTasksRegistered = registerFreshProcessTask("movie-bare-parse", bareParseMovie) &&
                              registerFreshProcessTask("movie-load-and-link", loadAndLinkMovie) &&
                              registerFreshProcessTask("movie-link-step", linkMovie);

constexpr int kFreshRuns = 9;

// The task on the movie of the benchmark's size, once in a fresh process per run. The
// rate `models` is over the median run.
void runOnModelsMovie(benchmark::State& state, const char* task)
{
    const int models = int(state.range(0));
    const std::string& path = movieFile(models);
    std::vector<double> seconds;
    for (auto _ : state) {
        Measurement measured;
        if (!measureInFreshProcess(state, task, path, measured)) {
            break;
        }
        seconds.push_back(measured.seconds);
        state.SetIterationTime(measured.seconds);
    }
    if (!seconds.empty()) {
        state.counters["models"] = double(models) / median(seconds);
    }
}

// The reference for the two below.
void BM_BareParse(benchmark::State& state) { runOnModelsMovie(state, "movie-bare-parse"); }

// The whole reader: the word feed, the records and the link step.
void BM_LoadAndLink(benchmark::State& state) { runOnModelsMovie(state, "movie-load-and-link"); }

// The link step alone, on a movie read (the reader without its link step) in a fresh
// physics world; the reading and the world are outside the timing.
void BM_LinkStep(benchmark::State& state) { runOnModelsMovie(state, "movie-link-step"); }

// One x-function whose modelids is `kilobytes` KB of ids that name no model, so that
// the reading of the attribute is what costs.
std::string longAttributeText(int kilobytes)
{
    constexpr int kFirstId = 100000;
    const size_t length = size_t(kilobytes) * 1024;
    std::string ids;
    ids.reserve(length + 8);
    for (int id = kFirstId; ids.size() < length; ++id) {
        ids += std::to_string(id);
        ids += ' ';
    }
    ids.resize(length - 1);
    ids += '1';
    return "<Movie>\n <Models>\n  <Model id=\"1\"/>\n </Models>\n <Sequence duration=\"1\">\n"
           "  <XFunction modelid=\"1\" xfunctiontype=\"enablemodels\" timer1=\"1\" modelids=\"" +
           ids + "\"/>\n </Sequence>\n</Movie>\n";
}

// The reference: expat reads the file in one block and converts the numbers of every
// attribute, as the reader does.
double bareParseInOneBlock(const std::string& path)
{
    const std::string text = fileText(path);
    long sum = 0;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &sum);
    XML_SetStartElementHandler(parser, [](void* total, const char*, const char** attributes) {
        for (int i = 0; attributes[i] != nullptr; i += 2) {
            const char* c = attributes[i + 1];
            while (*c != '\0') {
                char* end = nullptr;
                *static_cast<long*>(total) += std::strtol(c, &end, 10);
                c = end == c ? c + 1 : end;
            }
        }
    });
    XML_Parse(parser, text.data(), int(text.size()), XML_TRUE);
    XML_ParserFree(parser);
    return double(sum);
}

// The whole load of the long attribute against the bare parse, both per KB: a level
// figure across the sizes is a cost linear in the attribute's length.
void BM_LongAttribute(benchmark::State& state)
{
    const int kilobytes = int(state.range(0));
    const std::string path = benchTempFile("long_attribute_" + std::to_string(kilobytes) + ".xmo");
    std::ofstream(path) << longAttributeText(kilobytes);
    std::vector<double> load, bare;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(bareParseInOneBlock(path));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(loadMovie(path.c_str()));
        const auto end = std::chrono::steady_clock::now();
        bare.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        load.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
        state.SetIterationTime(load.back() / 1e3);
    }
    std::remove(path.c_str());
    state.counters["KB"] = kilobytes;
    state.counters["load_ms_per_KB"] = median(load) / kilobytes;
    state.counters["bare_ms_per_KB"] = median(bare) / kilobytes;
    state.counters["load_x_bare"] = median(load) / median(bare);
}

void modelsMovies(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(kFreshRuns)->UseManualTime();
    benchmark->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BareParse)->Apply(modelsMovies);
BENCHMARK(BM_LoadAndLink)->Apply(modelsMovies);
BENCHMARK(BM_LinkStep)->Apply(modelsMovies);
BENCHMARK(BM_LongAttribute)->DenseRange(100, 400, 100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
