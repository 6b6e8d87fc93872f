// XML property lists: the writer (byte for byte as the platform writes them) and
// the reader of the XML subset property lists use.
#include "platform/PropertyList.h"

#include "platform/CivilDate.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>

#include <locale.h>
#include <stdlib.h>

namespace pf {

namespace {

// ---------------------------------------------------------------------------
// Base64 and calendar.

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Packs each three bytes into 24 bits and emits four 6-bit digits; a remainder of one or two bytes
// is padded with '='. For example the bytes 4D 61 form 4D6100 hex, whose digits 19, 22 and 4 give
// "TWE=".
void appendBase64(std::string& out, const std::uint8_t* p, size_t n)
{
    size_t i = 0;
    // Written as i + 3 <= n because n is unsigned: n - 3 would wrap to a huge number for inputs
    // shorter than three bytes.
    for (; i + 3 <= n; i += 3) {
        const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (n - i == 1) {
        const std::uint32_t v = p[i] << 16;
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += "==";
    } else if (n - i == 2) {
        const std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += '=';
    }
}

// Maps a digit back to its 6-bit value, or -1 for a character outside the alphabet. '=' also gives
// -1, so the decoder has to deal with padding before it calls this.
int base64Digit(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Exactly the four characters XML counts as white space. Unlike isspace it does not depend on the
// locale and leaves out vertical tab and form feed.
bool isXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whitespace is skipped; a missing final padding is tolerated.
bool decodeBase64(std::string_view s, Data& out, std::string& error)
{
    out.clear();
    out.reserve(s.size() / 4 * 3);
    // Only the low `bits` bits of acc are still waiting to be written. Older bits are left in
    // place and shift out of the top, which is harmless because the type is unsigned and each
    // output byte is masked.
    std::uint32_t acc = 0;
    int bits = 0, quantum = 0;
    bool padding = false;
    for (char c : s) {
        if (isXmlSpace(c)) continue;
        // Padding only sets a flag and adds no bits; the '=' signs are not counted, so "TWE" and
        // "TWE=" decode to the same two bytes.
        if (c == '=') {
            padding = true;
            continue;
        }
        const int d = base64Digit(c);
        if (d < 0) {
            error = "invalid character in base64 data";
            return false;
        }
        if (padding) {
            error = "base64 data continues after its padding";
            return false;
        }
        acc = (acc << 6) | static_cast<std::uint32_t>(d);
        bits += 6;
        quantum = (quantum + 1) % 4;
        // Twelve bits is the most that can be pending here, so one byte per digit is enough. Over
        // a group of four digits the leftover runs 6, 4, 2, 0.
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    // A single digit left over carries six bits, too few for a byte. Two or three leftover digits
    // have already given one or two bytes, and their spare low bits are dropped.
    if (quantum == 1) {
        error = "truncated base64 data";
        return false;
    }
    return true;
}


// ---------------------------------------------------------------------------
// XML writer.

// Floats as Python's repr writes them: the shortest digits that read back exactly,
// fixed notation for exponents -4..15, otherwise d.ddde+XX.
std::string formatReal(double d)
{
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    char buf[64];
    // Without a precision argument to_chars yields the shortest digits that read back to the same
    // double, here as d.ddde+XX. The rest of the method only rearranges those digits, so no
    // rounding happens after this point.
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
    std::string out;
    size_t i = 0;
    if (sci[0] == '-') {
        out += '-';
        i = 1;
    }
    const size_t e = sci.find('e');
    std::string digits;
    for (size_t k = i; k < e; ++k)
        if (sci[k] != '.') digits += sci[k];
    int exp = 0;
    // from_chars does not accept a leading '+', so that sign is stepped over; a '-' is left for it
    // to read.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exp);
    if (exp >= -4 && exp < 16) {
        if (exp >= 0) {
            const size_t intLen = static_cast<size_t>(exp) + 1;
            // The digits end before the decimal point or right at it, so zeros fill the gap. 1500
            // arrives as digits "15" with exponent 3, giving intLen 4 and "1500.0".
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
                out += ".0";
            } else {
                // The point falls inside the digits: 12.5 has digits "125" and exponent 1, so two
                // digits go before it.
                out += digits.substr(0, intLen);
                out += '.';
                out += digits.substr(intLen);
            }
        } else {
            // 0.00025 has digits "25" and exponent -4, so three zeros follow the point before the
            // digits.
            out += "0.";
            out.append(static_cast<size_t>(-exp - 1), '0');
            out += digits;
        }
        return out;
    }
    // A single digit gets no point in this notation: 1e16 is written "1e+16", not "1.0e+16".
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exp < 0 ? '-' : '+';
    const int a = exp < 0 ? -exp : exp;
    // The exponent has at least two digits, as in "1e-05".
    if (a < 10) out += '0';
    out += std::to_string(a);
    return out;
}

// Writes whole seconds in UTC as YYYY-MM-DDTHH:MM:SSZ. Answers false and leaves out untouched when
// the date lies outside the supported years.
bool formatDate(Date date, std::string& out)
{
    // The fraction is dropped towards the past on both sides of 1970, so -0.5 becomes -1 and
    // prints as 1969-12-31T23:59:59Z.
    const double unix = std::floor(date.unixSeconds());
    // Years 1..9999, the range both readers and writers of the format agree on.
    if (!(unix >= -62135596800.0 && unix <= 253402300799.0)) return false;
    // The cast is defined only because the range test above has passed. That test is phrased as a
    // negated "inside the range" so that NaN, which fails both comparisons, is refused too.
    const auto secs = static_cast<std::int64_t>(unix);
    std::int64_t days = secs / 86400, rem = secs % 86400;
    // Division truncates towards zero, so times before 1970 leave a negative remainder. For -1
    // second, days 0 and rem -1 become days -1 and rem 86399, the last second of the day before.
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    const CivilDate civil = civilFromDays(days);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(civil.year), civil.month, civil.day,
                  static_cast<int>(rem / 3600), static_cast<int>(rem / 60 % 60), static_cast<int>(rem % 60));
    out = buf;
    return true;
}

// Builds the document in out by walking the value tree recursively. The first failure sets error
// and unwinds through false returns, leaving partial text in out that the caller must discard. Use
// one instance per write, since a failed container leaves level_ raised.
class XmlWriter {
public:
    std::string out;
    std::string error;

    // The root value is written at level 0, so it stands at the left margin just like the <plist>
    // tag around it.
    bool write(const Value& v)
    {
        out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n";
        if (!value(v, 0)) return false;
        out += "</plist>\n";
        return true;
    }

private:
    // Number of tabs before the current line. It also sets how long base64 lines may be.
    int level_ = 0;

    // Only the start of the text is indented. A string value with line feeds in it goes out as it
    // is, because tabs added to its later lines would become part of the value.
    void line(std::string_view text)
    {
        out.append(static_cast<size_t>(level_), '\t');
        out += text;
        out += '\n';
    }

    // Turns s into XML character data in esc, or fails the whole write rather than dropping or
    // replacing a character. Quotes stay as they are because the result is only placed between
    // tags, never in an attribute.
    bool escape(const std::string& s, std::string& esc)
    {
        // Checked before the loop so that decode() only meets well-formed sequences.
        if (!utf8::isValid(s)) {
            error = "string is not valid UTF-8";
            return false;
        }
        esc.clear();
        esc.reserve(s.size());
        for (size_t i = 0; i < s.size();) {
            const size_t start = i;
            std::uint32_t cp = 0;
            i += utf8::decode(s, i, &cp);
            // XML 1.0 has no way to carry these characters, not even as numeric references, so
            // escaping them is no option.
            if (cp < 0x20 && cp != '\t' && cp != '\n' && cp != '\r') {
                error = "strings can't contain control characters";
                return false;
            }
            // Both code points can be encoded in UTF-8 and so pass isValid, but XML 1.0 excludes
            // them.
            if (cp == 0xFFFE || cp == 0xFFFF) {
                error = "string holds a character XML cannot carry";
                return false;
            }
            switch (cp) {
            case '&': esc += "&amp;"; break;
            case '<': esc += "&lt;"; break;
            case '>': esc += "&gt;"; break;
            case '\r': esc += "&#13;"; break; // a raw CR would read back as a line feed
            // Copies the original bytes of the character, between start and the advanced i,
            // instead of encoding cp again.
            default: esc.append(s, start, i - start);
            }
        }
        return true;
    }

    // Writes an element with its text on one line. The element name is not escaped, so callers
    // pass fixed names. Empty text gives <string></string>, not the short form container() uses.
    bool simple(std::string_view element, const std::string& text)
    {
        std::string esc;
        if (!escape(text, esc)) return false;
        std::string l = "<";
        l += element;
        l += '>';
        l += esc;
        l += "</";
        l += element;
        l += '>';
        line(l);
        return true;
    }

    // Writes one value and, through container(), everything below it. Depth grows by one per
    // container, and the limit bounds the recursion and thus the stack used.
    bool value(const Value& v, int depth)
    {
        if (depth > PropertyList::kMaxDepth) {
            error = "nesting too deep";
            return false;
        }
        switch (v.type()) {
        case Value::Type::Nil: error = "nil is not a property-list value"; return false;
        case Value::Type::Object:
            error = "an object reference is not a property-list value";
            return false;
        case Value::Type::Bool: line(v.boolValue() ? "<true/>" : "<false/>"); return true;
        case Value::Type::Integer:
            // toUnsigned() is dereferenced only on the branch where exceedsInt64() holds; other
            // integers are printed as signed.
            line("<integer>" + (v.exceedsInt64() ? std::to_string(*v.toUnsigned()) : std::to_string(v.integerValue())) +
                 "</integer>");
            return true;
        case Value::Type::Real: line("<real>" + formatReal(v.realValue()) + "</real>"); return true;
        case Value::Type::String: return simple("string", v.stringValue());
        case Value::Type::Date: {
            std::string s;
            if (!formatDate(v.dateValue(), s)) {
                error = "date out of range";
                return false;
            }
            line("<date>" + s + "</date>");
            return true;
        }
        case Value::Type::Data: {
            line("<data>");
            // Lines shrink by eight columns per tab but never below 16 characters. Level 0 allows
            // 76 characters, or 57 bytes; level 1 allows 68, or 51 bytes; from level 8 on it stays
            // at 16, or 12 bytes.
            const int maxLine = std::max(16, 76 - 8 * level_);
            // The chunk must remain a multiple of three: a full line then encodes without padding,
            // and '=' can appear only on the last one.
            const size_t chunk = static_cast<size_t>(maxLine / 4 * 3);
            const Data& d = v.dataValue();
            std::string l;
            for (size_t i = 0; i < d.size(); i += chunk) {
                l.clear();
                appendBase64(l, d.data() + i, std::min(chunk, d.size() - i));
                line(l);
            }
            // The base64 lines and both tags share one indentation, and empty data still yields
            // the opening and closing tags on two lines.
            line("</data>");
            return true;
        }
        case Value::Type::Array: {
            const Array& a = v.arrayValue();
            return container("array", a.empty(), [&] {
                for (const auto& e : a)
                    if (!value(e, depth + 1)) return false;
                return true;
            });
        }
        case Value::Type::Dictionary: {
            const Dictionary& d = v.dictionaryValue();
            return container("dict", d.empty(), [&] {
                // Entries are written in the order Dictionary iterates them. Nothing is sorted
                // here, so the exact bytes of the output depend on that order.
                for (const auto& [k, e] : d) {
                    // Key and value are sibling lines at the same level. The key passes through
                    // escape() as well, so a bad key fails the write like a bad string.
                    if (!simple("key", k) || !value(e, depth + 1)) return false;
                }
                return true;
            });
        }
        }
        return false;
    }

    // An array or dictionary element: <tag/> when empty, else its items one level in.
    template <class Items>
    bool container(const char* tag, bool empty, Items items)
    {
        if (empty) {
            line(std::string("<") + tag + "/>");
            return true;
        }
        line(std::string("<") + tag + ">");
        // Raised only around the items, so the opening and closing tags line up.
        ++level_;
        if (!items()) return false;
        --level_;
        line(std::string("</") + tag + ">");
        return true;
    }
};

// ---------------------------------------------------------------------------
// XML reader: the subset of XML that property lists use (declaration, comments,
// processing instructions, a DOCTYPE without entity declarations, elements,
// character and predefined entity references, CDATA sections).

class XmlReader {
public:
    // Keeps a view, not a copy, so the bytes must outlive the reader.
    explicit XmlReader(std::string_view s) : s_(s) {}

    // Holds the first failure with its byte offset; see fail().
    std::string error;

    // Reads the document in one forward pass: prolog, root tag, value, then the trailing matter.
    // The root may be <plist> around exactly one value or a bare value element. Nothing but white
    // space, comments and processing instructions may follow it.
    std::optional<Value> document()
    {
        // Steps over a UTF-8 byte order mark. Offsets in error messages still count its three
        // bytes.
        if (s_.substr(0, 3) == "\xEF\xBB\xBF") i_ = 3;
        if (!misc(true)) return std::nullopt;
        Tag tag;
        // startTag() also answers false for a tag it found damaged. It has then recorded its own
        // reason, which fail() keeps in place of this general one.
        if (!startTag(tag)) return fail("no root element");
        std::optional<Value> root;
        if (tag.name == "plist") {
            if (tag.empty) return fail("empty property list");
            if (!misc(false)) return std::nullopt;
            Tag inner;
            if (!startTag(inner)) return fail(atEndTag() ? "empty property list" : "expected a value");
            root = value(inner, 1);
            if (!root) return std::nullopt;
            if (!misc(false)) return std::nullopt;
            if (!endTag("plist")) return fail("expected </plist>");
        } else {
            root = value(tag, 1);
            if (!root) return std::nullopt;
        }
        if (!misc(false)) return std::nullopt;
        if (i_ != s_.size()) return fail("unexpected content after the property list");
        return root;
    }

private:
    // What remains of a start tag once it is read: its name and whether it closed itself. A
    // self-closed element has no end tag to consume, so users of a Tag must test empty first.
    struct Tag {
        std::string name;
        bool empty = false;
    };

    std::string_view s_;
    // Offset of the next unread byte. It never passes s_.size(), which matters because substr()
    // throws for a start beyond the end.
    size_t i_ = 0;

    // Records a reason only if none is set, so the innermost and most exact message survives while
    // callers unwind with broader ones. The nullopt it returns converts to whichever optional the
    // caller answers with.
    std::nullopt_t fail(std::string reason)
    {
        if (error.empty()) error = std::move(reason) + " (at byte " + std::to_string(i_) + ")";
        return std::nullopt;
    }

    // The same as fail() for methods that answer with bool.
    bool failB(std::string reason)
    {
        fail(std::move(reason));
        return false;
    }

    bool startsWith(std::string_view p) const { return s_.substr(i_, p.size()) == p; }

    void skipSpace()
    {
        while (i_ < s_.size() && isXmlSpace(s_[i_])) ++i_;
    }

    // Moves behind the next terminator. If there is none, i_ stays put and the error points just
    // behind the opening mark.
    bool skipPast(std::string_view terminator)
    {
        const size_t e = s_.find(terminator, i_);
        if (e == std::string_view::npos) return false;
        i_ = e + terminator.size();
        return true;
    }

    // Whitespace, comments and processing instructions; a DOCTYPE only in the prolog.
    bool misc(bool prolog)
    {
        for (;;) {
            skipSpace();
            if (startsWith("<!--")) {
                // The opener is consumed before the search so that its own dashes cannot serve as
                // the end: "<!-->" does not count as a complete comment.
                i_ += 4;
                if (!skipPast("-->")) return failB("unterminated comment");
            } else if (startsWith("<?")) {
                // The XML declaration is skipped here too. Its encoding is not looked at; text is
                // taken as UTF-8 whatever it says.
                i_ += 2;
                if (!skipPast("?>")) return failB("unterminated processing instruction");
            } else if (prolog && startsWith("<!DOCTYPE")) {
                if (!doctype()) return false;
            } else {
                return true;
            }
        }
    }

    bool doctype()
    {
        // Steps over "<!DOCTYPE", nine characters that misc() has already matched.
        i_ += 9;
        char quote = 0;
        for (; i_ < s_.size(); ++i_) {
            const char c = s_[i_];
            // Inside a quoted identifier '>' and '[' are plain characters; only the same kind of
            // quote ends it.
            if (quote) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                // Entity declarations would change what the document means; refuse them.
                return failB("internal DTD subsets are not supported");
            } else if (c == '>') {
                ++i_;
                return true;
            }
        }
        return failB("unterminated DOCTYPE");
    }

    // Bytes from 0x80 up count as name characters, so a non-ASCII name is taken whole without
    // decoding it. Such an element is refused later, when value() does not know its name.
    static bool isNameChar(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
    }

    bool atEndTag() const { return s_.substr(i_, 2) == "</"; }

    // Reads "<name attrs>" or "<name attrs/>"; answers false without consuming when the
    // next token is not a start tag.
    bool startTag(Tag& tag)
    {
        // End tags, comments, CDATA and processing instructions fail here because '/', '!' and '?'
        // are not name characters. No error is set on this path, which lets the caller word it;
        // failures further down do set one.
        if (i_ >= s_.size() || s_[i_] != '<' || i_ + 1 >= s_.size() || !isNameChar(s_[i_ + 1]) ||
            s_[i_ + 1] == '-' || s_[i_ + 1] == '.')
            return false;
        size_t j = i_ + 1;
        while (j < s_.size() && isNameChar(s_[j])) ++j;
        tag.name.assign(s_.substr(i_ + 1, j - i_ - 1));
        i_ = j;
        // Attributes are read and ignored.
        for (;;) {
            skipSpace();
            if (i_ >= s_.size()) return failB("unterminated start tag");
            if (s_[i_] == '>') {
                ++i_;
                tag.empty = false;
                return true;
            }
            if (startsWith("/>")) {
                i_ += 2;
                tag.empty = true;
                return true;
            }
            const size_t nameStart = i_;
            while (i_ < s_.size() && isNameChar(s_[i_])) ++i_;
            if (i_ == nameStart) return failB("malformed attribute");
            skipSpace();
            if (i_ >= s_.size() || s_[i_] != '=') return failB("malformed attribute");
            ++i_;
            skipSpace();
            if (i_ >= s_.size() || (s_[i_] != '"' && s_[i_] != '\'')) return failB("malformed attribute");
            const char q = s_[i_++];
            const size_t e = s_.find(q, i_);
            if (e == std::string_view::npos) return failB("unterminated attribute value");
            // XML forbids a raw '<' in an attribute value. The test also catches a missing closing
            // quote whose search ran on into a later tag.
            if (s_.substr(i_, e - i_).find('<') != std::string_view::npos) return failB("malformed attribute");
            i_ = e + 1;
        }
    }

    // Consumes "</name>", with optional space before '>', only if it matches in full. Otherwise i_
    // and error stay unchanged, so callers can use it as a test and try something else.
    bool endTag(std::string_view name)
    {
        if (!atEndTag()) return false;
        size_t j = i_ + 2;
        if (s_.substr(j, name.size()) != name) return false;
        j += name.size();
        // Without this, "</dictionary>" would be taken as the start of a match for "dict".
        if (j < s_.size() && isNameChar(s_[j])) return false;
        while (j < s_.size() && isXmlSpace(s_[j])) ++j;
        if (j >= s_.size() || s_[j] != '>') return false;
        i_ = j + 1;
        return true;
    }

    // The characters XML 1.0 allows. Surrogates, U+FFFE and U+FFFF are out, as are control
    // characters other than tab, line feed and carriage return.
    static bool isXmlChar(std::uint32_t cp)
    {
        return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
               (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
    }

    // Expands the reference whose '&' stands at i_, appends the result to out and moves behind the
    // ';'.
    bool reference(std::string& out)
    {
        const size_t semi = s_.find(';', i_);
        // The length limit keeps a stray '&' from pairing with a ';' far away in the text, while
        // leaving room for numeric references with some leading zeros.
        if (semi == std::string_view::npos || semi - i_ > 12) return failB("malformed entity reference");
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
            if (digits.empty()) return failB("malformed character reference");
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            // from_chars stops quietly at the first character that is no digit, so the end pointer
            // must be compared as well: "&#65x;" would otherwise read as 'A'.
            if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !isXmlChar(cp))
                return failB("malformed character reference");
            // Appended without line-end handling, so the "&#13;" the writer produces for a
            // carriage return comes back as one.
            utf8::append(out, cp);
        } else {
            return failB("unknown entity &" + std::string(ref) + ";");
        }
        i_ = semi + 1;
        return true;
    }

