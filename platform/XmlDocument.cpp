/*
 * Turns XML text into a tree of Element values, or an error that names line and column for syntax
 * faults. parse() checks the size, settles the encoding and proves that the text is valid UTF-8
 * before a Reader walks it once by recursive descent. The Reader's methods share one cursor, i_,
 * and one failure flag; a helper that fails sets the flag, and its callers test it and unwind
 * without exceptions. The lookup methods on Element serve the finished tree, matching children
 * without their namespace prefix.
 */
#include "platform/XmlDocument.h"

#include "platform/Utf8.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

namespace pf::xml {

// Drops all up to the first colon, so "D:href" gives "href". The view points into name and dies
// with it.
std::string_view Element::localName() const
{
    const std::string_view n(name);
    const size_t colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

// Compares the whole name, prefix included, unlike child(). Null means absent; an empty value
// still gives a pointer.
const std::string* Element::attribute(std::string_view attributeName) const
{
    for (const auto& [k, v] : attributes)
        if (k == attributeName) return &v;
    return nullptr;
}

// Searches direct children only and returns the first match in document order. The pointer lasts
// only while children is not changed.
const Element* Element::child(std::string_view childLocalName) const
{
    for (const auto& c : children)
        if (c.localName() == childLocalName) return &c;
    return nullptr;
}

// A missing child and a child without text both give an empty string; call child() where the
// difference matters.
std::string Element::childText(std::string_view childLocalName) const
{
    const Element* c = child(childLocalName);
    return c ? c->text : std::string();
}

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool isNameStart(char c)
{
    // Every byte from 0x80 up counts as a name character, so multi-byte UTF-8 names pass whole;
    // parse() has already checked their encoding.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// Leaves out NUL, most control characters, the surrogates and U+FFFE and U+FFFF. Used for raw text
// and for character references alike, so a reference cannot bring in what raw text may not hold.
bool isXmlChar(std::uint32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    // The cast matters: std::tolower is undefined for negative values other than EOF, which a
    // signed char above 0x7F would give.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

class Reader {
public:
    Reader(std::string_view s, const Limits& limits) : s_(s), limits_(limits) {}

    Result<Element> document()
    {
        misc();
        if (failed_) return error();
        // fail() records the reason first, then the comma expression returns what error() builds
        // from it.
        if (i_ >= s_.size() || s_[i_] != '<' || i_ + 1 >= s_.size() || !isNameStart(s_[i_ + 1]))
            return fail("no root element"), error();
        Element root;
        element(root, 1);
        if (failed_) return error();
        misc();
        if (failed_) return error();
        if (i_ != s_.size()) return fail("content after the root element"), error();
        return root;
    }

private:
    std::string_view s_;
    const Limits& limits_;
    // Next unread byte; never beyond s_.size(), which startsWith() relies on because substr()
    // throws past the end.
    size_t i_ = 0;
    size_t elements_ = 0;
    bool failed_ = false;
    size_t failAt_ = 0;
    std::string reason_;

    void fail(std::string reason)
    {
        // The first failure wins, so a later one met while unwinding cannot replace the real cause
        // or its position.
        if (failed_) return;
        failed_ = true;
        failAt_ = std::min(i_, s_.size());
        reason_ = std::move(reason);
    }

    Error error() const
    {
        // Line and column are counted only now, so successful parsing pays nothing. UTF-8
        // continuation bytes are skipped, making the column count characters: in "aé!" the "!" is
        // at byte 3 and column 3.
        size_t line = 1, column = 1;
        for (size_t k = 0; k < failAt_; ++k) {
            if (s_[k] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(s_[k]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        return Error::withMessage("XML line " + std::to_string(line) + ", column " + std::to_string(column) + ": " +
                                  reason_);
    }

    bool startsWith(std::string_view p) const { return s_.substr(i_, p.size()) == p; }

    void skipSpace()
    {
        while (i_ < s_.size() && isSpace(s_[i_])) ++i_;
    }

    bool skipPast(std::string_view terminator, const char* what)
    {
        const size_t e = s_.find(terminator, i_);
        if (e == std::string_view::npos) {
            fail(std::string("unterminated ") + what);
            return false;
        }
        i_ = e + terminator.size();
        return true;
    }

    // Whitespace, comments and processing instructions around the root element.
    void misc()
    {
        while (!failed_) {
            skipSpace();
            if (startsWith("<!--")) {
                // Stepping over the opener first keeps its own dashes from serving as the
                // terminator: "<!-->" is an unterminated comment.
                i_ += 4;
                skipPast("-->", "comment");
            } else if (startsWith("<?")) {
                i_ += 2;
                skipPast("?>", "processing instruction");
            } else if (startsWith("<!DOCTYPE") || startsWith("<!doctype")) {
                // Without a DOCTYPE no document can define entities, so reference() needs to know
                // only the five predefined ones.
                fail("DOCTYPE declarations are not allowed");
            } else {
                return; // the caller judges what stands here
            }
        }
    }

    // Returns an empty string and leaves i_ alone when no name starts here; callers use that to
    // detect malformed markup.
    std::string name()
    {
        const size_t start = i_;
        if (i_ < s_.size() && isNameStart(s_[i_])) ++i_;
        while (i_ < s_.size() && isNameChar(s_[i_])) ++i_;
        return std::string(s_.substr(start, i_ - start));
    }

    // An entity or character reference at '&', appended to out.
    bool reference(std::string& out)
    {
        const size_t semi = s_.find(';', i_);
        // At most 11 characters may stand between '&' and ';', so a stray '&' is not paired with a
        // distant semicolon.
        if (semi == std::string_view::npos || semi - i_ > 12) {
            fail("malformed entity reference");
            return false;
        }
        const std::string_view ref = s_.substr(i_ + 1, semi - i_ - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            std::uint32_t cp = 0;
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // All digits must be consumed, so "&#65z;" fails, as does a number too large for 32
            // bits. "&#x41;" reads "41" in base 16 and yields 65, "A".
            if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !isXmlChar(cp)) {
                fail("malformed character reference");
                return false;
            }
            utf8::append(out, cp);
        } else {
            fail("unknown entity &" + std::string(ref) + ";");
            return false;
        }
        // The replacement goes straight to out and is not scanned again, so "&amp;lt;" becomes the
        // text "&lt;".
        i_ = semi + 1;
        return true;
    }

    // Character data up to the next markup; line ends read as LF.
    void characters(std::string& out)
    {
        while (i_ < s_.size() && s_[i_] != '<') {
            const char c = s_[i_];
            if (c == '&') {
                // reference() has already moved i_ past the semicolon, hence the continue that
                // skips the increment below.
                if (!reference(out)) return;
                continue;
            }
            if (c == '\r') {
                out += '\n';
                if (i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
            } else {
                out += c;
            }
            ++i_;
        }
    }

    void attributes(Element& e)
    {
        for (;;) {
            const size_t before = i_;
            skipSpace();
            if (i_ >= s_.size()) return fail("unterminated start tag <" + e.name + ">");
            if (s_[i_] == '>' || startsWith("/>")) return;
            // No space was skipped and the tag does not end here, so two attributes touch, as in
            // a="1"b="2".
            if (i_ == before) return fail("malformed start tag <" + e.name + ">");
            std::string key = name();
            if (key.empty()) return fail("malformed attribute in <" + e.name + ">");
            skipSpace();
            if (i_ >= s_.size() || s_[i_] != '=') return fail("attribute " + key + " has no value");
            ++i_;
            skipSpace();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return fail("attribute " + key + " is not quoted");
            const char quote = s_[i_++];
            std::string value;
            while (i_ < s_.size() && s_[i_] != quote) {
                const char c = s_[i_];
                if (c == '<') return fail("'<' in the value of attribute " + key);
                if (c == '&') {
                    if (!reference(value)) return;
                    continue;
                }
                // Literal white space becomes a blank, and CR LF becomes just one. A reference
                // such as "&#10;" took the branch above and stays a line feed.
                value += isSpace(c) ? ' ' : c;
                if (c == '\r' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') ++i_;
                ++i_;
            }
            if (i_ >= s_.size()) return fail("unterminated value of attribute " + key);
            ++i_;
            if (e.attribute(key)) return fail("attribute " + key + " given twice");
            e.attributes.emplace_back(std::move(key), std::move(value));
        }
    }

    // The element whose '<' stands at i_, with its content and end tag.
    void element(Element& e, int depth)
    {
        // The root has depth 1. This limit also bounds the recursion, and with it the stack that a
        // deeply nested document can use.
        if (depth > limits_.maxDepth) return fail("elements nested deeper than " + std::to_string(limits_.maxDepth));
        if (++elements_ > limits_.maxElements)
            return fail("more than " + std::to_string(limits_.maxElements) + " elements");
        ++i_;
        e.name = name();
        attributes(e);
        if (failed_) return;
        if (startsWith("/>")) {
            i_ += 2;
            return;
        }
        ++i_; // '>'
        while (!failed_) {
            // Text from before, between and after the children is joined in one string: "a<b/>c"
            // gives "ac".
            characters(e.text);
            if (failed_) return;
            if (i_ >= s_.size()) return fail("unterminated <" + e.name + ">");
            if (startsWith("</")) {
                i_ += 2;
                const std::string closing = name();
                if (closing != e.name) return fail("</" + closing + "> closes <" + e.name + ">");
                skipSpace();
                if (i_ >= s_.size() || s_[i_] != '>') return fail("malformed end tag </" + closing + ">");
                ++i_;
                return;
            }
            if (startsWith("<![CDATA[")) {
                i_ += 9;
                const size_t end = s_.find("]]>", i_);
                if (end == std::string_view::npos) return fail("unterminated CDATA section");
                // Copied as it stands: '&' and '<' have no meaning inside CDATA.
                e.text.append(s_.substr(i_, end - i_));
                i_ = end + 3;
            } else if (startsWith("<!--")) {
                i_ += 4;
                skipPast("-->", "comment");
            } else if (startsWith("<?")) {
                i_ += 2;
                skipPast("?>", "processing instruction");
            } else if (startsWith("<!")) {
                // Must come after the CDATA and comment tests, since both of those also start with
                // "<!".
                return fail("declarations are not allowed inside elements");
            } else if (i_ + 1 < s_.size() && isNameStart(s_[i_ + 1])) {
                e.children.emplace_back();
                // The reference to back() stays valid during the call, because the recursion adds
                // only to the new child's own children.
                element(e.children.back(), depth + 1);
            } else {
                return fail("malformed markup in <" + e.name + ">");
            }
        }
    }
};

// The encoding named by the XML declaration, lower case, or empty.
std::string declaredEncoding(std::string_view s)
{
    // An empty result means that no encoding was declared, which parse() treats as UTF-8. The name
    // is lowered, so encoding="UTF-8" gives "utf-8".
    if (s.substr(0, 5) != "<?xml") return {};
    const size_t end = s.find("?>");
    if (end == std::string_view::npos) return {};
    const std::string_view decl = s.substr(0, end);
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos) return {};
    size_t q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos) return {};
    const size_t qe = decl.find(decl[q], q + 1);
    if (qe == std::string_view::npos) return {};
    return lowered(decl.substr(q + 1, qe - q - 1));
}

std::string latin1ToUtf8(std::string_view s)
{
    std::string out;
    out.reserve(s.size() + s.size() / 8);
    // Latin-1 byte values equal their code points: 0xE9 becomes the two bytes C3 A9. Without the
    // cast a signed char would turn into a huge code point.
    for (char c : s) utf8::append(out, static_cast<unsigned char>(c));
    return out;
}

} // namespace

Result<Element> parse(std::string_view document, const Limits& limits)
{
    if (document.size() > limits.maxBytes)
        return Error::withMessage("XML document of " + std::to_string(document.size()) + " bytes is larger than " +
                                  std::to_string(limits.maxBytes));
    if (document.substr(0, 2) == "\xFE\xFF" || document.substr(0, 2) == "\xFF\xFE")
        return Error::withMessage("XML in UTF-16 is not supported");
    // The mark has to go first, as declaredEncoding() expects "<?xml" at the very start.
    if (document.substr(0, 3) == "\xEF\xBB\xBF") document.remove_prefix(3);
    const std::string encoding = declaredEncoding(document);
    // Holds the bytes that document views after a conversion, so it must live until the Reader is
    // done. The returned tree owns its strings.
    std::string converted;
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "latin-1") {
        converted = latin1ToUtf8(document);
        document = converted;
    } else if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8" && encoding != "us-ascii" &&
               encoding != "ascii") {
        return Error::withMessage("XML encoding " + encoding + " is not supported");
    }
    for (size_t i = 0; i < document.size();) {
        std::uint32_t cp;
        const size_t n = utf8::decode(document, i, &cp);
        // n is tested first because cp may be unset when decoding fails.
        if (n == 0 || !isXmlChar(cp))
            return Error::withMessage("XML byte " + std::to_string(i) + ": not a valid UTF-8 XML character");
        i += n;
    }
    return Reader(document, limits).document();
}

} // namespace pf::xml
