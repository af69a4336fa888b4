// The fields as users and batch files name them.
#include <gtest/gtest.h>

#include <optional>

#include "fields.h"

namespace fg {
namespace {

// Positions in kFields and values of ParamStep must agree: both tables are indexed with the same i
// that is cast to a step, so moving an entry in one of them alone breaks every lookup by step.
TEST(Fields, ListedInReadingOrderWithTheWindowsDefaults) {
    const FieldTexts defaults = DefaultFieldTexts();
    for (int i = 0; i < kParamCount; ++i) {
        EXPECT_EQ(kFields[std::size_t(i)].Step, ParamStep(i));
        EXPECT_EQ(defaults[std::size_t(i)], kDefaultTexts[std::size_t(i)]);
    }
    // The label is the field's own and differs from the enumerator: KP reads P.P, and P.Kp is
    // among the rejected names below.
    EXPECT_EQ(QualifiedFieldName(ParamStep::KP), "P.P");
    EXPECT_EQ(QualifiedFieldName(ParamStep::T12_P), "PT2.T12");
}

// An empty Field marks a text that must be rejected.
struct NameCase {
    const char* Text;
    std::optional<ParamStep> Field;
};

TEST(Fields, NamedByElementAndLabelInAnyLetterCase) {
    const NameCase cases[] = {
        {"P.P", ParamStep::KP},        {"T.T", ParamStep::T},          {"PT1.Kp", ParamStep::Kp_t1},
        {"PT1.T1", ParamStep::T1_p},   {"PT2.Kp", ParamStep::KP_t2},   {"PT2.T11", ParamStep::T11_p},
        {"PT2.T12", ParamStep::T12_P}, {"I.Ki", ParamStep::Ki},        {"D.KD", ParamStep::KD},
        {"DT1.KD", ParamStep::KD_t1},  {"DT1.T1", ParamStep::T1_d},    {"dt1.kd", ParamStep::KD_t1},
        {"pt2.t12", ParamStep::T12_P}, {"Pt1.kP", ParamStep::Kp_t1},
        // rejected: no field, a field of another element, stray text
        {"PT1", std::nullopt},         {"PT1.", std::nullopt},         {".T1", std::nullopt},
        {"PT1.T11", std::nullopt},     {"P.Kp", std::nullopt},         {"X.T", std::nullopt},
        {"P.P.P", std::nullopt},       {" P.P", std::nullopt},         {"", std::nullopt},
    };
    // The quotes in the failure message make the empty text and the leading blank visible.
    for (const NameCase& c : cases)
        EXPECT_EQ(FieldOfName(c.Text), c.Field) << '"' << c.Text << '"';
}

TEST(Fields, ElementNamesRoundTrip) {
    // Counting up from zero requires the kinds to be numbered without gaps up to kSystemKindCount.
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        EXPECT_EQ(SystemKindOfName(SystemKindName(TSystemKind(kind))), TSystemKind(kind));
    EXPECT_EQ(SystemKindOfName("dt1"), TSystemKind::DT1);
    EXPECT_EQ(SystemKindOfName("PT3"), std::nullopt);
    EXPECT_EQ(SystemKindOfName(""), std::nullopt);
}

}  // namespace
}  // namespace fg
