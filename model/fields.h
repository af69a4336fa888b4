// The eleven fields as the user names them, in the draw command's reading
// order: which element each belongs to, what it is called on the window,
// which parameter it writes and the text it starts with.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "elements.h"

namespace fg {

struct FieldInfo {
    ParamStep Step;           // the parameter it writes; its index is the reading order
    TSystemKind Element;      // the group the field sits in
    std::string_view Name;    // the field's label without "=", as "Kp" or "T11"
    std::string_view DefaultText;
};

// In reading order: kFields[i].Step == ParamStep(i). A constant, so that
// other constants and static objects can be made from it in any order.
inline constexpr std::array<FieldInfo, kParamCount> kFields = {{
    {ParamStep::KP, TSystemKind::P, "P", "2"},
    {ParamStep::T, TSystemKind::T, "T", "1E-2"},
    {ParamStep::Kp_t1, TSystemKind::PT1, "Kp", "2"},
    {ParamStep::KP_t2, TSystemKind::PT2, "Kp", "2"},
    {ParamStep::Ki, TSystemKind::I, "Ki", "2"},
    {ParamStep::KD, TSystemKind::D, "KD", "5E-2"},
    {ParamStep::KD_t1, TSystemKind::DT1, "KD", "5E-2"},
    {ParamStep::T1_p, TSystemKind::PT1, "T1", "20E-3"},
    {ParamStep::T1_d, TSystemKind::DT1, "T1", "1E-4"},
    {ParamStep::T11_p, TSystemKind::PT2, "T11", "10E-2"},
    {ParamStep::T12_P, TSystemKind::PT2, "T12", "10E-2"},
}};

// The eleven texts, in reading order.
using FieldTexts = std::array<std::string, kParamCount>;

// The window's default texts.
FieldTexts DefaultFieldTexts();

// "P", "T", "PT1", "PT2", "I", "D", "DT1".
std::string_view SystemKindName(TSystemKind kind);

// The kind named `name` in any letter case; none for any other text.
std::optional<TSystemKind> SystemKindOfName(std::string_view name);

// The field "ELEMENT.FIELD" (as "PT1.T1" or "dt1.kd", any letter case);
// none for any other text.
std::optional<ParamStep> FieldOfName(std::string_view qualifiedName);

// "ELEMENT.FIELD" of a field, as the exporter and its batches name it.
std::string QualifiedFieldName(ParamStep step);

}  // namespace fg
