// The parts a function that fills the display area builds its frame from: menu items
// and buttons whose actions stop once the function is retired, skinned views, the
// header with its Back button and the thumbnail-size controls of a control area.
#pragma once

#include "platform/Geometry.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace pf {
class Button;
class MenuItem;
class Object;
class Slider;
class TextField;
class View;
class Window;
} // namespace pf

class TevKV3View;
class ZRPlugin;

class ZRFunctionFrame {
public:
    using Action = std::function<void(pf::Object*)>;

    // Actions run while alive holds true and owner is not retired.
    ZRFunctionFrame(const ZRPlugin& owner, std::weak_ptr<std::atomic<bool>> alive);

    // Titles are localisation IDs; an empty ID gives an empty title.
    std::shared_ptr<pf::MenuItem> item(const std::string& titleID, long tag, Action action) const;
    std::shared_ptr<pf::Button> button(const std::string& titleID, const pf::Rect& frame, Action action) const;
    static std::shared_ptr<TevKV3View> skinned(const pf::Rect& frame, unsigned skinID);

    // The header along the top of root: skinned, the Back button (tag 310) at the left
    // and the title in the skin's text colour, made readable on the header.
    struct Header {
        std::shared_ptr<TevKV3View> view;
        std::shared_ptr<pf::Button> goBack;
        std::shared_ptr<pf::TextField> title;
    };
    Header header(pf::View& root, double height, const std::string& title, Action back) const;

    // Smaller, slider and bigger on the control row of area (buttons 24 high at y 6),
    // rightMargin from its right edge and gap apart; they keep to the right edge. The
    // slider runs from 60 to 640, starts at 160 and calls changed.
    struct ThumbSizeLayout {
        double buttonWidth = 32, sliderWidth = 100, sliderHeight = 18, gap = 4, rightMargin = 4;
    };
    struct ThumbSizeControls {
        std::shared_ptr<pf::Button> smaller, bigger;
        std::shared_ptr<pf::Slider> slider;
    };
    ThumbSizeControls thumbSizeControls(pf::View& area, const ThumbSizeLayout& layout, Action smaller, Action changed,
                                        Action bigger) const;
    // The notice after an upload went to the task queue, centred on from: "Check in Web
    // Browser" or Close. True when the user chose to see the upload tasks.
    static bool askToShowUploadTasks(pf::Window* from);

    // Moves the slider to the thumbnail view's next smaller or bigger size step.
    static void stepSmaller(pf::Slider& slider);
    static void stepBigger(pf::Slider& slider);

private:
    std::function<void(pf::Object*)> guarded(Action action) const;

    const ZRPlugin* owner_;
    std::weak_ptr<std::atomic<bool>> alive_;
};
