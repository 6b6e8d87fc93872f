/*
 * Keeps the upload settings of movies, one record per file path, and turns them into the text an
 * upload sends. A setter copies the path's record, changes one field and stores the result as a
 * new record; the getters read through the same lookup, so an unknown path looks like one with
 * nothing set. The check methods judge the text as the user typed it and change nothing. The v3
 * and limited-tags methods build cleaned copies on request, replacing angle brackets, cutting long
 * tags and filling in defaults, so the stored text stays as entered.
 */
#include "plugins/videoupload/KVYTPramStore.h"

#include "platform/Path.h"
#include "platform/Utf8.h"
#include "sdk/core/ZRLocalize.h"

#include <algorithm>

namespace {

// Falls back to the id itself when there is no localize object, so the defaults built from it in
// the constructor still get a value.
std::string localized(const char* id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : std::string(id);
}

// Only these six ASCII characters count, so the bytes of a multi-byte UTF-8 character never match
// and trimming cannot cut one apart.
bool isSpaceOrBreak(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isSpaceOrBreak(s[b]))
        ++b;
    while (e > b && isSpaceOrBreak(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// Works in one pass and does not look again at text joined by a removal: taking "ab" out of "aabb"
// leaves "ab". An empty search string must return early, because it would match at the same
// position for ever.
std::string removeAll(std::string text, const std::string& what)
{
    if (what.empty())
        return text;
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text.find(what, at)) != std::string::npos; at = hit + what.size())
        out.append(text, at, hit - at);
    out.append(text, at, std::string::npos);
    return out;
}

// Splits at any single character of separators. There is always at least one piece, and
// neighbouring separators give empty ones: "a,,b" yields "a", "" and "b", so callers must expect
// empty pieces.
std::vector<std::string> splitAt(const std::string& text, const std::string& separators)
{
    std::vector<std::string> pieces(1);
    for (char c : text) {
        if (separators.find(c) != std::string::npos)
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

// An inclusive limit, counted in code points rather than bytes: a tag of 24 passes, one of 25 is
// reported by the length check and cut by the tag builders.
constexpr std::size_t kMaxTagCharacters = 24;

} // namespace

KVYTPramStore::KVYTPramStore()
    : defaultKeywordString_(localized("IDGZ_KV2_YOUTUBE_DEFAULT_TAG_VALUE")),
      defaultDescription_(localized("IDGZ_KV2_NO_COMMENT"))
{
}

std::shared_ptr<KVYTPramStore> KVYTPramStore::copy() const
{
    auto c = std::make_shared<KVYTPramStore>();
    c->params_ = params_; // records are shared: none is ever changed in place
    c->uploadPaths_ = uploadPaths_;
    c->spaceCheck_ = spaceCheck_;
    c->invalidCheck_ = invalidCheck_;
    c->tagLengthCheck_ = tagLengthCheck_;
    c->defaultKeywordString_ = defaultKeywordString_;
    c->defaultDescription_ = defaultDescription_;
    return c;
}

std::size_t KVYTPramStore::characterCount(const std::string& text)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n) {
        std::uint32_t cp = 0;
        const std::size_t len = pf::utf8::decode(text, i, &cp);
        // A decoded length of 0 still moves on one byte; otherwise the loop would never end. Such
        // a byte counts as one character.
        i += len ? len : 1;
    }
    return n;
}

// Cuts between decoded characters, so a multi-byte one is not split; text shorter than n comes
// back whole.
std::string KVYTPramStore::firstCharacters(const std::string& text, std::size_t n)
{
    std::size_t i = 0;
    for (std::size_t k = 0; k < n && i < text.size(); ++k) {
        std::uint32_t cp = 0;
        const std::size_t len = pf::utf8::decode(text, i, &cp);
        i += len ? len : 1;
    }
    return text.substr(0, i);
}

// Returns a copy, empty for an unknown path. The setters start from it, so the first value set for
// a path creates its record.
KVYTPramStore::Record KVYTPramStore::recordFor(const std::string& path) const
{
    const auto it = params_.find(path);
    return it == params_.end() ? Record{} : *it->second;
}

void KVYTPramStore::store(const std::string& path, Record record)
{
    // Swaps in a new record instead of writing through the old pointer, so stores made by copy()
    // and holders of a dictForPath() result keep the values they had.
    params_[path] = std::make_shared<const Record>(std::move(record));
}

