// XmlDocument: a bounded reader of XML documents from outside (GPS logs, web-service answers).
//
// The reader takes well-formed XML 1.0 in UTF-8 (a declared ISO-8859-1 document is converted)
// and answers its element tree. It refuses what could make a small file large or change what
// it means: any DOCTYPE (so no DTD and no entity declarations), entities other than the five
// predefined ones and character references. A document past the byte, depth or element limits
// fails with a reason, as does malformed markup; the reason names the line and column.
// Comments and processing instructions are skipped; CDATA sections are character data.
// Names keep their prefixes as written; localName() drops a prefix.
#pragma once

#include "platform/Result.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pf::xml {

struct Limits {
    std::size_t maxBytes = 64u << 20;    // the document's size
    int maxDepth = 64;                   // element nesting
    std::size_t maxElements = 4'000'000; // elements in the whole document
};

struct Element {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::string text; // the character data directly inside, in document order
    std::vector<Element> children;

    std::string_view localName() const;
    // The value of an attribute by its name as written, or nullptr.
    const std::string* attribute(std::string_view attributeName) const;
    // The first child whose local name is childName, or nullptr.
    const Element* child(std::string_view childLocalName) const;
    // The text of child(childLocalName), or an empty text.
    std::string childText(std::string_view childLocalName) const;
};

// The root element of the document.
Result<Element> parse(std::string_view document, const Limits& limits = {});

} // namespace pf::xml
