// KVYTPramStore: the upload parameters of each movie (title, tags, description,
// privacy, category), the paths of the upload being prepared, the three flags the
// settings pane raises while it checks the texts, and the text rules by which the
// values leave for the video service. A record is never changed in place: every
// setter stores a new one, so a copy taken for an upload keeps what it had.
#pragma once

#include "plugins/videoupload/TevYTCategoryInfo.h"

#include "platform/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* zrYTPluginParamStoreTitleKey = "zrYTPluginParamStoreTitleKey";
inline constexpr const char* zrYTPluginParamStoreTagsKey = "zrYTPluginParamStoreTagsKey";
inline constexpr const char* zrYTPluginParamStoreDescriptionKey = "zrYTPluginParamStoreDescriptionKey";
inline constexpr const char* zrYTPluginParamStoreAccessIndexKey = "zrYTPluginParamStoreAccessIndexKey";
inline constexpr const char* zrYTPluginParamStoreCategoryInfoItemKey = "zrYTPluginParamStoreCategoryInfoItemKey";

// Every upload carries the product's two tags.
inline constexpr const char* kKVYTDefaultKeyword = "TEVARNE Lumio3";

class KVYTPramStore : public pf::Object {
public:
    // One movie's record.
    struct Record {
        std::optional<std::string> title, tags, description;
        std::optional<std::int32_t> accessIndex;
        std::shared_ptr<TevYTCategoryInfoItem> categoryInfoItem;
    };

    KVYTPramStore(); // the default texts come from the localisation table
    std::string className() const override { return "KVYTPramStore"; }
    std::shared_ptr<KVYTPramStore> copy() const;

    void setTitle_forPath(const std::optional<std::string>& title, const std::string& path);
    void setTags_forPath(const std::optional<std::string>& tags, const std::string& path);
    void setDescription_forPath(const std::optional<std::string>& description, const std::string& path);
    void setAccessIndex_forPath(std::int32_t index, const std::string& path);
    void setCategoryInfoItem_forPath(const std::shared_ptr<TevYTCategoryInfoItem>& item, const std::string& path);
    std::optional<std::string> titleForPath(const std::string& path) const;
    std::optional<std::string> tagsForPath(const std::string& path) const;
    std::optional<std::string> descriptionForPath(const std::string& path) const;
    std::optional<std::int32_t> accessIndexForPath(const std::string& path) const;
    std::shared_ptr<TevYTCategoryInfoItem> categoryInfoItemForPath(const std::string& path) const;
    // nil (nullptr) when the path has no record.
    std::shared_ptr<const Record> dictForPath(const std::string& path) const;
    std::vector<std::string> keysArray() const;

    void setUploadPathArray(std::vector<std::string> paths) { uploadPaths_ = std::move(paths); }
    const std::vector<std::string>& uploadPathArray() const { return uploadPaths_; }
    std::optional<std::string> uploadPathAtIndex(std::size_t index) const;

    bool spaceCheckFlag() const { return spaceCheck_; }
    void setSpaceCheckFlag(bool on) { spaceCheck_ = on; }
    bool invalidStringCheckFlag() const { return invalidCheck_; }
    void setInvalidStringCheckFlag(bool on) { invalidCheck_ = on; }
    bool tagLengthCheckFlag() const { return tagLengthCheck_; }
    void setTagLengthCheckFlag(bool on) { tagLengthCheck_ = on; }

    const std::string& defaultKeywordString() const { return defaultKeywordString_; }
    void setDefaultKeywordString(std::string s) { defaultKeywordString_ = std::move(s); }
    const std::string& defaultDescription() const { return defaultDescription_; }
    void setDefaultDescription(std::string s) { defaultDescription_ = std::move(s); }

    // Text checks.
    static bool stringCheck_forInvalidString(const std::optional<std::string>& text, const std::string& characters);
    bool titleStringCheckForPath(const std::string& path) const;
    bool tagsStringCheckForPath(const std::string& path) const;
    bool descriptionStringCheckForPath(const std::string& path) const;
    static bool lengthAndSpaceCheck(const std::optional<std::string>& text);
    static bool commaAndSpaceCheck(const std::optional<std::string>& text);
    bool checkTagLengthForPath(const std::string& path) const;

    // Text conversions.
    static std::optional<std::string> convertString_from_to(const std::optional<std::string>& text,
                                                            const std::string& from, const std::string& to);
    static std::string convertToEscapeString(const std::string& text);
    static std::string replaceInvalidCharacters(const std::string& text); // "<" to "[", ">" to "]"

    // The forms the service gets.
    std::string title_v3_forPath(const std::string& path) const;
    std::string description_v3_forPath(const std::string& path) const;
    std::vector<std::string> tags_v3_forPath(const std::string& path) const;
    // The comma-joined form the pane checks for one-character tags.
    std::string getLimitedTagsForPath(const std::string& path) const;
    std::optional<std::string> getCheckedTagsForPath(const std::string& path) const;

    // Characters (code points) of a UTF-8 text, and its first n of them.
    static std::size_t characterCount(const std::string& text);
    static std::string firstCharacters(const std::string& text, std::size_t n);

    // Test accessors: called only by tests.
    std::optional<std::string> pathOfKeyAtIndex(long index) const;

private:
    void store(const std::string& path, Record record);
    Record recordFor(const std::string& path) const;

    std::map<std::string, std::shared_ptr<const Record>> params_;
    std::vector<std::string> uploadPaths_;
    bool spaceCheck_ = false, invalidCheck_ = false, tagLengthCheck_ = false;
    std::string defaultKeywordString_, defaultDescription_;
};
