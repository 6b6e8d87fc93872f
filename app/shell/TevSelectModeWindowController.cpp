/*
 * Runs a two-page setup guide inside a modal session and stores its choices in the user defaults
 * of the application controller. Page 1 offers settings picked from the installed applications,
 * the custom page, or a start with the defaults; page 2 holds radio buttons for photo management
 * and design and a check box for the pro functions. loadWindow builds both pages, then
 * windowDidLoad localises them and preselects page 2. Radio choices are stored and applied at
 * once, the check box only on OK. The buttons that finish the guide migrate old data first and
 * then call close, which notifies the observers and stops the modal session.
 */
#include "app/shell/TevSelectModeWindowController.h"

#include "app/shell/ZRAppController.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/Font.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/shellparts/TevAppSearch.h"

namespace {

std::string localized(const std::string& id) { return ZRLocalize::getLocalizeObject()->getLocalizedString(id); }

// A button that tells when the mouse enters and leaves it (the page-1 hints).
class HintButton : public pf::Button {
public:
    using Button::Button;
    // Gets true on entering and false on leaving; while it is empty, both events are ignored.
    std::function<void(bool)> onHover;
    void mouseEntered(pf::Event&) override
    {
        if (onHover)
            onHover(true);
    }
    void mouseExited(pf::Event&) override
    {
        if (onHover)
            onHover(false);
    }
};

std::shared_ptr<pf::ImageView> imageView(const pf::Rect& frame, const char* name)
{
    auto v = std::make_shared<pf::ImageView>(frame);
    v->setImage(pf::Image::imageNamed(name));
    return v;
}

std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& text = {})
{
    auto t = pf::TextField::labelWithString(text);
    t->setFrame(frame);
    return t;
}

// Returns a plain Button pointer, but the object is always a HintButton; the static_casts in
// loadWindow depend on that. The title is a string ID until windowDidLoad localises the views.
std::shared_ptr<pf::Button> pushButton(const pf::Rect& frame, const char* titleID, std::function<void()> action)
{
    auto b = std::make_shared<HintButton>(frame);
    b->setTitle(titleID);
    b->setHandler([action](pf::Control&) { action(); });
    return b;
}

// Thumbnail and status bar options that writeDisplayGroup switches on together. The simple profile
// does not touch them, so values stored earlier survive it.
const char* const kDisplayGroup[] = {"zrUDOptionDispFileNameInThumbViewKey", "zrUDOptionDispDateInThumbViewKey",
                                     "zrUDOptionDispColorMarkAndRotateButtonKey", "TevUDVisibleColorMarksInControlArea",
                                     "zrUDOptionDispShowToolTipInThumbViewKey", "zrUDBrowsStatusBarKey"};

constexpr double kWidth = 600, kHeight = 380;

} // namespace

// Supplies the real probes. Each one searches anew whenever it is called, not at construction, and
// a non-empty search result counts as installed.
TevSelectModeWindowController::TevSelectModeWindowController(ZRAppController& controller)
    : TevSelectModeWindowController(controller,
                                    InstalledApps {[] { return !TevAppSearch::searchKA2().empty(); },
                                                   [] { return !TevAppSearch::searchKL2().empty(); },
                                                   [] { return !TevAppSearch::searchKV2().empty(); },
                                                   [] { return !TevAppSearch::searchPhotoShop().empty(); }})
{
}

// Takes the probes from outside, so the choice of settings can be driven without the real
// searches. A probe may be left empty: each use tests it before the call and treats an empty one
// as not installed.
TevSelectModeWindowController::TevSelectModeWindowController(ZRAppController& controller, InstalledApps apps)
    : WindowController(std::string("SelectModeWindow"))
    , controller_(controller)
    , apps_(std::move(apps))
{
}

