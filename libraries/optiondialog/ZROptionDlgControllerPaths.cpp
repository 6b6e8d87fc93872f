// The preferences' paths: the checks of OK, the folder and file choosers, the default IPTC.
#include "libraries/optiondialog/ZROptionDlgController.h"

#include "libraries/iptcdialog/ZRIPTCDialog.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/ui/Button.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/catalogue/TevDB4Store.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/shellparts/TevAppSearch.h"
#include "sdk/ui/KVSelectFolderDialog.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRUtilitiesDialog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Text fields are the meeting point here: the choosers and the profile pop-up write paths into
// them, and checkPaths and checkRegisteredApplications read them back and report what does not
// exist. A file picked in a panel must first pass isAcceptedFileForTag, where the tag of the
// pressed button decides both the field and the kind of file allowed. Choosing a catalogue folder
// additionally records in overwriteDB_ how an existing catalogue there is to be treated. The
// default IPTC data goes another way and is written straight to the defaults.
bool exists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::exists(path, ec);
}

std::string text(const char* id) {
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedStringWithReplaceEscape(id) : std::string(id);
}

// The folder of a field's path, or "/" for an empty field.
// The first XDG application folder there is: applications are chosen by their desktop entries.
std::string applicationsFolder() {
    // The error code form keeps an unreadable folder from throwing; it just counts as not being a
    // directory.
    std::error_code ec;
    for (const auto& folder : TevAppSearch::applicationFolders())
        if (fs::is_directory(folder, ec)) return folder;
    return "/usr/share/applications";
}

std::string startFolderOf(const std::string& path) {
    if (path.empty()) return "/";
    // A leading "~" is expanded first. A field with "/music/a.wav" starts the panel in "/music",
    // while a bare "a.wav" has no parent and starts in "/".
    const std::string parent = fs::path(pf::expandTilde(path)).parent_path().string();
    return parent.empty() ? "/" : parent;
}

} // namespace

// Stops at the first missing path, shows one alert for it and returns false. A path belonging to
// an option is tested only while that option is in use, so a stale path behind a switched-off
// option does not block the dialog.
bool ZROptionDlgController::checkPaths() {
    // The message names the folder or file that is missing.
    auto fail = [this](const char* message, const std::string& path) {
        ZRAlertDialogController alert;
        alert.setFromWindow(window_.get());
        // An empty path gets the plain message, since there is no name to put into it.
        alert.doAlert(path.empty() ? text(message) : ZRFormatString(text(message), {path}));
        return false;
    };
    auto folderMissing = [&](const std::string& path) {
        return fail(path.empty() ? "IDGM_ZR5_ERR_NOTFOUND_SELECT_FOLDER" : "IDGM_ZR5_ERR_NOTFOUND_FOLDER_NAMED", path);
    };
    auto fileMissing = [&](const std::string& path) {
        return fail(path.empty() ? "IDGM_FILE_NOT_FOUND" : "IDGM_FILE_NOT_FOUND_NAMED", path);
    };
    if (!exists(imageTransferDstPathField->stringValue())) return folderMissing(imageTransferDstPathField->stringValue());
    if (playBGMCheck->state() != 0 && !exists(bgmPathField->stringValue())) return fileMissing(bgmPathField->stringValue());
    // The field may hold a "~" path, which the file system does not understand, so it is expanded
    // before the test.
    if (const std::string db = pf::expandTilde(dbLocationField->stringValue()); !exists(db)) return folderMissing(db);
    if (monitorProfileRadioBox->selectedTag() == 2 && !exists(monitorProfileTextField->stringValue()))
        return fileMissing(monitorProfileTextField->stringValue());
    // The printer profile matters only when the application group is selected and its radio box is
    // on a file choice; the other groups disable these controls.
    if (printerGroupTag() == 1 && printerProfileRadioBox->selectedTag() != 0 && !exists(printerProfileTextField->stringValue()))
        return fileMissing(printerProfileTextField->stringValue());
    return true;
}

// Yields an empty string when no item is selected or its object is not a string. The exists test
// treats an empty path as missing, so the caller needs no separate case.
std::string ZROptionDlgController::photoEditorPath() const {
    const auto item = photoshopPop->selectedItem();
    return item && item->representedObject().isString() ? item->representedObject().stringValue() : std::string();
}

