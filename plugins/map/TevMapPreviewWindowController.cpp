/*
 * Builds two windows in code and runs each as a modal dialog, one for a picture and one for a
 * short guide. The constructors create the window, its content and a button, with titles and text
 * looked up by id. runModal then blocks while the button's handler stops the application's modal
 * loop with code 1, after which the window is hidden and the code is reduced to 1 or 0. The
 * picture has to be handed over before runModal, while the guide is complete once constructed.
 */
#include "plugins/map/TevMapPreviewWindowController.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/rawdevcontrol/KVRawDevView.h"

namespace {

std::string text(const std::string& id)
{
    // Without a localizer the id itself is shown, so a label is not left blank.
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

std::shared_ptr<pf::Button> pushButton(const pf::Rect& r, const std::string& id, std::function<void()> action)
{
    auto b = std::make_shared<pf::Button>(r, pf::ButtonType::MomentaryPushIn);
    b->setTitle(text(id));
    // The callers' actions capture their controller, so a button must not be clicked after that
    // controller is destroyed.
    b->setHandler([action = std::move(action)](pf::Control&) { action(); });
    return b;
}

} // namespace

// --- Preview ---

TevMapPreviewWindowController::TevMapPreviewWindowController()
{
    constexpr double W = 680, H = 560;
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, W, H), pf::TitledWindowMask | pf::ResizableWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_KL3_MAP_PREVIEW"));
    const auto content = window_->contentView();
    // The view starts above a 48-point strip kept for the button: 560 - 48 leaves it 512 points
    // high.
    view_ = std::make_shared<KVRawDevView>(pf::Rect(0, 48, W, H - 48));
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    view_->setViewMode(4);
    // When there is no information object or no colour for the stored index, the view keeps its
    // own background.
    if (auto* info = ZRInformation::getInformationObject())
        if (auto c = info->getThumbViewBackColorByIndex(long(defaults().integerForKey("zrUDOptionThumbViewBackColorIndexKey"))))
            view_->setLowDrawBackColor(*c);
    view_->setSupportRetinaDisplay(defaults().boolForKey("TevUDSupportRetinaDisplay"));
    content->addSubview(view_);
    auto close = pushButton(pf::Rect(W - 112, 10, 100, 28), "IDGZ_CLOSE", [this] { this->close(); });
    // The flexible left margin keeps the button 12 points from the right edge (680 - 568 - 100) as
    // the window widens.
    close->setAutoresizingMask(pf::ViewMinXMargin);
    content->addSubview(close);
    window_->center();
}

TevMapPreviewWindowController::~TevMapPreviewWindowController()
{
    if (window_) window_->orderOut();
}

void TevMapPreviewWindowController::setImage(const ZRBitmapRef& image) { view_->setTevImage(image); }

// This only stops the modal loop; runModal hides the window once the loop has returned.
void TevMapPreviewWindowController::close() { pf::Application::sharedApplication().stopModalWithCode(1); }

std::int64_t TevMapPreviewWindowController::runModal()
{
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    // Any code other than 1 is reported as 0, so callers see just two results.
    return code == 1 ? 1 : 0;
}

// --- Guide ---

std::string TevMapPluginGuideWindowController::imageNameForSkinDesign(const std::string& design)
{
    // The match is exact, so an unset or unknown design gets the white-named image.
    return design == "tsb2" ? "Map_BK.png" : "Map_WT.png";
}

TevMapPluginGuideWindowController::TevMapPluginGuideWindowController(const std::string& resourcePath)
{
    constexpr double W = 520, H = 420;
    window_ = pf::Window::windowWithContentRect(pf::Rect(0, 0, W, H), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDGZ_MAP"));
    const auto content = window_->contentView();
    // With "/res" and design "tsb2" this gives "/res/Map_BK.png". The path is kept even if loading
    // fails, in which case the image view stays empty and the guide still opens.
    imagePath_ = resourcePath + "/" + imageNameForSkinDesign(defaults().stringForKey("TevUDSkinDesign"));
    image_ = std::make_shared<pf::ImageView>(pf::Rect(80, 196, 360, 200));
    if (auto img = pf::Image::imageWithContentsOfFile(imagePath_)) image_->setImage(img);
    content->addSubview(image_);
    // Three paragraphs, wrapped to the window's width.
    message_ = std::make_shared<pf::TextView>(pf::Rect(24, 56, W - 48, 128));
    // The text box spans 56 to 184 in height, between the button's top at 40 and the image's
    // bottom at 196. Longer translations have to fit its 128 points, as there is no scrolling.
    message_->setEditable(false);
    message_->setSelectable(false);
    message_->setDrawsBackground(false);
    // The three paragraphs fit: a read-only text without scroll bars.
    message_->setHasVerticalScroller(false);
    message_->setHasHorizontalScroller(false);
    message_->setString(text("IDGM_KL3_ADD_TO_REGISTER_AREA") + "\n" + text("IDGM_KL3_MAP_LIMIT_PIN_AND_LOG") + "\n" +
                        text("IDGM_KL3_SAFARI50_SHOULD_BE_INSTALLED"));
    content->addSubview(message_);
    content->addSubview(pushButton(pf::Rect(W - 120, 12, 100, 28), "IDGZ_OK", [this] { ok(); }));
    window_->center();
}

TevMapPluginGuideWindowController::~TevMapPluginGuideWindowController()
{
    if (window_) window_->orderOut();
}

void TevMapPluginGuideWindowController::ok() { pf::Application::sharedApplication().stopModalWithCode(1); }

std::int64_t TevMapPluginGuideWindowController::runModal()
{
    const pf::ModalResponse code = pf::Application::sharedApplication().runModalForWindow(*window_);
    // The window is hidden here because ok() ends the loop without touching it.
    window_->orderOut();
    return code == 1 ? 1 : 0;
}