// Builds both pages at full window size, since they take turns in the same place. Only page 1 is
// put into the window here; windowDidLoad adds page 2. Titles are string IDs at this point, so
// nothing here may depend on the width of a text.
pf::WindowRef TevSelectModeWindowController::loadWindow()
{
    auto w = pf::Window::windowWithContentRect(pf::Rect(0, 0, kWidth, kHeight),
                                               pf::TitledWindowMask | pf::ClosableWindowMask);
    w->setIdentifier("SelectModeWindow");
    w->setTitle("IDGZ_KL3_SETUP_TITLE");
    const pf::Rect all(0, 0, kWidth, kHeight);

    page1BackView_ = std::make_shared<pf::View>(all);
    page1Background_ = imageView(all, "Setup_BKG.png");
    page1BackView_->addSubview(page1Background_);
    auto title = label(pf::Rect(40, 300, 520, 40), "IDGZ_KL3_SETUP_WELCOME");
    title->setFont(pf::Font::boldSystemFontOfSize(20));
    title->setAlignment(pf::TextAlignment::Center);
    page1BackView_->addSubview(title);
    autoButton_ = pushButton(pf::Rect(90, 190, 200, 64), "IDGZ_KL3_AUTO_SETTING", [this] { automaticSetting(nullptr); });
    customButton_ = pushButton(pf::Rect(310, 190, 200, 64), "IDGZ_KL3_CUSTOM_SETTING", [this] { customSetting(nullptr); });
    // The cast is valid because pushButton made the object. Entering the automatic button shows
    // the recommendation, entering the custom one shows its own hint, and leaving either empties
    // the message.
    static_cast<HintButton*>(autoButton_.get())->onHover = [this](bool in) { in ? showHint(true) : clearHint(); };
    static_cast<HintButton*>(customButton_.get())->onHover = [this](bool in) { in ? showHint(false) : clearHint(); };
    page1Message_ = std::make_shared<ZRShellTextView>(pf::Rect(40, 120, 520, 48));
    page1Message_->setAlignment(pf::TextAlignment::Center);
    // Writes no settings itself, so the skin and management type that windowDidLoad stored with
    // its preselection remain in force.
    launchKL3Button_ = pushButton(pf::Rect(380, 20, 200, 28), "IDGZ_KL3_START_WITH_DEFAULTS", [this] {
        migrateDataFromOldApps();
        close(nullptr);
    });
    for (const auto& v : {std::static_pointer_cast<pf::View>(autoButton_), std::static_pointer_cast<pf::View>(customButton_),
                          std::static_pointer_cast<pf::View>(page1Message_),
                          std::static_pointer_cast<pf::View>(launchKL3Button_)})
        page1BackView_->addSubview(v);

    page2BackView_ = std::make_shared<pf::View>(all);
    page2BackView_->addSubview(imageView(all, "Setup_BKG.png"));
    page2BackView_->addSubview(label(pf::Rect(30, 350, 300, 20), "IDGZ_KL3_SETUP_MANAGEMENT"));
    managementTypeMatrix_ = std::make_shared<pf::Matrix>(pf::Rect(30, 290, 260, 50), pf::MatrixMode::Radio,
                                                         pf::ButtonType::Radio, 2, 1);
    managementTypeMatrix_->setCellSize(pf::Size(260, 24));
    // The management tags are more than row markers: 1 (by folder) and 2 (in library) are stored
    // as TevUDManagementType and also passed on as the source list tab. Changing them changes
    // stored settings.
    managementTypeMatrix_->cellAtRow_column(0, 0)->setTag(1);
    managementTypeMatrix_->cellAtRow_column(0, 0)->setTitle("IDGZ_KL3_MANAGE_BY_FOLDER");
    managementTypeMatrix_->cellAtRow_column(1, 0)->setTag(2);
    managementTypeMatrix_->cellAtRow_column(1, 0)->setTitle("IDGZ_KL3_MANAGE_IN_LIBRARY");
    managementTypeMatrix_->setHandler([this](pf::Control&) { changeManagementType(managementTypeMatrix_.get()); });
    page2BackView_->addSubview(managementTypeMatrix_);
    folderImageView_ = imageView(pf::Rect(320, 264, 120, 80), "Setup_Folder.png");
    libraryImageView_ = imageView(pf::Rect(450, 264, 120, 80), "Setup_Library.png");
    page2BackView_->addSubview(folderImageView_);
    page2BackView_->addSubview(libraryImageView_);
    managementTypeMessage_ = std::make_shared<ZRShellTextView>(pf::Rect(30, 222, 540, 36));
    managementTypeMessage_->setFont(pf::Font::systemFontOfSize(11));
    page2BackView_->addSubview(managementTypeMessage_);

    page2BackView_->addSubview(label(pf::Rect(30, 196, 280, 20), "IDGZ_KL3_SETUP_DESIGN"));
    skinDesignMatrix_ = std::make_shared<pf::Matrix>(pf::Rect(30, 144, 260, 50), pf::MatrixMode::Radio,
                                                     pf::ButtonType::Radio, 2, 1);
    skinDesignMatrix_->setCellSize(pf::Size(260, 24));
    // Design tags start at 0, unlike the management tags: 0 stands for the skin "tsb" and 1 for
    // "tsb2", as changeDesign and closeCustom map them.
    skinDesignMatrix_->cellAtRow_column(0, 0)->setTag(0);
    skinDesignMatrix_->cellAtRow_column(0, 0)->setTitle("IDGZ_KL3_DESIGN_LIGHT");
    skinDesignMatrix_->cellAtRow_column(1, 0)->setTag(1);
    skinDesignMatrix_->cellAtRow_column(1, 0)->setTitle("IDGZ_KL3_DESIGN_DARK");
    skinDesignMatrix_->setHandler([this](pf::Control&) { changeDesign(skinDesignMatrix_.get()); });
    page2BackView_->addSubview(skinDesignMatrix_);
    whiteImageView_ = imageView(pf::Rect(320, 118, 120, 80), "Setup_White.png");
    blackImageView_ = imageView(pf::Rect(450, 118, 120, 80), "Setup_Black.png");
    page2BackView_->addSubview(whiteImageView_);
    page2BackView_->addSubview(blackImageView_);

    useProFunctionCheck_ = std::make_shared<pf::Button>(pf::Rect(30, 80, 260, 24), pf::ButtonType::Switch);
    useProFunctionCheck_->setTitle("IDGZ_KL3_USE_PRO_FUNCTION");
    page2BackView_->addSubview(useProFunctionCheck_);
    // Lies over the title area of the check box, 22 points to the right of its left edge, and
    // takes over the title when initControls finds it too long for the button.
    useProFunctionCheckField_ = std::make_shared<ZRShellTextView>(pf::Rect(52, 58, 238, 44));
    useProFunctionCheckField_->setFont(pf::Font::systemFontOfSize(11));
    page2BackView_->addSubview(useProFunctionCheckField_);
    proImageView1_ = imageView(pf::Rect(320, 20, 120, 80), "Setup_Pro1.png");
    proImageView2_ = imageView(pf::Rect(450, 20, 120, 80), "Setup_Pro2.png");
    page2BackView_->addSubview(proImageView1_);
    page2BackView_->addSubview(proImageView2_);
    backButton_ = pushButton(pf::Rect(30, 10, 100, 28), "IDGZ_KL3_BACK", [this] { back(nullptr); });
    okButton_ = pushButton(pf::Rect(150, 10, 140, 28), "IDGZ_OK", [this] { closeCustom(nullptr); });
    page2BackView_->addSubview(backButton_);
    page2BackView_->addSubview(okButton_);

    w->contentView()->addSubview(page1BackView_);
    return w;
}