bool ZROptionDlgController::checkRegisteredApplications() {
    const char* which = nullptr;
    if (useExtImageAppMatrix->selectedTag() != 0) {
        // The path comes from the same side that doPhotoshopSwitch enables: the field for a
        // nonzero tag, the pop-up for 0.
        const std::string path = usePhotoshopMatrix->selectedTag() != 0 ? exeditImgPath->stringValue() : photoEditorPath();
        if (!exists(path)) which = "IDGZ_KV2_EDIT_IMAGE_WITH";
    } else if (useExtMovieAppMatrix->selectedTag() != 0 && !exists(exeditMvPath->stringValue())) {
        which = "IDGZ_KV2_EDIT_MOVIES_WITH";
    }
    if (!which) return true;
    ZRUtilitiesDialog::showMessage(ZRFormatString("%@ - %@\r\n%@", {text("IDGZ_ZR5_EXTERNAL_APP"), text(which), text("IDGM_ZR5_ERR_REGAPP_NOTFOUND")}),
                                   window_.get());
    return false;
}

void ZROptionDlgController::chooseImageTransferDstPath(pf::Object*) {
    auto dialog = std::make_shared<KVSelectFolderDialog>();
    // The dialog opens at the present folder, and the field changes only on a result of 1 with a
    // path.
    dialog->setPath(imageTransferDstPathField->stringValue());
    if (dialog->runModal() == 1 && !dialog->path().empty()) imageTransferDstPathField->setStringValue(dialog->path());
}

void ZROptionDlgController::selectDBLocation(pf::Object*) {
    ZRAlertDialogController warning;
    warning.setFromWindow(window_.get());
    // The warning comes before the folder dialog, so it is shown even if the user then cancels.
    warning.doAlert("IDGM_KL3_MSG_DATABASE_CONVERT_WARNNING");
    auto dialog = std::make_shared<KVSelectFolderDialog>();
    dialog->setPath(pf::expandTilde(dbLocationField->stringValue()));
    if (dialog->runModal() != 1 || dialog->path().empty()) return;
    takeDBFolder(dialog->path());
}

// Puts the folder into the field in every case and sets overwriteDB_ to tell the cases apart:
// false for the catalogue's present folder, the user's answer where a database file already
// exists, and true where there is none.
void ZROptionDlgController::takeDBFolder(const std::string& path) {
    std::error_code ec;
    // The catalogue's own folder again: nothing to move, nothing to ask.
    if (isSameFolder(path, pf::expandTilde(curDBDirectory_))) {
        overwriteDB_ = false;
        dbLocationField->setStringValue(path);
        return;
    }
    if (fs::exists(fs::path(path) / TevDB4Store::kDatabaseFileName, ec)) {
        ZRAlertDialogController ask;
        ask.setFromWindow(window_.get());
        // Refusing does not reject the folder; it is still taken below, with overwriteDB_ false.
        overwriteDB_ = ask.doAlertWithYESorNO(ZRFormatString(text("IDGM_EXISTING_OVERWRITE"), {path}));
    } else {
        overwriteDB_ = true;
    }
    dbLocationField->setStringValue(path);
}

bool ZROptionDlgController::isAcceptedFileForTag(const std::string& path, int tag) {
    std::error_code ec;
    switch (tag) {
    case 2:
    case 3:
        // A desktop entry is judged by whether it yields a command, as it need not be executable
        // itself.
        if (pf::FileManager::hasExtension(path, "desktop"))
            return fs::is_regular_file(path, ec) && !TevAppSearch::execArgumentsOfEntry(path).empty();
        // The regular file test is needed as well, because a directory that may be searched also
        // passes X_OK.
        return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
    case 4:
    case 5: {
        // A file that gives no profile is refused here before its kind is asked.
        auto profile = KVZRProfile::colorSyncProfileWithFile(path);
        return profile && profile->isOutputProfile();
    }
    case 6: {
        const int type = ZRUtilsGetFileType(path);
        return type == kZRFileTypeWAV || type == kZRFileTypeMP3;
    }
    default: return false;
    }
}

void ZROptionDlgController::doChoose(pf::Object* sender) {
    // A sender that is null or not a view makes the cast null, and nothing happens.
    if (auto* control = dynamic_cast<pf::View*>(sender)) doChooseWithTag(int(control->tag()));
}

void ZROptionDlgController::doChooseWithTag(int tag) {
    std::shared_ptr<pf::TextField> target;
    const char* title = "IDGZ_KV2_SELECT_FILES";
    std::string start;
    switch (tag) {
    case 2: target = exeditImgPath; break;
    case 3: target = exeditMvPath; break;
    case 4: target = monitorProfileTextField; break;
    case 5: target = printerProfileTextField; break;
    case 6: target = bgmPathField; break;
    // Leaving here guarantees that target is set for everything below, including the read of its
    // present value.
    default: return;
    }
    if (tag == 2 || tag == 3) {
        title = "IDGZ_SELECT_APP";
        start = applicationsFolder();
    } else {
        if (tag == 6) title = "IDGZ_SELECT_SOUND";
        start = startFolderOf(target->stringValue());
    }
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    panel->setTitle(text(title));
    panel->setDirectory(start);
    if (panel->runModal() != pf::ModalResponseOK || panel->path().empty()) return;
    // The check comes before the field is written, so a refused file leaves the earlier path in
    // place.
    if (!isAcceptedFileForTag(panel->path(), tag)) {
        ZRUtilitiesDialog::showMessage("IDGM_ZR5_ERR_SELECT_FILES_DIFF_FUNCTION", window_.get());
        return;
    }
    target->setStringValue(panel->path());
}

