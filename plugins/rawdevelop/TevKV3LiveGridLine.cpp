/*
 * Draws a movable grid over a view, lets the mouse drag it, and keeps its look and its position in
 * the user defaults. The line manager turns divisions and a cell fraction into line coordinates,
 * and both drawing and hit testing use that one calculation, so a press is tested against the
 * lines as drawn. A drag changes the fraction and the release stores it. The look travels
 * separately: a state object is loaded or read from the settings window, then applied to a manager
 * without touching the position.
 */
#include "plugins/rawdevelop/TevKV3LiveGridLine.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kDivisionsKey = "divisions";
const char* const kColorIndexKey = "colorIndex";
const char* const kOpacityKey = "opacity";
const char* const kPositionXKey = "x";
const char* const kPositionYKey = "y";

// A fraction wrapped into [0, 1).
double wrapped(double f)
{
    // NaN or infinity would pass through floor and spoil each coordinate computed from it, so such
    // input becomes 0.
    if (!std::isfinite(f))
        return 0;
    // floor rounds down for negative numbers too, so -0.25 wraps to 0.75. For a tiny negative f
    // the subtraction can round up to exactly 1, which the next line turns into 0 to keep the
    // range half open.
    const double w = f - std::floor(f);
    return w >= 1 ? 0 : w;
}
// The order must match the cases of paletteColor, because the index in this array becomes the menu
// item's tag and then the stored colorIndex.
const char* const kColorIDs[TevKV3LiveGridLineManager::kColorCount] = {
    "IDGZ_OPTION_COLOR_WHITE", "IDGZ_OPTION_COLOR_BLACK",   "IDGZ_KL3_GRID_COLOR_RED",
    "IDGZ_KL3_GRID_COLOR_GREEN", "IDGZ_KL3_GRID_COLOR_BLUE", "IDGZ_KL3_GRID_COLOR_YELLOW"};

} // namespace

pf::Color TevKV3LiveGridLineManager::paletteColor(int index)
{
    switch (index) {
    case 1: return pf::Color::colorWithSRGBRed(0, 0, 0);
    case 2: return pf::Color::colorWithSRGBRed(1, 0.15, 0.15);
    case 3: return pf::Color::colorWithSRGBRed(0.2, 0.9, 0.2);
    case 4: return pf::Color::colorWithSRGBRed(0.25, 0.45, 1);
    case 5: return pf::Color::colorWithSRGBRed(1, 0.9, 0.1);
    // Index 0 and an index outside the palette both end here as white.
    default: return pf::Color::colorWithSRGBRed(1, 1, 1);
    }
}

pf::Color TevKV3LiveGridLineManager::lineColor() const
{
    const pf::Color c = paletteColor(colorIndex);
    // The palette supplies only red, green and blue; the alpha comes from the manager's opacity.
    return pf::Color::colorWithSRGBRed(c.red, c.green, c.blue, opacity);
}

bool TevKV3LiveGridLineState::loadFromUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key)
{
    const pf::Value stored = defaults.objectForKey(key);
    if (!stored.isDictionary())
        return false;
    // Reading into a fresh manager gives a missing or mistyped field its default rather than the
    // value held before.
    TevKV3LiveGridLineManager read;
    // The clamp runs on the 64-bit integer before the cast, so a huge stored number ends at the
    // limit instead of being cut to an arbitrary int.
    if (const pf::Value& v = stored[kDivisionsKey]; v.isNumber())
        read.divisions = int(std::clamp<int64_t>(v.integerValue(), read.kMinDivisions, read.kMaxDivisions));
    if (const pf::Value& v = stored[kColorIndexKey]; v.isNumber())
        read.colorIndex = int(std::clamp<int64_t>(v.integerValue(), 0, read.kColorCount - 1));
    // std::clamp would hand a NaN back unchanged, hence the test for a finite number first.
    if (const pf::Value& v = stored[kOpacityKey]; v.isNumber() && std::isfinite(v.realValue()))
        read.opacity = std::clamp(v.realValue(), 0.1, 1.0);
    // This replaces the whole manager, so values.position goes back to its default; the grid's
    // position is loaded separately under its own key.
    values = read;
    return true;
}

