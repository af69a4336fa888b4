// The exporter as a whole process, spawned as a user's shell would spawn it,
// beside references spawned in the same run:
//   - processStartTrue: /bin/true, what starting any process costs here;
//   - exporterHelp: the exporter printing its help, which loads its
//     libraries and starts nothing else;
//   - exporterTwoPngs: the window's default chain as two PNG files;
//   - naiveTwoPngs: the yardstick of the two PNG files, a plain C++ program
//     (bench/naive_two_pngs.cpp: the same two sweeps in long double with
//     the C library's functions, two PNG files of the same sizes with
//     libpng);
//   - matplotlibTwoPngs: the same two PNG files from Python with numpy and
//     matplotlib (bench/matplotlib_reference.py), when python3-matplotlib
//     is installed;
//   - batchToCsv/jobs:N: a batch of 10,000 chains, each to a Nyquist CSV
//     file, with 1 and with 2 workers.
// Each repetition times one spawn, from just before it to the end of the
// process, on a monotonic clock. Two pairs are timed in turns, so that a
// change in the machine's load falls on both of a pair alike: each
// repetition of exporterHelp also spawns /bin/true, and each of
// exporterTwoPngs the naive program, the one first in one repetition and
// second in the next; processStartTrue and naiveTwoPngs then report those
// spawns, repetition for repetition (or spawn their own when the partner
// did not run). Outputs go to a fresh folder under /dev/shm
// (the exporter is timed, not the disk), removed afterwards.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "run_benchmarks.h"

extern char** environ;

namespace {

const char* const kExporter = FG_EXPORT_PROGRAM;
const char* const kNaive = FG_NAIVE_PROGRAM;
const char* const kPythonReference = FG_MATPLOTLIB_REFERENCE;
// Debian's interpreter, the one python3-matplotlib installs for
const char* const kPython = "/usr/bin/python3";
constexpr int kBatchRows = 10000;

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Spawns the command with standard output and error dropped and waits for
// it; the seconds it took, or a negative value when it did not exit with 0.
double timedRun(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const double start = monotonicSeconds();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1.0;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const double seconds = monotonicSeconds() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1.0;
}

// A folder of its own for the run's outputs.
struct Scratch {
    Scratch() {
        const std::filesystem::path base =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        std::string pattern = (base / "export_bench.XXXXXX").string();
        if (mkdtemp(pattern.data()))
            Path = pattern;
    }
    ~Scratch() {
        if (!Path.empty())
            std::filesystem::remove_all(Path);
    }
    // Removes everything but `keep`.
    void Empty(const std::string& keep = "") const {
        for (const auto& entry : std::filesystem::directory_iterator(Path))
            if (entry.path().filename() != keep)
                std::filesystem::remove_all(entry.path());
    }
    std::string Path;
};

void timeCommand(benchmark::State& state, const std::vector<std::string>& command) {
    for (auto _ : state) {
        const double seconds = timedRun(command);
        if (seconds < 0) {
            state.SkipWithError(("failed: " + command.front()).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// The reference's times taken beside a command's, in turns, for the
// reference's own benchmark to report.
struct Partner {
    std::vector<std::string> Command;
    std::vector<double> Seconds;
    std::size_t Reported = 0;
};

// Times `command` and, in the same repetition, the partner's: the partner
// first in every other repetition.
void timeInTurns(benchmark::State& state, const std::vector<std::string>& command, Partner& partner) {
    for (auto _ : state) {
        const bool partnerFirst = partner.Seconds.size() % 2 == 1;
        double reference = partnerFirst ? timedRun(partner.Command) : 0.0;
        const double seconds = timedRun(command);
        if (!partnerFirst)
            reference = timedRun(partner.Command);
        if (seconds < 0 || reference < 0) {
            state.SkipWithError(("failed: " + (seconds < 0 ? command : partner.Command).front()).c_str());
            break;
        }
        partner.Seconds.push_back(reference);
        state.SetIterationTime(seconds);
    }
}

// Reports the partner's times taken in turns, one per repetition; spawns
// the partner once there are none left.
void reportPartner(benchmark::State& state, Partner& partner) {
    for (auto _ : state) {
        const double seconds = partner.Reported < partner.Seconds.size()
                                   ? partner.Seconds[partner.Reported++]
                                   : timedRun(partner.Command);
        if (seconds < 0) {
            state.SkipWithError(("failed: " + partner.Command.front()).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

Partner& trueProcess() {
    static Partner partner{{"/bin/true"}, {}, 0};
    return partner;
}

// The naive program writes into a scratch folder of its own.
Partner& naiveProgram() {
    static const Scratch scratch;
    static Partner partner{{kNaive, scratch.Path}, {}, 0};
    return partner;
}

void exporterHelp(benchmark::State& state) {
    timeInTurns(state, {kExporter, "--help"}, trueProcess());
}

void processStartTrue(benchmark::State& state) { reportPartner(state, trueProcess()); }

void exporterTwoPngs(benchmark::State& state) {
    const Scratch scratch;
    timeInTurns(state,
                {kExporter, "--bode", scratch.Path + "/bode.png", "--nyquist", scratch.Path + "/nyquist.png"},
                naiveProgram());
}

void naiveTwoPngs(benchmark::State& state) { reportPartner(state, naiveProgram()); }

void matplotlibTwoPngs(benchmark::State& state) {
    const Scratch scratch;
    timeCommand(state, {kPython, kPythonReference, scratch.Path});
}

// The window's default chain in every row, each with its own PT1 time
// constant, so that no two rows are alike.
void writeBatch(const std::string& path) {
    std::ofstream batch(path);
    batch << "PT1.T1,csv-nyquist\n";
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> timeConstant(0.001, 0.1);
    for (int row = 0; row < kBatchRows; ++row)
        batch << timeConstant(random) << ",n" << row << ".csv\n";
}

void batchToCsv(benchmark::State& state) {
    const Scratch scratch;
    const std::string rows = scratch.Path + "/rows.csv";
    writeBatch(rows);
    const std::vector<std::string> command = {kExporter, "--batch", rows, "--jobs",
                                              std::to_string(state.range(0))};
    for (auto _ : state) {
        state.PauseTiming();
        scratch.Empty("rows.csv");
        state.ResumeTiming();
        const double seconds = timedRun(command);
        if (seconds < 0) {
            state.SkipWithError("the batch failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void processBenchmark(const char* name, void (*run)(benchmark::State&)) {
    OneProcessPerRepetition(benchmark::RegisterBenchmark(name, run), 21);
}

bool pythonReferenceRuns() {
    return timedRun({kPython, "-c", "import matplotlib, numpy"}) >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    // the exporter picks its platform itself, as it does for a user
    unsetenv("QT_QPA_PLATFORM");
    processBenchmark("exporterHelp", exporterHelp);
    processBenchmark("processStartTrue", processStartTrue);
    processBenchmark("exporterTwoPngs", exporterTwoPngs);
    processBenchmark("naiveTwoPngs", naiveTwoPngs);
    if (pythonReferenceRuns())
        processBenchmark("matplotlibTwoPngs", matplotlibTwoPngs);
    for (const int jobs : {1, 2})
        OneProcessPerRepetition(benchmark::RegisterBenchmark("batchToCsv", batchToCsv), 3)
            ->Arg(jobs)
            ->ArgName("jobs");
    return RunBenchmarks(argc, argv);
}
