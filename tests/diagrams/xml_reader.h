// A strict reader for the XML the SVG surface writes: checks that a document
// is well-formed and hands back its elements in document order. It knows
// the XML declaration, elements, attributes, character data, the five
// predefined entities and character references to ASCII characters (the
// surface writes other characters as they are); comments, CDATA sections,
// doctypes and processing instructions other than the declaration are
// rejected, since the surface writes none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fg::testing {

// Elements are kept flat, not as a tree: an element's parent is the nearest earlier one whose
// Depth is one less. Text joins the pieces around child elements, so x, a child holding y, then z
// give the outer element "xz" and the child "y". Attribute throws when the name is absent, so a
// test that may meet elements without it asks Has first.
struct XmlElement {
    std::string Name;
    std::map<std::string, std::string> Attributes;  // values with references resolved
    std::string Text;                                // character data directly inside
    int Depth = 0;                                   // the root is 0

    std::string Attribute(const std::string& name) const {
        const auto found = Attributes.find(name);
        if (found == Attributes.end())
            throw std::runtime_error("<" + Name + "> has no attribute " + name);
        return found->second;
    }
    bool Has(const std::string& name) const { return Attributes.count(name) != 0; }
};

// The offset counts bytes from 0 at the start of the document, not characters or lines.
class XmlError : public std::runtime_error {
public:
    XmlError(const std::string& what, std::size_t at)
        : std::runtime_error(what + " at byte " + std::to_string(at)) {}
};

namespace detail {

// A recursive descent reader with one cursor, m_at, which each method leaves just after what it
// consumed. It serves a single read(), which moves the elements out and leaves the cursor at the
// end.
class XmlReader {
public:
    explicit XmlReader(std::string_view text) : m_text(text) {}

    std::vector<XmlElement> read() {
        // Runs over the whole text first, so a bad byte anywhere is reported before any fault of
        // syntax, and the later steps can copy bytes without checking them again.
        checkCharacters();
        // Accepted at byte 0 only, and its contents are not examined. After leading space the same
        // text reaches element(), where name() fails on the '?'.
        if (m_text.substr(0, 5) == "<?xml") {
            const std::size_t end = m_text.find("?>");
            if (end == std::string_view::npos)
                fail("unterminated declaration");
            m_at = end + 2;
        }
        skipSpace();
        if (!peek("<"))
            fail("no root element");
        element(0);
        skipSpace();
        if (m_at != m_text.size())
            fail("content after the root element");
        // A member is copied by a plain return; the move hands the vector over instead.
        return std::move(m_elements);
    }

private:
    [[noreturn]] void fail(const std::string& what) const { throw XmlError(what, m_at); }

    // Near the end substr gives a shorter piece, which compares unequal, so no length check is
    // needed. It would throw only for m_at beyond the size, and the cursor never gets there.
    bool peek(std::string_view s) const { return m_text.substr(m_at, s.size()) == s; }
    void expect(std::string_view s) {
        if (!peek(s))
            fail("expected '" + std::string(s) + "'");
        m_at += s.size();
    }
    void skipSpace() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\t' || m_text[m_at] == '\r'))
            ++m_at;
    }

    static bool nameStart(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }
    static bool nameChar(char c) {
        return nameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }
    // Names are ASCII only: a byte from 0x80 up ends the name, or fails if it stands first.
    std::string name() {
        if (m_at >= m_text.size() || !nameStart(m_text[m_at]))
            fail("expected a name");
        const std::size_t begin = m_at;
        while (m_at < m_text.size() && nameChar(m_text[m_at]))
            ++m_at;
        return std::string(m_text.substr(begin, m_at - begin));
    }

