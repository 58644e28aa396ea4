// The movie load and its link step at 1k, 10k and 100k top-level Models, against a
// bare expat parse of the same file measured in the same run. Linear growth shows as
// a steady rate of models per second across the sizes.
#include <benchmark/benchmark.h>
#include <expat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>

#include "movie/movieloader.h"
#include "movie/timeditems.h"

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
        char name[] = "/tmp/linkbenchXXXXXX";
        const int fd = mkstemp(name);
        close(fd);
        path = name;
        std::ofstream(path) << movieText(models);
        std::atexit([] {
            for (const auto& entry : files) {
                std::remove(entry.second.c_str());
            }
        });
    }
    return path;
}

void countModels(benchmark::State& state)
{
    state.counters["models"] = benchmark::Counter(double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}

// The reference: expat reads the same file in one piece and counts its elements.
void BM_BareParse(benchmark::State& state)
{
    std::ifstream in(movieFile(int(state.range(0))));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state) {
        long elements = 0;
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetUserData(parser, &elements);
        XML_SetStartElementHandler(parser, [](void* count, const char*, const char**) { ++*static_cast<long*>(count); });
        XML_Parse(parser, text.data(), int(text.size()), XML_TRUE);
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(elements);
    }
    countModels(state);
}

// The whole reader: the word feed, the records and the link step. Movies are never
// freed, so the largest size runs a fixed few times.
void BM_LoadAndLink(benchmark::State& state)
{
    const std::string& path = movieFile(int(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(loadMovie(path.c_str()));
    }
    countModels(state);
}

// The link step alone, run again on one loaded movie.
void BM_LinkStep(benchmark::State& state)
{
    Movie* movie = loadMovie(movieFile(int(state.range(0))).c_str());
    for (auto _ : state) {
        state.PauseTiming();
        for (Sequence* sequence : movie->sequences) {
            for (XFunction* xfunction : sequence->xfunctions) {
                xfunction->targets.clear();
            }
        }
        state.ResumeTiming();
        resolveMovieReferences(movie);
    }
    countModels(state);
}

BENCHMARK(BM_BareParse)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndLink)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadAndLink)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinkStep)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
