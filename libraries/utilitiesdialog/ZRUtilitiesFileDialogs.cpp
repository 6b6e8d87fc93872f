/*
 * Builds the modal dialogs that rename, delete and date files or ask how to rotate them, and ties
 * some of them to dialog type numbers. Apart from the rotation question, a dialog needs its paths
 * and a shared work object before it is shown; without them it answers no and opens no window.
 * Where input can be refused, the OK handler checks it while the window is up and calls stopWith
 * only once it is accepted. Results stay in members, which the next showing clears first.
 */
#include "libraries/utilitiesdialog/ZRUtilitiesFileDialogs.h"

#include "libraries/utilitiesdialog/ZRUtilitiesDialogParts.h"
#include "libraries/utilitiesdialog/ZRUtilitiesFileOperations.h"

#include "platform/FileManager.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRUtilsDate.h"

#include <charconv>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace {

using namespace zrutil;

// Reads a whole decimal number with spaces allowed around it: " 12 " gives 12. Empty text, "12a"
// and a number too large for long give no value, so bad input can be told from 0. A minus sign is
// accepted, so callers test for negative numbers themselves.
std::optional<long> parseLong(const std::string& s) {
    long v = 0;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    while (b < e && *b == ' ') ++b;
    while (e > b && e[-1] == ' ') --e;
    if (b == e) return std::nullopt;
    auto [p, ec] = std::from_chars(b, e, v);
    // from_chars stops without an error at the first character it cannot use; comparing p with the
    // end catches such leftovers.
    if (ec != std::errc() || p != e) return std::nullopt;
    return v;
}

} // namespace

// Ties the type numbers to their factories. call_once lets this be called repeatedly, from several
// threads too, with one registration. Types 9 and 10 share a class; the flag makes 10 the one for
// several files.
void ZRUtilitiesFileDialogsInstall() {
    static std::once_flag once;
    std::call_once(once, [] {
        ZRUtilitiesDialog::registerDialogType(4, [] { return std::make_unique<ZRRenameFileDialog>(); });
        ZRUtilitiesDialog::registerDialogType(5, [] { return std::make_unique<ZRRenameFilesDialog>(); });
        ZRUtilitiesDialog::registerDialogType(6, [] { return std::make_unique<ZRDeleteFilesDialog>(); });
        ZRUtilitiesDialog::registerDialogType(9, [] { return std::make_unique<ZRShootingDateDialog>(false); });
        ZRUtilitiesDialog::registerDialogType(10, [] { return std::make_unique<ZRShootingDateDialog>(true); });
    });
}

// Hands the work object to the dialog's content if that content can take one. For other content,
// or none, the cast gives null and nothing happens.
void ZRUtilitiesSetFileWork(ZRUtilitiesDialog& dialog, std::shared_ptr<ZRUtilitiesFileWork> work) {
    if (auto* user = dynamic_cast<ZRUtilitiesFileWorkUser*>(dialog.content())) user->setFileWork(std::move(work));
}

// ---- Type 4: one file

