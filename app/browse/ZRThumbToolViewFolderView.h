// ZRThumbToolViewFolderView: the control bar below the thumbnails: face/file view
// switch, rotate, colour-mark, selection-box and album buttons on the left, the
// sort pop-up and the thumbnail size slider on the right. Setting its frame size
// lays the items out; right-hand items that do not fit are hidden rather than
// overlapped. A data source's display info says which groups are shown.
#pragma once

#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/ui/TevKV3View.h"

#include <memory>
#include <vector>

namespace pf { class Button; }

class ZRThumbToolViewFolderView : public TevKV3View {
public:
    using ViewRef = std::shared_ptr<pf::View>;
    explicit ZRThumbToolViewFolderView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRThumbToolViewFolderView"; }

    void setFaceThumbButtonsParentView(pf::View* v) { faceParent_ = v; }
    pf::View* faceThumbButtonsParentView() const { return faceParent_; }
    void setSuggestionButton(std::shared_ptr<pf::Button> b) { suggestion_ = std::move(b); }
    // The groups the display info shows or hides.
    struct Groups {
        std::vector<ViewRef> rotate, marks, selection, album;
        ViewRef sortPopUp, sizeSlider;
    };
    void setGroups(Groups g) { groups_ = std::move(g); }
    const Groups& groups() const { return groups_; }
    // Left items in order and the right items from the right edge inwards.
    void setLeftItems(std::vector<ViewRef> items) { left_ = std::move(items); tile(); }
    void setRightItems(std::vector<ViewRef> items) { right_ = std::move(items); tile(); }
    const std::vector<ViewRef>& leftItems() const { return left_; }
    // nil: the bar's default state (every group but the face buttons).
    void setDispInfo(const TevControlAreaDispInfoRef& info);
    const TevControlAreaDispInfoRef& dispInfo() const { return info_; }
    bool focusFrameButtonState() const { return focusFrame_; }
    void setFocusFrameButtonState(bool on) { focusFrame_ = on; }
    void frameSizeDidChange(const pf::Size& old) override;
    void tile();

private:
    pf::View* faceParent_ = nullptr;
    std::shared_ptr<pf::Button> suggestion_;
    std::vector<ViewRef> left_, right_;
    Groups groups_;
    TevControlAreaDispInfoRef info_;
    bool infoSet_ = false, focusFrame_ = false;
};
