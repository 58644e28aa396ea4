/*
 * Runs a named task in a new process of this same binary and passes its Measurement back over a
 * pipe. Tasks are registered by name, in static initialisers, into a map that the task process
 * looks up after main sees the hidden flag. The benchmark side spawns the executable with the
 * flag, the task name and one argument, with the pipe's write end on descriptor 3. It then reads
 * exactly one Measurement and waits for the exit. Inside the task, a WorkMeter made after set-up
 * zeroes the peak resident size and starts the clock, and its stop fills the time and the peak.
 */
#include "freshprocess.h"

#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/personality.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <vector>

extern char** environ;

namespace {

const char* const kTaskFlag = "--fresh-process-task";
// Where the task process writes its measurement.
constexpr int kResultDescriptor = 3;

// A function-local static, so tasks registered from other files' static initialisers find the map
// built, whatever order those initialisers run in.
std::map<std::string, FreshProcessTask>& tasks()
{
    static std::map<std::string, FreshProcessTask> registered;
    return registered;
}

// Lines look like "VmRSS:     5000 kB": atol skips the spaces after the field and stops at " kB",
// giving 5000. A field that is never found gives 0.
long statusKilobytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    while (std::getline(status, line)) {
        if (line.compare(0, length, field) == 0) {
            return std::atol(line.c_str() + length);
        }
    }
    return 0;
}

// Where the benchmark process started: every task process starts there too, whatever
// folder a benchmark has moved to since, so that its start-up is always the same.
const std::string startFolder = [] {
    char path[PATH_MAX] = {};
    return getcwd(path, sizeof path) != nullptr ? std::string(path) : std::string("/");
}();

std::string ownExecutable()
{
    char path[PATH_MAX] = {};
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    return length > 0 ? std::string(path, size_t(length)) : std::string();
}

// A pipe read may return fewer bytes than asked, so this loops until `size` bytes arrive. It
// returns false on end of file or error, as when the task process dies before writing.
bool readWhole(int descriptor, void* buffer, size_t size)
{
    char* at = static_cast<char*>(buffer);
    size_t left = size;
    while (left > 0) {
        const ssize_t got = read(descriptor, at, left);
        if (got <= 0) {
            return false;
        }
        at += got;
        left -= size_t(got);
    }
    return true;
}

}  // namespace

bool registerFreshProcessTask(const char* name, FreshProcessTask task)
{
    tasks()[name] = task;
    return true;
}

bool measureInFreshProcess(const char* task, const std::string& argument, Measurement& out, std::string& failure)
{
    int channel[2] = {-1, -1};
    // With close-on-exec, neither pipe end survives into the task process except the copy dup2
    // puts on descriptor 3, which has the flag cleared.
    if (pipe2(channel, O_CLOEXEC) != 0) {
        failure = "no pipe to a task process";
        return false;
    }
    const std::string self = ownExecutable();
    std::vector<char*> arguments = {const_cast<char*>(self.c_str()), const_cast<char*>(kTaskFlag),
                                    const_cast<char*>(task), const_cast<char*>(argument.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], kResultDescriptor);
    // What the task prints stays out of the benchmark table.
    posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, startFolder.c_str());
    // Without address randomisation every task process lays out its memory alike, and
    // a load's peak is the same from run to run instead of a few pages apart.
    personality(ADDR_NO_RANDOMIZE | personality(0xffffffff));
    pid_t child = -1;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end. Otherwise a task process that exits without writing
    // would leave readWhole blocked, with no end of file.
    close(channel[1]);
    if (spawned != 0) {
        close(channel[0]);
        failure = std::string("cannot start ") + self + ": " + std::strerror(spawned);
        return false;
    }
    Measurement measured;
    const bool complete = readWhole(channel[0], &measured, sizeof measured);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        failure = std::string("task ") + task + " on " + argument + " ended " +
                  (WIFSIGNALED(status) ? "by signal " + std::to_string(WTERMSIG(status))
                                       : "with exit code " + std::to_string(WEXITSTATUS(status)));
        return false;
    }
    out = measured;
    return true;
}

bool measureInFreshProcess(benchmark::State& state, const char* task, const std::string& argument, Measurement& out)
{
    std::string failure;
    if (!measureInFreshProcess(task, argument, out, failure)) {
        state.SkipWithError(failure.c_str());
        return false;
    }
    return true;
}

bool isFreshProcessTask(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], kTaskFlag) == 0; }

int runFreshProcessTask(int argc, char** argv)
{
    // Exactly four arguments: the executable, the flag, the task name and the argument. Anything
    // else, or an unknown task, exits with code 2.
    const auto found = argc == 4 ? tasks().find(argv[2]) : tasks().end();
    if (found == tasks().end()) {
        std::fprintf(stderr, "%s needs a known task and one argument\n", kTaskFlag);
        return 2;
    }
    // The Measurement goes over the pipe as raw bytes. The reader is the same binary, so the
    // struct's layout matches on both ends.
    const Measurement measured = found->second(argv[3]);
    // A short write exits with 1, which the benchmark side reports as the exit code.
    if (write(kResultDescriptor, &measured, sizeof measured) != ssize_t(sizeof measured)) {
        return 1;
    }
    return 0;
}

WorkMeter::WorkMeter()
{
    // The heap's free pages go back to the system, so that the work's memory is all
    // its own; then the peak resident size is set back to the present one.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    startKilobytes = statusKilobytes("VmRSS:");
    start = std::chrono::steady_clock::now();
}

void WorkMeter::stop(Measurement& measured) const
{
    measured.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // VmHWM was reset to the resident size at the start, so the difference is the rise during the
    // work. For example, 5200 kB against a start of 5000 kB gives 200 × 1024 = 204800 bytes.
    measured.peakBytes = double(statusKilobytes("VmHWM:") - startKilobytes) * 1024.0;
}

std::string benchTempFile(const std::string& name)
{
    static std::vector<std::string> made;
    const char* folder = std::getenv("TMPDIR");
    // The process id in the name keeps runs that share the folder from overwriting each other's
    // files.
    const std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/brick_bench_" +
                             std::to_string(getpid()) + "_" + name;
    // The cleanup is registered only on the first call, and it removes every path handed out
    // since.
    if (made.empty()) {
        std::atexit([] {
            for (const std::string& file : made) {
                std::remove(file.c_str());
            }
        });
    }
    made.push_back(path);
    return path;
}

std::string fileText(const std::string& path)
{
    // Read in binary mode so the bytes come back unchanged. A file that cannot be opened yields an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
