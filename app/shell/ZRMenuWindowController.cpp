/*
 * Builds the start menu in code and passes its choices to the application delegate. loadWindow
 * creates the window and all four pages with text identifiers as titles; windowDidLoad then
 * localises them, shows the main page and decides which buttons are enabled, so it relies on
 * everything loadWindow made. After that, showPage swaps the pages inside one parent view and
 * keeps the help topic in step. A button carries either a tag, which buttonAction sends on, or a
 * handler method of its own.
 */
#include "app/shell/ZRMenuWindowController.h"

#include "app/shell/ZRAppController.h"
#include "app/shell/ZRDrawView.h"
#include "app/shell/ZRPluginModel.h"
#include "platform/UserDefaults.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/update/ZRUpdate.h"

namespace {

std::string localized(const char* id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// The y axis points up. The page area reaches from 350 - 250 = 100 to 350, which leaves the strip
// below it for the check box (56 to 80) and the bottom buttons.
constexpr double kWidth = 560, kHeight = 440, kPageTop = 350, kPageHeight = 250;
constexpr const char* kDispMainMenuKey = "zrUDOptionDispMainMenuKey";
constexpr long kSoftwareUpdateTag = 30, kFirmwareUpdateTag = 31;

// Tags of the delegate that open something other than a function of the registry.
bool isFunctionTag(long tag) { return tag != 100 && tag != kSoftwareUpdateTag && tag != kFirmwareUpdateTag; }

} // namespace

ZRMenuWindowController::ZRMenuWindowController(ZRAppController& delegate)
    : WindowController(std::string(kWindowIdentifier)), delegate_(delegate)
{
}

ZRMenuWindowController::~ZRMenuWindowController()
{
    // Reports the closing only if windowShouldClose has not done so already, so the delegate hears
    // of it once.
    if (!toldClosed_)
        delegate_.menuWindowDidClose();
}

// Stacks the rows from the top, 40 apart: y is 210, 170, 130, 90, 50 and 10, so six rows just fit.
// The Back button takes 4 to 32, so a page that has one holds at most five rows before they
// overlap.
std::shared_ptr<pf::View> ZRMenuWindowController::makePage(const std::vector<Row>& rows, bool withBack)
{
    auto page = std::make_shared<pf::View>(pf::Rect(0, 0, kWidth - 40, kPageHeight));
    double y = kPageHeight - 40;
    for (const Row& r : rows) {
        auto b = std::make_shared<pf::Button>(pf::Rect(60, y, kWidth - 160, 32));
        b->setTitle(r.title);
        b->setTag(r.tag);
        // A row without an action of its own goes by its tag.
        auto action = r.action ? r.action : &ZRMenuWindowController::buttonAction;
        // The handler keeps a raw pointer to its own button. A shared_ptr here would make the
        // button own itself through its handler, and it would never be freed.
        b->setHandler([this, action, raw = b.get()](pf::Control&) { (this->*action)(raw); });
        page->addSubview(b);
        y -= 40;
    }
    if (withBack) {
        auto back = std::make_shared<pf::Button>(pf::Rect(60, 4, 120, 28));
        back->setTitle("IDGZ_KL3_SM_BACK");
        back->setHandler([this, raw = back.get()](pf::Control&) { doBackMainMenu(raw); });
        page->addSubview(back);
    }
    return page;
}

pf::WindowRef ZRMenuWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, kHeight), pf::TitledWindowMask | pf::ClosableWindowMask);
    w->setIdentifier(kWindowIdentifier);
    w->setTitle("IDGZ_KL3_SM_TITLE");
    // Makes this controller the window's delegate, which is what brings windowShouldClose here.
    w->setDelegate(this);
    auto* content = w->contentView().get();
    headerText_ = pf::TextField::labelWithString(TevApplicationName);
    headerText_->setFrame(pf::Rect(20, kHeight - 50, 270, 30));
    headerText_->setFont(pf::Font::boldSystemFontOfSize(18));
    content->addSubview(headerText_);
    versionText_ = pf::TextField::labelWithString("");
    versionText_->setFrame(pf::Rect(20, kHeight - 76, 270, 20));
    content->addSubview(versionText_);
    // The two updates, each a label beside its button.
    auto updateRow = [&](double y, long tag, std::shared_ptr<pf::TextField>& text, std::shared_ptr<pf::Button>& button) {
        text = pf::TextField::labelWithString("");
        text->setFrame(pf::Rect(300, y + 6, 156, 20));
        content->addSubview(text);
        button = std::make_shared<pf::Button>(pf::Rect(460, y + 2, 80, 28));
        button->setTitle("IDGZ_KL3_SM_UPDATE");
        button->setTag(tag);
        button->setHandler([this, raw = button.get()](pf::Control&) { buttonAction(raw); });
        content->addSubview(button);
    };
    updateRow(kHeight - 44, kSoftwareUpdateTag, updateSoftwareText_, updateSoftwareButton_);
    updateRow(kHeight - 80, kFirmwareUpdateTag, updateCameraText_, updateCameraButton_);

    // The header's rule.
    content->addSubview(std::make_shared<ZRDrawView>(pf::Rect(20, kHeight - 86, kWidth - 40, 4)));

    // Holds one page at a time; the other pages stay alive through their members while they are
    // out of the window.
    parentView_ = std::make_shared<pf::View>(pf::Rect(20, kPageTop - kPageHeight, kWidth - 40, kPageHeight));
    content->addSubview(parentView_);
    // Rows with tag 0 open a sub-page or the preferences through their action; the others give a
    // tag to buttonAction.
    mainView_ = makePage({{3, "IDGZ_KL3_SM_BROWSE", nullptr},
                          {0, "IDGZ_KL3_SM_CREATE_SHARE", &ZRMenuWindowController::doFun},
                          {0, "IDGZ_KL3_SM_GET_PICTURES", &ZRMenuWindowController::doGet},
                          {0, "IDGZ_KL3_SM_PRINT", &ZRMenuWindowController::doPrint},
                          {0, "IDGZ_PREFERENCES", &ZRMenuWindowController::doPreference},
                          {100, "IDGZ_KL3_MENU_QUIT", nullptr}},
                         false);
    funView_ = makePage({{10, "IDGZ_EMAIL", nullptr}}, true);
    getView_ = makePage({{1, "IDGZ_KL3_SM_IMPORT_CAMERA", nullptr}, {2, "IDGZ_KL3_SM_IMPORT_CARD", nullptr}}, true);
    printView_ = makePage({{4, "IDGZ_KL3_SM_PRINT_PHOTO", nullptr},
                           {5, "IDGZ_KL3_SM_PRINT_INDEX", nullptr},
                           {9, "IDGZ_KL3_SM_PRINT_CONTACT", nullptr}},
                          true);

    // Notes which main-page button leads to which sub-page. It has to happen here, while the
    // titles are still identifiers: windowDidLoad replaces them with localised text and these
    // comparisons would no longer match.
    for (const auto& sub : mainView_->subviews())
        if (auto* b = dynamic_cast<pf::Button*>(sub.get())) {
            if (b->title() == "IDGZ_KL3_SM_CREATE_SHARE")
                openers_.push_back({b, funView_});
            else if (b->title() == "IDGZ_KL3_SM_GET_PICTURES")
                openers_.push_back({b, getView_});
            else if (b->title() == "IDGZ_KL3_SM_PRINT")
                openers_.push_back({b, printView_});
        }

    hideMenuCheck_ = std::make_shared<pf::Button>(pf::Rect(20, 56, kWidth - 200, 24), pf::ButtonType::Switch);
    hideMenuCheck_->setTitle("IDGZ_KL3_SM_DONT_SHOW_AGAIN");
    hideMenuCheck_->setHandler([this](pf::Control&) {
        // Ticked: the start menu is not to be shown.
        delegate_.userDefaults().setInteger_forKey(hideMenuCheck_->state() == 1 ? 0 : 1, kDispMainMenuKey);
    });
    content->addSubview(hideMenuCheck_);
    auto home = std::make_shared<pf::Button>(pf::Rect(20, 16, 200, 28));
    home->setTitle("IDGZ_KL3_TEVARNE_HOME_PAGE");
    home->setHandler([this, raw = home.get()](pf::Control&) { goHP(raw); });
    content->addSubview(home);
    // The help button shows a question mark; its topic follows the page.
    helpButton_ = std::make_shared<pf::Button>(pf::Rect(kWidth - 52, 16, 32, 28));
    helpButton_->setTitle("?");
    // The topic is not fixed here; doMenuHelp reads helpTopic_ at the moment of the click.
    helpButton_->setHandler([this, raw = helpButton_.get()](pf::Control&) { doMenuHelp(raw); });
    content->addSubview(helpButton_);
    return w;
}

