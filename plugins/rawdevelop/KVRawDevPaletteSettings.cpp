/*
 * Lets the user save, pick and delete named sets of RAW development parameters, and keeps the open
 * state of the palette sections. A save collects the control values and section states into one
 * dictionary and writes it to a property list or, if the user asks for a file, through the XML
 * writer. Loading is driven by the popup: the tag of the selected entry decides in
 * chooseMySettings where the setting is read from, and the result reaches the plug-in through
 * loadMySettingWithDictionary. The bar must be built by initMySettingsView before the select
 * methods are used.
 */
#include "plugins/rawdevelop/KVRawDevPaletteSettings.h"

#include "plugins/rawdevelop/KVMySettingsNameWindowController.h"
#include "plugins/rawdevelop/KVRawDevParamStore.h"
#include "plugins/rawdevelop/KVRawDevPreviewPart.h"
#include "plugins/rawdevelop/KVRawDevelopPlugin.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/mysetting/KVMySetting.h"
#include "sdk/rawdevcontrol/KVRawDevSectionView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRExtendedOutlineView.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <functional>

namespace {

std::string lowered(std::string s)
{
    // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
    // char may hold in non-ASCII names.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

// Compared without regard to case, so "000.MYST" is also kept out of the named settings.
bool isAutoSaveName(const std::string& fileName) { return lowered(fileName) == "000.myst"; }

bool isSettingFileName(const std::string& fileName)
{
    return pf::FileManager::hasExtension(fileName, "myst") && !isAutoSaveName(fileName);
}

// The old section codes of the first twenty sections, in palette order.
constexpr int32_t kOldCodes[20] = {0, 1, 2, 3, 19, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 20, 16, 17, 18};

// A property list may parse well and still have an array or a string at its root; that counts as
// no setting.
pf::Value dictionaryOrNil(const pf::Value& v) { return v.isDictionary() ? v : pf::Value(); }

} // namespace

KVRawDevPaletteSettings::KVRawDevPaletteSettings(KVRawDevelopPlugin& owner)
    : p_(owner), recent_(std::make_unique<KVMySettingRecentItem>(kRecentKey, 5))
{
}

// Defined here rather than in the header, where KVMySettingRecentItem is only declared and
// unique_ptr could not delete it.
KVRawDevPaletteSettings::~KVRawDevPaletteSettings() = default;

// This title is both the popup's first entry and a name that saveMySettingsWithName_isAutoSave
// refuses, so the two have to come from the same place.
std::string KVRawDevPaletteSettings::notSetTitle() const { return ZRAlertDialogController::localized("IDGZ_UNSETTING_UP"); }

void KVRawDevPaletteSettings::alert(const std::string& messageID) const
{
    ZRAlertDialogController a;
    a.doAlert(ZRAlertDialogController::localized(messageID));
}

// ---------------------------------------------------------------------------
// The bar.

void KVRawDevPaletteSettings::initMySettingsView(pf::View& parent, const pf::Rect& frame)
{
    // With a frame 300 wide the popup spans 6 to 234, the save button 238 to 264 and the delete
    // button 268 to 294. On resizing the popup takes up the change in width, while the buttons
    // keep their distance from the right edge.
    bar_ = std::make_shared<pf::View>(frame);
    bar_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    const double w = frame.width();
    popup_ = std::make_shared<pf::PopUpButton>(pf::Rect(6, 4, w - 72, 22), false);
    popup_->setTag(kPopupTag);
    popup_->setAutoresizingMask(pf::ViewWidthSizable);
    // The bar's actions go through the function's own operations.
    popup_->setHandler([this](pf::Control& c) { p_.chooseMySettings(&c); });
    bar_->addSubview(popup_);
    // The handlers set here capture this object by pointer, so the controls must not fire once it
    // is gone.
    auto barButton = [&](double x, const char* title, long tag, const char* tipID, std::function<void(pf::Control&)> act) {
        auto b = std::make_shared<pf::Button>(pf::Rect(x, 4, 26, 22));
        b->setTitle(title);
        b->setTag(tag);
        b->setAutoresizingMask(pf::ViewMinXMargin);
        b->setToolTip(ZRAlertDialogController::localized(tipID));
        b->setHandler(std::move(act));
        bar_->addSubview(b);
        return b;
    };
    save_ = barButton(w - 62, "+", kSaveTag, "IDGZ_KV2_SAVE_MY_SETTING",
                      [this](pf::Control& c) { p_.saveMySettings(&c); });
    delete_ = barButton(w - 32, "\u2212", kDeleteTag, "IDGZ_KV2_DELETE_MY_SETTING",
                        [this](pf::Control&) { removeSelectedMySettings(); });
    parent.addSubview(bar_);
    // Filled last, because filling also sets the enabled state of the delete button, which has to
    // exist by then.
    initMySettingsPopupItems();
}

// ---------------------------------------------------------------------------
// Files.

std::string KVRawDevPaletteSettings::filePathToMySettingsDirectory()
{
    return pf::folderPath(pf::FolderKind::ApplicationSupport) + "/" + TevVendorName + "/" + TevApplicationName +
           "/MySettings";
}

// Builds the path of a setting file; with autoSave the name is ignored. Reading and deleting pass
// false for createDirectory, so that only a save makes the folder.
std::optional<std::string> KVRawDevPaletteSettings::filePathToMySettingsWithName_isAutoSave_createDirectory(
    const std::string& name, bool autoSave, bool createDirectory)
{
    const std::string folder = filePathToMySettingsDirectory();
    std::string file;
    if (autoSave) {
        file = "000.myst";
    } else {
        // A name that could leave the folder or take the automatic file's place has no path.
        if (KVMySettingsNameWindowController::checkName(name))
            return std::nullopt;
        file = name + ".myst";
    }
    // An existing folder skips the creation; a failed creation gives no path, which the save
    // reports as an error.
    if (createDirectory && !pf::FileManager::defaultManager().isDirectoryAtPath(folder) &&
        !pf::FileManager::defaultManager().createDirectoryAtPath_withIntermediateDirectories(folder, true))
        return std::nullopt;
    return folder + "/" + file;
}

// Counts the folder's entries whatever their extension. Passing true takes "000.myst" out: with
// that file and three settings the result is 3, and with false it is 4. A missing or unreadable
// folder counts as 0.
int KVRawDevPaletteSettings::countMySettingsIncludingAutoSave(bool excludeAutoSave)
{
    const std::string folder = filePathToMySettingsDirectory();
    if (!pf::FileManager::defaultManager().isDirectoryAtPath(folder))
        return 0;
    auto entries = pf::FileManager::defaultManager().contentsOfDirectoryAtPath(folder);
    if (!entries)
        return 0;
    int n = int(entries.value().size());
    if (excludeAutoSave && n > 0 &&
        std::any_of(entries.value().begin(), entries.value().end(), [](const std::string& e) { return e == "000.myst"; }))
        --n;
    return n;
}

// A folder that cannot be listed gives an empty list, so the popup then shows just its fixed and
// recent entries.
std::vector<std::string> KVRawDevPaletteSettings::mySettingNames()
{
    std::vector<std::string> names;
    auto entries = pf::FileManager::defaultManager().contentsOfDirectoryAtPath(filePathToMySettingsDirectory());
    if (!entries)
        return names;
    for (const auto& e : entries.value())
        if (isSettingFileName(e))
            names.push_back(pf::FileManager::stringByDeletingPathExtension(e));
    return names;
}

// Cuts a trimming rectangle that reaches past the right or bottom edge of the oriented image; its
// origin stays. For an image 6000 wide, x = 5000 with width 2000 becomes width 1000. Parameters
// without a trimming section come back unchanged.
pf::Value KVRawDevPaletteSettings::trimmingSizeOverCheck(const pf::Value& parameters) const
{
    pf::Value out = parameters;
    const pf::Value& t = parameters["zrTrimming"];
    if (!out.isDictionary() || !t.isDictionary())
        return out;
    const pf::Size size = p_.orientedImageSize();
    const int64_t W = int64_t(size.width), H = int64_t(size.height);
    const int64_t x = t["zrTrimmingX"].integerValue(), y = t["zrTrimmingY"].integerValue();
    int64_t width = t["zrTrimmingWidth"].integerValue(), height = t["zrTrimmingHeight"].integerValue();
    // A side of 0 means there is no image size to compare with, so that direction is not cut.
    if (W > 0 && x + width > W)
        width = W - x;
    if (H > 0 && y + height > H)
        height = H - y;
    // The section is rebuilt from these seven keys, so a new trimming key must be added here too
    // or it is lost on saving.
    pf::Dictionary section{{"zrTrimmingX", pf::Value(x)},
                           {"zrTrimmingY", pf::Value(y)},
                           {"zrTrimmingWidth", pf::Value(width)},
                           {"zrTrimmingHeight", pf::Value(height)},
                           {"zrTrimmingType", t["zrTrimmingType"]},
                           {"zrTrimmingApply", t["zrTrimmingApply"]},
                           {"zrTrimmingFixAspectRatio", t["zrTrimmingFixAspectRatio"]}};
    out.mutableDictionary()["zrTrimming"] = pf::Value(std::move(section));
    return out;
}

// Builds the dictionary that both kinds of save write: parameters under one key, section states
// under another. Rotation is taken out, so applying the setting to another image does not bring
// this image's rotation along.
pf::Value KVRawDevPaletteSettings::collectParametersForMySetting() const
{
    pf::Value params = p_.rawDevControl()->collectParametersFromControls();
    // Ensures that the parameters entry is a dictionary even when the controls deliver nothing.
    if (!params.isDictionary())
        params = pf::Value(pf::Dictionary{});
    params.mutableDictionary().erase("zrRotate");
    const pf::Value& t = params["zrTrimming"];
    if (t.isDictionary() && t["zrTrimmingApply"].boolValue())
        params = trimmingSizeOverCheck(params);
    return pf::Dictionary{{kParametersKey, params}, {kStatesKey, collectColumnHeaderStatus()}};
}

// Writes the current control values under a name or, with autoSave, to the automatic file. The
// path comes first because the limit check needs to know whether the file already exists. Apart
// from the refused not-set title, failures are reported here, so callers need no alert of their
// own.
bool KVRawDevPaletteSettings::saveMySettingsWithName_isAutoSave(const std::optional<std::string>& name, bool autoSave)
{
    // A setting with this title could not be told from the not-set entry when selected by title.
    // The comparison ignores case.
    if (!autoSave && name && lowered(*name) == lowered(notSetTitle()))
        return false;
    const auto path = filePathToMySettingsWithName_isAutoSave_createDirectory(name.value_or(std::string()), autoSave, true);
    if (!path) {
        alert("IDGM_ZR5_ERR_SAVE_SETTING");
        return false;
    }
    // The limit stops new files only: at 100 entries an existing name can still be overwritten.
    // The automatic file is counted, so beside it there is room for 99 others.
    if (!autoSave && countMySettingsIncludingAutoSave(false) >= kMaxSettings &&
        !pf::FileManager::defaultManager().fileExistsAtPath(*path)) {
        alert("IDGM_KV2_ERROR_OVER_SETTINGS");
        return false;
    }
    if (!pf::PropertyList::writeToFile(collectParametersForMySetting(), *path)) {
        alert("IDGM_ZR5_ERR_SAVE_SETTING");
        return false;
    }
    return true;
}

void KVRawDevPaletteSettings::saveMySettings()
{
    // Taken before the dialogs open and used for the notice and the file export. Saving under a
    // name collects the values again in saveMySettingsWithName_isAutoSave.
    const pf::Value setting = collectParametersForMySetting();
    const pf::Value& t = setting[kParametersKey]["zrTrimming"];
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    // The notice does not stop the save. Ticking its check box stores a default that suppresses it
    // from then on.
    if (t.isDictionary() && t["zrTrimmingType"].integerValue() == 11 && t["zrTrimmingApply"].boolValue() &&
        !defaults.boolForKey(kHideTrimmingMessageKey)) {
        ZRAlertDialogController a;
        a.setCheckBoxTitle(ZRAlertDialogController::localized("IDGZ_KV2_DONT_SHOW_AGAIN"));
        bool checked = false;
        a.doAlertWithCheck_isCheckResult(ZRAlertDialogController::localized("IDGM_KV2_SAVE_BATCH_FILE_WITH_TRIMMING_SELECT_ASPECT"),
                                         &checked);
        if (checked)
            defaults.setBool_forKey(true, kHideTrimmingMessageKey);
    }
    KVRawDevPluginMySettingSaveDialog dialog;
    // The dialog runs this step when it needs a name; nullopt tells it that the name window was
    // not confirmed.
    dialog.setNameStep([]() -> std::optional<std::string> {
        KVMySettingsNameWindowController names;
        names.setWindowTitleString(ZRAlertDialogController::localized("IDGZ_KV2_SAVE_MY_SETTING"));
        if (names.runModal() != 1)
            return std::nullopt;
        return names.name();
    });
    if (dialog.doDialog() != 1)
        return;
    if (dialog.isSaveAsFile()) {
        KVMySettingWriteXMLForRawDevPlugin writer;
        // The hint is set only when the plug-in has a file open.
        if (p_.filePath())
            writer.setHintFilePath(*p_.filePath());
        if (writer.writeToFile_withParameters(dialog.dstPath(), setting)) {
            // The new file becomes the first recent entry and is selected without action, since
            // the controls already hold its values.
            selectMySettingsWithTag_doAction(addRecentMySettingFile(dialog.dstPath()), false);
        } else {
            alert("IDGM_FAILED_TO_SAVE_FILE");
        }
        return;
    }
    if (saveMySettingsWithName_isAutoSave(dialog.dstName(), false)) {
        // The popup is rebuilt first: the new name must be in it before it can be selected, and
        // rebuilding moves the selection to the first entry.
        initMySettingsPopupItems();
        selectMySettingsWithName_doAction(dialog.dstName(), false);
    }
}

// ---------------------------------------------------------------------------
// Popup.

void KVRawDevPaletteSettings::initMySettingsPopupItems()
{
    // Rebuilds the menu from the folder and the recent list. The fixed entries carry tags of their
    // own, while the named settings share tag 0 and are told apart by title. Does nothing before
    // the bar exists.
    if (!popup_)
        return;
    auto& menu = *popup_->menu();
    popup_->removeAllItems();
    auto add = [&](const std::string& title, long tag) {
        auto item = pf::MenuItem::itemWithTitle(title);
        item->setTag(tag);
        menu.addItem(item);
    };
    add(notSetTitle(), kNotSetTag);
    if (auto autoPath = filePathToMySettingsWithName_isAutoSave_createDirectory("", true, false);
        autoPath && pf::FileManager::defaultManager().fileExistsAtPath(*autoPath))
        add(ZRAlertDialogController::localized("IDGZ_KV2_PREV_RAW_SETTING"), kPreviousTag);
    menu.addItem(pf::MenuItem::separatorItem());
    add(ZRAlertDialogController::localized("IDGZ_KV2_LOAD_FROM_FILE"), kLoadFromFileTag);
    menu.addItem(pf::MenuItem::separatorItem());
    for (const auto& name : mySettingNames())
        add(name, 0);
    // Comes after the fixed entries because the recent files are placed relative to the "load from
    // file" entry.
    updateRecentItemsOfMySettingsPopup();
    popup_->selectItemAtIndex(0);
    adjustEnableOfControlsForMySettings();
}

// Replaces the recent entries in place and then restores the selection, which is noted first
// because removing items can disturb it.
void KVRawDevPaletteSettings::updateRecentItemsOfMySettingsPopup()
{
    if (!popup_)
        return;
    auto& menu = *popup_->menu();
    const long selected = popup_->selectedTag();
    const std::string selectedTitle = popup_->titleOfSelectedItem();
    recent_->removeMenuItems(menu);
    // With the not-set entry, the previous setting, a separator and "load from file" at 0 to 3,
    // recent files go in from 4 on, ahead of the second separator. Advancing the index keeps their
    // order.
    long at = menu.indexOfItemWithTag(kLoadFromFileTag) + 1;
    for (const auto& item : recent_->menuItemArray()) {
        if (at >= menu.numberOfItems())
            menu.addItem(item);
        else
            menu.insertItem_atIndex(item, at);
        ++at;
    }
    // The selection stays on its entry (a recent entry by its tag).
    if (selected >= kFirstRecentTag || selected == 0)
        popup_->selectItemWithTitle(selectedTitle);
    else
        popup_->selectItemWithTag(selected);
}

// Like the two methods after it, needs the popup to exist. With doAction the entry is applied as
// if the user had picked it; without, only the selection and the delete button change.
void KVRawDevPaletteSettings::selectMySettingsAtIndex_doAction(int index, bool doAction)
{
    popup_->selectItemAtIndex(index);
    adjustEnableOfControlsForMySettings();
    if (doAction)
        chooseMySettings();
}

void KVRawDevPaletteSettings::selectMySettingsWithName_doAction(const std::string& name, bool doAction)
{
    popup_->selectItemWithTitle(name);
    adjustEnableOfControlsForMySettings();
    if (doAction)
        chooseMySettings();
}

// A tag that is not in the menu falls back to index -1 instead of leaving the former entry
// selected, so a setting other than the requested one is not applied.
void KVRawDevPaletteSettings::selectMySettingsWithTag_doAction(long tag, bool doAction)
{
    if (!popup_->selectItemWithTag(tag))
        popup_->selectItemAtIndex(-1);
    adjustEnableOfControlsForMySettings();
    if (doAction)
        chooseMySettings();
}

std::string KVRawDevPaletteSettings::selectedMySettingsName() const
{
    return popup_ ? popup_->titleOfSelectedItem() : std::string();
}

// Gives -1 before the popup exists, a value that none of the menu's own entries use.
long KVRawDevPaletteSettings::selectedTag() const { return popup_ ? popup_->selectedTag() : -1; }

// The three fixed entries cannot be removed, nor can an empty selection.
bool KVRawDevPaletteSettings::canRemoveSelectedMySettings() const
{
    const long tag = selectedTag();
    return popup_ && popup_->selectedItem() && tag != kNotSetTag && tag != kPreviousTag && tag != kLoadFromFileTag;
}

void KVRawDevPaletteSettings::adjustEnableOfControlsForMySettings()
{
    if (delete_)
        delete_->setEnabled(canRemoveSelectedMySettings());
}

// Applies the selected entry. The fixed tags and the recent range, 20100 to 20109, are tested
// first; what remains is a named setting, looked up by title. The not-set entry loads nothing but
// is still reported to the plug-in.
void KVRawDevPaletteSettings::chooseMySettings()
{
    adjustEnableOfControlsForMySettings();
    const long tag = selectedTag();
    if (tag == kLoadFromFileTag) {
        doReadMySettingFileWithDialog();
        // Returns before mySettingWasChosen: a confirmed dialog selects the new recent entry and
        // comes back through this method, which reports it once. A cancelled one reports nothing.
        return;
    }
    if (tag == kPreviousTag)
        loadMySettingsWithName_isAutoSave(std::nullopt, true);
    else if (tag >= kFirstRecentTag && tag < kFirstRecentTag + 10)
        loadRecentMySettingsWithTag(tag);
    else if (tag != kNotSetTag && popup_->selectedItem())
        loadMySettingsWithName_isAutoSave(popup_->titleOfSelectedItem(), false);
    p_.mySettingWasChosen();
}

// Checks again whether removal is allowed, as it does not rely on the delete button being
// disabled, and asks for confirmation before touching the menu or the disk.
void KVRawDevPaletteSettings::removeSelectedMySettings()
{
    if (!canRemoveSelectedMySettings())
        return;
    ZRAlertDialogController a;
    if (!a.doAlertWithCancel(ZRAlertDialogController::localized("IDGM_KV2_REMOVE_SETTING")))
        return;
    // Read before the entry is removed, since the title is gone from the selection afterwards.
    const std::string name = popup_->titleOfSelectedItem();
    popup_->removeItemAtIndex(popup_->indexOfSelectedItem());
    // Only the folder's own entry goes: a name that would leave the folder has no path.
    if (auto path = filePathToMySettingsWithName_isAutoSave_createDirectory(name, false, false))
        (void)pf::FileManager::defaultManager().removeItemAtPath(*path);
    // The popup returns to the not-set entry with its action, so the plug-in hears of the new
    // choice.
    selectMySettingsAtIndex_doAction(0, true);
    p_.markParametersChanged();
}

void KVRawDevPaletteSettings::doReadMySettingFileWithDialog()
{
    KVRawDevPluginMySettingOpenDialog dialog;
    if (dialog.doDialogFromWindow(nullptr) == 1 && !dialog.selectedPath().empty()) {
        // The file is not read here: selecting its recent entry with the action leads through
        // chooseMySettings to loadRecentMySettingsWithTag.
        selectMySettingsWithTag_doAction(addRecentMySettingFile(dialog.selectedPath()), true);
        return;
    }
    // After a cancel the popup still stands on "load from file", so it is put back on the first
    // entry without applying anything.
    selectMySettingsAtIndex_doAction(0, false);
}

// Returns the first recent tag and so relies on the recent list putting a newly added path at its
// head. The menu is refreshed first so that an entry with this tag exists when the caller selects
// it.
long KVRawDevPaletteSettings::addRecentMySettingFile(const std::string& path)
{
    recent_->addPath(path);
    updateRecentItemsOfMySettingsPopup();
    return kFirstRecentTag;
}

// ---------------------------------------------------------------------------
// Loading.

void KVRawDevPaletteSettings::loadMySettingsWithName_isAutoSave(const std::optional<std::string>& name, bool autoSave)
{
    // Stays nil when there is no path, the file is missing or over the size limit, or its content
    // does not parse. The nil is still passed on, so the plug-in is called either way.
    pf::Value setting;
    if (auto path = filePathToMySettingsWithName_isAutoSave_createDirectory(name.value_or(std::string()), autoSave, false))
        if (auto bytes = KVMySettingReadBoundedFile(*path, kMaxSettingFileSize))
            if (auto v = pf::PropertyList::read(std::string_view(*bytes)))
                setting = dictionaryOrNil(v.value());
    loadMySettingWithDictionary(setting);
}

// Loads a recent file and drops it from the list when it is gone, has become a directory or cannot
// be read. Success returns early; both failures share the clean-up at the end.
void KVRawDevPaletteSettings::loadRecentMySettingsWithTag(long tag)
{
    // The popup's entry of that tag names its file.
    const auto item = popup_->menu()->itemWithTag(tag);
    const auto path = item ? recent_->pathForMenuItem(*item) : std::nullopt;
    if (!path)
        return;
    bool isDirectory = false;
    if (!pf::FileManager::defaultManager().fileExistsAtPath_isDirectory(*path, isDirectory) || isDirectory) {
        alert("IDGM_FILE_NOT_FOUND");
    } else if (!loadMySettingWithContentsOfFile(*path)) {
        alert("IDGM_ZR5_ERR_READ_FILES");
    } else {
        return;
    }
    recent_->removePath(*path);
    updateRecentItemsOfMySettingsPopup();
    // If the removed file was the selected entry there may be no selection left, so the popup
    // falls back to its first entry.
    if (!popup_->selectedItem())
        popup_->selectItemAtIndex(0);
}

// The result tells whether the file held a dictionary. It is known only after the content was
// handed on, so on false the plug-in has already been called with nil.
bool KVRawDevPaletteSettings::loadMySettingWithContentsOfFile(const std::string& path)
{
    const pf::Value setting = KVMySettingReadXMLForRawDevPlugin::readFromFile(path);
    loadMySettingWithDictionary(setting);
    return setting.isDictionary();
}

// The property list and XML routes meet here, so applyMySetting is given either a dictionary or
// nil.
void KVRawDevPaletteSettings::loadMySettingWithDictionary(const pf::Value& mySetting)
{
    p_.applyMySetting(mySetting.isDictionary() ? mySetting : pf::Value());
}

// ---------------------------------------------------------------------------
// Section states.

std::optional<std::string> KVRawDevPaletteSettings::keyWithExpandSubview(const pf::View* view) const
{
    // Without this check a null view would match the first key whose section has no view.
    if (!view)
        return std::nullopt;
    for (const char* key : KVRawDevControl::sectionKeys())
        if (p_.rawDevControl()->viewWithParameterKey(key) == view)
            return std::string(key);
    return std::nullopt;
}

// Section key i belongs to kOldCodes[i]: the key at index 4 gives 19 and the one at index 16 gives
// 20. The fallback 0 is also the first section's code, so callers must first make sure that the
// view is a section.
int32_t KVRawDevPaletteSettings::oldStyleCodeWithExpandSubview(const pf::View* view) const
{
    const auto& keys = KVRawDevControl::sectionKeys();
    for (std::size_t i = 0; i < 20; ++i)
        if (p_.rawDevControl()->viewWithParameterKey(keys[i]) == view)
            return kOldCodes[i];
    return 0;
}

// Views and headers of a palette belong together by index, and the loop stops at the shorter list.
// The result has the form that setColumnHeaderStatusWithDictionary2 reads back.
pf::Value KVRawDevPaletteSettings::collectColumnHeaderStatus() const
{
    pf::Dictionary states;
    for (const auto& palette : p_.palettes()) {
        if (!palette)
            continue;
        const auto& views = palette->sectionViews();
        const auto& headers = palette->expandColumnHeaders();
        for (std::size_t i = 0; i < views.size() && i < headers.size(); ++i)
            if (auto key = keyWithExpandSubview(views[i].get()))
                states[*key] = pf::Dictionary{{"zrStateOpen", headers[i]->isExpand()}, {"zrStateApply", true}};
    }
    return pf::Value(std::move(states));
}

// Opens or closes sections by their keys. A section whose entry is missing or malformed keeps its
// present state, and a header already in the wanted state is not touched.
void KVRawDevPaletteSettings::setColumnHeaderStatusWithDictionary2(const pf::Value& states)
{
    if (!states.isDictionary())
        return;
    for (const auto& palette : p_.palettes()) {
        if (!palette)
            continue;
        const auto& views = palette->sectionViews();
        const auto& headers = palette->expandColumnHeaders();
        for (std::size_t i = 0; i < views.size() && i < headers.size(); ++i) {
            const auto key = keyWithExpandSubview(views[i].get());
            if (!key)
                continue;
            const pf::Value& state = states[*key];
            if (!state.isDictionary() || !state["zrStateOpen"].isNumber())
                continue;
            const bool open = state["zrStateOpen"].boolValue();
            if (open != headers[i]->isExpand())
                open ? headers[i]->expand() : headers[i]->close();
        }
    }
}

// Does the same for states keyed by the old numeric codes: an entry "19" set to true opens the
// section at key index 4.
void KVRawDevPaletteSettings::setColumnHeaderStatusWithDictionary1(const pf::Value& states)
{
    if (!states.isDictionary())
        return;
    // Keys are the decimal old codes; others are ignored.
    std::vector<std::pair<int32_t, bool>> codes;
    for (const auto& [k, v] : states.dictionaryValue()) {
        int32_t code = 0;
        const auto r = std::from_chars(k.data(), k.data() + k.size(), code);
        // The number must take up the whole key: "12" is accepted, while "12a" and an empty key
        // are skipped.
        if (r.ec != std::errc() || r.ptr != k.data() + k.size() || !v.isNumber())
            continue;
        codes.emplace_back(code, v.boolValue());
    }
    for (const auto& palette : p_.palettes()) {
        if (!palette)
            continue;
        const auto& views = palette->sectionViews();
        const auto& headers = palette->expandColumnHeaders();
        for (std::size_t i = 0; i < views.size() && i < headers.size(); ++i) {
            // Filters out views that are not sections, for which the code lookup would return 0
            // and so pick up the first section's state.
            if (!keyWithExpandSubview(views[i].get()))
                continue;
            const int32_t code = oldStyleCodeWithExpandSubview(views[i].get());
            auto it = std::find_if(codes.begin(), codes.end(), [&](const auto& c) { return c.first == code; });
            if (it == codes.end() || it->second == headers[i]->isExpand())
                continue;
            it->second ? headers[i]->expand() : headers[i]->close();
        }
    }
}

// Uses the same dictionary form as the settings files, so one collector and one setter serve both.
void KVRawDevPaletteSettings::savePaletteState() const
{
    auto& d = pf::UserDefaults::standardUserDefaults();
    d.setObject_forKey(collectColumnHeaderStatus(), kPaletteStateKey);
    d.synchronize();
}

// Call after the palettes are built, as the states are applied to their headers directly. With
// nothing stored the sections stay as they are.
void KVRawDevPaletteSettings::restorePaletteState()
{
    const pf::Value states = pf::UserDefaults::standardUserDefaults().objectForKey(kPaletteStateKey);
    if (states.isDictionary())
        setColumnHeaderStatusWithDictionary2(states);
}
