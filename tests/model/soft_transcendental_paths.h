// The software transcendentals' fast path held to their accurate path
// (soft_transcendental.h): the same arguments through both, the result
// bits and the six sticky flags compared, and the fast approximation's
// distance from the accurate value measured against the bound that its
// fallback rule relies on. Needs no x87 unit, so it runs in both builds.
// Shared by the suite (a modest count) and soft_transcendental_paths (the
// long run).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "soft_transcendental.h"

namespace fg::soft::paths {

using detail::FastFunction;

inline constexpr FastFunction kFastFunctions[] = {FastFunction::Atan2, FastFunction::Yl2x,
                                                  FastFunction::Exp2m1, FastFunction::Sin,
                                                  FastFunction::Cos};

std::string_view nameOf(FastFunction f);

struct PathComparison {
    std::uint64_t count = 0;
    std::uint64_t differing = 0;  // value bits or flags differ
    std::uint64_t fallbacks = 0;  // the fast path could not decide
    std::uint64_t ordinary = 0;   // of the arguments, those over the program's ranges
    std::uint64_t ordinaryFallbacks = 0;
    double largestDistance = 0;   // fast from accurate, in units of the fast value's last bit
    std::vector<std::string> examples;
};

// Draws `count` arguments of `f` from `seed`, each under one of the twelve
// precision and rounding controls: over the ranges the program feeds the
// function (its compositions ln, arctan and exp included), and a share
// built to fall back (results beside a rounding boundary, exact or tied
// results, results outside the normal range, arguments outside the fast
// path's range). Keeps the first `keep` differing cases.
PathComparison compareFastWithAccurate(FastFunction f, std::uint64_t count, std::uint64_t seed,
                                       std::size_t keep = 5);

}  // namespace fg::soft::paths
