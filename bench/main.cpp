// The benchmark runner, which also runs the one task of a fresh process
// (freshprocess.h) when it is started for that.
#include <benchmark/benchmark.h>

#include "freshprocess.h"

int main(int argc, char** argv)
{
    if (isFreshProcessTask(argc, argv)) {
        return runFreshProcessTask(argc, argv);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
