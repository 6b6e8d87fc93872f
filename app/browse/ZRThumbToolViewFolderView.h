// ZRThumbToolViewFolderView: the control bar above the thumbnails.
//
// The left group acts on the selection (delete, flag removals, rotate, favourite,
// colour marks, face suggestions), the right group shapes the display (size
// slider, colour-mark filter, focus frames, upload-flag filter, sort pop-up,
// file/face switch). The data source's display information says which controls
// are taken; each layout pass rebuilds both lists, places them from their edges,
// and when the groups would overlap hides controls in a fixed order of giving way.
#pragma once

#include "platform/NotificationCenter.h"
#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/ui/TevKV3View.h"

#include <memory>
#include <vector>

namespace pf {
class Button;
class MenuItem;
class PopUpButton;
class UserDefaults;
} // namespace pf
class TevKV3ThumbnailView;

class ZRThumbToolViewFolderView : public TevKV3View {
public:
    using ViewRef = std::shared_ptr<pf::View>;
    using ButtonRef = std::shared_ptr<pf::Button>;

    explicit ZRThumbToolViewFolderView(const pf::Rect& frame = pf::Rect());
    ~ZRThumbToolViewFolderView() override;
    std::string className() const override { return "ZRThumbToolViewFolderView"; }

    // The controls as the window made them; each is made a subview of the bar
    // (its container for the slider, the sort pop-up and the two mark groups).
    struct Controls {
        ViewRef thumbSizeSliderView, thumbSizeSliderParentView;
        std::shared_ptr<pf::PopUpButton> sortPop;
        ViewRef sortPopParentView;
        ViewRef markButtons, markButtonsParentView;
        ViewRef atrelButtons, atrelButtonsParentView;
        ButtonRef rotateCCWButton, rotateCWButton;
        ButtonRef deleteButton, favoriteButton, queryWithSNSUploadFlagButton, turnOffSNSUploadFlagButton,
            turnOffFavoriteButton, focusFrameButton;
    };
    void setControls(Controls c, pf::UserDefaults& defaults);
    const Controls& controls() const { return c_; }

    void setFaceThumbButtonsParentView(const ViewRef& v);
    pf::View* faceThumbButtonsParentView() const { return faceParent_.get(); }
    void setSuggestionButton(const ViewRef& b);
    pf::View* suggestionButton() const { return suggestion_.get(); }
    const std::vector<std::shared_ptr<pf::MenuItem>>& sortMenuItems() const { return sortMenuItems_; }
    const std::vector<std::shared_ptr<TevKV3View>>& separatorViewArray() const { return separators_; }

    // nil: the default set. The same object again does nothing.
    void setDispInfo(const TevControlAreaDispInfoRef& info);
    const TevControlAreaDispInfoRef& dispInfo() const { return info_; }
    void setFocusFrameButtonState(bool on);

    // Enables favourite, favourite removal, delete and upload-flag removal when the view has a selection.
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView* view);
    // The sort pop-up keeps the kinds the display information allows.
    void adjustSortPopupMenu();
    // Preferences confirmed: the colour-mark setting is read again.
    void changedApplicationOptions() { layoutControls(); }

    std::vector<pf::View*> leftAlignedViews();
    std::vector<pf::View*> rightAlignedViews() const;
    std::vector<pf::View*> rightAlignedControls() const;
    void relocateLeftAlignedViews(const std::vector<pf::View*>& views);
    void relocateRightAlignedViews(const std::vector<pf::View*>& views);
    long adjustVisibleOfLeftAlignedControls_withBaseView(const std::vector<pf::View*>& left, pf::View* base);
    long adjustVisibleOfRightAlignedControls_withBaseView(const std::vector<pf::View*>& right, pf::View* base);
    void adjustVisibleOfRightAlignedControls_withRightAlignedViews_leftAlignedViews(
        const std::vector<pf::View*>& controls, const std::vector<pf::View*>& right, const std::vector<pf::View*>& left);
    std::shared_ptr<TevKV3View> createSeparatorView();
    void removeSeparator();

    // The layout pass with the current size.
    void layoutControls();
    void frameSizeDidChange(const pf::Size& old) override;

private:
    bool shown(bool (TevControlAreaDispInfo::*q)() const) const { return info_ && (info_.get()->*q)(); }
    bool colorMarksInBar() const;
    void insertSeparatorBefore(std::vector<pf::View*>& list, pf::View* next);

    Controls c_;
    pf::UserDefaults* defaults_ = nullptr;
    ViewRef faceParent_, suggestion_;
    TevControlAreaDispInfoRef info_;
    std::vector<std::shared_ptr<pf::MenuItem>> sortMenuItems_;
    std::vector<std::shared_ptr<TevKV3View>> separators_;
    pf::ObserverToken optionsObserver_{};
    bool infoSet_ = false, focusFrame_ = false, laying_ = false;

public:
    // Test accessors: called only by tests.
    bool focusFrameButtonState() const;
};
