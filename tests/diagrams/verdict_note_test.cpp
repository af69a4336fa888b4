// The verdict's corner over the Ortskurve: the first the locus keeps clear
// of, a crossing segment counting as much as a point inside.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

#include "verdict_note.h"

namespace fg {
void PrintTo(const NoteBox& box, std::ostream* out) {
    *out << box.Width << "x" << box.Height << " at " << box.X << "," << box.Y;
}
}  // namespace fg

namespace {

struct NoteCase {
    const char* Name;
    std::vector<fg::Point> Locus;
    fg::NoteBox Expected;
};

void PrintTo(const NoteCase& row, std::ostream* out) { *out << row.Name; }

// A 100 × 80 box, a text 20 wide in lines 10 high: notes 30 × 14, at x 3 or
// 67 and y 3 or 63.
constexpr fg::NoteBox kLowerLeft{3, 63, 30, 14}, kLowerRight{67, 63, 30, 14},
    kUpperLeft{3, 3, 30, 14}, kUpperRight{67, 3, 30, 14};

class VerdictNoteTest : public testing::TestWithParam<NoteCase> {};

TEST_P(VerdictNoteTest, FirstCornerClearOfTheLocus) {
    auto locus = std::make_unique<fg::NyquistLocus>();
    for (const fg::Point point : GetParam().Locus)
        locus->Pixels[std::size_t(locus->Count++)] = point;
    EXPECT_EQ(fg::VerdictNotePlace(*locus, 100, 80, 20, 10), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VerdictNoteTest,
    testing::Values(
        NoteCase{"no_locus_lower_left", {}, kLowerLeft},
        NoteCase{"point_in_lower_left_moves_right", {{10, 70}}, kLowerRight},
        NoteCase{"point_on_the_grown_edge_counts", {{35, 70}}, kLowerRight},
        NoteCase{"point_just_beyond_it_does_not", {{36, 70}}, kLowerLeft},
        NoteCase{"segment_crossing_without_a_point_inside", {{0, 50}, {50, 90}}, kLowerRight},
        NoteCase{"both_lower_corners_taken", {{10, 70}, {90, 70}}, kUpperLeft},
        NoteCase{"three_corners_taken", {{10, 70}, {90, 70}, {10, 10}}, kUpperRight},
        NoteCase{"all_four_taken_lower_left", {{10, 70}, {90, 70}, {10, 10}, {90, 10}}, kLowerLeft}),
    [](const testing::TestParamInfo<NoteCase>& info) { return info.param.Name; });

}  // namespace
