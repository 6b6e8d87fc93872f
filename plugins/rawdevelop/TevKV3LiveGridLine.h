// The preview's live grid: its overlay view, the line manager the view draws with,
// the grid state kept in the user defaults and the grid settings window.
//
// A grid divides the picture's rectangle into divisions × divisions cells with
// lines of one colour of the palette at an opacity. The state's stored form is a
// dictionary {"divisions": integer 2..8, "colorIndex": integer 0..5, "opacity":
// number 0.1..1}; a field of the wrong type reads as its default, numbers are
// clamped.
//
// The grid's position is where its lines lie within a cell: fractions 0..1 of a
// cell's width and height, kept under its own key as {"x": number, "y": number}.
// A press within a few points of a line drags the whole grid; other presses go on
// to the preview below it.
#pragma once

#include "platform/Object.h"
#include "platform/ui/Color.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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
    // The lines' offset within a cell (fractions, each in [0, 1)).
    pf::Point position;
    // NO when the key holds no dictionary (the position stays).
    bool loadPositionFromUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key);
    void savePositionToUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key) const;
    // The positions of the lines across a length (one axis), at a fraction of a cell.
    std::vector<double> linePositions(double origin, double length, double fraction) const;
    // White, black, red, green, blue, yellow.
    static pf::Color paletteColor(int index);
    pf::Color lineColor() const;
};

class TevKV3LiveGridLineState {
public:
    // NO when the key holds no dictionary (the state keeps its values).
    bool loadFromUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key);
    void saveToUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key) const;
    // Divisions, colour and opacity; the manager keeps its position.
    void applyToLiveGridLineManager(TevKV3LiveGridLineManager& manager) const;
    TevKV3LiveGridLineManager values;
};

class TevKV3LiveGridLineView : public pf::View {
public:
    explicit TevKV3LiveGridLineView(const pf::Rect& frame = pf::Rect()) : pf::View(frame) {}
    std::string className() const override { return "TevKV3LiveGridLineView"; }
    bool isFlipped() const override { return true; }
    bool visibleGridLine() const { return visible_; }
    void setVisibleGridLine(bool on);
    TevKV3LiveGridLineManager& lineManagerNormal() { return normal_; }
    // The grid divides the view's bounds (the preview keeps it on the picture); clicks
    // pass on to the preview, its superview.
    void draw(const pf::Rect& dirty) override;
    // Where a drag that ends stores the position (no key: not stored).
    void setPositionSaveKey(const std::string& key) { positionKey_ = key; }
    const std::string& positionSaveKey() const { return positionKey_; }
    // Whether a vertical and a horizontal line lie within the grab distance of the point.
    std::pair<bool, bool> linesAtPoint(const pf::Point& p) const;
    static constexpr double kGrabDistance = 4;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void mouseUp(pf::Event& e) override;

    // Test accessors: called only by tests.
    // YES when a press at this point of the view grabs the grid.
    bool isPointOnLine(const pf::Point& p) const;

private:
    pf::Point pointOfEvent(const pf::Event& e) const;
    void moveBy(const pf::Point& delta);
    // Moves the grabbed grid to the event's point; NO when the grid is not grabbed.
    bool dragTo(const pf::Event& e);
    bool visible_ = false;
    TevKV3LiveGridLineManager normal_;
    std::string positionKey_;
    // The press that grabbed the grid, while dragging.
    std::optional<pf::Point> grab_;
    bool moveX_ = false, moveY_ = false;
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
