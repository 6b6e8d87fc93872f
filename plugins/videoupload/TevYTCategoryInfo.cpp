/*
 * Fetches the video categories for the user's region and language and keeps them as a list behind
 * a lock. getCategoryInfoFromServer() builds the address, sends the request on a detached thread
 * and parses the answer there. The result then goes to the main queue, where the list is replaced
 * and the caller's callback runs. A shared alive flag lets a late answer find out that the object
 * is gone.
 */
#include "plugins/videoupload/TevYTCategoryInfo.h"

#include "plugins/videoupload/KVYTOAuth.h"
#include "plugins/videoupload/KVYTSettings.h"

#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "platform/net/URLConnection.h"
#include "sdk/core/TevJSON.h"
#include "sdk/core/ZRInformation.h"

#include <cstdlib>
#include <thread>

namespace {

// 1 MiB, that is 1048576 bytes, handed to the request as its limit for the body.
constexpr std::size_t kMaxAnswer = 1024 * 1024;

// The variables are tried in the order POSIX gives them for messages; one that is set but empty is
// skipped.
std::string currentLocale()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* v = std::getenv(name); v && *v)
            return v;
    return "en_US";
}

} // namespace

TevYTCategoryInfo::TevYTCategoryInfo() = default;

TevYTCategoryInfo::~TevYTCategoryInfo()
{
    *alive_ = false;
}

// Returns a copy of the list, so the caller can walk through it without the lock while a new
// answer replaces the stored one.
TevYTCategoryInfo::Items TevYTCategoryInfo::infoItems() const
{
    std::lock_guard lock(lock_);
    return items_;
}

void TevYTCategoryInfo::setServerCategoryInfoItems(Items items)
{
    std::lock_guard lock(lock_);
    items_ = std::move(items);
}

// Returns the first match, or null when the list is empty or has no such id.
std::shared_ptr<TevYTCategoryInfoItem> TevYTCategoryInfo::categoryInfoItemWithCategoryId(const std::string& id) const
{
    std::lock_guard lock(lock_);
    for (const auto& item : items_)
        if (item->categoryId() == id)
            return item;
    return nullptr;
}

// The match is exact and case-sensitive: "PTB" gives "pt-BR", "PTG" gives "pt-PT", and "ptb" gives
// nullopt. The fallback is left to the caller.
std::optional<std::string> TevYTCategoryInfo::hlValueWithLanguage(const std::string& language)
{
    static const std::pair<const char*, const char*> table[] = {
        {"CHS", "zh-CN"}, {"CHT", "zh-TW"}, {"DAN", "da-DK"}, {"DEU", "de-DE"}, {"ITA", "it-IT"}, {"PTG", "pt-PT"},
        {"ENU", "en-US"}, {"ESP", "es-ES"}, {"FIN", "fi-FI"}, {"FRA", "fr-FR"}, {"JPN", "ja-JP"}, {"RUS", "ru-RU"},
        {"KOR", "ko-KR"}, {"NLD", "nl-NL"}, {"NOR", "nb-NO"}, {"PLK", "pl-PL"}, {"PTB", "pt-BR"}, {"SVE", "sv-SE"},
    };
    for (const auto& [name, tag] : table)
        if (language == name)
            return std::string(tag);
    return std::nullopt;
}

// Drops the encoding and modifier, then takes what follows the last underscore: "de_AT.UTF-8"
// becomes "de_AT" and then "AT". Without an underscore the whole identifier comes back, so "en"
// stays "en".
std::string TevYTCategoryInfo::regionOfLocale(const std::string& locale)
{
    std::string id = locale.substr(0, locale.find_first_of(".@"));
    const auto underscore = id.rfind('_');
    return underscore == std::string::npos ? id : id.substr(underscore + 1);
}

