// TevRecommendIndividualWindowController: the balloon that tells, while a person's
// files are shown, that faces resembling the person were found, and offers to show
// them ("RecommendWindow"). It lays itself out centred over the browse window's
// control area, 50 points above its lower edge, as a frameless translucent child
// window that moves with the browse window; where windows cannot be placed it is an
// overlay at the same place inside the browse window. It never closes itself: both
// buttons only report to the delegate, which takes it down.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pf {
class Button;
class TextField;
class View;
class Window;
} // namespace pf

class ZRBrowsWindowController;
class TevKV3View;
class TevRecommendIndividualWindowController;

class TevRecommendIndividualWindowControllerDelegate {
public:
    virtual ~TevRecommendIndividualWindowControllerDelegate() = default;
    virtual void recommendWindowControllerClickedConfirm(TevRecommendIndividualWindowController&) {}
    virtual void recommendWindowControllerClosed(TevRecommendIndividualWindowController&) {}
};

class TevRecommendIndividualWindowController : public pf::Object {
public:
    static constexpr double kHeightAboveControlArea = 50;

    TevRecommendIndividualWindowController();
    ~TevRecommendIndividualWindowController() override;
    std::string className() const override { return "TevRecommendIndividualWindowController"; }

    // The "RecommendWindow" interface.
    void RecommendWindow();
    pf::Window* window();

    void showRecommendWithName_individualID_browse(const std::string& name, std::uint64_t individualID,
                                                   ZRBrowsWindowController* browse);
    void confirm(pf::Object* sender);
    void closeSimilarGroupFoundMessage(pf::Object* sender);
    // Takes the balloon off the browse window (child window or overlay) and closes it.
    void detachAndClose();

    // Overlay instead of a window of its own (chosen where windows cannot be placed).
    bool usesOverlay() const { return overlay_; }
    void setUsesOverlay(bool on) { overlay_ = on; }
    // The balloon's frame in screen coordinates (window) or in the browse window's (overlay).
    const std::shared_ptr<TevKV3View>& balloonView() const { return balloon_; }

    std::uint64_t individualID() const { return individualID_; }
    void setIndividualID(std::uint64_t id) { individualID_ = id; }
    TevRecommendIndividualWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(TevRecommendIndividualWindowControllerDelegate* d) { delegate_ = d; }
    const std::shared_ptr<pf::Button>& similarGroupFoundConfirmButton() const { return confirmButton_; }
    const std::shared_ptr<pf::TextField>& similarGroupFoundMessageField() const { return messageField_; }
    const std::shared_ptr<pf::Button>& similarGroupFoundCloseButton() const { return closeButton_; }

    // Test accessors: called only by tests.
    bool isShown() const;

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<TevKV3View> balloon_;
    std::shared_ptr<pf::Button> confirmButton_, closeButton_;
    std::shared_ptr<pf::TextField> messageField_;
    pf::Window* parent_ = nullptr;
    std::uint64_t individualID_ = 0;
    TevRecommendIndividualWindowControllerDelegate* delegate_ = nullptr;
    bool overlay_;
};
