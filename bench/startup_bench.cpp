// Start-up of the whole process: from exec to the first diagram in its box,
// on the offscreen platform, and the process's peak resident set size.
//
// Each repetition starts the start-up probe once (the program's entry plus a
// byte on stdout when the start-up tick has drawn), times from just before
// the spawn to the arrival of that byte on a monotonic clock, and reads the
// peak RSS from the rusage of the finished process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_benchmarks.h"

extern char** environ;

namespace {

const char* const kProbe = FG_STARTUP_PROBE;

struct StartUp {
    bool ok = false;
    std::string failure;
    double seconds = 0.0;   // spawn to the probe's byte
    long peakRssKiB = 0;   // ru_maxrss of the finished process
};

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

StartUp startOnce() {
    StartUp run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        run.failure = "pipe failed";
        return run;
    }

    // The probe's stdout is the pipe; its stderr (Qt's notices) is dropped.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    char* const argv[] = {const_cast<char*>(kProbe), nullptr};

    pid_t pid = 0;
    const double start = monotonicSeconds();
    const int spawned = posix_spawn(&pid, kProbe, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        run.failure = std::string("cannot start ") + kProbe;
        return run;
    }

    char byte = 0;
    ssize_t got;
    do
        got = read(pipeEnds[0], &byte, 1);
    while (got < 0 && errno == EINTR);
    const double arrived = monotonicSeconds();
    close(pipeEnds[0]);

    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (got != 1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        run.failure = "the probe drew no diagram";
        return run;
    }
    run.ok = true;
    run.seconds = arrived - start;
    run.peakRssKiB = usage.ru_maxrss;
    return run;
}

void startUpToFirstDiagram(benchmark::State& state) {
    for (auto _ : state) {
        const StartUp run = startOnce();
        if (!run.ok) {
            state.SkipWithError(run.failure.c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        state.counters["peak_rss_MB"] = double(run.peakRssKiB) * 1024.0 / 1e6;
    }
}

BENCHMARK(startUpToFirstDiagram)->Apply([](benchmark::internal::Benchmark* b) {
    OneProcessPerRepetition(b, 15);
});

}  // namespace

int main(int argc, char** argv) {
    // the probe runs on the offscreen platform unless told otherwise
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return RunBenchmarks(argc, argv);
}