std::string TevYTCategoryInfo::categoryRequestURL(const std::string& region, const std::string& hl)
{
    // The method needs no object and the constructor registers nothing, so the settings are
    // registered here before they are read.
    kvyt::registerSettings();
    const std::string base = kvyt::serviceBase(kTevUDYTDataAPIURL);
    if (base.empty())
        return {};
    return base + "/youtube/v3/videoCategories?part=snippet&regionCode=" + kvyt::percentEncoded(region) +
           "&hl=" + kvyt::percentEncoded(hl) + "&key=" +
           kvyt::percentEncoded(pf::UserDefaults::standardUserDefaults().stringForKey(kTevUDYTAPIKey));
}

// A malformed entry is skipped without losing the others, and the order of the answer is kept.
// Missing or unusable "items" gives an empty list.
TevYTCategoryInfo::Items TevYTCategoryInfo::itemsFromAnswer(const pf::Value& json)
{
    Items items;
    if (!json.isDictionary())
        return items;
    const auto& d = json.dictionaryValue();
    const auto it = d.find("items");
    if (it == d.end() || !it->second.isArray())
        return items;
    for (const auto& e : it->second.arrayValue()) {
        if (!e.isDictionary())
            continue;
        const auto& ed = e.dictionaryValue();
        const auto id = ed.find("id"), snippet = ed.find("snippet");
        if (id == ed.end() || !id->second.isString() || snippet == ed.end() || !snippet->second.isDictionary())
            continue;
        const auto& sd = snippet->second.dictionaryValue();
        const auto title = sd.find("title"), assignable = sd.find("assignable");
        // Only categories marked assignable can be given to a video, so a missing or non-boolean
        // flag counts as no.
        if (title == sd.end() || !title->second.isString() || assignable == sd.end() || !assignable->second.isBool() ||
            !assignable->second.boolValue())
            continue;
        items.push_back(std::make_shared<TevYTCategoryInfoItem>(id->second.stringValue(), title->second.stringValue()));
    }
    return items;
}

void TevYTCategoryInfo::getCategoryInfoFromServer(std::function<void(bool)> done)
{
    auto* info = ZRInformation::getInformationObject();
    const std::string language = info ? info->getLanguageName() : "ENU";
    const std::string url =
        categoryRequestURL(regionOfLocale(currentLocale()), hlValueWithLanguage(language).value_or("en-US"));
    std::weak_ptr<bool> alive = alive_;
    // Runs on the main queue and checks the flag before it touches any member; the object should
    // therefore be destroyed on that thread too. The list is stored and its lock released before
    // done runs, so done may call infoItems().
    auto finish = [this, alive, done](std::optional<Items> items, bool ok) {
        if (alive.expired() || !*alive.lock())
            return;
        if (items)
            setServerCategoryInfoItems(std::move(*items));
        if (done)
            done(ok);
    };
    if (url.empty()) {
        // Queued even though the failure is already known, so that done never runs inside this
        // call.
        pf::mainQueue().async([finish] { finish(std::nullopt, false); });
        return;
    }
    // Copied so that the worker does not read the member from its own thread.
    const double timeout = timeout_;
    std::thread([url, timeout, finish] {
        pf::URLRequestOptions options;
        options.timeout = timeout;
        options.maxBodySize = kMaxAnswer;
        auto answer = pf::sendSynchronousRequest(url, "GET", options);
        std::optional<Items> items;
        bool ok = false;
        if (answer) {
            // From here on an answer exists, so the stored list will be replaced, by an empty one
            // if the status or the JSON is bad. With no answer at all, items stays unset and the
            // old list is kept.
            items.emplace();
            if (answer->statusCode >= 200 && answer->statusCode <= 299) {
                auto json = TevJSON::decodeString(
                    std::string_view(reinterpret_cast<const char*>(answer->body.data()), answer->body.size()));
                if (json && json->isDictionary()) {
                    // A dictionary counts as success even when no category in it is usable.
                    ok = true;
                    *items = itemsFromAnswer(*json);
                }
            }
        }
        pf::mainQueue().async([finish, items = std::move(items), ok]() mutable { finish(std::move(items), ok); });
    }).detach();
}
