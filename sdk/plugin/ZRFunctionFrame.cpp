/*
 * Builds the menu items, buttons, slider and skinned header with which a plug-in fills its display
 * area. An action handed in is wrapped by guarded, so a click passes from the control's handler
 * through a check of the alive flag and of the owner's retirement before the action runs. The
 * object holds a plain pointer to its owner and a weak reference to the flag; the wrappers copy
 * both, so they do not need this object to outlive them.
 */
#include "sdk/plugin/ZRFunctionFrame.h"

#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/thumbnails/TevKV3ThumbSizeSteps.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"

namespace {

// Without a localisation object the ID itself becomes the title, so a control still shows some
// text.
std::string text(const std::string& id)
{
    if (id.empty())
        return {};
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

constexpr double kButtonY = 6, kButtonHeight = 24;

} // namespace

ZRFunctionFrame::ZRFunctionFrame(const ZRPlugin& owner, std::weak_ptr<std::atomic<bool>> alive)
    : owner_(&owner), alive_(std::move(alive))
{
}

std::function<void(pf::Object*)> ZRFunctionFrame::guarded(Action action) const
{
    // The order of the tests matters: owner is a plain pointer that may dangle once the plug-in is
    // gone, so it is read only after the flag could be locked and holds true. An empty action is
    // accepted and does nothing.
    return [owner = owner_, alive = alive_, action = std::move(action)](pf::Object* sender) {
        if (auto a = alive.lock(); a && *a && !owner->isRetired() && action)
            action(sender);
    };
}

std::shared_ptr<pf::MenuItem> ZRFunctionFrame::item(const std::string& titleID, long tag, Action action) const
{
    auto it = pf::MenuItem::itemWithTitle(text(titleID));
    it->setTag(tag);
    // The item is passed on as a pf::Object, so one Action type serves menu items, buttons and
    // sliders alike.
    it->setHandler([run = guarded(std::move(action))](pf::MenuItem& m) { run(&m); });
    return it;
}

std::shared_ptr<pf::Button> ZRFunctionFrame::button(const std::string& titleID, const pf::Rect& frame,
                                                    Action action) const
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setTitle(text(titleID));
    b->setHandler([run = guarded(std::move(action))](pf::Control& c) { run(&c); });
    return b;
}

std::shared_ptr<TevKV3View> ZRFunctionFrame::skinned(const pf::Rect& frame, unsigned skinID)
{
    auto v = std::make_shared<TevKV3View>(frame);
    v->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(skinID));
    return v;
}

ZRFunctionFrame::Header ZRFunctionFrame::header(pf::View& root, double height, const std::string& title,
                                                Action back) const
{
    const double W = root.frame().width(), H = root.frame().height();
    Header h;
    // y grows upwards, so the header's origin is H - height: a root 600 high with a header of 30
    // puts it at y 570. The flexible lower margin keeps it at the top when root is resized.
    h.view = skinned(pf::Rect(0, H - height, W, height), 0x10000075);
    h.view->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    root.addSubview(h.view);
    auto backParent = skinned(pf::Rect(0, 0, 110, height), 0x10000073);
    h.view->addSubview(backParent);
    h.goBack = button("IDGZ_KV2_GO_BACK", pf::Rect(6, 4, 98, 22), std::move(back));
    h.goBack->setTag(310);
    backParent->addSubview(h.goBack);
    h.title = pf::TextField::labelWithString(title);
    // Leaves 120 free on both sides, which centres the label in the header and clears the 110 wide
    // Back area: with W 800 it spans 120 to 680.
    h.title->setFrame(pf::Rect(120, 6, W - 240, 18));
    h.title->setAutoresizingMask(pf::ViewWidthSizable);
    if (auto c = ZRSkin::currentTextColor())
        h.title->setTextColor(ZRSkin::readableTextColor(*c, h.view->colorComposer()->color()));
    h.view->addSubview(h.title);
    return h;
}

ZRFunctionFrame::ThumbSizeControls ZRFunctionFrame::thumbSizeControls(pf::View& area, const ThumbSizeLayout& layout,
                                                                      Action smaller, Action changed,
                                                                      Action bigger) const
{
    ThumbSizeControls c;
    // The row is laid out from the right edge leftwards. With the default layout and an area 500
    // wide, bigger gets x 464, the slider 360 and smaller 324.
    double x = area.frame().width() - layout.rightMargin - layout.buttonWidth;
    // The empty ID gives no title; the sign set next is the same in all languages and bypasses
    // localisation.
    c.bigger = button("", pf::Rect(x, kButtonY, layout.buttonWidth, kButtonHeight), std::move(bigger));
    c.bigger->setTitle("+");
    x -= layout.gap + layout.sliderWidth;
    // Centred on the buttons' height: a slider 18 high gets y 6 + (24 - 18) / 2 = 9.
    c.slider = std::make_shared<pf::Slider>(
        pf::Rect(x, kButtonY + (kButtonHeight - layout.sliderHeight) / 2, layout.sliderWidth, layout.sliderHeight));
    c.slider->setMinValue(60);
    c.slider->setMaxValue(640);
    c.slider->setDoubleValue(160);
    c.slider->setHandler([run = guarded(std::move(changed))](pf::Control& s) { run(&s); });
    x -= layout.gap + layout.buttonWidth;
    c.smaller = button("", pf::Rect(x, kButtonY, layout.buttonWidth, kButtonHeight), std::move(smaller));
    c.smaller->setTitle("\u2212");
    c.smaller->setAutoresizingMask(pf::ViewMinXMargin);
    c.slider->setAutoresizingMask(pf::ViewMinXMargin);
    c.bigger->setAutoresizingMask(pf::ViewMinXMargin);
    area.addSubview(c.smaller);
    area.addSubview(c.slider);
    area.addSubview(c.bigger);
    return c;
}

bool ZRFunctionFrame::askToShowUploadTasks(pf::Window* from)
{
    ZRAlertDialogController a;
    a.setFromWindow(from);
    a.setOKButtonTitle("IDGZ_KL3_CHECK_WEB_BROWSER");
    a.setCancelButtonTitle("IDGZ_CLOSE");
    return a.doAlertWithCancel(text("IDGM_KL3_ADDED_UPLOAD_TASK"));
}

void ZRFunctionFrame::stepSmaller(pf::Slider& slider)
{
    // The next step is worked out from the slider's present value, so no step index has to be kept
    // in line with a slider the user drags.
    slider.setDoubleValue(TevKV3ThumbSizeSteps::smallerThumbSizeThan(slider.doubleValue()));
}

void ZRFunctionFrame::stepBigger(pf::Slider& slider)
{
    slider.setDoubleValue(TevKV3ThumbSizeSteps::biggerThumbSizeThan(slider.doubleValue()));
}