// Lists candidate folders without testing that they exist; the scan copes with absent ones. The
// order matters, because of two routes to the same file the scan keeps the first.
std::vector<std::string> ZROptionDlgController::outputProfileFolders() {
    std::vector<std::string> folders;
    const std::string home = pf::folderPath(pf::FolderKind::ApplicationSupport);
    if (!home.empty()) folders.push_back(home + "/icc");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An unset and an empty variable both lead to the default pair. A value of
    // "/usr/share:/opt/share" gives "/usr/share/color/icc" and "/opt/share/color/icc".
    std::stringstream list(dirs && *dirs ? dirs : "/usr/local/share:/usr/share");
    for (std::string d; std::getline(list, d, ':');)
        if (!d.empty()) folders.push_back(d + "/color/icc");
    folders.push_back("/var/lib/colord/icc");
    return folders;
}

void ZROptionDlgController::fillPrinterProfilePop() {
    struct Entry {
        std::string title, path;
    };
    std::vector<Entry> entries;
    std::set<std::string> seen;
    std::error_code ec;
    for (const auto& folder : outputProfileFolders()) {
        // The folders and one level of sub-folders (colord keeps its own); links are not followed.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            // Depth 0 is the folder itself and depth 1 a direct sub-folder, whose files are still
            // taken. Anything at depth 2 is skipped, and recursion is stopped there so deeper
            // trees are not walked.
            if (it.depth() > 1) { it.disable_recursion_pending(); continue; }
            if (!it->is_regular_file(ec) || it->is_symlink(ec)) continue;
            const std::string path = it->path().string();
            if (!(pf::FileManager::hasExtension(path, "icc") || pf::FileManager::hasExtension(path, "icm"))) continue;
            auto profile = KVZRProfile::colorSyncProfileWithFile(path);
            // The canonical path is what identifies a file, so a profile reached through two
            // listed folders appears once. Only output profiles get as far as the insertion.
            if (!profile || !profile->isOutputProfile() || !seen.insert(fs::weakly_canonical(path, ec).string()).second) continue;
            const std::string description = profile->description();
            entries.push_back({description.empty() ? it->path().filename().string() : description, path});
        }
        // An absent or unreadable folder ends its own loop through ec; clearing it lets the next
        // folder begin without that error.
        ec.clear();
    }
    // The comparison goes by bytes, so capitals come before small letters: "Zeta" stands before
    // "alpha".
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.title < b.title; });
    printerProfilePop->removeAllItems();
    for (const auto& e : entries) {
        printerProfilePop->addItemWithTitle(e.title);
        // The title is only a description that two profiles may share, so the item carries the
        // path for doSelectPrinterProfile to copy into the field.
        printerProfilePop->lastItem()->setRepresentedObject(pf::Value(e.path));
    }
    // The match is on the exact path string. A path in the field that is not among the entries
    // leaves the selection alone.
    const long shown = printerProfilePop->indexOfItemWithRepresentedObject(pf::Value(printerProfileTextField->stringValue()));
    if (shown >= 0) printerProfilePop->selectItemAtIndex(shown);
}

void ZROptionDlgController::doSelectPrinterProfile() {
    auto item = printerProfilePop->selectedItem();
    if (item && item->representedObject().isString()) printerProfileTextField->setStringValue(item->representedObject().stringValue());
}

void ZROptionDlgController::doEditDefaultIPTCInfo(pf::Object*) {
    ZRIPTCDialog dialog;
    dialog.setIPTCData(defaults_.dictionaryForKey("zrUDOptionDefaultIPTCInfoKey"));
    dialog.setDialogType(kZRIPTCOptionViewType);
    // Any result but 1 leaves the stored data untouched. On 1 the new data is stored at once,
    // without waiting for the preferences to be confirmed.
    if (dialog.showDialog("JPEG") != 1) return;
    defaults_.setObject_forKey(pf::Value(dialog.getEditedIPTCData()), "zrUDOptionDefaultIPTCInfoKey");
    // The value under this second key is dropped together with the change, so nothing set before
    // the edit remains there.
    defaults_.removeObjectForKey("zrUDGetImageIPTCInfo");
    defaults_.synchronize();
}
