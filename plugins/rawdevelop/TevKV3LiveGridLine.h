// The preview's live grid: its overlay view, the line manager the view draws with,
// the grid state kept in the user defaults and the grid settings window.
//
// A grid divides the picture's rectangle into divisions × divisions cells with
// lines of one colour of the palette at an opacity. The state's stored form is a
// dictionary {"divisions": integer 2..8, "colorIndex": integer 0..5, "opacity":
// number 0.1..1}; a field of the wrong type reads as its default, numbers are
// clamped.
#pragma once

#include "platform/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <string>

namespace pf {
class PopUpButton;
class Slider;
class UserDefaults;
class Window;
} // namespace pf

struct TevKV3LiveGridLineManager {
    static constexpr int kMinDivisions = 2, kMaxDivisions = 8, kColorCount = 6;
    int divisions = 3;
    int colorIndex = 0;
    double opacity = 0.7;
    // White, black, red, green, blue, yellow.
    static pf::Color paletteColor(int index);
    pf::Color lineColor() const;
};

class TevKV3LiveGridLineState {
public:
    // NO when the key holds no dictionary (the state keeps its values).
    bool loadFromUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key);
    void saveToUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key) const;
    void applyToLiveGridLineManager(TevKV3LiveGridLineManager& manager) const { manager = values; }
    TevKV3LiveGridLineManager values;
};

class TevKV3LiveGridLineView : public pf::View {
public:
    explicit TevKV3LiveGridLineView(const pf::Rect& frame = pf::Rect()) : pf::View(frame) {}
    std::string className() const override { return "TevKV3LiveGridLineView"; }
    bool visibleGridLine() const { return visible_; }
    void setVisibleGridLine(bool on);
    TevKV3LiveGridLineManager& lineManagerNormal() { return normal_; }
    // The grid divides the view's bounds (the preview keeps it on the picture); clicks
    // pass on to the preview, its superview.
    void draw(const pf::Rect& dirty) override;

private:
    bool visible_ = false;
    TevKV3LiveGridLineManager normal_;
};

// The grid settings window ("TevKV3LiveGridLineState"): divisions, colour and
// opacity, OK and Cancel, built in code. runModal answers 1 for OK, 0 for cancel.
class TevKV3LiveGridLineStateWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "TevKV3LiveGridLineState";
    TevKV3LiveGridLineStateWindowController();
    ~TevKV3LiveGridLineStateWindowController() override;
    std::string className() const override { return "TevKV3LiveGridLineStateWindowController"; }

    void applyWindowState(const TevKV3LiveGridLineState& state);
    // The state the window's controls show.
    TevKV3LiveGridLineState windowState() const;
    int runModal();

    pf::Window* window() const { return window_.get(); }
    pf::PopUpButton* divisionsPopUp() const { return divisions_.get(); }
    pf::PopUpButton* colorPopUp() const { return color_.get(); }
    pf::Slider* opacitySlider() const { return opacity_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::PopUpButton> divisions_, color_;
    std::shared_ptr<pf::Slider> opacity_;
};
