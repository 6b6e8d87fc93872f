// ZRToolbarCustomizeDialog: the modal sheet in which the user arranges a tool bar.
//
// It is given three lists of item records ({"tag", "kind", "label"}): the items
// the tool bar shows now, every item it can show and its factory list. The
// palette on the left holds the button items not shown now and one separator
// (separators may be added any number of times); the list on the right is the
// new tool bar. showDialog runs it modally over a window and answers 1 when the
// user confirms, 0 otherwise; the window is identified as "ZRToolbarCustomizeDialog".
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <set>
#include <string>

namespace pf {
class Window;
class Button;
class TableView;
class Responder;
} // namespace pf

class ZRToolbarCustomizeDialog : public pf::Object {
public:
    ZRToolbarCustomizeDialog();
    ~ZRToolbarCustomizeDialog() override;
    std::string className() const override { return "ZRToolbarCustomizeDialog"; }

    void setCurrentToolButtonsData(const pf::Array& records);
    void setAvailableToolButtonsData(const pf::Array& records);
    void setDefaultToolButtonsData(const pf::Array& records) { default_ = records; }
    void setShowButtonIconSize(bool large);
    void setButtonTextVisible(bool visible);
    // 1 confirmed, 0 cancelled.
    int showDialog(pf::Window* parent);

    // The tool bar as the user left it.
    const pf::Array& getCurrentToolbarItemInfo() const { return current_; }
    bool getButtonTextVisible() const;
    // Button items of the full list that the tool bar does not show, then one separator.
    pf::Array paletteItems() const;

    // What the buttons of the sheet do (rows of the palette and of the tool bar list).
    void addPaletteRows_beforeRow(const std::set<long>& paletteRows, long row);
    void removeRows(const std::set<long>& rows);
    void moveRow_by(long row, long delta);
    void resetToDefault();

    pf::Window* window() const { return window_.get(); }
    pf::TableView* paletteTable() const { return palette_.get(); }
    pf::TableView* toolbarTable() const { return list_.get(); }

private:
    class Rows;
    void build();
    void reload();
    std::shared_ptr<pf::Window> window_;
    // Escape cancels the sheet (the end of its window's key chain).
    std::shared_ptr<pf::Responder> keys_;
    std::shared_ptr<pf::TableView> palette_, list_;
    std::shared_ptr<pf::Button> labelsCheck_, largeCheck_;
    std::unique_ptr<Rows> paletteRows_, listRows_;
    pf::Array current_, available_, default_;

public:
    // Test accessors: called only by tests.
    // The dialog being shown, while showDialog runs (for scripted tests).
    static ZRToolbarCustomizeDialog* runningDialog();
};
