// TevYTCategoryInfo: the video categories a user may give a movie, asked of the
// video service in the user's region and language. The request runs off the main
// thread with a time-out; its answer replaces the list on the main thread and is
// told to the caller there. Category id "24" is the fallback everywhere.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char* kTevYTFallbackCategoryId = "24";

class TevYTCategoryInfoItem : public pf::Object {
public:
    TevYTCategoryInfoItem(std::string categoryId, std::string title)
        : categoryId_(std::move(categoryId)), title_(std::move(title))
    {
    }
    std::string className() const override { return "TevYTCategoryInfoItem"; }
    const std::string& categoryId() const { return categoryId_; }
    const std::string& title() const { return title_; }

private:
    std::string categoryId_, title_;
};

class TevYTCategoryInfo : public pf::Object {
public:
    using Items = std::vector<std::shared_ptr<TevYTCategoryInfoItem>>;
    TevYTCategoryInfo();
    ~TevYTCategoryInfo() override;
    std::string className() const override { return "TevYTCategoryInfo"; }

    Items infoItems() const;
    Items serverCategoryInfoItems() const { return infoItems(); }
    void setServerCategoryInfoItems(Items items);
    std::shared_ptr<TevYTCategoryInfoItem> categoryInfoItemWithCategoryId(const std::string& categoryId) const;

    // The service's language tag of the application's three-letter language name.
    static std::optional<std::string> hlValueWithLanguage(const std::string& language);
    // The region of a locale identifier ("en_US" gives "US").
    static std::string regionOfLocale(const std::string& locale);
    // The request's address for the region and language tag.
    static std::string categoryRequestURL(const std::string& region, const std::string& hl);

    // Asks the service off the main thread; done runs on the main thread with YES when
    // an answer with a 2xx status and a JSON object came. Every answer replaces the
    // list (an error status empties it); no connection keeps it.
    void getCategoryInfoFromServer(std::function<void(bool)> done);
    // Reads an answer's items: the assignable ones, in answer order.
    static Items itemsFromAnswer(const pf::Value& json);
    void setTimeout(double seconds) { timeout_ = seconds; }

private:
    mutable std::mutex lock_;
    Items items_;
    double timeout_ = 20;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
