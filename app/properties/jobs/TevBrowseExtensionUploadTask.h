// TevBrowseExtensionUploadTask: the browse view of the upload tasks row: one row a
// upload operation of the shared queue, the most recently added first, and a
// 10-point spacer whose menu offers Cancel All. Showing or hiding the list once no
// upload remains clears the queue's failed flag and the row's status icon.
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "platform/ui/Menu.h"

#include <memory>
#include <vector>

namespace pf {
class Button;
class View;
} // namespace pf
class TevKV3View;
class TevSkinColorComposer;
class TevUploadTaskViewController;

class TevBrowseExtensionUploadTask : public TevBrowseExtension, public pf::MenuDelegate {
public:
    static constexpr double kSpacerHeight = 10;
    static void registerMaker();

    std::string className() const override { return "TevBrowseExtensionUploadTask"; }

    // The "BrowseExtUploadTask" interface.
    void BrowseExtUploadTask();

    bool show() override;
    bool hide() override;
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override;
    std::optional<bool> browseExtensionSupportProperty() override { return false; }
    std::optional<bool> browseExtensionSelectionBox() override { return false; }

    void reloadTaskViewControllers();
    void goBack(pf::Object* sender);
    void cancelAll(pf::Object* sender);
    bool validateMenuItem(pf::MenuItem& item);
    void menuNeedsUpdate(pf::Menu& menu) override;
    ~TevBrowseExtensionUploadTask() override;

    const std::vector<std::shared_ptr<TevUploadTaskViewController>>& taskViewControllers() const { return rows_; }
    const std::shared_ptr<pf::View>& toolbar() const { return toolbar_; }
    const std::shared_ptr<pf::Menu>& contextMenu() const { return contextMenu_; }
    const std::shared_ptr<pf::Button>& backButton() const { return backButton_; }
    const std::shared_ptr<TevKV3View>& spacer() const { return spacer_; }

private:
    void clearFinishedMark();
    std::vector<std::shared_ptr<TevUploadTaskViewController>> rows_;
    std::shared_ptr<pf::View> toolbar_;
    std::shared_ptr<pf::Button> backButton_;
    std::shared_ptr<pf::Menu> contextMenu_;
    std::shared_ptr<TevKV3View> spacer_;
    std::shared_ptr<TevSkinColorComposer> savedComposer_;
    bool shown_ = false;
};
