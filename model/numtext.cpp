#include "numtext.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "exceptions.h"
#include "x87.h"
#if FG_SOFT_X87
#include "soft_decimal.h"
#endif

namespace fg {

namespace {

// Exponent digits are taken only while the exponent read so far is below
// this; a digit left over rejects the text.
constexpr int kExponentReadLimit = 500;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

#if !FG_SOFT_X87
// The "C" locale for the final conversion: the normalised text always uses
// '.', whatever LC_NUMERIC the process runs under.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}
#endif

}  // namespace

fg::ext TextToFloat(std::string_view text, std::string_view decimalSeparator) {
    const auto reject = [&]() -> fg::ext { throw EConvertError(std::string(text)); };

    // Scan: the text is rebuilt as "[-]digits.digitsE[-]exponent" for a
    // correctly rounding conversion in the "C" locale.
    std::string normalised;
    normalised.reserve(text.size() + 8);
    std::size_t i = 0;
    const std::size_t n = text.size();

    while (i < n && text[i] == ' ')
        ++i;

    if (i < n && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            normalised += '-';
        ++i;
    }

    bool mantissaSeen = false;
    normalised += '0';  // keeps ".5" and "." well-formed
    while (i < n && isDigit(text[i])) {
        normalised += text[i++];
        mantissaSeen = true;
    }
    if (!decimalSeparator.empty() && text.substr(i, decimalSeparator.size()) == decimalSeparator) {
        i += decimalSeparator.size();
        mantissaSeen = true;
        normalised += '.';
        while (i < n && isDigit(text[i]))
            normalised += text[i++];
    }
    if (!mantissaSeen)
        return reject();

    int exponent = 0;
    bool exponentNegative = false;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        while (i < n && isDigit(text[i]) && exponent < kExponentReadLimit)
            exponent = exponent * 10 + (text[i++] - '0');
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return reject();

    normalised += 'e';
    if (exponentNegative)
        normalised += '-';
    normalised += std::to_string(exponent);

    // Convert: correctly rounded to the extended format.
#if FG_SOFT_X87
    bool wellFormed = false;
    const fg::ext value = fg::ext::FromBits(soft::DecimalToExtended(normalised, wellFormed));
#else
    errno = 0;
    const fg::ext value = strtold_l(normalised.c_str(), nullptr, cLocale());
#endif
    // The conversion leaves inexact, underflow or overflow flags behind;
    // none of them may surface at a later store.
    x87::resetToStartState();
    if (std::isinf(value))
        return reject();
    return value;
}

}  // namespace fg