bool TevKV3LiveGridLineManager::loadPositionFromUserDefaults_withKey(pf::UserDefaults& defaults,
                                                                      const std::string& key)
{
    const pf::Value stored = defaults.objectForKey(key);
    if (!stored.isDictionary())
        return false;
    pf::Point read;
    if (const pf::Value& v = stored[kPositionXKey]; v.isNumber())
        read.x = wrapped(v.realValue());
    if (const pf::Value& v = stored[kPositionYKey]; v.isNumber())
        read.y = wrapped(v.realValue());
    position = read;
    return true;
}

void TevKV3LiveGridLineManager::savePositionToUserDefaults_withKey(pf::UserDefaults& defaults,
                                                                   const std::string& key) const
{
    defaults.setObject_forKey(
        pf::Value(pf::Dictionary{{kPositionXKey, pf::Value(position.x)}, {kPositionYKey, pf::Value(position.y)}}), key);
    defaults.synchronize();
}

// Lines sit one cell apart, shifted by the fraction. With length 300, 3 divisions and origin 0,
// fraction 0 gives 100 and 200, while 0.25 gives 25, 125 and 225.
std::vector<double> TevKV3LiveGridLineManager::linePositions(double origin, double length, double fraction) const
{
    std::vector<double> lines;
    // divisions is a public field that may hold anything, so it is clamped here; this also rules
    // out a division by zero below.
    const int n = std::clamp(divisions, kMinDivisions, kMaxDivisions);
    // Written as a negation so that a NaN length returns no lines as well.
    if (!(length > 0))
        return lines;
    const double cell = length / n;
    // Lines on the edges are not drawn: the picture's border shows there.
    for (int i = 0; i <= n; ++i) {
        // The loop includes i == n, but that line falls on or beyond the far edge and is dropped
        // by the test below. At fraction 0 the line for i == 0 is dropped too, leaving n - 1
        // lines.
        const double at = (i + wrapped(fraction)) * cell;
        // Rounding down puts the one-unit-wide line on a whole coordinate.
        if (at >= 0.5 && at <= length - 0.5)
            lines.push_back(std::floor(origin + at));
    }
    return lines;
}

// The fields are copied one by one because assigning the whole struct would overwrite the position
// the manager has now.
void TevKV3LiveGridLineState::applyToLiveGridLineManager(TevKV3LiveGridLineManager& manager) const
{
    manager.divisions = values.divisions;
    manager.colorIndex = values.colorIndex;
    manager.opacity = values.opacity;
}

void TevKV3LiveGridLineState::saveToUserDefaults_withKey(pf::UserDefaults& defaults, const std::string& key) const
{
    defaults.setObject_forKey(pf::Value(pf::Dictionary{{kDivisionsKey, pf::Value(int64_t(values.divisions))},
                                                       {kColorIndexKey, pf::Value(int64_t(values.colorIndex))},
                                                       {kOpacityKey, pf::Value(values.opacity)}}),
                              key);
    defaults.synchronize();
}

void TevKV3LiveGridLineView::setVisibleGridLine(bool on)
{
    visible_ = on;
    setNeedsDisplay();
}

void TevKV3LiveGridLineView::draw(const pf::Rect&)
{
    auto* gc = pf::GraphicsContext::current();
    const pf::Rect r = bounds();
    if (!gc || !visible_ || r.width() <= 0 || r.height() <= 0)
        return;
    gc->setFillColor(normal_.lineColor());
    for (double x : normal_.linePositions(r.minX(), r.width(), normal_.position.x))
        gc->fillRect(pf::Rect(x, r.minY(), 1, r.height()));
    for (double y : normal_.linePositions(r.minY(), r.height(), normal_.position.y))
        gc->fillRect(pf::Rect(r.minX(), y, r.width(), 1));
}

