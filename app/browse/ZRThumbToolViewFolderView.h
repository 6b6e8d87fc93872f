// ZRThumbToolViewFolderView: the control bar below the thumbnails: face/file view
// switch, rotate, colour-mark, selection-box and album buttons on the left, the
// sort pop-up and the thumbnail size slider on the right. Setting its frame size
// lays the items out; items that do not fit are hidden rather than overlapped.
#pragma once

#include "sdk/ui/TevKV3View.h"

#include <memory>
#include <vector>

namespace pf { class Button; }

class ZRThumbToolViewFolderView : public TevKV3View {
public:
    explicit ZRThumbToolViewFolderView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRThumbToolViewFolderView"; }

    void setFaceThumbButtonsParentView(pf::View* v) { faceParent_ = v; }
    pf::View* faceThumbButtonsParentView() const { return faceParent_; }
    void setSuggestionButton(std::shared_ptr<pf::Button> b) { suggestion_ = std::move(b); }
    // Left items in order and the right items from the right edge inwards.
    void setLeftItems(std::vector<std::shared_ptr<pf::View>> items) { left_ = std::move(items); tile(); }
    void setRightItems(std::vector<std::shared_ptr<pf::View>> items) { right_ = std::move(items); tile(); }
    void frameSizeDidChange(const pf::Size& old) override;
    void tile();

private:
    pf::View* faceParent_ = nullptr;
    std::shared_ptr<pf::Button> suggestion_;
    std::vector<std::shared_ptr<pf::View>> left_, right_;
};