// The order matters: texts are localised before initControls measures one of them, and page 2 must
// be localised by its own call as long as it is outside the window. Page 2 is then added hidden,
// so the guide opens on page 1.
void TevSelectModeWindowController::windowDidLoad()
{
    pf::Window* w = window();
    w->center();
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(w);
    // Page 2 is not in the window yet: localised on its own.
    ZRLocalize::getLocalizeObject()->localizeObjectsRelativeTo(page2BackView_.get());
    w->contentView()->addSubview(page2BackView_);
    page2BackView_->setFrameOrigin(pf::Point(0, 0));
    page2BackView_->setHidden(true);
    adjustManagementTypeMessage();
    // Not just a preselection: it runs the radio handlers, so skin and management type are stored
    // and applied before the user has chosen anything.
    changeDefaultSettingOfCustomWithInstalledApps();
    initControls();
}

// Moves a check box title wider than kMaxCheckTitleWidth into the separate text view, which has
// room for more than one line, and otherwise hides that view. Meant to run once after localising,
// because a second run would take the blank title for the text.
void TevSelectModeWindowController::initControls()
{
    const pf::Font font = useProFunctionCheck_->font();
    const std::string text = useProFunctionCheck_->title();
    if (font.widthOfString(text) > kMaxCheckTitleWidth) {
        // Blanks rather than an empty title keep the button a title of some width under the text
        // view.
        useProFunctionCheck_->setTitle(std::string(13, ' '));
        useProFunctionCheckField_->setStringValue(text);
        useProFunctionCheckField_->setHidden(false);
    } else {
        useProFunctionCheckField_->setHidden(true);
    }
}

