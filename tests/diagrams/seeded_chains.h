// Chains for tests that compare two ways of making the same pages or files:
// the window's default chain and seeded random ones, with the texts a user
// might type (plain numbers of a few digits with exponents, now and then a
// zero or a negative value), in the given decimal separator.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "elements.h"
#include "fields.h"

namespace fg::testing {

struct SeededChain {
    TSystemSet Ticked;
    FieldTexts Texts;
};

inline std::vector<SeededChain> SeededChains(int randomCount, std::string_view separator,
                                             std::uint64_t seed = 20) {
    std::vector<SeededChain> chains{{{TSystemKind::PT1, TSystemKind::DT1}, DefaultFieldTexts()}};
    std::mt19937_64 engine(seed);
    const auto below = [&engine](int n) { return int(engine() % std::uint64_t(n)); };
    for (int i = 0; i < randomCount; ++i) {
        SeededChain chain;
        for (int kind = 0; kind < kSystemKindCount; ++kind)
            if (below(2) == 0)
                chain.Ticked.Include(TSystemKind(kind));
        for (std::string& text : chain.Texts) {
            if (below(25) == 0) {
                text = "0";
                continue;
            }
            text = below(10) == 0 ? "-" : "";
            text += std::to_string(1 + below(99));
            if (below(3) == 0)
                text += std::string(separator) + std::to_string(below(10));
            text += "E" + std::to_string(below(7) - 4);
        }
        chains.push_back(chain);
    }
    return chains;
}

}  // namespace fg::testing