ZRRenameFileDialog::ZRRenameFileDialog() {
    window_ = dialogWindow("ZRRenameFileDialog", "IDGZ_RENAME_DIALOG_TITLE", 440, 150);
    auto content = window_->contentView();
    content->addSubview(label(pf::Rect(20, 108, 400, 22), text("IDGZ_KV2_RENAME")));
    nameField_ = field(pf::Rect(20, 78, 400, 26), {});
    content->addSubview(nameField_);
    messageField_ = label(pf::Rect(20, 48, 400, 22), {});
    content->addSubview(messageField_);
    cancelButton_ = button(pf::Rect(230, 12, 90, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    // Unlike Cancel, OK does not end the run directly: doOK may refuse the name and leave the
    // window open.
    okButton_ = button(pf::Rect(330, 12, 90, 28), "IDGZ_OK", [this] { doOK(); });
    okButton_->setKeyEquivalent("\r");
    content->addSubview(cancelButton_);
    content->addSubview(okButton_);
    // Return in the name presses OK; the name is what is typed into.
    nameField_->setHandler([this](pf::Control&) { doOK(); });
    window_->setDefaultButtonCell(okButton_.get());
    window_->setInitialFirstResponder(nameField_.get());
}

ZRRenameFileDialog::~ZRRenameFileDialog() = default;

// The field gets the last part only: /a/b.jpg shows as b.jpg, and the folder is taken from path_
// again on OK.
void ZRRenameFileDialog::setPath(const std::string& path) {
    path_ = path;
    nameField_->setStringValue(pf::FileManager::lastPathComponent(path));
}

// Call setPath and hand over the work object first. newPath_ is set only by doOK, so a yes means
// that a new path was recorded.
bool ZRRenameFileDialog::showDialog() {
    newPath_.clear();
    messageField_->setStringValue({});
    if (path_.empty() || !work_) return false;
    // The name is chosen without its extension, ready to be typed over.
    const std::string name = nameField_->stringValue();
    std::error_code ec;
    const std::size_t dot = name.find_last_of('.');
    // For photo.jpg the dot is at 5 and just "photo" is selected. A dot at place 0, as in
    // .profile, starts the name rather than an extension, and a folder has none, so both are
    // selected whole.
    const bool keepsExtension = dot != std::string::npos && dot > 0 && !std::filesystem::is_directory(path_, ec);
    nameField_->setSelectedRange(0, keepsExtension ? dot : name.size());
    return runModal(*window_) && !newPath_.empty();
}

// With action_ 0 the dialog only chooses: no file is touched, and newPath_ says where it would go.
// Other values rename at once through the work object. Either way newPath_ is set before
// stopWith(1), since showDialog tests it after the run.
void ZRRenameFileDialog::doOK() {
    const std::string name = nameField_->stringValue();
    if (action_ == 0) {
        // A taken name is the caller's to answer.
        const std::string folder = pf::FileManager::stringByDeletingLastPathComponent(path_);
        // An empty answer means the name is accepted; otherwise it is a text ID, looked up for the
        // message.
        const std::string refusal = work_->renameRefusal(folder, name, path_);
        if (!refusal.empty() && refusal != "IDGM_ALREADY_EXIST") {
            messageField_->setStringValue(ZRFormatString(text(refusal), {name}));
            return;
        }
        newPath_ = folder + "/" + name;
        stopWith(1);
        return;
    }
    // An unchanged name leaves nothing to rename, so this ends like Cancel and showDialog answers
    // no.
    if (name == pf::FileManager::lastPathComponent(path_)) {
        stopWith(0);
        return;
    }
    auto renamed = work_->renameFile(path_, name);
    if (!renamed) {
        const std::string& why = renamed.errorMessage();
        // rfind from place 0 tests for a prefix: an error starting with IDG is a text ID to look
        // up, any other is shown as it stands.
        messageField_->setStringValue(why.rfind("IDG", 0) == 0 ? ZRFormatString(text(why), {name}) : why);
        return;
    }
    newPath_ = renamed.value();
    stopWith(1);
}

// ---- The name pattern

void ZRRenamePatternPanel::buildPanel(const std::string& identifier, const std::string& titleID, double extra) {
    window_ = dialogWindow(identifier, titleID, 460, 220 + extra);
    auto content = window_->contentView();
    // The input rows hang from the top edge, while sample, message and buttons keep fixed places
    // at the bottom. So extra opens a gap between them: with 36 the digits label lies at 256 - 112
    // = 144, which leaves space for one more row above the sample at 84.
    const double top = 220 + extra;
    content->addSubview(label(pf::Rect(20, top - 40, 176, 22), text("IDGZ_RENAME_BASE_NAME")));
    baseName_ = field(pf::Rect(200, top - 42, 240, 26), "");
    content->addSubview(baseName_);
    content->addSubview(label(pf::Rect(20, top - 76, 176, 22), text("IDGZ_RENAME_START_NUMBER")));
    startNumber_ = field(pf::Rect(200, top - 78, 90, 26), "1");
    content->addSubview(startNumber_);
    content->addSubview(label(pf::Rect(20, top - 112, 176, 22), text("IDGZ_RENAME_DIGITS")));
    digits_ = std::make_shared<pf::PopUpButton>(pf::Rect(200, top - 114, 90, 26));
    for (int d = 1; d <= 6; ++d) digits_->addItemWithTitle(std::to_string(d));
    // The item's index plus one is the number of digits, so index 2 starts with three; namesFor
    // counts the same way.
    digits_->selectItemAtIndex(2);
    content->addSubview(digits_);
    sample_ = label(pf::Rect(20, 84, 420, 22), {});
    content->addSubview(sample_);
    message_ = label(pf::Rect(20, 54, 420, 22), {});
    content->addSubview(message_);
    // Only Cancel is shared. Each derived dialog adds its own OK button, because what OK checks
    // and does differs.
    cancel_ = button(pf::Rect(250, 12, 90, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    content->addSubview(cancel_);
}

// Reads the fields into one pattern and has a name made for the given paths. A start number that
// is missing, malformed or negative puts up a message and gives an empty list, which callers take
// as a refusal; 0 is a valid start.
std::vector<std::string> ZRRenamePatternPanel::namesFor(const std::vector<std::string>& paths) {
    const auto start = parseLong(startNumber_->stringValue());
    if (!start || *start < 0) {
        message_->setStringValue(text("IDGM_RENAME_BAD_NUMBER"));
        return {};
    }
    ZRUtilitiesRenamePattern pattern;
    pattern.baseName = baseName_->stringValue();
    pattern.startNumber = *start;
    pattern.digits = int(digits_->indexOfSelectedItem()) + 1;
    return ZRUtilitiesPatternNames(paths, pattern);
}

// Names just the first path, which is enough to show the pattern. If no name results, the sample's
// text is left as it was.
void ZRRenamePatternPanel::updateSample(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    auto names = namesFor({paths.front()});
    if (!names.empty())
        sample_->setStringValue(ZRFormatString(text("IDGZ_RENAME_SAMPLE"), {names.front()}));
}

// ---- Type 5: several files

ZRRenameFilesDialog::ZRRenameFilesDialog() {
    buildPanel("ZRRenameFilesDialog", "IDGZ_RENAME_DIALOG_TITLE", 0);
    ok_ = button(pf::Rect(350, 12, 90, 28), "IDGZ_OK", [this] { doOK(); });
    window_->contentView()->addSubview(ok_);
    // The handlers read paths_ when they fire, so the sample follows the list set last.
    for (auto* f : {baseName_.get(), startNumber_.get()})
        f->setHandler([this](pf::Control&) { updateSample(paths_); });
    digits_->setHandler([this](pf::Control&) { updateSample(paths_); });
}

ZRRenameFilesDialog::~ZRRenameFilesDialog() = default;

// Proposes a base name from the first file: IMG_1.jpg gives "IMG_1_". A dot at the very start is
// not taken for an extension, and an empty list leaves the field alone.
void ZRRenameFilesDialog::setPathArray(const std::vector<std::string>& paths) {
    paths_ = paths;
    if (!paths.empty()) {
        std::string base = pf::FileManager::lastPathComponent(paths.front());
        if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
        baseName_->setStringValue(base + "_");
    }
}

// Only doOK fills newPaths_; the answer is yes when it holds as many entries as paths_.
bool ZRRenameFilesDialog::showDialog() {
    newPaths_.clear();
    if (paths_.empty() || !work_) return false;
    message_->setStringValue({});
    updateSample(paths_);
    return runModal(*window_) && newPaths_.size() == paths_.size();
}

void ZRRenameFilesDialog::doOK() {
    const auto names = namesFor(paths_);
    if (names.empty()) return;
    // names[i] belongs to paths_[i]. If the renaming fails, newPaths_ stays empty and the window
    // open, so a Cancel afterwards still answers no.
    auto renamed = work_->renameFiles(paths_, names);
    if (!renamed) {
        message_->setStringValue(ZRFormatString(text(renamed.errorMessage()), {std::string()}));
        return;
    }
    newPaths_ = renamed.value();
    stopWith(1);
}

// ---- KVRenameDialog

KVRenameDialog::KVRenameDialog() {
    buildPanel("KVRenameDialog", "IDGZ_RENAME_DIALOG_TITLE", 36);
    window_->contentView()->addSubview(label(pf::Rect(20, 220 + 36 - 148, 176, 22), text("IDGZ_RENAME_ORDER")));
    sort_ = std::make_shared<pf::PopUpButton>(pf::Rect(200, 220 + 36 - 150, 240, 26));
    window_->contentView()->addSubview(sort_);
    // OK here only makes the plan; rename() carries it out later. names_ is in the order of
    // orderedPaths, and it is emptied on a refusal because show() reads a filled names_ as an
    // accepted plan.
    ok_ = button(pf::Rect(350, 12, 90, 28), "IDGZ_OK", [this] {
        names_ = namesFor(orderedPaths());
        if (names_.empty()) return;
        // Checked now so that a refused plan keeps the dialog open.
        const auto ordered = orderedPaths();
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            // Each name is checked against the folder of its own file, so the paths may come from
            // different folders.
            auto why = work_->renameRefusal(pf::FileManager::stringByDeletingLastPathComponent(ordered[i]), names_[i], ordered[i]);
            if (!why.empty()) {
                message_->setStringValue(ZRFormatString(text(why), {names_[i]}));
                names_.clear();
                return;
            }
        }
        stopWith(1);
    });
    window_->contentView()->addSubview(ok_);
    // The sample names the first path in the chosen order, so a change of order has to refresh it
    // just as the fields do.
    auto refresh = [this](pf::Control&) { updateSample(orderedPaths()); };
    for (auto* f : {baseName_.get(), startNumber_.get()}) f->setHandler(refresh);
    digits_->setHandler(refresh);
    sort_->setHandler(refresh);
    setVisibleCustomSort(false);
}

KVRenameDialog::~KVRenameDialog() = default;

// The selection is made while the menu is filled, so a new sort type needs the menu filled again.
void KVRenameDialog::setSortType(int sortType) {
    sortType_ = sortType;
    setVisibleCustomSort(customVisible_);
}

// Fills the menu and sortTypes_ in step, so that chosenSortType can turn a menu index back into a
// number. The menu does not follow the numbers: 1006 comes fifth, at index 4. A sortType_ that is
// not offered, such as 1008 while the custom order is hidden, selects the first entry. Each refill
// replaces the user's choice with sortType_.
void KVRenameDialog::setVisibleCustomSort(bool visible) {
    customVisible_ = visible;
    static const std::pair<int, const char*> kinds[] = {
        {1000, "IDGZ_RENAME_ORDER_NAME_ASC"},    {1001, "IDGZ_RENAME_ORDER_NAME_DESC"},
        {1002, "IDGZ_RENAME_ORDER_SHOT_ASC"},    {1003, "IDGZ_RENAME_ORDER_SHOT_DESC"},
        {1006, "IDGZ_RENAME_ORDER_UPDATED_ASC"}, {1007, "IDGZ_RENAME_ORDER_UPDATED_DESC"},
        {1004, "IDGZ_RENAME_ORDER_FORMAT_ASC"},  {1005, "IDGZ_RENAME_ORDER_FORMAT_DESC"},
        {1008, "IDGZ_RENAME_ORDER_CUSTOM"},
    };
    sort_->removeAllItems();
    sortTypes_.clear();
    long select = 0;
    for (const auto& [kind, title] : kinds) {
        if (kind == 1008 && !visible) continue;
        if (kind == sortType_) select = long(sortTypes_.size());
        sortTypes_.push_back(kind);
        sort_->addItemWithTitle(text(title));
    }
    sort_->selectItemAtIndex(select);
}

// The paths are kept in the caller's order; orderedPaths sorts a copy when one is needed.
void KVRenameDialog::setOriginalPaths(const std::vector<std::string>& paths) {
    paths_ = paths;
    if (!paths.empty()) {
        std::string base = pf::FileManager::lastPathComponent(paths.front());
        if (auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.resize(dot);
        baseName_->setStringValue(base + "_");
    }
}

// An index without an entry, as when nothing is selected, falls back to 1000, the menu's first
// order.
int KVRenameDialog::chosenSortType() const {
    const long i = sort_->indexOfSelectedItem();
    return i >= 0 && std::size_t(i) < sortTypes_.size() ? sortTypes_[std::size_t(i)] : 1000;
}

// Sorts anew at each call by the menu's present choice. names_ is matched to this list by index,
// so the paths and the order must not change between OK and rename().
std::vector<std::string> KVRenameDialog::orderedPaths() const { return ZRUtilitiesSortPaths(paths_, chosenSortType()); }

// The answer 1 means that a plan was accepted; no file has been renamed by then.
int KVRenameDialog::show() {
    renamed_.clear();
    names_.clear();
    if (paths_.empty() || !work_) return 0;
    message_->setStringValue({});
    updateSample(orderedPaths());
    return runModal(*window_) && !names_.empty() ? 1 : 0;
}

// Call this after show() has answered 1. The size check refuses a call without a plan or with
// another number of paths. renamed_ is filled only after success and pairs the full old path with
// the new name, not with a new path.
bool KVRenameDialog::rename() {
    const auto ordered = orderedPaths();
    if (names_.size() != ordered.size() || ordered.empty() || !work_) return false;
    auto renamed = work_->renameFiles(ordered, names_);
    if (!renamed) return false;
    renamed_.clear();
    for (std::size_t i = 0; i < ordered.size(); ++i) renamed_.push_back({ordered[i], names_[i]});
    return true;
}

// ---- The multi-aspect question of rotation

namespace {
// Indexed by the menu's place: the first entry gives 1, the second 2, the third 4. The order must
// match the titles added in the constructor.
const int kRotateTypes[] = {1, 2, 4};
} // namespace

KVRotateTypeSelectDialog::KVRotateTypeSelectDialog() {
    window_ = dialogWindow("KVRotateTypeSelectDialog", "IDGZ_ROTATE_TYPE_TITLE", 480, 150);
    auto content = window_->contentView();
    content->addSubview(label(pf::Rect(20, 116, 440, 22), text("IDGM_ROTATE_TYPE_MULTI_ASPECT")));
    content->addSubview(label(pf::Rect(20, 94, 440, 22), text("IDGM_ROTATE_TYPE_QUESTION")));
    type_ = std::make_shared<pf::PopUpButton>(pf::Rect(20, 62, 440, 26));
    for (const char* id : {"IDGZ_ROTATE_TYPE_TAG", "IDGZ_ROTATE_TYPE_WHOLE", "IDGZ_ROTATE_TYPE_SKIP"})
        type_->addItemWithTitle(text(id));
    content->addSubview(type_);
    cancel_ = button(pf::Rect(270, 12, 90, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    ok_ = button(pf::Rect(370, 12, 90, 28), "IDGZ_OK", [] { stopWith(1); });
    content->addSubview(cancel_);
    content->addSubview(ok_);
}

KVRotateTypeSelectDialog::~KVRotateTypeSelectDialog() = default;

// The argument is not used. After Cancel rotateType_ is 0, which is no entry of the table, so it
// cannot be mistaken for a choice.
bool KVRotateTypeSelectDialog::showDialog(int) {
    rotateType_ = 0;
    type_->selectItemAtIndex(0);
    if (!runModal(*window_)) return false;
    const long i = type_->indexOfSelectedItem();
    // An index outside the table counts as the first entry.
    rotateType_ = kRotateTypes[i >= 0 && i < long(std::size(kRotateTypes)) ? i : 0];
    return true;
}

// ---- Type 6: delete

ZRDeleteFilesDialog::ZRDeleteFilesDialog() {
    window_ = dialogWindow("ZRDeleteFilesDialog", "IDGZ_DELETE_DIALOG_TITLE", 460, 150);
    auto content = window_->contentView();
    message_ = label(pf::Rect(20, 86, 420, 48), {});
    content->addSubview(message_);
    storageBox_ = std::make_shared<pf::Button>(pf::Rect(20, 54, 420, 24), pf::ButtonType::Switch);
    storageBox_->setTitle(text("IDGZ_DELETE_FROM_DISK_TOO"));
    content->addSubview(storageBox_);
    cancel_ = button(pf::Rect(200, 12, 90, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    ok_ = button(pf::Rect(300, 12, 140, 28), "IDGZ_DELETE", [] { stopWith(1); });
    content->addSubview(cancel_);
    content->addSubview(ok_);
}

ZRDeleteFilesDialog::~ZRDeleteFilesDialog() = default;

// selectable_ sets the wording and whether the check box is offered. The answer is yes once the
// user has confirmed; how the deletion went is told by result_ alone.
bool ZRDeleteFilesDialog::showDialog() {
    result_ = {};
    if (paths_.empty() || !work_) return false;
    // One file is named; several are counted.
    if (paths_.size() == 1)
        message_->setStringValue(ZRFormatString(
            text(selectable_ ? "IDGM_DELETE_FROM_LIBRARY_CONFIRM_ONE" : "IDGM_DELETE_TO_TRASH_CONFIRM_ONE"),
            {pf::FileManager::lastPathComponent(paths_.front())}));
    else
        message_->setStringValue(ZRFormatString(
            text(selectable_ ? "IDGM_DELETE_FROM_LIBRARY_CONFIRM" : "IDGM_DELETE_TO_TRASH_CONFIRM"),
            {std::to_string(paths_.size())}));
    storageBox_->setTitle(text(paths_.size() == 1 ? "IDGZ_DELETE_FROM_DISK_TOO_ONE" : "IDGZ_DELETE_FROM_DISK_TOO"));
    storageBox_->setHidden(!selectable_);
    ok_->setTitle(text(selectable_ ? "IDGZ_DELETE_REMOVE" : "IDGZ_DELETE"));
    // A tick from an earlier showing must not carry over to other files.
    storageBox_->setState(pf::OffState);
    if (!runModal(*window_)) return false;
    // While the box is hidden its state is off, yet the files are to leave the disk as well, so
    // selectable_ is tested first. When it is shown, the tick decides.
    const bool fromStorage = !selectable_ || storageBox_->state() == pf::OnState;
    result_ = work_->deleteFiles(paths_, fromStorage);
    return true;
}

// ---- Types 9 and 10: shooting date

ZRShootingDateDialog::ZRShootingDateDialog(bool several) : several_(several) {
    window_ = dialogWindow("ZRShootingDateDialog", "IDGZ_DATE_DIALOG_TITLE", 480, 230);
    auto content = window_->contentView();
    mode_ = std::make_shared<pf::PopUpButton>(pf::Rect(20, 184, 420, 26));
    mode_->addItemWithTitle(text("IDGZ_DATE_SET"));
    mode_->addItemWithTitle(text("IDGZ_DATE_SHIFT"));
    // For a single file the menu is hidden and the offset fields stay disabled.
    mode_->setHidden(!several);
    content->addSubview(mode_);
    content->addSubview(label(pf::Rect(20, 148, 140, 22), text("IDGZ_DATE_NEW_DATE")));
    date_ = std::make_shared<pf::DatePicker>(pf::Rect(170, 146, 270, 26));
    content->addSubview(date_);
    content->addSubview(label(pf::Rect(20, 110, 140, 22), text("IDGZ_DATE_OFFSET")));
    sign_ = std::make_shared<pf::PopUpButton>(pf::Rect(170, 108, 80, 26));
    sign_->addItemWithTitle(text("IDGZ_DATE_LATER"));
    sign_->addItemWithTitle(text("IDGZ_DATE_EARLIER"));
    content->addSubview(sign_);
    days_ = field(pf::Rect(256, 108, 50, 26), "0");
    hours_ = field(pf::Rect(318, 108, 50, 26), "0");
    minutes_ = field(pf::Rect(380, 108, 50, 26), "0");
    for (auto& f : {days_, hours_, minutes_}) content->addSubview(f);
    content->addSubview(label(pf::Rect(256, 84, 60, 20), text("IDGZ_DATE_DAYS")));
    content->addSubview(label(pf::Rect(318, 84, 60, 20), text("IDGZ_DATE_HOURS")));
    content->addSubview(label(pf::Rect(380, 84, 90, 20), text("IDGZ_DATE_MINUTES")));
    message_ = label(pf::Rect(20, 50, 420, 26), {});
    content->addSubview(message_);
    cancel_ = button(pf::Rect(250, 12, 90, 28), "IDGZ_CANCEL", [] { stopWith(0); });
    ok_ = button(pf::Rect(350, 12, 90, 28), "IDGZ_OK", [this] { doOK(); });
    content->addSubview(cancel_);
    content->addSubview(ok_);
    // Enables either the date or the offset fields, not both. The test is the one doOK makes, so
    // the fields open for input are the ones that count.
    auto modeChanged = [this](pf::Control&) {
        const bool shift = several_ && mode_->indexOfSelectedItem() == 1;
        date_->setEnabled(!shift);
        // The casts give the menu and the text fields one pointer type, which the braced list
        // needs.
        for (auto* c : {static_cast<pf::Control*>(sign_.get()), static_cast<pf::Control*>(days_.get()),
                        static_cast<pf::Control*>(hours_.get()), static_cast<pf::Control*>(minutes_.get())})
            c->setEnabled(shift);
    };
    mode_->setHandler(modeChanged);
    // The handler waits for a change of the menu, so it is called once here to set the first
    // state.
    modeChanged(*mode_);
}

ZRShootingDateDialog::~ZRShootingDateDialog() = default;

// Turns the picker's date into calendar fields, dropping parts of a second. The offset from UTC is
// cleared, as it belongs to the file and not to the picker.
ZRExifDateTime ZRShootingDateDialog::wallClockOfDate(const pf::Date& d) {
    ZRExifDateTime w = ZRUtilsConvDateToCalendarDate(std::int64_t(d.unixSeconds()));
    w.utcOffsetMinutes.reset();
    return w;
}

// Calendar fields that cannot be converted give Unix time -1, one second before 1970 in UTC.
pf::Date ZRShootingDateDialog::dateOfWallClock(const ZRExifDateTime& w) {
    return pf::Date::fromUnix(double(ZRUtilsConvCalendarDateToDate(w).value_or(-1)));
}

bool ZRShootingDateDialog::showDialog() {
    failed_.clear();
    message_->setStringValue({});
    if (paths_.empty() || !work_) return false;
    std::optional<ZRExifDateTime> current;
    if (auto info = ZRExifInfo::initWithPath_readOnly(paths_.front(), true)) current = info->dateOriginal();
    // The picker starts at the first file's date, or at the present time if that file cannot be
    // read or has no date.
    date_->setDateValue(current ? dateOfWallClock(*current) : pf::Date::now());
    return runModal(*window_);
}

void ZRShootingDateDialog::doOK() {
    const bool shift = several_ && mode_->indexOfSelectedItem() == 1;
    long long seconds = 0;
    if (shift) {
        const auto d = parseLong(days_->stringValue()), h = parseLong(hours_->stringValue()),
                   m = parseLong(minutes_->stringValue());
        // The limit of 36500 days is about a hundred years, or 3153600000 seconds. That is more
        // than a signed 32-bit number holds, hence the long long sum.
        if (!d || !h || !m || *d < 0 || *h < 0 || *m < 0 || *d > 36500) {
            message_->setStringValue(text("IDGM_DATE_BAD_OFFSET"));
            return;
        }
        // 1 day, 2 hours and 30 minutes earlier gives -(86400 + 7200 + 1800) = -95400.
        seconds = (*d * 86400LL + *h * 3600LL + *m * 60LL) * (sign_->indexOfSelectedItem() == 1 ? -1 : 1);
    }
    const ZRExifDateTime chosen = wallClockOfDate(date_->dateValue());
    // Every file is checked first: a file without a date cannot be moved by an offset.
    std::vector<ZRExifDateTime> dates;
    // Each pass adds one date or leaves the method, so dates[i] belongs to paths_[i] below.
    // Nothing is written in this loop, so a refusal leaves the files as they were.
    for (const auto& p : paths_) {
        auto info = ZRExifInfo::initWithPath_readOnly(p, true);
        if (!info) {
            message_->setStringValue(text("IDGM_KV2_LINKED_FILE_MISSING"));
            return;
        }
        if (!shift) {
            // A recorded offset from UTC stays with the file.
            ZRExifDateTime d = chosen;
            if (auto old = info->dateOriginal()) d.utcOffsetMinutes = old->utcOffsetMinutes;
            dates.push_back(d);
            continue;
        }
        auto old = info->dateOriginal();
        if (!old) {
            message_->setStringValue(ZRFormatString(text("IDGM_DATE_NO_DATE_TO_SHIFT"), {pf::FileManager::lastPathComponent(p)}));
            return;
        }
        // Every file moves from its own date, which keeps the time between pictures.
        dates.push_back(ZRUtilitiesShiftDate(*old, seconds));
    }
    // A file that cannot be written is noted and the rest still get their dates.
    for (std::size_t i = 0; i < paths_.size(); ++i)
        if (!work_->writeShootingDate(paths_[i], dates[i]).ok()) failed_.push_back(paths_[i]);
    // showDialog turns away an empty list, so equal sizes mean that no file was written. The
    // window then stays open, and failed_ is emptied for the next try. With two of three written
    // it closes with 1 and failed_ holds the third.
    if (failed_.size() == paths_.size()) {
        message_->setStringValue(text("IDGM_DATE_CANNOT_BE_WRITTEN"));
        failed_.clear();
        return;
    }
    stopWith(1);
}