void TevSelectModeWindowController::showHint(bool recommended)
{
    // Looked up on every call, since the localising in windowDidLoad has already run and would not
    // translate an ID set here.
    page1Message_->setStringValue(localized(recommended ? "IDGZ_KL3_RECOMMEND_SETTING" : "IDGZ_KL3_USE_CUSTOM_SETTING"));
}

void TevSelectModeWindowController::clearHint() { page1Message_->setStringValue(""); }

void TevSelectModeWindowController::customSetting(pf::Object*)
{
    // Called for its effect, not its result: the page pointers are set in loadWindow, so the
    // window has to be loaded before they are used.
    window();
    page1BackView_->setHidden(true);
    page2BackView_->setHidden(false);
}

// Only swaps the pages. Skin and management type chosen on page 2 were already stored by their
// handlers and are not taken back.
void TevSelectModeWindowController::back(pf::Object*)
{
    window();
    page2BackView_->setHidden(true);
    page1BackView_->setHidden(false);
}

// Shows the explanation of the selected management type. With a tag other than 1 or 2, or without
// a localised string for the ID, the previous message stays.
void TevSelectModeWindowController::adjustManagementTypeMessage()
{
    const long tag = managementTypeMatrix_->selectedTag();
    const char* id = tag == 1 ? "IDGZ_KL3_MANAGED_BY_THE_FOLDER" : tag == 2 ? "IDGZ_KL3_MANAGE_YOUR_PHOTOS_AUTOMATICALLY" : nullptr;
    if (!id || !ZRLocalize::getLocalizeObject()->hasLocalizedString(id))
        return;
    managementTypeMessage_->setStringValue(localized(id));
}

void TevSelectModeWindowController::selectSourceListTab(int tab)
{
    // The browse window may not exist while the guide runs; then no tab is switched, and the
    // stored management type is all that remains of the choice.
    if (auto browse = controller_.browseWindowController())
        browse->setSourceListSelectedTab(tab);
}

// Ignores its sender and reads the matrix, so it serves both as the radio handler and as a direct
// call with nullptr. The choice takes effect at once: it is stored, and the tab with the same
// number as the tag is selected.
void TevSelectModeWindowController::changeManagementType(pf::Object*)
{
    adjustManagementTypeMessage();
    const long tag = managementTypeMatrix_->selectedTag();
    if (tag != 1 && tag != 2)
        return;
    controller_.userDefaults().setObject_forKey(pf::Value(tag), "TevUDManagementType");
    controller_.userDefaults().synchronize();
    selectSourceListTab(int(tag));
}

