// TevControlAreaViewController: the bar below a function's picture: previous and
// next, the position in the strip, a tool matrix (0 zoom in, 1 zoom out, 2 hand),
// fit and actual size, highlight and shadow warnings, rotation, focus frames and
// grid, colour marks, selection boxes and the high-resolution (iSystem) button.
//
// Which controls exist follows a TevControlAreaDispInfo; the delegate carries
// the commands out. goNext/goPrevious select the next or previous thumbnail of
// the delegate's strip (posting the selection notification) and tell the
// delegate; colour-mark and selection-box buttons carry their command tags
// (700 to 703, 823, 824) to the delegate. The iSystem button blinks while its
// animation runs (a repeating main-run-loop timer owned by the controller).
#pragma once

#include "sdk/thumbnails/TevControlAreaDispInfo.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include "platform/Object.h"
#include "platform/Timer.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Button;
class Matrix;
class PopUpButton;
class MenuItem;
class TextField;
class View;
} // namespace pf
class TevKV3ThumbnailView;
class TevControlAreaViewController;

class TevControlAreaViewControllerDelegate {
public:
    virtual ~TevControlAreaViewControllerDelegate() = default;
    virtual TevKV3ThumbnailRef controlAreaViewControllerNeedCurThumbnail(TevControlAreaViewController&) { return nullptr; }
    virtual TevKV3ThumbnailView* controlAreaViewControllerNeedThumbnailView(TevControlAreaViewController&) { return nullptr; }
    // The thumbnail goNext/goPrevious selected.
    virtual void controlAreaViewController_didMoveToThumbnail(TevControlAreaViewController&, const TevKV3ThumbnailRef&) {}
    virtual void controlAreaViewControllerShowHighResImage(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerSelectedTool(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerFit(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerActualSize(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerShowHilite(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerShowShadow(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerToggleFocusFrame(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerRotateCW(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerRotateCCW(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerShowHideGridLine(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerToggleScreenLink(TevControlAreaViewController&) {}
    virtual void controlAreaViewControllerChangeXLBLayout(TevControlAreaViewController&) {}
    // A colour-mark (700 to 703) or selection-box (823 A, 824 B) command.
    virtual void controlAreaViewController_command(TevControlAreaViewController&, int /*tag*/) {}
};

class TevControlAreaViewController : public pf::Object {
public:
    static constexpr double kHeight = 30;
    // Tags of the menu items validated here.
    static constexpr int kNextTag = 10006, kPreviousTag = 10007;

    TevControlAreaViewController(const TevControlAreaDispInfoRef& info, TevControlAreaViewControllerDelegate* delegate);
    ~TevControlAreaViewController() override;
    std::string className() const override { return "TevControlAreaViewController"; }

    void setDelegate(TevControlAreaViewControllerDelegate* d) { delegate_ = d; }
    // Builds the controls into the view (once).
    void addControlsToView(const std::shared_ptr<pf::View>& parent);
    const std::shared_ptr<pf::View>& view() const { return bar_; }

    void updateControlsWithThumbnail_thumbIndex_thumbCount(const TevKV3ThumbnailRef& thumbnail, std::size_t index,
                                                           std::size_t count);
    void goNext(pf::Object* sender);
    void goPrevious(pf::Object* sender);
    void addColorMark(pf::Object* sender);
    void addOrRemoveSelectionA(pf::Object* sender);
    void addOrRemoveSelectionB(pf::Object* sender);
    // Items 10006 (next) and 10007 (previous): as their buttons.
    std::optional<bool> validateMenuItem(pf::MenuItem& item) const;

    void setVisibleGridLineButton(bool on);
    void startAnimationOfISystemButtonWithInterval(double seconds);
    void stopAnimationOfISystemButton();
    bool isISystemButtonAnimating() const { return bool(blink_); }

    const std::shared_ptr<pf::Button>& previousButton() const { return previous_; }
    const std::shared_ptr<pf::Button>& nextButton() const { return next_; }
    const std::shared_ptr<pf::Matrix>& toolMatrix() const { return tools_; }
    const std::shared_ptr<pf::Button>& fitButton() const { return fit_; }
    const std::shared_ptr<pf::Button>& actualSizeButton() const { return actual_; }
    const std::shared_ptr<pf::Button>& hiliteButton() const { return hilite_; }
    const std::shared_ptr<pf::Button>& shadowButton() const { return shadow_; }
    const std::shared_ptr<pf::Button>& rotateCWButton() const { return rotateCW_; }
    const std::shared_ptr<pf::Button>& rotateCCWButton() const { return rotateCCW_; }
    const std::shared_ptr<pf::Button>& focusFrameButton() const { return focus_; }
    const std::shared_ptr<pf::Button>& gridLineButton() const { return grid_; }
    const std::vector<std::shared_ptr<pf::Button>>& colorMarkButtons() const { return marks_; }
    const std::shared_ptr<pf::Button>& selectionAButton() const { return selA_; }
    const std::shared_ptr<pf::Button>& selectionBButton() const { return selB_; }
    const std::shared_ptr<pf::Button>& iSystemButton() const { return iSystem_; }
    // The light box's screen link (state 1 linked) and layout pop-up (item tags 21, 31, 12, 13, 22).
    const std::shared_ptr<pf::Button>& screenLinkButton() const { return screenLink_; }
    const std::shared_ptr<pf::PopUpButton>& xlbLayoutPopup() const { return xlbLayout_; }
    const std::shared_ptr<pf::TextField>& positionField() const { return position_; }

private:
    std::shared_ptr<pf::Button> addButton(const std::string& title, const std::string& tipID, double width,
                                          void (TevControlAreaViewController::*action)(pf::Object*), int tag = 0);
    void step(int delta);
    void command(pf::Object* sender);

    TevControlAreaDispInfoRef info_;
    TevControlAreaViewControllerDelegate* delegate_;
    std::shared_ptr<pf::View> bar_;
    double x_ = 4;
    std::shared_ptr<pf::Button> previous_, next_, fit_, actual_, hilite_, shadow_, rotateCW_, rotateCCW_, focus_,
        grid_, selA_, selB_, iSystem_;
    std::vector<std::shared_ptr<pf::Button>> marks_;
    std::shared_ptr<pf::Button> screenLink_;
    std::shared_ptr<pf::PopUpButton> xlbLayout_;
    std::shared_ptr<pf::Matrix> tools_;
    std::shared_ptr<pf::TextField> position_;
    pf::TimerRef blink_;
    bool blinkOn_ = false;
};