void ZRMenuWindowController::windowDidLoad()
{
    pf::Window* w = window();
    ZRLocalize* loc = ZRLocalize::getLocalizeObject();
    // The pages are not in the window yet, so localising the window does not reach them and each
    // needs its own pass.
    for (const auto& page : {mainView_, funView_, getView_, printView_})
        loc->localizeObjectsRelativeTo(page.get());
    loc->localizeObjectsRelativeTo(w);
    // Set once more after localising, so that the question mark stands whatever that pass did with
    // the title.
    helpButton_->setTitle("?");
    helpButton_->setToolTip(localized("IDGZ_HELP"));
    // The first page is put in directly, with shownPage_ and the topic set by hand to the values
    // showPage would leave.
    parentView_->addSubview(mainView_);
    shownPage_ = mainView_;
    helpTopic_ = "IDH_MAIN_MENU2";
    ZRInformation* info = ZRInformation::getInformationObject();
    versionText_->setStringValue(ZRFormatString(localized("IDGZ_ABOUT_VERSION"), {info ? info->getVersion() : std::string()}));
    const pf::Value stored = delegate_.userDefaults().objectForKey(kDispMainMenuKey);
    // The preference says "show the menu" while the box says "do not show", so the value is turned
    // round: a stored 0 ticks the box and 1 clears it. Nothing stored, or a value that is no
    // number, leaves it clear.
    setMenuHideCheck(stored.isNil() ? 0 : (stored.toInteger().value_or(1) == 0 ? 1 : 0));
    // Must come before the loop over openers_ below, which reads the enabled states set here.
    for (const auto& page : {mainView_, funView_, getView_, printView_})
        enableFunctionButtons(*page);
    updateSoftwareText_->setStringValue(loc->getLocalizedStringWithReplaceEscape("IDGZ_ZR5_SOFTWARE_UPDATE_2LINE"));
    updateCameraText_->setStringValue(loc->getLocalizedStringWithReplaceEscape(
        info && info->getDestinationArea() == 3 ? "IDGZ_ZR5_UPDATE_FIRM_AND_LANG_2LINE" : "IDGZ_ZR5_FIRMWARE_UPDATE_2LINE"));
    updateSoftwareButton_->setToolTip(localized("IDGM_ZR5_UPDATE_LATEST_SOFT"));
    updateCameraButton_->setToolTip(localized("IDGM_ZR5_UPDATE_LATEST_FIRM_AND_LANG"));
    // Without an update address there is nothing to look for.
    updateSoftwareButton_->setEnabled(ZRUpdate::isConfigured(delegate_.userDefaults()));
    // A sub-page without one function of this build is not offered.
    for (const auto& [opener, page] : openers_) {
        // Buttons with tag 0 do not count, as they stand for no function. Example: both rows of
        // the getting-pictures page, tags 1 and 2, depend on plug-in type 1; without that plug-in
        // both are disabled, and so is the main-page button leading there.
        bool any = false;
        for (const auto& sub : page->subviews())
            if (auto* b = dynamic_cast<pf::Button*>(sub.get()); b && b->tag() != 0 && b->isEnabled())
                any = true;
        opener->setEnabled(any);
    }
    w->center();
}