// Stores the name before switching, so code that reads the default during the skin change already
// finds the new value.
void TevSelectModeWindowController::setSkinDesign(const std::string& name)
{
    controller_.userDefaults().setObject_forKey(pf::Value(name), "TevUDSkinDesign");
    controller_.userDefaults().synchronize();
    controller_.skinChangeTo(name);
}

// Stores and shows the skin as soon as a radio button is chosen, without waiting for OK; a tag
// other than 0 or 1 changes nothing.
void TevSelectModeWindowController::changeDesign(pf::Object*)
{
    const long tag = skinDesignMatrix_->selectedTag();
    if (tag != 0 && tag != 1)
        return;
    setSkinDesign(tag == 0 ? "tsb" : "tsb2");
}

// Presets page 2 from the probes. With only hasPhotoShop true, the design tag becomes 1, the check
// box is on and the management tag is 1, so "tsb2" and 1 are stored. With only hasKV2 true the
// result is 0, off and 2, because that probe is not asked here.
void TevSelectModeWindowController::changeDefaultSettingOfCustomWithInstalledApps()
{
    // Evaluation stops at the first hit, which spares the remaining searches.
    const bool pro = (apps_.hasKA2 && apps_.hasKA2()) || (apps_.hasKL2 && apps_.hasKL2()) ||
                     (apps_.hasPhotoShop && apps_.hasPhotoShop());
    skinDesignMatrix_->selectCellWithTag(pro ? 1 : 0);
    useProFunctionCheck_->setState(pro ? 1 : 0);
    managementTypeMatrix_->selectCellWithTag(pro ? 1 : 2);
    // Both handlers read the matrices, so they must follow the selections above.
    changeDesign(nullptr);
    changeManagementType(nullptr);
}

// Leaves synchronize to the callers, which write further keys first.
void TevSelectModeWindowController::writeDisplayGroup()
{
    for (const char* key : kDisplayGroup)
        controller_.userDefaults().setBool_forKey(true, key);
}

// Writes the complete set of keys before synchronize, and only then switches skin and tab, so the
// visible changes meet finished settings. Auto play is turned off and the info display on, the
// reverse of applySimpleProfile.
void TevSelectModeWindowController::applyProfessionalProfile()
{
    pf::UserDefaults& d = controller_.userDefaults();
    d.setObject_forKey(pf::Value("tsb2"), "TevUDSkinDesign");
    d.setObject_forKey(pf::Value(1), "TevUDMode");
    d.setObject_forKey(pf::Value(1), "TevUDManagementType");
    writeDisplayGroup();
    d.setObject_forKey(pf::Value(0), "zrUDOptionSShowAutoPlayKey");
    d.setObject_forKey(pf::Value(1), "zrUDOptionSShowInfoKey");
    d.synchronize();
    controller_.skinChangeTo("tsb2");
    selectSourceListTab(1);
}

// Counterpart of applyProfessionalProfile with skin "tsb", mode 0 and management type 2, whose
// number is also the tab selected at the end. It does not call writeDisplayGroup, so the display
// options keep their stored values.
void TevSelectModeWindowController::applySimpleProfile()
{
    pf::UserDefaults& d = controller_.userDefaults();
    d.setObject_forKey(pf::Value("tsb"), "TevUDSkinDesign");
    d.setObject_forKey(pf::Value(0), "TevUDMode");
    d.setObject_forKey(pf::Value(2), "TevUDManagementType");
    d.setObject_forKey(pf::Value(1), "zrUDOptionSShowAutoPlayKey");
    d.setObject_forKey(pf::Value(0), "zrUDOptionSShowInfoKey");
    d.synchronize();
    controller_.skinChangeTo("tsb");
    selectSourceListTab(2);
}

