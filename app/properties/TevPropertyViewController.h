// TevPropertyViewController: the property panel beside the thumbnails. It shows
// the panes of one thumbnail; its visible rectangle is kept under a defaults key
// that the window names per function. The panes themselves come with the panel's
// own work; until then the panel is an empty pane.
#pragma once

#include "platform/Object.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <string>

class TevKV3View;

class TevPropertyViewController : public pf::Object {
public:
    explicit TevPropertyViewController(pf::UserDefaults& defaults);
    std::string className() const override { return "TevPropertyViewController"; }

    const std::shared_ptr<TevKV3View>& view() const { return view_; }
    void setVisibleRectUserDefaultsKey(const std::string& key) { visibleRectKey_ = key; }
    const std::string& visibleRectUserDefaultsKey() const { return visibleRectKey_; }
    // Refreshes the panes when the view is in a window.
    void refresh();
    const std::shared_ptr<pf::Object>& thumbnail() const { return thumbnail_; }
    void setThumbnail(std::shared_ptr<pf::Object> t);
    // Writes the panel's own keys: its visible rectangle under the current key.
    void setDataToUserDefaults();
    void editComment(pf::Object*) {}
    int refreshCount() const { return refreshCount_; }

private:
    pf::UserDefaults& defaults_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::Object> thumbnail_;
    std::string visibleRectKey_;
    int refreshCount_ = 0;
};
