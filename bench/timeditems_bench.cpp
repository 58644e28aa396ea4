// Many elements naming one file: full-screen images naming one small PNG, texts naming
// one font, sounds naming one short sample. Each movie loads in a fresh process of its
// own (freshprocess.h), with the load time and peak memory of the same movie with one
// such element measured in the same run: a file that is read and held once shows as
// ratios near 1 and a few KB for each further element.
#include <benchmark/benchmark.h>

#include <Magick++.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "figures.h"
#include "freshprocess.h"
#include "glcontext.h"
#include "movie/movieloader.h"
#include "movie/records.h"
#include "movie/timeditems.h"
#include "player/soundplayer.h"

namespace {

constexpr int kLoadRuns = 3;
constexpr int kImageSide = 8;
constexpr int kSampleRate = 44100;
constexpr int kSampleChannels = 2;
constexpr int kSampleSeconds = 5;
// Chosen so that today's separate copies stay under about a gigabyte.
constexpr int kTiles = 100;
constexpr int kTexts = 200;
constexpr int kSounds = 100;

// The files the elements name, written once per run.
const std::string& imageFile()
{
    static std::string path;
    if (path.empty()) {
        path = benchTempFile("tile.png");
        Magick::InitializeMagick(nullptr);
        Magick::Image image(Magick::Geometry(kImageSide, kImageSide), Magick::Color("red"));
        image.magick("PNG");
        image.write(path);
    }
    return path;
}

void putLittleEndian(std::ofstream& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.put(char((value >> (8 * i)) & 0xff));
    }
}

// Silence as 16-bit PCM in a WAV file.
const std::string& sampleFile()
{
    static std::string path;
    if (path.empty()) {
        path = benchTempFile("sample.wav");
        constexpr uint32_t kFrameBytes = kSampleChannels * 2;
        constexpr uint32_t kDataBytes = uint32_t(kSampleRate) * kSampleSeconds * kFrameBytes;
        std::ofstream out(path, std::ios::binary);
        out << "RIFF";
        putLittleEndian(out, 36 + kDataBytes, 4);
        out << "WAVEfmt ";
        putLittleEndian(out, 16, 4);
        putLittleEndian(out, 1, 2);  // PCM
        putLittleEndian(out, kSampleChannels, 2);
        putLittleEndian(out, kSampleRate, 4);
        putLittleEndian(out, kSampleRate * kFrameBytes, 4);
        putLittleEndian(out, kFrameBytes, 2);
        putLittleEndian(out, 16, 2);
        out << "data";
        putLittleEndian(out, kDataBytes, 4);
        out << std::string(kDataBytes, '\0');
    }
    return path;
}

enum class Element { Tiles, Text, Sound };

// A movie of `count` elements of the kind, all naming one file.
std::string elementsMovie(Element kind, int count)
{
    std::string text = "<Movie>\n";
    if (kind == Element::Sound) {
        text += " <Sounds>\n";
        for (int i = 0; i < count; ++i) {
            text += "  <Sound filename=\"" + sampleFile() + "\" starttime=\"0\"/>\n";
        }
        text += " </Sounds>\n <Sequence duration=\"1\"/>\n</Movie>\n";
        return text;
    }
    text += " <Sequence duration=\"1\">\n";
    if (kind == Element::Tiles) {
        for (int i = 0; i < count; ++i) {
            text += "  <Tiles loadimage=\"" + imageFile() + "\" starttime=\"0\" endtime=\"1\"/>\n";
        }
    } else {
        text += "  <TextChunk starttime=\"0\" endtime=\"1\">\n";
        for (int i = 0; i < count; ++i) {
            text += std::string("   <Text loadfont=\"") + BRICK_BENCH_FONT +
                    "\" writetext=\"Brick\" position=\"10 10\" size=\"20\" color=\"1 1 1\"/>\n";
        }
        text += "  </TextChunk>\n";
    }
    text += " </Sequence>\n</Movie>\n";
    return text;
}

// The task: the movie read as the player reads it, in a GL context, with its sounds
// loaded on SDL's silent stand-in device, which needs no audio hardware.
Measurement loadElementsMovie(const std::string& path)
{
    ensureBenchGLContext(64, 64);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const WorkMeter meter;
    Movie* movie = loadMovie(path.c_str());
    if (!movie->sounds.empty()) {
        initSound(movie->sounds);
    }
    Measurement measured;
    meter.stop(measured);
    double elements = double(movie->sounds.size());
    for (const Sequence* sequence : movie->sequences) {
        elements += double(sequence->tiles.size());
        for (const TextChunk* chunk : sequence->textchunks) {
            elements += double(chunk->texts.size());
        }
    }
    measured.check = elements;
    return measured;
}

const bool kTaskRegistered = registerFreshProcessTask("load-movie", loadElementsMovie);

bool loadIn(benchmark::State& state, const std::string& path, int elements, Measurement& out)
{
    if (!measureInFreshProcess(state, "load-movie", path, out)) {
        return false;
    }
    if (out.check != double(elements)) {
        state.SkipWithError("the movie read has another number of elements");
        return false;
    }
    return true;
}

void BM_ElementsNamingOneFile(benchmark::State& state, Element kind, const char* name)
{
    const int count = int(state.range(0));
    const std::string one = benchTempFile(std::string(name) + "_1.xmo");
    const std::string many = benchTempFile(std::string(name) + "_" + std::to_string(count) + ".xmo");
    std::ofstream(one) << elementsMovie(kind, 1);
    std::ofstream(many) << elementsMovie(kind, count);
    std::vector<double> oneLoad, onePeak, load, peak;
    for (auto _ : state) {
        Measurement single;
        Measurement all;
        if (!loadIn(state, one, 1, single) || !loadIn(state, many, count, all)) {
            break;
        }
        oneLoad.push_back(single.seconds);
        onePeak.push_back(single.peakBytes);
        load.push_back(all.seconds);
        peak.push_back(all.peakBytes);
        state.SetIterationTime(all.seconds);
    }
    if (load.empty()) {
        return;
    }
    const double megabyte = 1024.0 * 1024.0;
    state.counters["load_ms"] = median(load) * 1e3;
    state.counters["one_load_ms"] = median(oneLoad) * 1e3;
    state.counters["load_x_one"] = median(load) / median(oneLoad);
    state.counters["peak_MB"] = median(peak) / megabyte;
    state.counters["one_peak_MB"] = median(onePeak) / megabyte;
    state.counters["peak_x_one"] = median(peak) / median(onePeak);
    // What each element past the first adds to the peak.
    state.counters["extra_KB_each"] = (median(peak) - median(onePeak)) / 1024.0 / double(count - 1);
}

BENCHMARK_CAPTURE(BM_ElementsNamingOneFile, tiles_one_png, Element::Tiles, "tiles")
    ->Arg(kTiles)
    ->Iterations(kLoadRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ElementsNamingOneFile, texts_one_font, Element::Text, "texts")
    ->Arg(kTexts)
    ->Iterations(kLoadRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ElementsNamingOneFile, sounds_one_wav, Element::Sound, "sounds")
    ->Arg(kSounds)
    ->Iterations(kLoadRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
