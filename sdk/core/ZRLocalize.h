// ZRLocalize: the application's table of user-visible texts, looked up by ID.
//
// The table is the resource "localizeStrings" of type "tlc": UTF-8 text, one
// entry a line as ID, a tab and the text; empty lines and lines starting with
// '#' are ignored. Inside a text "\n", "\t", "\r", "\\" and "\"" are escapes.
// getLocalizedString answers the text as the table writes it (escapes kept),
// getLocalizedStringWithReplaceEscape with the escapes turned into their
// characters. An ID the table lacks answers "_NG_". A table with a malformed
// line (no tab, a bad ID, invalid UTF-8, an ID twice) is refused with the line
// number and the previous table stays in force. Lookups are thread-safe.
// Placeholders of a text are filled with ZRFormatString, never with printf.
//
// localizeObjectsRelativeTo walks a menu (items, tool tips, submenus), a window
// (title, content view) or a view tree (titles, tool tips, placeholders, pop-up
// and context menus) and replaces every text that is an ID of the table by its
// text, escapes replaced. Texts that are not IDs of the table stay as they are.
// Views and menus live on the main thread; call it there. The walk is built with
// the views (sdk/ui): its callers link ZRUI.
#pragma once

#include "platform/Result.h"

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace pf {
class Menu;
class View;
class Window;
} // namespace pf

class ZRLocalize {
public:
    static constexpr const char* kMissingText = "_NG_";

    // Loads the table at path into the singleton.
    static pf::Status localizeObject(const std::string& tablePath);
    static ZRLocalize* getLocalizeObject();

    ZRLocalize() = default;
    pf::Status loadTableFromFile(const std::string& path);
    pf::Status loadTableFromText(std::string_view text);

    std::string getLocalizedString(const std::string& id) const;
    std::string getLocalizedStringWithReplaceEscape(const std::string& id) const;
    bool hasLocalizedString(const std::string& id) const;

    void localizeObjectsRelativeTo(pf::Menu* menu) const;
    void localizeObjectsRelativeTo(pf::Window* window) const;
    void localizeObjectsRelativeTo(pf::View* view) const;

    // The text with its escapes turned into their characters.
    static std::string replaceEscapes(std::string_view text);

private:
    // The localised text when text is an ID of the table.
    bool lookupID(const std::string& text, std::string& localized) const;

    mutable std::shared_mutex mutex_;
    std::map<std::string, std::string, std::less<>> table_;
};
