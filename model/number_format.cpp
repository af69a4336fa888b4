/*
 * Turns extended-format numbers into display text through std::to_chars, which always writes '.'
 * as the decimal point. Three of the formatters edit that text first and put the caller's
 * separator in last, because their clean-up looks for '.' and the separator may be any text. The
 * step formatter instead takes the digits and exponent apart and builds its label anew. No state
 * is kept between calls.
 */
#include "number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "x87.h"

namespace fg {

namespace {

// The text to_chars writes, or "?" where the buffer cannot hold it (no
// value of the extended range needs that much in these formats but a fixed
// one far above 10^100, which no caller asks for).
template <typename... Format>
std::string charsOf(fg::ext value, Format... format) {
    char buffer[160];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    if (error != std::errc())
        return "?";
    return std::string(buffer, end);
}

std::string withSeparator(std::string text, std::string_view separator) {
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, separator);
    return text;
}

}  // namespace

std::string FormatFixed(fg::ext value, int decimals, std::string_view separator) {
    std::string text = charsOf(value, std::chars_format::fixed, decimals);
    // Only sign, zeros and point are left when a small negative value rounds away: −0.004 with two
    // decimals gives "-0.00", shown as "0.00".
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return withSeparator(std::move(text), separator);
}

std::string FormatSignificant(fg::ext value, int digits, std::string_view separator) {
    std::string text = charsOf(value, std::chars_format::general, digits);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return withSeparator(std::move(text), separator);
}

std::string FormatShortNumber(fg::ext value, std::string_view separator) {
    const fg::ext magnitude = std::fabs(value);
    // Zero is caught first because its logarithm is not finite and could not be converted to int.
    // For 0.25 the floor is −1, so three decimals give "0.250", trimmed to "0.25". The cap of 6
    // leaves fewer than three significant digits below 10^−4.
    const int decimals =
        magnitude >= 100.0L || magnitude == 0.0L
            ? 0
            : std::clamp(2 - int(std::floor(x87::log10(magnitude))), 0, 6);
    std::string text = charsOf(value, std::chars_format::fixed, decimals);
    // Without a point the zeros belong to the integer: "1500" must not become "15".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return withSeparator(std::move(text), separator);
}

std::string FormatStepNumber(fg::ext value, std::string_view decimalSeparator) {
    if (value == 0.0L)
        return "0";
    // "d.ddde±x": four significant digits and the decimal exponent
    char buffer[64];
    // Rounding comes before the exponent is read, so a carry is already in it: 999960 gives
    // "1.000e+06" and is labelled "1E+6".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, 3);
    const std::string_view text(buffer, std::size_t(result.ptr - buffer));
    const std::size_t e = text.find('e');
    const bool negative = text.front() == '-';
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c >= '0' && c <= '9')
            digits.push_back(c);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    int exponent = 0;
    // from_chars accepts a minus sign but no plus, so a '+' is stepped over.
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);

    std::string label;
    if (negative)
        label.push_back('-');
    // digits with the separator after the first `whole` of them
    const auto appendDigits = [&](std::size_t whole) {
        label.append(digits, 0, whole);
        if (whole < digits.size()) {
            label.append(decimalSeparator);
            label.append(digits, whole, std::string::npos);
        }
    };
    if (exponent < -4 || exponent >= 6) {
        appendDigits(1);
        label.append(exponent < 0 ? "E-" : "E+");
        label.append(std::to_string(std::abs(exponent)));
    } else if (exponent < 0) {
        label.push_back('0');
        label.append(decimalSeparator);
        // 0.00025 has digits "25" and exponent −4: three zeros go before them.
        label.append(std::size_t(-exponent - 1), '0');
        label.append(digits);
    } else {
        // 1500 has digits "15" and exponent 3, so they are padded to four; 12.5 has "125" and
        // exponent 1, so the separator follows the second digit.
        const std::size_t whole = std::size_t(exponent) + 1;
        if (digits.size() < whole)
            digits.append(whole - digits.size(), '0');
        appendDigits(whole);
    }
    return label;
}

}  // namespace fg
