/*
 * Turns commands and notices about an attachment list into calls on its list view, and keeps an
 * option pane's choices in the user defaults. The controller holds no list of its own: it asks the
 * view for paths when a command runs, and sends changes back as a rotation or a removal. Its one
 * piece of list state is the map of turned paths, which a removal clears for the paths that leave.
 * The pane reads its choices on request and writes them when it is destroyed.
 */
#include "plugins/email/ZREmailController.h"

#include "platform/UserDefaults.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <algorithm>
#include <set>

namespace {

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

bool isJPEGOrTIFF(const std::string& path)
{
    const int type = ZRUtilsGetFileType(path);
    return type == kZRFileTypeJPEG || type == kZRFileTypeTIFF;
}

} // namespace

std::vector<std::string> ZREmailController::getSelectedThumbFullPath() const
{
    return thumbsView_ ? thumbsView_->emailListSelectedPaths() : std::vector<std::string>();
}

std::vector<std::string> ZREmailController::getAllThumbFullPath() const
{
    return thumbsView_ ? thumbsView_->emailListAllPaths() : std::vector<std::string>();
}

bool ZREmailController::isEditEnable(const std::string& path) { return isJPEGOrTIFF(path); }

bool ZREmailController::isRotateEnable(const std::string& path) { return isJPEGOrTIFF(path); }

void ZREmailController::rotateSelectedThumbImage(int angle)
{
    if (!thumbsView_)
        return;
    const auto selected = getSelectedThumbFullPath();
    if (selected.empty())
        return;
    // The listed files are the user's: the setting turns, the export writes turned copies.
    thumbsView_->emailListRotateSelected(angle == 270 ? -90 : angle);
    // Keyed by the paths taken before the turn. 270 reached the view as -90, so a left turn lowers
    // an entry's angle instead of adding three right turns.
    for (const auto& p : selected)
        rotateDic_[p] = true;
}

bool ZREmailController::isRotated(const std::string& path) const
{
    auto it = rotateDic_.find(path);
    return it != rotateDic_.end() && it->second;
}

std::vector<std::string> ZREmailController::getTempPathKeyArrayWithSourcePathArray(const std::vector<std::string>& paths) const
{
    const auto all = getAllThumbFullPath();
    // Paths are matched as plain strings. The result follows the order of the given paths and
    // holds a repeated path once.
    const std::set<std::string> listed(all.begin(), all.end());
    std::vector<std::string> found;
    for (const auto& p : paths)
        if (listed.count(p) && std::find(found.begin(), found.end(), p) == found.end())
            found.push_back(p);
    return found;
}

void ZREmailController::deleteRegistedThumbnailsWithPathArray(const std::vector<std::string>& paths)
{
    if (!thumbsView_ || paths.empty())
        return;
    // The marks go with the entries, so a path listed again later starts as not rotated.
    for (const auto& p : paths)
        rotateDic_.erase(p);
    thumbsView_->emailListRemovePaths(paths);
}

void ZREmailController::doEmailDel_Button() { deleteRegistedThumbnailsWithPathArray(getSelectedThumbFullPath()); }

void ZREmailController::doEmailAllDel_Button() { deleteRegistedThumbnailsWithPathArray(getAllThumbFullPath()); }

void ZREmailController::doEmailOpen_Button()
{
    if (thumbsView_ && !getAllThumbFullPath().empty())
        thumbsView_->emailListOpenMailer();
}

// --- The option pane ---

ZREmailOptionCtrl::ZREmailOptionCtrl() = default;

ZREmailOptionCtrl::~ZREmailOptionCtrl() { writeUserdefaultsData(); }

double ZREmailOptionCtrl::sizeOfSizeItem(int tag)
{
    static constexpr double sizes[] = {320, 640, 800, 1024, 1600, 1920};
    // 0 marks a tag outside the table: 2 gives 800, 6 gives 0.
    return tag >= 0 && tag < int(std::size(sizes)) ? sizes[tag] : 0;
}

void ZREmailOptionCtrl::readUserdefaultsData()
{
    const pf::Dictionary stored = defaults().dictionaryForKey(kDefaultsKey);
    auto integer = [&](const char* key, int fallback) {
        auto it = stored.find(key);
        return it != stored.end() && it->second.isInteger() ? int(it->second.integerValue()) : fallback;
    };
    fileType_ = integer(kFileTypeKey, 0) == 1 ? 1 : 0;
    // An unknown tag keeps the item and size already held: a stored 3 gives 1024 x 1024, a stored
    // 9 leaves a new pane at item 2 and 800 x 800.
    const int size = integer(kFileSizeTypeKey, fileSizeType_);
    if (sizeOfSizeItem(size) > 0) {
        fileSizeType_ = size;
        emailSize_ = pf::Size(sizeOfSizeItem(size), sizeOfSizeItem(size));
    }
}

void ZREmailOptionCtrl::writeUserdefaultsData() const
{
    pf::Dictionary d;
    d[kFileTypeKey] = pf::Value(std::int64_t(fileType_));
    d[kFileSizeTypeKey] = pf::Value(std::int64_t(fileSizeType_));
    defaults().setObject_forKey(pf::Value(d), kDefaultsKey);
}
