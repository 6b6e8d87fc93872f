// TevCustomizePaletteParamInfoStore and TevCustomizePaletteWindowController: which
// sections the RAW development function's two basic palettes show, in which order
// and under which titles, and the window in which the user chooses that.
//
// A store is an ordered list of rows {paramKey, visible, title}; the title is a
// localisation ID or the user's own text, nil for none. The defaults list every
// section of the two basic palettes in each store: the first palette shows
// exposure to tone mode, the second noise filter to resize; each row is visible
// in exactly one store. Stores live in the user defaults as arrays of
// {"paramKey", "visible", "title"}; loading keeps the first row of a key, drops
// keys the defaults do not list and rows of a wrong type, and adds the missing
// keys hidden at the end.
//
// The window ("TevCustomizePaletteWindow") shows one tab per store; a row is a
// check box for its visibility, buttons that move it up and down, and its title.
// A section stands in one palette at a time: checking a row unchecks the same key
// in the other store. Defaults puts both working stores back to the defaults.
// OK stops the modal run with 1, Cancel with 0; the working stores are the ones
// given, changed in place only on OK.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class TabView;
class TextField;
class View;
class Window;
} // namespace pf

struct TevCustomizePaletteParamInfo {
    std::string paramKey;
    bool visible = true;
    std::optional<std::string> title;
    bool operator==(const TevCustomizePaletteParamInfo&) const = default;
};

class TevCustomizePaletteParamInfoStore {
public:
    static TevCustomizePaletteParamInfoStore rawDevParamInfoStore1();
    static TevCustomizePaletteParamInfoStore rawDevParamInfoStore2();
    // Every key either store may list.
    static const std::vector<std::string>& rawDevParamKeys();

    const std::vector<TevCustomizePaletteParamInfo>& infos() const { return infos_; }
    std::vector<TevCustomizePaletteParamInfo>& mutableInfos() { return infos_; }
    void loadFromUserDefaults(const std::string& key);
    void saveToUserDefaults(const std::string& key) const;
    bool isVisible(const std::string& paramKey) const;
    void setVisible(const std::string& paramKey, bool visible);
    bool operator==(const TevCustomizePaletteParamInfoStore&) const = default;

private:
    std::vector<TevCustomizePaletteParamInfo> infos_;
};

class TevCustomizePaletteWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "TevCustomizePaletteWindow";
    TevCustomizePaletteWindowController();
    ~TevCustomizePaletteWindowController() override;
    std::string className() const override { return "TevCustomizePaletteWindowController"; }

    void setDefaultStore1(const TevCustomizePaletteParamInfoStore& s) { default1_ = s; }
    void setDefaultStore2(const TevCustomizePaletteParamInfoStore& s) { default2_ = s; }
    void setParamStore1(TevCustomizePaletteParamInfoStore* s) { store1_ = s; }
    void setParamStore2(TevCustomizePaletteParamInfoStore* s) { store2_ = s; }
    void setTabHeaderTitles(const std::vector<std::string>& titles) { tabTitles_ = titles; }
    // The localised title of a key (for rows without one).
    void setDefaultTitleForKey(std::function<std::string(const std::string&)> f) { defaultTitle_ = std::move(f); }

    // Shows the window and runs it modally; 1 OK (the stores changed), 0 cancel.
    int runModal();
    void closeWindow();
    pf::Window* window() const { return window_.get(); }

    // The working copies the window shows (for the row controls and tests).
    TevCustomizePaletteParamInfoStore& working(int tab) { return tab == 0 ? work1_ : work2_; }
    void setRowVisible(int tab, std::size_t row, bool visible);
    void moveRow(int tab, std::size_t row, int by);
    void setRowTitle(int tab, std::size_t row, const std::string& title);
    void restoreDefaults();

private:
    void build();
    void rebuildRows(int tab);
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TabView> tabs_;
    std::shared_ptr<pf::View> rows_[2];
    TevCustomizePaletteParamInfoStore default1_, default2_, work1_, work2_;
    TevCustomizePaletteParamInfoStore* store1_ = nullptr;
    TevCustomizePaletteParamInfoStore* store2_ = nullptr;
    std::vector<std::string> tabTitles_{"RAW1", "RAW2"};
    std::function<std::string(const std::string&)> defaultTitle_;
};
