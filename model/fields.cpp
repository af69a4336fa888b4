/*
 * Translates between the names a user types and the element kinds and parameter steps behind them.
 * Both lookups scan small constant tables and give nullopt when nothing matches; FieldOfName
 * resolves the element part through SystemKindOfName first. No state is kept between calls.
 */
#include "fields.h"

#include <algorithm>

namespace fg {

namespace {

// Indexed by the value of TSystemKind, so the order must follow the enumerators.
constexpr std::array<std::string_view, kSystemKindCount> kKindNames = {"P",  "T", "PT1", "PT2",
                                                                       "I",  "D", "DT1"};

// The size test comes first because std::equal reads b as far as a reaches.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

FieldTexts DefaultFieldTexts() {
    FieldTexts texts;
    for (const FieldInfo& field : kFields)
        texts[std::size_t(field.Step)] = std::string(field.DefaultText);
    return texts;
}

std::string_view SystemKindName(TSystemKind kind) { return kKindNames[std::size_t(kind)]; }

std::optional<TSystemKind> SystemKindOfName(std::string_view name) {
    for (int kind = 0; kind < kSystemKindCount; ++kind)
        if (equalIgnoringCase(name, kKindNames[std::size_t(kind)]))
            return TSystemKind(kind);
    return std::nullopt;
}

std::optional<ParamStep> FieldOfName(std::string_view qualifiedName) {
    const std::size_t dot = qualifiedName.find('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    const std::optional<TSystemKind> element = SystemKindOfName(qualifiedName.substr(0, dot));
    if (!element)
        return std::nullopt;
    // The element must match too, since Kp, KD and T1 each occur under two elements.
    const std::string_view name = qualifiedName.substr(dot + 1);
    for (const FieldInfo& field : kFields)
        if (field.Element == *element && equalIgnoringCase(name, field.Name))
            return field.Step;
    return std::nullopt;
}

std::string QualifiedFieldName(ParamStep step) {
    // Direct indexing works only while kFields stays in ParamStep order.
    const FieldInfo& field = kFields[std::size_t(step)];
    std::string name(SystemKindName(field.Element));
    name += '.';
    name += field.Name;
    return name;
}

}  // namespace fg
