#include "plugins/sharing/TevSNSMgr.h"

#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"

#include "platform/FreeName.h"
#include "platform/Path.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

void TevSNSResponse::setResponseValue_forKey(const std::optional<pf::Value>& value, const std::string& key)
{
    if (key.empty())
        return;
    if (value)
        values_[key] = *value;
    else
        values_.erase(key);
}

std::optional<pf::Value> TevSNSResponse::responseValueForKey(const std::string& key) const
{
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

TevSNSMgr::TevSNSMgr() : connection_(std::make_shared<TevZKConnection>(this)) {}

TevSNSMgr::~TevSNSMgr()
{
    connection_->setDelegate(nullptr);
    connection_->cancel();
}

void TevSNSMgr::login(pf::Object* argument)
{
    loginProcess_ = true;
    defaultLoginProcess(argument);
}

void TevSNSMgr::defaultLoginProcess(pf::Object*)
{
    // A service without a sign-in window of its own cannot sign anybody in.
    if (delegate_)
        delegate_->snsMgrFailedLogin(*this);
}

std::shared_ptr<TevSNSSetting> TevSNSMgr::setting()
{
    if (!setting_)
        setting_ = std::make_shared<TevSNSSetting>();
    return setting_;
}

std::string TevSNSMgr::temporarySubDirName() const
{
    std::lock_guard lock(subDirLock_);
    return temporarySubDirName_;
}

void TevSNSMgr::setTemporarySubDirName(std::string name)
{
    std::lock_guard lock(subDirLock_);
    temporarySubDirName_ = std::move(name);
}

bool TevSNSMgr::makeTemporarySubDirectory()
{
    const std::string base = TevTemporaryFileManager::sharedTemporaryFileManager().temporaryDirectoryPath();
    if (base.empty())
        return false;
    std::string pattern = base + "/upload-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return false;
    setTemporarySubDirName(pf::path::lastComponent(pattern));
    return true;
}

std::string TevSNSMgr::temporaryFileForFile(const std::string& path)
{
    std::string folder = TevTemporaryFileManager::sharedTemporaryFileManager().temporaryDirectoryPath();
    if (folder.empty())
        return {};
    const std::string sub = temporarySubDirName();
    if (!sub.empty()) {
        // Only a name of the folder's own: never a way out of it.
        if (sub.find('/') != std::string::npos || sub == "." || sub == "..")
            return {};
        folder += "/" + sub;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return {};
    }
    const std::string name = pf::path::withoutExtension(pf::path::lastComponent(path)) + ".jpg";
    const std::string free = pf::freeNameInFolder(folder, name);
    if (free.empty())
        return {};
    const std::string result = folder + "/" + free;
    temporaryFiles_.push_back(result);
    return result;
}

bool TevSNSMgr::cleanupForUploadWithSetting_uploadListController_uploadContext(TevSNSSetting&,
                                                                             TevSNSUploadListController*,
                                                                             TevSNSUploadContext&)
{
    for (const auto& f : temporaryFiles_)
        ::unlink(f.c_str());
    temporaryFiles_.clear();
    return true;
}

std::vector<std::string> TevSNSMgr::removeSNSUploadFlagOfFiles(const std::vector<std::string>& paths)
{
    std::vector<std::string> cleared;
    for (const auto& p : paths) {
        auto exif = ZRExifInfo::initWithPath_readOnly(p, false);
        if (exif && exif->writeSNSUploadFlag(0))
            cleared.push_back(p);
    }
    return cleared;
}

void TevSNSMgr::removeSNSUploadFlagOfThumbs(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs)
{
    std::vector<std::string> paths;
    for (const auto& t : thumbs)
        if (t)
            paths.push_back(t->fullPath());
    removeSNSUploadFlagOfFiles(paths);
}

void TevSNSMgr::removeSNSUploadFlagOfFileFromUploadListController(TevSNSUploadListController& list)
{
    std::vector<std::string> originals;
    for (std::size_t i = 0; i < list.count(); ++i)
        originals.push_back(list.originalFileAtIndex(i));
    const auto cleared = removeSNSUploadFlagOfFiles(originals);
    if (auto* pane = list.workPaneThumbView().get()) {
        for (const auto& p : cleared)
            if (auto t = pane->thumbnailWithPath_ignoreFilter(p, true))
                t->setSNSUploadFlag(0);
        pane->setNeedsDisplay();
    }
    if (delegate_)
        delegate_->snsMgr_didChangeSNSUploadFlagOfFilesInArray(*this, cleared);
}

void TevSNSMgr::cancelUploadTaskWithSNSMgrClass(const std::string& managerClassName)
{
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue)
        return;
    for (const auto& op : queue->uploadOperations())
        if (auto* task = dynamic_cast<TevSNSUploadOperation*>(op.get()))
            if (auto m = task->snsMgr(); m && m->className() == managerClassName && !task->isFinished())
                task->cancelUpload();
}

void TevSNSMgr::copyInto(TevSNSMgr& c) const
{
    c.delegate_ = delegate_;
    c.setting_ = setting_;
    c.loginProcess_ = loginProcess_;
    c.temporaryFiles_.insert(c.temporaryFiles_.end(), temporaryFiles_.begin(), temporaryFiles_.end());
    c.setTemporarySubDirName(temporarySubDirName());
}

std::shared_ptr<TevSNSMgr> TevSNSMgr::copy() const
{
    auto c = std::make_shared<TevSNSMgr>();
    copyInto(*c);
    return c;
}
