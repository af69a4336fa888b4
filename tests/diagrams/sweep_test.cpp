// The stability margins search the locus's own frequencies.
#include "sweep.h"

#include <gtest/gtest.h>

#include "nyquist.h"

namespace fg {
namespace {

TEST(Sweep, MarginsWalkTheFrequenciesOfTheLocus) {
    Real48 margins = 0.0L, locus = 0.0L;
    int count = 0;
    do {
        margins = NextSweepFrequency(margins);
        locus = NextNyquistFrequency(locus);
        ++count;
        ASSERT_EQ(static_cast<long double>(margins), static_cast<long double>(locus)) << "point " << count;
    } while (!(margins > kSweepEnd));
    EXPECT_EQ(count, 951);
}

}  // namespace
}  // namespace fg
