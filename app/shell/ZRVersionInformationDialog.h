// ZRVersionInformationDialog: the About dialog ("ZRVersionInformationDialog"): the
// application's icon, a table of the installed packages with their versions (the
// application first, then each plug-in that names its package) and a list of the
// linked libraries' notices, each wrapped to the list's width in 39-point rows.
// OK closes it; with Shift held and "TevUDAccessLogEnable" = "YES" it also writes
// the usage log's debug file (Alt as well: the update-service information first).
#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/WindowController.h"
#include "sdk/ui/TevKV3View.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ZRAppController;
class ZRPluginModel;

// The products table's rows: {"packName", "version"} dictionaries.
class ZRVersionInformationDialogDataSource : public pf::TableViewDataSource {
public:
    static constexpr const char* kMissing = "- - -";
    // The application, then the plug-ins that name their package, each package once.
    void getComponentsInfo(const ZRPluginModel* model, const std::string& applicationName,
                           const std::string& displayVersion);
    const pf::Array& componentsInfoArray() const { return components_; }
    long numberOfRowsInTableView(pf::TableView&) override { return long(components_.size()); }
    pf::Value tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn* column, long row) override;

private:
    pf::Array components_;
};

// The notices, each in a row of 39 points (flipped).
class ZRVersionInformationDialogCopyrightInfoView : public ZRView {
public:
    static constexpr int rowHeight = 39;
    explicit ZRVersionInformationDialogCopyrightInfoView(const pf::Rect& frame) : ZRView(frame) {}
    std::string className() const override { return "ZRVersionInformationDialogCopyrightInfoView"; }
    bool isFlipped() const override { return true; }
    void setItemCopyrightInfoArray(std::vector<std::string> notices) { notices_ = std::move(notices); }
    const std::vector<std::string>& itemCopyrightInfoArray() const { return notices_; }
    // Width of the visible area; height 39 per notice, at least the visible height.
    void adjustFrameSize();
    pf::Rect itemRectAtIndex(long index) const;
    struct VisibleRow {
        long index;
        std::string notice;
        pf::Rect rect;
    };
    std::vector<VisibleRow> menuItemsArrayIntersectRect(const pf::Rect& r) const;
    // The notice in lines no wider than width (a word wider than it keeps a line of its own).
    static std::vector<std::string> splitString_attributes_width(const std::string& text, const pf::TextAttributes& attrs,
                                                                 double width);
    void draw(const pf::Rect& dirtyRect) override;
    void handleSkinChanged(const pf::Notification& n) override;
    const pf::Color& bkColor() const { return bkColor_; }
    const pf::Color& textColor() const { return textColor_; }

private:
    std::vector<std::string> notices_;
    pf::Color bkColor_ = pf::Color::whiteColor();
    pf::Color textColor_ = pf::Color::blackColor();
};

class ZRVersionInformationDialog : public pf::WindowController {
public:
    static constexpr const char* kWindowIdentifier = "ZRVersionInformationDialog";
    explicit ZRVersionInformationDialog(ZRAppController* delegate = nullptr);
    std::string className() const override { return "ZRVersionInformationDialog"; }
    void windowDidLoad() override;
    // Runs the dialog modally; answers the modal result (1 for OK).
    long showDialog();
    // OK with the modifier keys held when it was pressed.
    void pushedOKButton(std::uint64_t modifierFlags);

    ZRVersionInformationDialogDataSource& dataSource() { return dataSource_; }
    const std::shared_ptr<pf::TableView>& productsTable() const { return productsTable_; }
    const std::shared_ptr<pf::ImageView>& cameraImageView() const { return cameraImageView_; }
    const std::shared_ptr<ZRVersionInformationDialogCopyrightInfoView>& copyrightInfoView() const { return copyrightInfoView_; }
    const std::shared_ptr<pf::ScrollView>& copyrightScrollView() const { return copyrightScroll_; }
    const std::shared_ptr<pf::Button>& okButton() const { return okButton_; }

protected:
    pf::WindowRef loadWindow() override;

private:
    ZRAppController* delegate_;
    ZRVersionInformationDialogDataSource dataSource_;
    std::shared_ptr<pf::TableView> productsTable_;
    std::shared_ptr<pf::ScrollView> productsScroll_, copyrightScroll_;
    std::shared_ptr<pf::ImageView> cameraImageView_;
    std::shared_ptr<ZRVersionInformationDialogCopyrightInfoView> copyrightInfoView_;
    std::shared_ptr<pf::Button> okButton_;
};