void ZRMenuWindowController::enableFunctionButtons(pf::View& page)
{
    // Looked up on each call and may be null; then the browse button is the one function button
    // left enabled.
    auto model = delegate_.getZRPluginModel();
    for (const auto& sub : page.subviews()) {
        auto* b = dynamic_cast<pf::Button*>(sub.get());
        // Quit, the two update buttons and buttons without a tag need no plug-in and keep their
        // state.
        if (!b || b->tag() == 0 || !isFunctionTag(b->tag()))
            continue;
        // Tag 3 is the browse function, always there; import is type 1.
        const std::int32_t type = b->tag() == 2 ? 1 : std::int32_t(b->tag());
        b->setEnabled(type == 3 || (model && model->getPluginBundleByType(type)));
    }
}

std::optional<bool> ZRMenuWindowController::windowShouldClose(pf::Window&)
{
    // Set before the delegate is told, because the delegate may drop this controller in response;
    // the destructor then stays silent. For the same reason no member is used after the call.
    toldClosed_ = true;
    delegate_.menuWindowDidClose();
    return true;
}

void ZRMenuWindowController::buttonAction(pf::Object* sender)
{
    auto* view = dynamic_cast<pf::View*>(sender);
    // A sender that is null or not a view counts as tag 0 and is ignored.
    const long tag = view ? view->tag() : 0;
    if (tag == 0)
        return;
    if (tag == kSoftwareUpdateTag)
        return doDownloadUpdater(sender);
    if (tag == kFirmwareUpdateTag)
        return doDownloadFirmware(sender);
    // Passes the state of the check box along with the tag, 0 while there is no check box yet.
    delegate_.menuWindowButtonAction_doHide(std::int32_t(tag), hideMenuCheck_ ? hideMenuCheck_->state() : 0);
}