    // The character data of a scalar element up to its end tag.
    bool text(const std::string& element, std::string& out)
    {
        out.clear();
        for (;;) {
            if (i_ >= s_.size()) return failB("unterminated <" + element + ">");
            const char c = s_[i_];
            if (c == '<') {
                if (startsWith("<![CDATA[")) {
                    i_ += 9;
                    const size_t e = s_.find("]]>", i_);
                    if (e == std::string_view::npos) return failB("unterminated CDATA section");
                    // Between the CDATA marks '&' and '<' are ordinary characters, so only line
                    // ends are converted.
                    appendNormalised(out, s_.substr(i_, e - i_));
                    i_ = e + 3;
                } else if (startsWith("<!--")) {
                    i_ += 4;
                    if (!skipPast("-->")) return failB("unterminated comment");
                } else if (startsWith("<?")) {
                    i_ += 2;
                    if (!skipPast("?>")) return failB("unterminated processing instruction");
                } else if (endTag(element)) {
                    // Checked once on the assembled text, which covers plain runs, CDATA and
                    // references alike.
                    if (!utf8::isValid(out)) return failB("text is not valid UTF-8");
                    return true;
                } else {
                    return failB("unexpected markup inside <" + element + ">");
                }
            } else if (c == '&') {
                if (!reference(out)) return false;
            } else {
                size_t e = i_;
                while (e < s_.size() && s_[e] != '<' && s_[e] != '&') ++e;
                appendNormalised(out, s_.substr(i_, e - i_));
                i_ = e;
            }
        }
    }