// A hidden grid reports no lines, so it cannot be grabbed and presses go on to the base class.
std::pair<bool, bool> TevKV3LiveGridLineView::linesAtPoint(const pf::Point& p) const
{
    const pf::Rect r = bounds();
    if (!visible_ || !r.contains(p))
        return {false, false};
    auto near = [](const std::vector<double>& lines, double v) {
        // A line is one unit wide from its coordinate, so its middle is at + 0.5. A line drawn at
        // 100 is hit from 96.5 to 104.5.
        return std::any_of(lines.begin(), lines.end(), [v](double at) { return std::abs(at + 0.5 - v) <= kGrabDistance; });
    };
    return {near(normal_.linePositions(r.minX(), r.width(), normal_.position.x), p.x),
            near(normal_.linePositions(r.minY(), r.height(), normal_.position.y), p.y)};
}

bool TevKV3LiveGridLineView::isPointOnLine(const pf::Point& p) const
{
    const auto [vertical, horizontal] = linesAtPoint(p);
    return vertical || horizontal;
}

pf::Point TevKV3LiveGridLineView::pointOfEvent(const pf::Event& e) const
{
    return convertPoint_fromView(e.locationInWindow, nullptr);
}

void TevKV3LiveGridLineView::moveBy(const pf::Point& delta)
{
    const pf::Rect r = bounds();
    const int n = std::clamp(normal_.divisions, normal_.kMinDivisions, normal_.kMaxDivisions);
    // The distance is converted to a fraction of a cell: in a width of 300 with 3 divisions, 50
    // points are 50 * 3 / 300 = 0.5. Wrapping does not make the grid jump, because its lines
    // repeat with each cell.
    if (r.width() > 0 && moveX_)
        normal_.position.x = wrapped(normal_.position.x + delta.x * n / r.width());
    if (r.height() > 0 && moveY_)
        normal_.position.y = wrapped(normal_.position.y + delta.y * n / r.height());
    setNeedsDisplay();
}

void TevKV3LiveGridLineView::mouseDown(pf::Event& e)
{
    const pf::Point p = pointOfEvent(e);
    // A vertical line moves sideways, a horizontal one up and down, a crossing both ways.
    const auto [vertical, horizontal] = linesAtPoint(p);
    if (!vertical && !horizontal) {
        // Clears a leftover grab, so that the drag and release after this press also go to the
        // base class.
        grab_.reset();
        pf::View::mouseDown(e);
        return;
    }
    // The axes are fixed at the press and hold for the whole drag, even when the pointer later
    // passes over other lines.
    moveX_ = vertical;
    moveY_ = horizontal;
    grab_ = p;
}

bool TevKV3LiveGridLineView::dragTo(const pf::Event& e)
{
    if (!grab_)
        return false;
    const pf::Point p = pointOfEvent(e);
    moveBy(pf::Point(p.x - grab_->x, p.y - grab_->y));
    // The grab point follows the pointer, so each event adds just the distance since the previous
    // one.
    grab_ = p;
    return true;
}

void TevKV3LiveGridLineView::mouseDragged(pf::Event& e)
{
    if (!dragTo(e))
        pf::View::mouseDragged(e);
}

void TevKV3LiveGridLineView::mouseUp(pf::Event& e)
{
    // The release may lie beyond the last drag event, so it moves the grid once more before the
    // position is stored.
    if (!dragTo(e)) {
        pf::View::mouseUp(e);
        return;
    }
    grab_.reset();
    // Storing happens once per drag, here, and not on each movement.
    if (!positionKey_.empty())
        normal_.savePositionToUserDefaults_withKey(pf::UserDefaults::standardUserDefaults(), positionKey_);
}

