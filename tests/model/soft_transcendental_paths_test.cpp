#include "soft_transcendental_paths.h"

#include <cmath>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace fg::soft::detail {
void PrintTo(FastFunction f, std::ostream* os) { *os << paths::nameOf(f); }
}  // namespace fg::soft::detail

namespace fg::soft::paths {
namespace {

// The fast path gives the accurate path's bits and flags under every
// control word; its approximation stays within the bound that its
// fallback rule assumes (2^20 units of its last bit; an approximation
// worse than that would round differently only in a rare argument, so the
// distance is held directly); the drawn arguments built for it do reach
// the fallback, the others mostly do not.
class FastPathAgainstAccurate : public testing::TestWithParam<FastFunction> {};

TEST_P(FastPathAgainstAccurate, SameBitsAndFlags) {
    const PathComparison c = compareFastWithAccurate(GetParam(), 200000, 20261216);
    std::string first;
    for (const std::string& e : c.examples)
        first += "\n  " + e;
    EXPECT_EQ(c.differing, 0u) << first;
    EXPECT_LT(c.largestDistance, std::ldexp(1.0, 20));
    EXPECT_GT(c.fallbacks - c.ordinaryFallbacks, 0u);
    EXPECT_LT(c.ordinaryFallbacks, c.ordinary / 5);
}

INSTANTIATE_TEST_SUITE_P(Functions, FastPathAgainstAccurate, testing::ValuesIn(kFastFunctions),
                         [](const auto& info) { return std::string(nameOf(info.param)); });

}  // namespace
}  // namespace fg::soft::paths