    // XML line-end handling: CR LF and a lone CR read as LF.
    static void appendNormalised(std::string& out, std::string_view raw)
    {
        // "a\r\nb\rc" becomes "a\nb\nc": the extra step over the line feed keeps a CR LF pair from
        // giving two.
        for (size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\r') {
                out += '\n';
                if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
            } else {
                out += raw[k];
            }
        }
    }

    // Returns a view into the same characters, so the string behind t must stay alive while the
    // result is used.
    static std::string_view trim(std::string_view t)
    {
        while (!t.empty() && isXmlSpace(t.front())) t.remove_prefix(1);
        while (!t.empty() && isXmlSpace(t.back())) t.remove_suffix(1);
        return t;
    }

    // Makes <string/> and <string></string> read alike, both as empty text.
    bool scalarText(const Tag& tag, std::string& out)
    {
        if (tag.empty) {
            out.clear();
            return true;
        }
        return text(tag.name, out);
    }

    // Between the values of a container only whitespace, comments and processing
    // instructions may stand.
    bool between()
    {
        if (!misc(false)) return false;
        // misc() stops at the first thing it does not skip, and anything other than '<' there is
        // stray text. End of input passes, so the container can report itself as unterminated.
        if (i_ < s_.size() && s_[i_] != '<') return failB("unexpected text");
        return true;
    }

