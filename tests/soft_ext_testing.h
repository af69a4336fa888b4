// Force-included into the GoogleTest suites of the software build
// (FG_SOFT_X87), where fg::ext is a class that converts to double only
// explicitly. GoogleTest's floating-point assertions take doubles, which
// long double (and Real48 through it) becomes implicitly on the unit; here
// each operand is converted as that implicit conversion does (one rounding
// to a double, as fstp), and ext values print as their shortest text.
#pragma once

#include <gtest/gtest.h>

#include <charconv>
#include <ostream>

#include "ext.h"

namespace fg {

inline std::ostream& operator<<(std::ostream& out, ext x) {
    char text[64];
    return out.write(text, std::to_chars(text, text + sizeof text, x).ptr - text);
}

namespace testing_support {
inline double AsDouble(ext x) { return static_cast<double>(x); }
}  // namespace testing_support

}  // namespace fg

#undef EXPECT_NEAR
#undef ASSERT_NEAR
#undef EXPECT_DOUBLE_EQ
#undef ASSERT_DOUBLE_EQ
#define EXPECT_NEAR(val1, val2, abs_error)                                                  \
    EXPECT_PRED_FORMAT3(::testing::internal::DoubleNearPredFormat,                          \
                        ::fg::testing_support::AsDouble(val1), ::fg::testing_support::AsDouble(val2), \
                        ::fg::testing_support::AsDouble(abs_error))
#define ASSERT_NEAR(val1, val2, abs_error)                                                  \
    ASSERT_PRED_FORMAT3(::testing::internal::DoubleNearPredFormat,                          \
                        ::fg::testing_support::AsDouble(val1), ::fg::testing_support::AsDouble(val2), \
                        ::fg::testing_support::AsDouble(abs_error))
#define EXPECT_DOUBLE_EQ(val1, val2)                                                        \
    EXPECT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<double>,              \
                        ::fg::testing_support::AsDouble(val1), ::fg::testing_support::AsDouble(val2))
#define ASSERT_DOUBLE_EQ(val1, val2)                                                        \
    ASSERT_PRED_FORMAT2(::testing::internal::CmpHelperFloatingPointEQ<double>,              \
                        ::fg::testing_support::AsDouble(val1), ::fg::testing_support::AsDouble(val2))
