/*
 * Loads a tab-separated text table into a map and answers lookups from it. Loading runs from file
 * to bytes to a local map, which replaces the shared one only after every line has passed. A
 * shared mutex guards the map: lookups hold it shared, and a load holds it exclusively just for
 * the replacement. Escapes stay in the stored text and are turned into characters at lookup, so
 * both forms can be answered from one map.
 */
#include "sdk/core/ZRLocalize.h"

#include "platform/Utf8.h"

#include <fstream>
#include <iterator>
#include <mutex>

namespace {

// 16 MiB. The size is tested after each chunk is appended, so the buffer can pass the limit by at
// most one 64 KiB chunk before the load is refused.
constexpr std::size_t kMaxTableSize = 16u * 1024u * 1024u;

using pf::utf8::isValid;

// Accepts only ASCII letters, digits, "_" and ".", so a text with a space in it can never be taken
// for an ID.
bool validID(std::string_view id)
{
    if (id.empty())
        return false;
    for (char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.'))
            return false;
    return true;
}

} // namespace

pf::Status ZRLocalize::localizeObject(const std::string& tablePath)
{
    return getLocalizeObject()->loadTableFromFile(tablePath);
}

ZRLocalize* ZRLocalize::getLocalizeObject()
{
    static ZRLocalize shared;
    return &shared;
}

pf::Status ZRLocalize::loadTableFromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return pf::Error::fromErrno("localisation table " + path);
    std::string bytes;
    char buffer[65536];
    // The last chunk is usually short: read() then reports failure although bytes arrived, and the
    // gcount() test keeps them. Without it the end of the table would be lost.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, std::size_t(in.gcount()));
        if (bytes.size() > kMaxTableSize)
            return pf::Error::withMessage("localisation table " + path + ": larger than the limit");
    }
    // The loop also ends on a read error; this tells that apart from a normal end of file, so a
    // half-read table is not loaded.
    if (in.bad())
        return pf::Error::fromErrno("localisation table " + path);
    auto st = loadTableFromText(bytes);
    if (!st)
        return pf::Error::withMessage("localisation table " + path + ": " + st.errorMessage());
    return {};
}

// An empty text, or one with only comments, is accepted and replaces the current table with an
// empty one.
pf::Status ZRLocalize::loadTableFromText(std::string_view text)
{
    // A byte order mark left in place would become part of the first line, spoiling its ID or
    // hiding a leading "#".
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    std::map<std::string, std::string, std::less<>> table;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the file.
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Lets files with CRLF line ends load without a stray carriage return at the end of each
        // text.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        auto bad = [&](const std::string& why) {
            return pf::Error::withMessage("line " + std::to_string(lineNumber) + ": " + why);
        };
        if (!isValid(line))
            return bad("not UTF-8");
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos)
            return bad("no tab between ID and text");
        const std::string_view id = line.substr(0, tab);
        const std::string_view value = line.substr(tab + 1);
        if (!validID(id))
            return bad("invalid ID");
        if (value.find('\t') != std::string_view::npos)
            return bad("a tab inside the text (write \\t)");
        // The table is merged line by line, so the same line may come twice; one ID with two
        // different texts is an error.
        const auto [it, added] = table.emplace(std::string(id), std::string(value));
        if (!added && it->second != value)
            return bad("ID " + std::string(id) + " has two different texts");
    }
    std::unique_lock lock(mutex_);
    table_ = std::move(table);
    return {};
}

std::string ZRLocalize::getLocalizedString(const std::string& id) const
{
    // The result is copied while the lock is held, so a later load cannot change or free what the
    // caller received.
    std::shared_lock lock(mutex_);
    auto it = table_.find(id);
    return it == table_.end() ? std::string(kMissingText) : it->second;
}

std::string ZRLocalize::getLocalizedStringWithReplaceEscape(const std::string& id) const
{
    std::shared_lock lock(mutex_);
    auto it = table_.find(id);
    return it == table_.end() ? std::string(kMissingText) : replaceEscapes(it->second);
}

bool ZRLocalize::hasLocalizedString(const std::string& id) const
{
    std::shared_lock lock(mutex_);
    return table_.count(id) != 0;
}

// Works in one pass from left to right, so an escaped backslash followed by "n" gives a backslash
// and an "n", not a line break. A lone backslash at the end is kept.
std::string ZRLocalize::replaceEscapes(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        case '"': out += '"'; break;
        default:
            out += '\\';
            continue; // an unknown escape keeps its backslash and the next character
        }
        ++i;
    }
    return out;
}

// On false, localized is left untouched, so the caller can keep its own text.
bool ZRLocalize::lookupID(const std::string& text, std::string& localized) const
{
    if (text.empty())
        return false;
    std::shared_lock lock(mutex_);
    auto it = table_.find(text);
    if (it == table_.end())
        return false;
    localized = replaceEscapes(it->second);
    return true;
}