void ZRMenuWindowController::doPreference(pf::Object* sender) { delegate_.doOption(sender); }

// The manual update of the browse window: its check, download and installation.
void ZRMenuWindowController::doDownloadUpdater(pf::Object* sender) { delegate_.doDownloadUpdater(sender); }

void ZRMenuWindowController::doDownloadFirmware(pf::Object* sender) { delegate_.doFirmUpdate(sender); }

void ZRMenuWindowController::goHP(pf::Object* sender) { delegate_.goHP(sender); }

void ZRMenuWindowController::showPage(const std::shared_ptr<pf::View>& page, const char* topic)
{
    helpTopic_ = topic;
    // The old page leaves before the new one enters, so two pages never lie over each other in the
    // parent view. Removing it does not destroy it, since the page members still own it.
    if (shownPage_)
        shownPage_->removeFromSuperview();
    parentView_->addSubview(page);
    shownPage_ = page;
}

void ZRMenuWindowController::doFun(pf::Object*) { showPage(funView_, "IDH_CREATE_SHARE_MENU"); }
void ZRMenuWindowController::doGet(pf::Object*) { showPage(getView_, "IDH_TRANSFER_METHOD"); }
void ZRMenuWindowController::doPrint(pf::Object*) { showPage(printView_, "IDH_PRINTMENU"); }

void ZRMenuWindowController::doBackMainMenu(pf::Object*)
{
    // Already there: the page is not taken out and put back for nothing.
    if (shownPage_ == mainView_)
        return;
    showPage(mainView_, "IDH_MAIN_MENU2");
}

void ZRMenuWindowController::doMenuHelp(pf::Object*) { delegate_.openHelpTopic(helpTopic_); }

void ZRMenuWindowController::setMenuHideCheck(int value)
{
    // Does nothing before loadWindow has made the check box.
    if (hideMenuCheck_)
        hideMenuCheck_->setState(value);
}

// Looks at the page's direct subviews and answers the first button with this tag, or nullptr for a
// null page or no match. The page goes on owning the button, so the pointer is good only while the
// page lives.
pf::Button* ZRMenuWindowController::buttonWithTag(const std::shared_ptr<pf::View>& page, long tag) const
{
    if (!page)
        return nullptr;
    for (const auto& sub : page->subviews())
        if (auto* b = dynamic_cast<pf::Button*>(sub.get()); b && b->tag() == tag)
            return b;
    return nullptr;
}
