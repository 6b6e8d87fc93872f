// TevZKProtocolNode: an XML element of a web service's request or answer: a name,
// attributes, text and child elements. The encoder writes a node tree as a UTF-8
// document; the decoder reads an answer into one with the platform's bounded XML
// reader (no DOCTYPE, no entities beyond the five predefined ones).
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TevZKProtocolNode : public pf::Object {
public:
    std::string className() const override { return "TevZKProtocolNode"; }

    static std::shared_ptr<TevZKProtocolNode> nodeWithName(std::string name);
    static std::shared_ptr<TevZKProtocolNode> nodeWithName_text(std::string name, std::string text);
    // escape YES writes the text's XML special characters as references (user text);
    // NO writes it as it stands (markup made by the caller).
    static std::shared_ptr<TevZKProtocolNode> nodeWithName_text_escapeCharacters(std::string name, std::string text,
                                                                                 bool escape);

    void addChildNode(const std::shared_ptr<TevZKProtocolNode>& child);
    void setAttribute(const std::string& name, const std::string& value);

    const std::string& name() const { return name_; }
    // Attribute names to their texts.
    pf::Dictionary attributes() const;
    std::string attribute(const std::string& name) const;
    const std::string& text() const { return text_; }
    bool escapesText() const { return escape_; }
    const std::vector<std::shared_ptr<TevZKProtocolNode>>& childNodes() const { return children_; }
    // The first child of that name, or null.
    std::shared_ptr<TevZKProtocolNode> childNodeWithName(const std::string& name) const;
    std::vector<std::shared_ptr<TevZKProtocolNode>> childNodeArrayWithName(const std::string& name) const;

private:
    std::string name_, text_;
    bool escape_ = true;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::vector<std::shared_ptr<TevZKProtocolNode>> children_;
};

class TevZKProtocolEncoder {
public:
    // `<?xml version="1.0" encoding="UTF-8"?>` and the element tree.
    static pf::Data xmlDataWithRootNode(const TevZKProtocolNode& root);
};

class TevZKProtocolDecoder {
public:
    static constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;
    // The root element, or null when the data is not a well-formed document. trim
    // drops the white space at both ends of every element's text.
    static std::shared_ptr<TevZKProtocolNode> rootNodeWithXMLData(const pf::Data& data, bool trim = false);
};