void KVYTPramStore::setTitle_forPath(const std::optional<std::string>& title, const std::string& path)
{
    Record r = recordFor(path);
    r.title = title;
    store(path, std::move(r));
}

void KVYTPramStore::setTags_forPath(const std::optional<std::string>& tags, const std::string& path)
{
    Record r = recordFor(path);
    r.tags = tags;
    store(path, std::move(r));
}

void KVYTPramStore::setDescription_forPath(const std::optional<std::string>& description, const std::string& path)
{
    Record r = recordFor(path);
    r.description = description;
    store(path, std::move(r));
}

void KVYTPramStore::setAccessIndex_forPath(std::int32_t index, const std::string& path)
{
    Record r = recordFor(path);
    r.accessIndex = index;
    store(path, std::move(r));
}

void KVYTPramStore::setCategoryInfoItem_forPath(const std::shared_ptr<TevYTCategoryInfoItem>& item,
                                                const std::string& path)
{
    // An empty path is ignored here; the other setters have no such test.
    if (path.empty())
        return;
    Record r = recordFor(path);
    r.categoryInfoItem = item;
    store(path, std::move(r));
}

std::optional<std::string> KVYTPramStore::titleForPath(const std::string& path) const { return recordFor(path).title; }
std::optional<std::string> KVYTPramStore::tagsForPath(const std::string& path) const { return recordFor(path).tags; }
std::optional<std::string> KVYTPramStore::descriptionForPath(const std::string& path) const
{
    return recordFor(path).description;
}
std::optional<std::int32_t> KVYTPramStore::accessIndexForPath(const std::string& path) const
{
    return recordFor(path).accessIndex;
}
std::shared_ptr<TevYTCategoryInfoItem> KVYTPramStore::categoryInfoItemForPath(const std::string& path) const
{
    return recordFor(path).categoryInfoItem;
}

std::shared_ptr<const KVYTPramStore::Record> KVYTPramStore::dictForPath(const std::string& path) const
{
    const auto it = params_.find(path);
    return it == params_.end() ? nullptr : it->second;
}

std::vector<std::string> KVYTPramStore::keysArray() const
{
    std::vector<std::string> keys;
    for (const auto& [k, v] : params_)
        keys.push_back(k);
    return keys;
}

// The index follows the iteration order of params_, so adding a path can shift it; don't keep an
// index across a setter call.
std::optional<std::string> KVYTPramStore::pathOfKeyAtIndex(long index) const
{
    const auto keys = keysArray();
    if (index < 0 || std::size_t(index) >= keys.size())
        return std::nullopt;
    return keys[std::size_t(index)];
}

std::optional<std::string> KVYTPramStore::uploadPathAtIndex(std::size_t index) const
{
    if (index >= uploadPaths_.size())
        return std::nullopt;
    return uploadPaths_[index];
}

// True means acceptable, and missing text is. The characters are a set, not a substring: with "<>"
// a lone "<" already fails.
bool KVYTPramStore::stringCheck_forInvalidString(const std::optional<std::string>& text, const std::string& characters)
{
    return !text || text->find_first_of(characters) == std::string::npos;
}

bool KVYTPramStore::titleStringCheckForPath(const std::string& path) const
{
    return stringCheck_forInvalidString(titleForPath(path), "<>");
}

bool KVYTPramStore::tagsStringCheckForPath(const std::string& path) const
{
    return stringCheck_forInvalidString(tagsForPath(path), "<>");
}

bool KVYTPramStore::descriptionStringCheckForPath(const std::string& path) const
{
    return stringCheck_forInvalidString(descriptionForPath(path), "<>");
}

// Unlike the invalid-character check, missing text fails here, as does text made only of blanks.
bool KVYTPramStore::lengthAndSpaceCheck(const std::optional<std::string>& text)
{
    return text && !trimmed(*text).empty();
}

// Needs one character that is neither comma nor blank: ", ," fails, ", a" passes.
bool KVYTPramStore::commaAndSpaceCheck(const std::optional<std::string>& text)
{
    if (!text)
        return false;
    return std::any_of(text->begin(), text->end(), [](char c) { return c != ',' && !isSpaceOrBreak(c); });
}