    // The value of a scalar element whose trimmed text parse() reads; text it
    // cannot read fails, quoting the start of the text.
    template <class Parse>
    std::optional<Value> parsedScalar(const Tag& tag, const std::string& kind, Parse parse)
    {
        // Owns the text that both the parser and the error message view through trim().
        std::string t;
        if (!scalarText(tag, t)) return std::nullopt;
        auto v = parse(trim(t));
        // Quotes at most 40 bytes, so a huge element cannot swell the message.
        if (!v) return fail("malformed " + kind + " \"" + std::string(trim(t).substr(0, 40)) + "\"");
        return Value(*v);
    }

    // Called with the start tag already consumed; on success the matching end tag has been
    // consumed too. Containers recurse with depth + 1, and the limit bounds the stack that nested
    // input can use.
    std::optional<Value> value(const Tag& tag, int depth)
    {
        if (depth > PropertyList::kMaxDepth) return fail("nesting too deep");
        const std::string& n = tag.name;
        std::string t;
        if (n == "dict") {
            Dictionary d;
            if (tag.empty) return Value(std::move(d));
            for (;;) {
                if (!between()) return std::nullopt;
                if (endTag("dict")) return Value(std::move(d));
                Tag k;
                if (!startTag(k)) return fail(i_ >= s_.size() ? "unterminated <dict>" : "malformed <dict>");
                if (k.name != "key") return fail("expected <key> in <dict>, found <" + k.name + ">");
                std::string key;
                // The key text is not trimmed, so spaces around a key belong to it.
                if (!scalarText(k, key)) return std::nullopt;
                if (!between()) return std::nullopt;
                Tag vt;
                if (!startTag(vt)) return fail("missing value for key \"" + key + "\"");
                auto v = value(vt, depth + 1);
                if (!v) return std::nullopt;
                // A repeated key is no error; the later value replaces the earlier one.
                d.insert_or_assign(std::move(key), std::move(*v));
            }
        }
        if (n == "array") {
            Array a;
            if (tag.empty) return Value(std::move(a));
            for (;;) {
                if (!between()) return std::nullopt;
                if (endTag("array")) return Value(std::move(a));
                Tag vt;
                if (!startTag(vt)) return fail(i_ >= s_.size() ? "unterminated <array>" : "malformed <array>");
                auto v = value(vt, depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
        }
        if (n == "true" || n == "false") {
            if (!scalarText(tag, t)) return std::nullopt;
            // <true></true> is accepted, as is white space or a comment between the tags.
            if (!trim(t).empty()) return fail("<" + n + "> holds text");
            return Value(n == "true");
        }
        if (n == "string") {
            if (!scalarText(tag, t)) return std::nullopt;
            // Strings keep their white space, unlike numbers and dates, which are trimmed before
            // parsing.
            return Value(std::move(t));
        }
        if (n == "integer") return parsedScalar(tag, n, parseInteger);
        if (n == "real") return parsedScalar(tag, n, parseReal);
        if (n == "date") return parsedScalar(tag, n, parseDate);
        if (n == "data") {
            if (!scalarText(tag, t)) return std::nullopt;
            Data d;
            std::string why;
            // The decoder's reason goes through fail() to gain the byte offset, which by now lies
            // behind the closing tag.
            if (!decodeBase64(t, d, why)) return fail(why);
            return Value(std::move(d));
        }
        if (n == "key") return fail("<key> outside a <dict>");
        return fail("unknown element <" + n + ">");
    }

public:
    // Integers from INT64_MIN to UINT64_MAX (the platform writes unsigned 64-bit values).
    static std::optional<Value> parseInteger(std::string_view t)
    {
        // The sign is taken off by hand because from_chars accepts none for an unsigned type, and
        // because it may stand before a hex prefix: "-0x10" is -16.
        bool neg = false;
        if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
            neg = t[0] == '-';
            t.remove_prefix(1);
        }
        int base = 10;
        // Asking for more than two characters leaves a bare "0x" to the decimal path, where the
        // 'x' makes it fail.
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            base = 16;
            t.remove_prefix(2);
        }
        if (t.empty()) return std::nullopt;
        std::uint64_t mag = 0;
        auto r = std::from_chars(t.data(), t.data() + t.size(), mag, base);
        // Covers values above UINT64_MAX as well as trailing characters.
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
        if (neg) {
            if (mag > 9223372036854775808ull) return std::nullopt;
            // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be made by
            // negating a signed value and is chosen directly.
            return Value(mag == 9223372036854775808ull ? INT64_MIN : -static_cast<std::int64_t>(mag));
        }
        return Value(static_cast<unsigned long long>(mag));
    }

