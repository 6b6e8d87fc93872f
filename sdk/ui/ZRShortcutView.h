// ZRShortcutView: the shortcut list of the navigation area: folders the user
// keeps at hand, one row each, in the order added. action adds the folder that
// the delegate names as current; a click on a row tells the delegate.
// The delegate is not retained.
#pragma once

#include "sdk/ui/TevKV3View.h"

#include <string>
#include <vector>

class ZRShortcutView;

class ZRShortcutViewDelegate {
public:
    virtual ~ZRShortcutViewDelegate() = default;
    // The folder that action adds ("" adds nothing).
    virtual std::string shortcutViewCurrentFolder(ZRShortcutView&) { return {}; }
    virtual void shortcutView_didSelectPath(ZRShortcutView&, const std::string&) {}
    // A shortcut was added, removed or renamed (the delegate keeps the list).
    virtual void shortcutViewDidChange(ZRShortcutView&) {}
};

class ZRShortcutView : public TevKV3View {
public:
    explicit ZRShortcutView(const pf::Rect& frame = pf::Rect());
    // Takes the keyboard focus when clicked, so that delete and rename reach it.
    bool acceptsFirstResponder() const override { return true; }
    std::string className() const override { return "ZRShortcutView"; }
    bool isFlipped() const override { return true; }

    ZRShortcutViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ZRShortcutViewDelegate* d) { delegate_ = d; }
    const std::vector<std::string>& shortcuts() const { return paths_; }
    // The names given to the rows ("" where the folder's name is shown).
    const std::vector<std::string>& titles() const { return titles_; }
    // The list as kept: folders and their given names (missing names are empty); no change notice.
    void setShortcuts_titles(const std::vector<std::string>& paths, const std::vector<std::string>& titles);
    // Adds a folder once; answers whether it was added.
    bool addShortcut(const std::string& path);
    void action(pf::Object* sender);
    long selectedRow() const { return selected_; }
    void selectRow(long row);
    bool hasSelectedShortcut() const { return selected_ >= 0; }
    void deleteSelectedItem(pf::Object* sender);
    void renameSelectedItem(pf::Object* sender);
    // The row's title: the name given, else the folder's name.
    std::string titleOfRow(long row) const;
    void setTitle_ofRow(const std::string& title, long row);
    static constexpr double kRowHeight = 20;

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;

private:
    std::vector<std::string> paths_, titles_;
    long selected_ = -1;
    ZRShortcutViewDelegate* delegate_ = nullptr;
};
