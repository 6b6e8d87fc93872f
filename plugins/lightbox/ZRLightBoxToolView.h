// ZRLightBoxToolView: the bar at the foot of a light-box pane with the pane's
// number button, its lock toggle, the selection-box A and B toggles, the three
// colour-mark toggles and its own zoom buttons (shown while the screen link is off). It draws the bar in an active look while the light box is the
// active part of the window, and takes the keyboard focus for its pane.
#pragma once

#include "platform/ui/View.h"

#include <array>
#include <memory>

class ZRLightBoxDividedView;
namespace pf {
class Button;
}

class ZRLightBoxToolView : public pf::View {
public:
    static constexpr double kHeight = 24;

    explicit ZRLightBoxToolView(const pf::Rect& frame, ZRLightBoxDividedView* pane);
    std::string className() const override { return "ZRLightBoxToolView"; }
    void setNumber(int n);
    int number() const { return number_; }
    const std::shared_ptr<pf::Button>& numberButton() const { return numberButton_; }
    const std::shared_ptr<pf::Button>& lockedToggleButton() const { return lockButton_; }
    const std::shared_ptr<pf::Button>& selectionAToggleButton() const { return selectionA_; }
    const std::shared_ptr<pf::Button>& selectionBToggleButton() const { return selectionB_; }
    // Mark 1 to 3.
    const std::shared_ptr<pf::Button>& colorMarkToggleButton(int mark) const { return marks_[std::size_t(mark - 1)]; }
    const std::shared_ptr<pf::Button>& zoomInButton() const { return zoomIn_; }
    const std::shared_ptr<pf::Button>& zoomOutButton() const { return zoomOut_; }
    // Lays the controls out: number and lock at the left, the zoom buttons (only
    // while the screen link is off) at the right, the toggles between them; what
    // does not fit is hidden, the toggles from the last.
    void layoutControls(bool linked);

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // A press that moves more than 2 points drags the pane's file out.
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;
    int dragsStarted() const { return drags_; }
    void draw(const pf::Rect& dirty) override;

private:
    ZRLightBoxDividedView* pane_;
    int number_ = 0, drags_ = 0;
    pf::Point down_;
    bool pressed_ = false;
    std::shared_ptr<pf::Button> numberButton_, lockButton_, selectionA_, selectionB_, zoomIn_, zoomOut_;
    std::array<std::shared_ptr<pf::Button>, 3> marks_;
};
