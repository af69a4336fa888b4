/*
 * Reads the texts a chain job is asked for with (element lists, box sizes, image names) into
 * values, and renders foreign text for messages. Each reader takes its whole text or raises
 * UsageError, and passes the offending part through Quoted, which walks it one UTF-8 sequence at a
 * time. The functions share no state, so they can be called in any order.
 */
#include "chain_job.h"

#include <charconv>
#include <optional>

namespace fg {

namespace {

// Counted in source characters: an escaped byte counts as one, although it fills four places in
// the message.
constexpr std::size_t kQuotedCharacters = 60;

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Only `text` is folded, so `ending` must be given in lower case.
bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size())
        return false;
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i)
        if (LowerAscii(tail[i]) != ending[i])
            return false;
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// A side of a box: digits only, 1 to 8000.
std::optional<int> ParseSide(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit and takes a minus sign, so "80px" fails on `end` and
    // "-5" on the range; too many digits come back as an error code.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 ||
        value > kLargestBoxSide)
        return std::nullopt;
    return value;
}

// The length of the printable UTF-8 sequence at the start of `text`, 0
// when it is none (a control character, a stray or overlong byte).
std::size_t PrintableSequence(std::string_view text) {
    // `text` must not be empty, since the lead byte is read unchecked.
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(0);
    if (lead >= 0x20 && lead < 0x7F)
        return 1;
    std::size_t length = 0;
    unsigned code = 0;
    // C0 and C1 could only start overlong forms, and leads above F4 only codes beyond 10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each further byte adds six bits: E2 80 A6 gives 2, then 80, then 2026 (hex), the "…".
        code = code << 6 | (byte(i) & 0x3F);
    }
    // Indexed by length: E0 9F BF decodes to 7FF, below 800, and is refused as overlong.
    const unsigned smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        (code >= 0x80 && code < 0xA0))  // the C1 controls
        return 0;
    return length;
}

}  // namespace

std::string Quoted(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "'";
    std::size_t characters = 0;
    while (!text.empty()) {
        // Tested before a character is added, so a text of exactly 60 gets no "…".
        if (characters == kQuotedCharacters) {
            out += "…";
            break;
        }
        const std::size_t length = PrintableSequence(text);
        // A backslash is doubled so that a typed "\x1B" differs from an escaped control byte. Only
        // one byte is consumed here, so reading resumes right behind a broken lead.
        if (length == 0 || text.front() == '\\') {
            const unsigned char c = static_cast<unsigned char>(text.front());
            out += text.front() == '\\' ? std::string("\\\\")
                                        : std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
            text.remove_prefix(1);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
        ++characters;
    }
    return out + "'";
}

ImageFormat ImageFormatOfName(std::string_view path) {
    if (EndsWithIgnoringCase(path, ".png"))
        return ImageFormat::Png;
    if (EndsWithIgnoringCase(path, ".svg"))
        return ImageFormat::Svg;
    throw UsageError(Quoted(path) + ": unbekanntes Bildformat, die Endung muss .png oder .svg sein");
}

TSystemSet ParseChain(std::string_view text) {
    TSystemSet ticked;
    if (TrimSpaces(text).empty() || TrimSpaces(text) == "-")
        return ticked;
    while (true) {
        const std::size_t separator = text.find_first_of(",+");
        // Without a separator left, substr(0, npos) is the whole rest: "PT1+DT1" yields PT1, then
        // DT1, and returns.
        const std::string_view name = TrimSpaces(text.substr(0, separator));
        const std::optional<TSystemKind> kind = SystemKindOfName(name);
        if (!kind)
            throw UsageError("Unbekanntes Glied " + Quoted(name) +
                             " in der Kette; möglich sind P, T, PT1, PT2, I, D, DT1");
        ticked.Include(*kind);
        if (separator == std::string_view::npos)
            return ticked;
        text.remove_prefix(separator + 1);
    }
}

BoxSize ParseBoxSize(std::string_view text) {
    // Split at the first x: "800x600x2" leaves "600x2" as height, which ParseSide refuses.
    const std::size_t cross = text.find_first_of("xX");
    if (cross != std::string_view::npos) {
        const std::optional<int> width = ParseSide(text.substr(0, cross));
        const std::optional<int> height = ParseSide(text.substr(cross + 1));
        if (width && height)
            return {*width, *height};
    }
    throw UsageError("Größe " + Quoted(text) +
                     " ungültig: erwartet BREITExHÖHE in Pixeln, je 1 bis 8000, etwa 433x441");
}

}  // namespace fg