// The first probe that answers true decides, so the order is a ranking: with both hasKL2 and
// hasPhotoShop true, the KL2 settings are used and the later probes are not run. hasKV2 counts
// only when the other three fail.
void TevSelectModeWindowController::automaticSetting(pf::Object*)
{
    if (apps_.hasKA2 && apps_.hasKA2())
        automaticSettingWithKA2();
    else if (apps_.hasKL2 && apps_.hasKL2())
        automaticSettingWithKL2();
    else if (apps_.hasPhotoShop && apps_.hasPhotoShop())
        automaticSettingWithPhotoShop();
    else if (apps_.hasKV2 && apps_.hasKV2())
        automaticSettingWithKV2();
    else
        automaticSettingNone();
    // Comes after the settings are written and before close, which ends the modal session.
    migrateDataFromOldApps();
    close(nullptr);
}

// Stores the state of page 2 when OK is pressed. The skin is only written, not switched, because
// changeDesign did that when it was selected; a design tag other than 1 is stored as "tsb".
void TevSelectModeWindowController::closeCustom(pf::Object*)
{
    window();
    pf::UserDefaults& d = controller_.userDefaults();
    const long skinTag = skinDesignMatrix_->selectedTag();
    d.setObject_forKey(pf::Value(skinTag == 1 ? "tsb2" : "tsb"), "TevUDSkinDesign");
    d.setObject_forKey(pf::Value(managementTypeMatrix_->selectedTag()), "TevUDManagementType");
    // The check box has no handler of its own, so this is the place where its state turns into
    // settings.
    if (useProFunctionCheck_->state() == 1) {
        d.setObject_forKey(pf::Value(1), "TevUDMode");
        writeDisplayGroup();
        d.setObject_forKey(pf::Value(0), "zrUDOptionSShowAutoPlayKey");
        d.setObject_forKey(pf::Value(1), "zrUDOptionSShowInfoKey");
    } else {
        d.setObject_forKey(pf::Value(1), "zrUDOptionSShowAutoPlayKey");
        d.setObject_forKey(pf::Value(0), "zrUDOptionSShowInfoKey");
    }
    d.synchronize();
    migrateDataFromOldApps();
    close(nullptr);
}

// Common end of the finishing buttons. It reads the display options back from the user defaults,
// so callers must have written theirs before; observers then receive the new values in the
// dictionary.
void TevSelectModeWindowController::close(pf::Object*)
{
    auto& center = pf::NotificationCenter::defaultCenter();
    center.postNotificationName_object("zrOptionDlgPushedOkButtonNotification", this);
    pf::UserDefaults& d = controller_.userDefaults();
    const pf::Dictionary info {
        {"subFolder", pf::Value(d.integerForKey("zrUDBrowseIncludeSubDirKey"))},
        {"fileName", pf::Value(d.integerForKey("zrUDOptionDispFileNameInThumbViewKey"))},
        {"shootingDate", pf::Value(d.integerForKey("zrUDOptionDispDateInThumbViewKey"))},
        {"kindicon", pf::Value(d.integerForKey("zrUDOptionDispFileTypeIconInThumbViewKey"))},
        {"linkSound", pf::Value(d.integerForKey("zrUDOptionDispLinkSoundIconInThumbViewKey"))},
        {"colorMarkAndRotate", pf::Value(d.integerForKey("zrUDOptionDispColorMarkAndRotateButtonKey"))},
        {"ShowToolTip", pf::Value(d.integerForKey("zrUDOptionDispShowToolTipInThumbViewKey"))},
    };
    center.postNotificationName_object_userInfo("zrThumbnailShowItemsStateChangedNotification", this, info);
    // Comes last, so both notifications are posted before the modal session is told to stop; code
    // 1 is its result.
    pf::Application::sharedApplication().stopModalWithCode(1);
}

// The close box leaves the guide with nothing chosen; the start goes on.
std::optional<bool> TevSelectModeWindowController::windowShouldClose(pf::Window&) { return true; }