    // The whole document is UTF-8 made of characters XML allows.
    void checkCharacters() {
        for (std::size_t i = 0; i < m_text.size();) {
            const auto lead = static_cast<unsigned char>(m_text[i]);
            // The lead byte gives the sequence's length; 0 marks a byte that cannot lead, such as
            // a continuation byte 0x80 to 0xBF.
            int length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                                         : (lead & 0xF8) == 0xF0 ? 4 : 0;
            if (length == 0 || i + std::size_t(length) > m_text.size())
                throw XmlError("not UTF-8", i);
            // The shift leaves the lead byte's payload bits: 0x1F, 0x0F and 0x07 for lengths 2, 3
            // and 4. For C3 A4 that is 3, and the loop makes it 3 * 64 + 0x24 = 0xE4.
            std::uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
            for (int k = 1; k < length; ++k) {
                const auto next = static_cast<unsigned char>(m_text[i + std::size_t(k)]);
                if ((next & 0xC0) != 0x80)
                    throw XmlError("not UTF-8", i);
                code = (code << 6) | (next & 0x3Fu);
            }
            // The smallest code that needs each length, indexed by length. C0 AF decodes to 0x2F,
            // below 0x80, and is rejected as overlong.
            const std::uint32_t lowest[] = {0, 0, 0x80, 0x800, 0x10000};
            if (code < lowest[length] || !allowed(code))
                throw XmlError("character not allowed in XML", i);
            i += std::size_t(length);
        }
    }
    // The gaps shut out NUL and most other control characters, the surrogates 0xD800 to 0xDFFF,
    // and 0xFFFE and 0xFFFF.
    static bool allowed(std::uint32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
               (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    }

    // A reference after its '&'.
    void reference(std::string& out) {
        // The semicolon is part of each entry, so an entity without it counts as unknown.
        static const std::pair<std::string_view, char> kEntities[] = {
            {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        for (const auto& [entity, character] : kEntities)
            if (peek(entity)) {
                m_at += entity.size();
                out += character;
                return;
            }
        if (!peek("#"))
            fail("unknown entity");
        ++m_at;
        const bool hex = peek("x");
        // Adds 1 for the 'x' and 0 without it. A capital 'X' is not taken as the mark and fails
        // below as a digit.
        m_at += hex;
        std::uint32_t code = 0;
        int digits = 0;
        for (; m_at < m_text.size() && m_text[m_at] != ';'; ++m_at, ++digits) {
            const char c = m_text[m_at];
            int value = c >= '0' && c <= '9' ? c - '0'
                        : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            // digits counts those already read, so the eighth still passes and the ninth fails.
            // Eight hex digits reach 0xFFFFFFFF at most, so code cannot overflow. For x41 it goes
            // 4, then 4 * 16 + 1 = 65, 'A'.
            if (value < 0 || digits > 7)
                fail("bad character reference");
            code = code * (hex ? 16 : 10) + std::uint32_t(value);
        }
        expect(";");
        // Zero digits means the reference was empty, with or without the 'x'.
        if (digits == 0 || !allowed(code))
            fail("character reference to a character XML does not allow");
        if (code >= 0x80)
            fail("character reference beyond ASCII, which the surface does not write");
        out += char(code);
    }

    // Only the quote that opened the value closes it; the other kind is ordinary text. A reference
    // is resolved straight into the value, so an escaped quote does not end it and an escaped '<'
    // is accepted.
    std::string attributeValue() {
        if (m_at >= m_text.size() || (m_text[m_at] != '"' && m_text[m_at] != '\''))
            fail("unquoted attribute value");
        const char quote = m_text[m_at++];
        std::string value;
        while (true) {
            if (m_at >= m_text.size())
                fail("unterminated attribute value");
            const char c = m_text[m_at++];
            if (c == quote)
                return value;
            if (c == '<')
                fail("'<' in an attribute value");
            if (c == '&')
                reference(value);
            else
                value += c;
        }
    }

    void element(int depth) {
        expect("<");
        XmlElement opened;
        opened.Name = name();
        opened.Depth = depth;
        while (true) {
            // Remembers whether any space was skipped: an attribute needs some before it, while
            // the tag's end does not.
            const std::size_t before = m_at;
            skipSpace();
            if (peek("/>") || peek(">"))
                break;
            if (m_at == before)
                fail("no space before an attribute");
            std::string attribute = name();
            skipSpace();
            expect("=");
            skipSpace();
            // emplace leaves an existing entry alone and reports it through second, which exposes
            // the duplicate.
            if (!opened.Attributes.emplace(attribute, attributeValue()).second)
                fail("attribute " + attribute + " given twice");
        }
        // Stored before its children are read, which gives document order. The index is kept
        // rather than a reference because the recursion below pushes to the same vector and may
        // reallocate it.
        const std::size_t index = m_elements.size();
        m_elements.push_back(opened);
        if (peek("/>")) {
            m_at += 2;
            return;
        }
        expect(">");
        while (true) {
            if (m_at >= m_text.size())
                fail("<" + opened.Name + "> is not closed");
            // The longer openings must be tested before the plain '<', which they all begin with;
            // otherwise an end tag would be read as a child element.
            if (peek("</")) {
                m_at += 2;
                if (name() != opened.Name)
                    fail("end tag does not match <" + opened.Name + ">");
                skipSpace();
                expect(">");
                return;
            }
            if (peek("<!") || peek("<?"))
                fail("markup the surface does not write");
            if (peek("<")) {
                element(depth + 1);
                continue;
            }
            const char c = m_text[m_at++];
            // The cursor already stands after c, so the three bytes before it end with this '>'.
            // The check sees raw bytes only: a '>' written as a reference passes.
            if (c == '&')
                reference(m_elements[index].Text);
            else if (c == '>' && m_at >= 3 && m_text.substr(m_at - 3, 3) == "]]>")
                fail("']]>' in character data");
            else
                m_elements[index].Text += c;
        }
    }

    std::string_view m_text;
    // Never greater than m_text.size(); peek relies on it.
    std::size_t m_at = 0;
    std::vector<XmlElement> m_elements;
};

}  // namespace detail

// The elements of a well-formed document in document order; XmlError names
// the first fault and where it lies.
inline std::vector<XmlElement> ReadXml(std::string_view text) {
    // The text has to live only for this call, since the elements own their strings.
    return detail::XmlReader(text).read();
}

}  // namespace fg::testing
