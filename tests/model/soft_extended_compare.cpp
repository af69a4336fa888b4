// The long comparison of the software extended arithmetic with the x87
// unit, not part of the suite: `soft_extended_compare [count] [seed]
// [operations]` runs `count` random cases (default 10^8) of every operation,
// or of those named in the comma-separated list, and prints, per operation,
// how many differ and the first few of them. Exit status 1 when any differs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "soft_extended_oracle.h"

int main(int argc, char** argv) {
    using namespace fg::soft::oracle;
    const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000000;
    const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 20261216;
    // "a,b" as ",a,b," so that each name is found with its commas
    const auto listed = [](std::string_view names) {
        std::string list(1, ',');
        list.append(names).push_back(',');
        return list;
    };
    const std::string only = argc > 3 ? listed(argv[3]) : "";
    std::uint64_t total = 0;
    for (const Operation op : kAllOperations) {
        if (!only.empty() && only.find(listed(nameOf(op))) == std::string::npos)
            continue;
        std::vector<std::string> differences;
        const std::uint64_t differing = compareWithHardware(op, count, seed, differences, 10);
        std::printf("%-18s %llu cases, %llu differ\n", std::string(nameOf(op)).c_str(),
                    static_cast<unsigned long long>(count), static_cast<unsigned long long>(differing));
        for (const std::string& d : differences)
            std::printf("    %s\n", d.c_str());
        std::fflush(stdout);
        total += differing;
    }
    return total == 0 ? 0 : 1;
}
