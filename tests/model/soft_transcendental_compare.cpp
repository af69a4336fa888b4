// The long measurement of the software transcendental functions against the
// x87 unit, not part of the suite: `soft_transcendental_compare [count]
// [seed] [examples]` draws `count` arguments (default 10^7) of each over the
// ranges the program feeds it and prints the share whose result differs, by
// how many units in the last place, and how many flags differ; then the
// first `examples` (default 4) differing cases of each.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "soft_extended_oracle.h"

int main(int argc, char** argv) {
    using namespace fg::soft::oracle;
    const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216;
    std::printf("| function | arguments | differing | share | of them by 1 ulp | largest (ulps) | flags differing |\n"
                "|---|---|---|---|---|---|---|\n");
    const std::size_t keep = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 4;
    std::string examples;
    for (const Function f : kAllFunctions) {
        const Distance d = measureAgainstHardware(f, count, seed, keep);
        std::printf("| %s | %llu | %llu | %.2e | %llu | %llu | %llu |\n", std::string(nameOf(f)).c_str(),
                    static_cast<unsigned long long>(d.count), static_cast<unsigned long long>(d.differing),
                    double(d.differing) / double(d.count), static_cast<unsigned long long>(d.oneUlp),
                    static_cast<unsigned long long>(d.maxUlps),
                    static_cast<unsigned long long>(d.flagsDiffering));
        std::fflush(stdout);
        for (const std::string& e : d.examples)
            examples += "    " + e + "\n";
    }
    std::printf("\nfirst examples:\n%s", examples.c_str());
    return 0;
}
