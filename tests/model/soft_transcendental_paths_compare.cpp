// The long run of the software transcendentals' fast path against their
// accurate path, not part of the suite: `soft_transcendental_paths [count]
// [seed]` draws `count` arguments (default 10^7) of each function as the
// suite's FastPathAgainstAccurate does and prints how many differ (value or
// flags), the share that fell back (of all, and of those over the
// program's ranges), and the largest distance of the fast
// approximation from the accurate value.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "soft_transcendental_paths.h"

int main(int argc, char** argv) {
    using namespace fg::soft::paths;
    const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216;
    std::printf("| function | arguments | differing | fell back | share | share over the program's ranges | largest distance (units of 2^-127) |\n"
                "|---|---|---|---|---|---|---|\n");
    std::string examples;
    for (const FastFunction f : kFastFunctions) {
        const PathComparison c = compareFastWithAccurate(f, count, seed);
        std::printf("| %s | %llu | %llu | %llu | %.2e | %.2e | %.0f (2^%.1f) |\n", std::string(nameOf(f)).c_str(),
                    static_cast<unsigned long long>(c.count), static_cast<unsigned long long>(c.differing),
                    static_cast<unsigned long long>(c.fallbacks), double(c.fallbacks) / double(c.count),
                    double(c.ordinaryFallbacks) / double(c.ordinary), c.largestDistance,
                    std::log2(c.largestDistance));
        std::fflush(stdout);
        for (const std::string& e : c.examples)
            examples += "    " + e + "\n";
    }
    if (!examples.empty())
        std::printf("\ndiffering:\n%s", examples.c_str());
    return 0;
}
