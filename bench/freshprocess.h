// Work measured in a process of its own. The benchmark binary starts itself again with
// a hidden first argument that names one task; the new process runs only that task and
// hands back what it measured through a pipe. Its heap is fresh, and it starts in the
// folder the benchmark process started in, so the peak memory of the work does not
// depend on what the benchmark process ran before.
#pragma once

#include <chrono>
#include <string>

namespace benchmark {
class State;
}

// What a task reports.
struct Measurement {
    double seconds = 0.0;    // the work alone, without the process's start
    double peakBytes = 0.0;  // how far the resident size rose above where the work began
    double builtBytes = 0.0; // what the work built, where the task can tell
    double check = 0.0;      // something the work computed, so that it cannot be skipped
};

// Takes the one argument of the task, usually a file name.
using FreshProcessTask = Measurement (*)(const std::string& argument);

// For a static initialiser: `const bool registered = registerFreshProcessTask(...)`.
bool registerFreshProcessTask(const char* name, FreshProcessTask task);

// Runs the task in a new process of this binary. False when the process ends without
// a measurement; `failure` then says how it ended.
bool measureInFreshProcess(const char* task, const std::string& argument, Measurement& out, std::string& failure);
// The same for a benchmark, which a process that ends without a measurement ends with
// the failure.
bool measureInFreshProcess(benchmark::State& state, const char* task, const std::string& argument, Measurement& out);

// For main: true when the arguments ask for a task.
bool isFreshProcessTask(int argc, char** argv);
// Runs the task the arguments name and gives the process's exit code.
int runFreshProcessTask(int argc, char** argv);

// Started by a task when its set-up is done and its work begins: the peak resident
// size is set back to the present one and the clock starts.
class WorkMeter {
public:
    WorkMeter();
    // Fills `seconds` and `peakBytes`.
    void stop(Measurement& measured) const;

private:
    long startKilobytes = 0;
    std::chrono::steady_clock::time_point start{};
};

// A file of the run's own in $TMPDIR (or /tmp), removed when the process ends.
std::string benchTempFile(const std::string& name);

// The whole of a file; empty when it cannot be read.
std::string fileText(const std::string& path);