    static std::optional<double> parseReal(std::string_view t)
    {
        // from_chars refuses a leading '+', which the format's readers accept here.
        if (!t.empty() && t[0] == '+') t.remove_prefix(1);
        if (t.empty()) return std::nullopt;
        double v = 0;
        // Also reads "nan", "inf" and "-inf", the spellings formatReal() writes.
        auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec == std::errc::result_out_of_range) {
            // Underflow reads as zero and overflow as infinity, as strtod answers; the C
            // locale keeps the decimal point a point.
            static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
            // strtod_l needs a terminated string, which a view does not promise.
            std::string z(t);
            char* end = nullptr;
            v = strtod_l(z.c_str(), &end, cLocale);
            if (end != z.c_str() + z.size()) return std::nullopt;
            return v;
        }
        if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
        return v;
    }

    // YYYY[-MM[-DD[THH[:MM[:SS]]]]]Z, in UTC.
    static std::optional<Date> parseDate(std::string_view t)
    {
        if (t.empty() || t.back() != 'Z') return std::nullopt;
        t.remove_suffix(1);
        // Fields left out keep these defaults, so "2024Z" means midnight on 1 January 2024.
        int f[6] = {0, 1, 1, 0, 0, 0};
        const int widths[6] = {4, 2, 2, 2, 2, 2};
        const char seps[6] = {0, '-', '-', 'T', ':', ':'};
        size_t i = 0;
        for (int k = 0; k < 6 && i < t.size(); ++k) {
            if (k > 0) {
                if (t[i] != seps[k]) return std::nullopt;
                ++i;
            }
            // Widths are fixed, so "2024-1-5Z" is refused rather than read loosely.
            if (i + widths[k] > t.size()) return std::nullopt;
            int v = 0;
            for (int c = 0; c < widths[k]; ++c) {
                const char ch = t[i + c];
                if (ch < '0' || ch > '9') return std::nullopt;
                v = v * 10 + (ch - '0');
            }
            f[k] = v;
            i += widths[k];
        }
        // Text left after the seconds, such as a fraction in "12:30:05.5Z", ends up here.
        if (i != t.size()) return std::nullopt;
        // The order matters: the month is known to be 1 to 12 before daysInMonth() is asked about
        // it. A leap second written as 60 is refused.
        if (f[0] < 1 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > static_cast<int>(daysInMonth(f[0], f[1])) ||
            f[3] > 23 || f[4] > 59 || f[5] > 59)
            return std::nullopt;
        const std::int64_t days = daysFromCivil(f[0], static_cast<unsigned>(f[1]), static_cast<unsigned>(f[2]));
        // days is 64-bit, so the sum is formed in 64 bits before it becomes a double.
        // 1970-01-02T00:00:01Z gives 86401.
        const double unix = static_cast<double>(days * 86400 + f[3] * 3600 + f[4] * 60 + f[5]);
        return Date::fromUnix(unix);
    }
};

} // namespace

// The reader views bytes only during this call. On failure the result carries the reader's message
// with its offset.
Result<Value> PropertyList::readXML(std::string_view bytes)
{
    XmlReader reader(bytes);
    auto v = reader.document();
    if (!v) return Error::withMessage(reader.error.empty() ? "damaged property list" : reader.error);
    return std::move(*v);
}

// Output is handed over only after the whole tree has been written, so a failure part way yields
// an error and no partial document.
Result<Data> PropertyList::writeXML(const Value& value)
{
    XmlWriter w;
    if (!w.write(value)) return Error::withMessage(w.error);
    return Data(w.out.begin(), w.out.end());
}

} // namespace pf
