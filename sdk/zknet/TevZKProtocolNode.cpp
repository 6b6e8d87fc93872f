/*
 * Holds a tree of XML elements and converts it to and from document text. Encoding walks the tree
 * depth first and appends to one string; decoding lets the platform parser accept or refuse the
 * data, then copies its elements into nodes. An element's text is one string kept apart from its
 * children, so encoding writes the text ahead of them.
 */
#include "sdk/zknet/TevZKProtocolNode.h"

#include "platform/XmlDocument.h"

std::shared_ptr<TevZKProtocolNode> TevZKProtocolNode::nodeWithName(std::string name)
{
    auto node = std::make_shared<TevZKProtocolNode>();
    node->name_ = std::move(name);
    return node;
}

std::shared_ptr<TevZKProtocolNode> TevZKProtocolNode::nodeWithName_text(std::string name, std::string text)
{
    return nodeWithName_text_escapeCharacters(std::move(name), std::move(text), true);
}

std::shared_ptr<TevZKProtocolNode> TevZKProtocolNode::nodeWithName_text_escapeCharacters(std::string name,
                                                                                       std::string text, bool escape)
{
    auto node = nodeWithName(std::move(name));
    node->text_ = std::move(text);
    node->escape_ = escape;
    return node;
}

void TevZKProtocolNode::addChildNode(const std::shared_ptr<TevZKProtocolNode>& child)
{
    // Dropping null here lets encode and the name searches dereference children without a check.
    if (child)
        children_.push_back(child);
}

void TevZKProtocolNode::setAttribute(const std::string& name, const std::string& value)
{
    // Names are compared with case, and a repeated name overwrites, since XML forbids the same
    // attribute twice in one element.
    for (auto& [n, v] : attributes_)
        if (n == name) {
            v = value;
            return;
        }
    attributes_.emplace_back(name, value);
}

pf::Dictionary TevZKProtocolNode::attributes() const
{
    pf::Dictionary d;
    for (const auto& [n, v] : attributes_)
        d[n] = pf::Value(v);
    return d;
}

std::string TevZKProtocolNode::attribute(const std::string& name) const
{
    for (const auto& [n, v] : attributes_)
        if (n == name)
            return v;
    // A missing attribute and one set to an empty text look the same here; attributes() tells them
    // apart.
    return {};
}

std::shared_ptr<TevZKProtocolNode> TevZKProtocolNode::childNodeWithName(const std::string& name) const
{
    for (const auto& c : children_)
        if (c->name_ == name)
            return c;
    return nullptr;
}

std::vector<std::shared_ptr<TevZKProtocolNode>> TevZKProtocolNode::childNodeArrayWithName(const std::string& name) const
{
    std::vector<std::shared_ptr<TevZKProtocolNode>> out;
    for (const auto& c : children_)
        if (c->name_ == name)
            out.push_back(c);
    return out;
}

namespace {

void escapeInto(std::string& out, const std::string& text)
{
    // One pass, so the ampersand of a reference just written is not escaped again. Going byte by
    // byte is fine for UTF-8, whose multibyte sequences contain no ASCII bytes.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += c;
        }
    }
}

void encode(std::string& out, const TevZKProtocolNode& node)
{
    out += '<';
    out += node.name();
    for (const auto& [name, value] : node.attributes()) {
        out += ' ';
        out += name;
        out += "=\"";
        escapeInto(out, value.stringValue());
        out += '"';
    }
    if (node.text().empty() && node.childNodes().empty()) {
        out += "/>";
        return;
    }
    out += '>';
    // The flag covers only the element's text; attribute values above are escaped either way.
    if (node.escapesText())
        escapeInto(out, node.text());
    else
        out += node.text();
    for (const auto& child : node.childNodes())
        encode(out, *child);
    out += "</";
    out += node.name();
    out += '>';
}

std::string trimmed(const std::string& s)
{
    const char* ws = " \t\r\n";
    const auto first = s.find_first_not_of(ws);
    // Text of white space alone becomes empty; without this return, substr would throw on npos.
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(ws) - first + 1);
}

std::shared_ptr<TevZKProtocolNode> nodeOf(const pf::xml::Element& e, bool trim)
{
    // Decoded nodes keep escaping on, so encoding them again turns special characters back into
    // references.
    auto node = TevZKProtocolNode::nodeWithName_text(e.name, trim ? trimmed(e.text) : e.text);
    for (const auto& [n, v] : e.attributes)
        node->setAttribute(n, v);
    for (const auto& c : e.children)
        node->addChildNode(nodeOf(c, trim));
    return node;
}

} // namespace

pf::Data TevZKProtocolEncoder::xmlDataWithRootNode(const TevZKProtocolNode& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    encode(out, root);
    return pf::Data(out.begin(), out.end());
}

std::shared_ptr<TevZKProtocolNode> TevZKProtocolDecoder::rootNodeWithXMLData(const pf::Data& data, bool trim)
{
    pf::xml::Limits limits;
    limits.maxBytes = kMaxDocumentBytes;
    auto root = pf::xml::parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), limits);
    if (!root)
        return nullptr;
    return nodeOf(*root, trim);
}