bool KVYTPramStore::checkTagLengthForPath(const std::string& path) const
{
    const auto tags = tagsForPath(path);
    if (!tags)
        return true;
    for (const auto& piece : splitAt(*tags, "\n\t ,"))
        if (characterCount(piece) > kMaxTagCharacters)
            return false;
    return true;
}

// Returns nullopt only for a missing text, which lets the callers below dereference the result.
// The search runs over the original, so a replacement containing the searched text, as "&amp;"
// contains "&", is not replaced again.
std::optional<std::string> KVYTPramStore::convertString_from_to(const std::optional<std::string>& text,
                                                                const std::string& from, const std::string& to)
{
    if (!text || from.empty() || text->find(from) == std::string::npos)
        return text;
    std::string out;
    std::size_t at = 0;
    for (std::size_t hit; (hit = text->find(from, at)) != std::string::npos; at = hit + from.size())
        out.append(*text, at, hit - at).append(to);
    out.append(*text, at, std::string::npos);
    return out;
}

// Not to be applied twice: "&amp;" would become "&amp;amp;".
std::string KVYTPramStore::convertToEscapeString(const std::string& text)
{
    return *convertString_from_to(text, "&", "&amp;");
}

std::string KVYTPramStore::replaceInvalidCharacters(const std::string& text)
{
    return *convertString_from_to(*convertString_from_to(text, "<", "["), ">", "]");
}

std::string KVYTPramStore::title_v3_forPath(const std::string& path) const
{
    const std::string t = replaceInvalidCharacters(trimmed(titleForPath(path).value_or("")));
    return t.empty() ? pf::path::lastComponent(path) : t;
}

std::string KVYTPramStore::description_v3_forPath(const std::string& path) const
{
    const std::string d = replaceInvalidCharacters(trimmed(descriptionForPath(path).value_or("")));
    return d.empty() ? defaultDescription_ : d;
}

std::optional<std::string> KVYTPramStore::getCheckedTagsForPath(const std::string& path) const
{
    const auto tags = tagsForPath(path);
    if (!tags)
        return std::nullopt;
    return replaceInvalidCharacters(*tags);
}

// The default keyword string is removed before splitting, so it is matched even if it contains
// separators. Empty pieces are dropped, repeated tags are kept, and the built-in keyword's pieces
// come last, even when no tags are set.
std::vector<std::string> KVYTPramStore::tags_v3_forPath(const std::string& path) const
{
    std::vector<std::string> out;
    auto addPieces = [&](const std::string& text) {
        for (const auto& piece : splitAt(text, "\n\r\t ,")) {
            const std::string t = trimmed(piece);
            if (t.empty())
                continue;
            out.push_back(characterCount(t) > kMaxTagCharacters ? firstCharacters(t, kMaxTagCharacters) : t);
        }
    };
    if (auto t = getCheckedTagsForPath(path))
        addPieces(removeAll(*t, defaultKeywordString_));
    addPieces(kKVYTDefaultKeyword);
    return out;
}

std::string KVYTPramStore::getLimitedTagsForPath(const std::string& path) const
{
    std::string c;
    const auto t = getCheckedTagsForPath(path);
    if (t) {
        std::string text = removeAll(*t, defaultKeywordString_);
        for (char& ch : text)
            if (ch == '\n' || ch == '\t' || ch == ' ')
                ch = ',';
        const auto pieces = splitAt(text, ",");
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            if (i)
                c += ',';
            // Empty pieces are kept here, unlike in tags_v3_forPath: "a, b" becomes "a,,b".
            c += characterCount(pieces[i]) >= kMaxTagCharacters + 1 ? firstCharacters(pieces[i], kMaxTagCharacters)
                                                                    : pieces[i];
        }
    }
    std::string keyword = kKVYTDefaultKeyword;
    std::replace(keyword.begin(), keyword.end(), ' ', ',');
    // User tags go in front only if something besides commas is left; for ",," the keyword stands
    // alone. Escaping comes last, so the limit counts "&" as one character and no cut can fall
    // inside "&amp;".
    const std::string result = (t && commaAndSpaceCheck(c) && c != defaultKeywordString_) ? c + "," + keyword : keyword;
    return convertToEscapeString(result);
}