// Builds the controls by hand. Each menu item carries its value as a tag, the division count or
// the palette index, and applyWindowState and windowState work through these tags, not through
// titles or item order.
TevKV3LiveGridLineStateWindowController::TevKV3LiveGridLineStateWindowController()
{
    auto text = [](const char* id) { return ZRAlertDialogController::localized(id); };
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, 340, 170), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_GRID_SETTING_WINDOW"));
    auto content = window_->contentView();
    auto label = [&](const char* id, double y) {
        auto l = pf::TextField::labelWithString(text(id));
        l->setAlignment(pf::TextAlignment::Right);
        l->setFrame(pf::Rect(10, y + 3, 110, 18));
        content->addSubview(l);
    };
    label("IDGZ_KL3_GRID_DIVISIONS", 128);
    divisions_ = std::make_shared<pf::PopUpButton>(pf::Rect(128, 126, 190, 24));
    for (int n = TevKV3LiveGridLineManager::kMinDivisions; n <= TevKV3LiveGridLineManager::kMaxDivisions; ++n) {
        divisions_->addItemWithTitle(std::to_string(n) + " \u00d7 " + std::to_string(n));
        divisions_->lastItem()->setTag(n);
    }
    content->addSubview(divisions_);
    label("IDGZ_KL3_GRID_COLOR", 94);
    color_ = std::make_shared<pf::PopUpButton>(pf::Rect(128, 92, 190, 24));
    for (int i = 0; i < TevKV3LiveGridLineManager::kColorCount; ++i) {
        color_->addItemWithTitle(text(kColorIDs[i]));
        color_->lastItem()->setTag(i);
    }
    content->addSubview(color_);
    label("IDGZ_KL3_GRID_OPACITY", 60);
    opacity_ = std::make_shared<pf::Slider>(pf::Rect(128, 60, 190, 22));
    // The slider's limits equal the range that loading and windowState clamp the opacity to;
    // change them together.
    opacity_->setMinValue(0.1);
    opacity_->setMaxValue(1.0);
    content->addSubview(opacity_);
    auto ok = std::make_shared<pf::Button>(pf::Rect(224, 14, 96, 28));
    ok->setTitle(text("IDGZ_OK"));
    ok->setKeyEquivalent("\r");
    // The handlers just end the modal loop with a code; runModal turns it into its answer and
    // hides the window.
    ok->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(1); });
    auto cancel = std::make_shared<pf::Button>(pf::Rect(120, 14, 96, 28));
    cancel->setTitle(text("IDGZ_CANCEL"));
    cancel->setHandler([](pf::Control&) { pf::Application::sharedApplication().stopModalWithCode(0); });
    content->addSubview(ok);
    content->addSubview(cancel);
    // Gives the controls the default look, so windowState returns a usable state even if no other
    // state is applied first.
    applyWindowState(TevKV3LiveGridLineState());
}

TevKV3LiveGridLineStateWindowController::~TevKV3LiveGridLineStateWindowController()
{
    if (window_)
        window_->orderOut();
}

void TevKV3LiveGridLineStateWindowController::applyWindowState(const TevKV3LiveGridLineState& state)
{
    divisions_->selectItemWithTag(state.values.divisions);
    color_->selectItemWithTag(state.values.colorIndex);
    opacity_->setDoubleValue(state.values.opacity);
}

// A menu without a selection leaves the default of a fresh state. The position is not shown in the
// window, so the returned state holds its default too.
TevKV3LiveGridLineState TevKV3LiveGridLineStateWindowController::windowState() const
{
    TevKV3LiveGridLineState s;
    if (auto item = divisions_->selectedItem())
        s.values.divisions = int(item->tag());
    if (auto item = color_->selectedItem())
        s.values.colorIndex = int(item->tag());
    s.values.opacity = std::clamp(opacity_->doubleValue(), 0.1, 1.0);
    return s;
}

// The controls keep their values after the window is hidden, so the caller can read windowState
// once this returns 1. A code other than 1 counts as cancel.
int TevKV3LiveGridLineStateWindowController::runModal()
{
    window_->center();
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    return code == 1 ? 1 : 0;
}
