/*
 * Answers binary requests that arrive over one named pipe, with replies on a second, by acting on
 * the browser window, its source list and the folder of imported capture files. setup makes the
 * pipes and starts a background read; each finished read passes through readCmdStream to receive,
 * and processCmdRequest cuts whole packets from the collected bytes for processOneCmdRequest.
 * buffer_ and skip_ carry the state from one read to the next, so the bytes must come in order.
 * cleanup undoes setup and can be called again.
 */
#include "app/shell/TevKL3ClientImp.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "app/shell/TevBrowseExtensionCapture.h"
#include "platform/FileHandle.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/UserDefaults.h"
#include "platform/Utf8.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::uint32_t word(const std::uint8_t* p)
{
    // Little endian, put together from single bytes, so neither alignment nor the host's byte
    // order matters: 2C 01 00 00 gives 300. The caller makes sure that four bytes are there.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

void put(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(std::uint8_t(v >> (8 * i)));
}

std::optional<std::string> utf8(const std::uint8_t* p, std::size_t n)
{
    std::string s(reinterpret_cast<const char*>(p), n);
    if (!pf::utf8::isValid(s))
        return std::nullopt;
    return s;
}

bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

} // namespace

CaptureLinkPacket CaptureLinkPacket::headerOf(const std::uint8_t* b)
{
    // Reads five words, 20 bytes, without a size of its own to check; b must hold a whole header.
    return {word(b), word(b + 4), word(b + 8), word(b + 12), word(b + 16)};
}

std::vector<std::uint8_t> CaptureLinkReply::bytes() const
{
    std::vector<std::uint8_t> out;
    put(out, 0);
    put(out, kind);
    put(out, result);
    put(out, 0);
    put(out, 0);
    return out;
}

std::string TevKL3ClientImp::defaultFolder() { return ZRInformation::catalogueParentFolder() + "/" + TevApplicationName; }

TevKL3ClientImp::TevKL3ClientImp(std::string folder) : folder_(folder.empty() ? defaultFolder() : std::move(folder)) {}

TevKL3ClientImp::~TevKL3ClientImp()
{
    // The notification handler captures this, so the registration must end before the object does.
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    cleanup();
}

bool TevKL3ClientImp::prepareFolder()
{
    if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) {
        // The parents first; each made only for the user.
        std::string partial;
        // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 passes over the leading slash.
        // Results are ignored, as parents that exist fail too, and the check below decides.
        for (std::size_t i = 1; i <= folder_.size(); ++i)
            if (i == folder_.size() || folder_[i] == '/') {
                partial = folder_.substr(0, i);
                ::mkdir(partial.c_str(), 0700);
            }
    }
    struct stat st {};
    // lstat does not follow a link, so a symbolic link in the folder's place is refused, as is a
    // folder that belongs to another user or that group or others may write to. An EEXIST from
    // mkdir tells none of this.
    if (::lstat(folder_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)))
        return false;
    return true;
}

int TevKL3ClientImp::openFIFO(const char* path, bool forReplies)
{
    // mkfifo fails on a name that exists, so a pipe left from an earlier run has to go first.
    deleteFIFO(path);
    if (::mkfifo(path, 0600) != 0)
        return -1;
    // On Linux, opening a FIFO for both directions returns without waiting for the other side, and
    // since this process then counts as a writer, reads do not hit end of file when a client
    // closes. Only the reply pipe is non-blocking.
    int fd = ::open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC | (forReplies ? O_NONBLOCK : 0));
    if (fd < 0)
        return -1;
    struct stat st {};
    // Examines the opened descriptor rather than the name, so the thing checked is the thing used.
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void TevKL3ClientImp::deleteFIFO(const char* path) { ::unlink(path); }

void TevKL3ClientImp::setup()
{
    if (!prepareFolder())
        return;
    request_ = openFIFO(requestPipePath().c_str(), false);
    response_ = openFIFO(responsePipePath().c_str(), true);
    // Without the request pipe there is nothing to listen to. A missing reply pipe is tolerated:
    // requests are still carried out and writeReply does nothing.
    if (request_ < 0)
        return;
    // The handle must not close the descriptor, because cleanup closes request_ itself.
    fhCmdRequest_ = pf::FileHandle::initWithFileDescriptor_closeOnDealloc(request_, false);
    pf::NotificationCenter::defaultCenter().addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { readCmdStream(n); }, pf::kFileHandleReadCompletionNotification,
        fhCmdRequest_.get());
    fhCmdRequest_->readInBackgroundAndNotify();
}

void TevKL3ClientImp::cleanup()
{
    ready_ = false;
    // The registration is found by its handle, so it is removed before the handle is released.
    if (fhCmdRequest_) {
        pf::NotificationCenter::defaultCenter().removeObserver_name_object(this, pf::kFileHandleReadCompletionNotification,
                                                                          fhCmdRequest_.get());
        fhCmdRequest_.reset();
    }
    // Noted before the descriptors are reset. An object with no pipe open, as on a second call,
    // leaves the names on disk alone.
    const bool wasOpen = request_ >= 0 || response_ >= 0;
    if (request_ >= 0)
        ::close(request_);
    request_ = -1;
    if (response_ >= 0)
        ::close(response_);
    response_ = -1;
    buffer_.clear();
    skip_ = 0;
    if (wasOpen) {
        deleteFIFO(requestPipePath().c_str());
        deleteFIFO(responsePipePath().c_str());
    }
}

void TevKL3ClientImp::readCmdStream(const pf::Notification& n)
{
    const auto& info = n.userInfo();
    auto it = info.find(pf::kFileHandleNotificationDataItem);
    if (it != info.end() && it->second.isData()) {
        const pf::Data& data = it->second.dataValue();
        receive(data.data(), data.size());
    }
    // One background read brings one notification, so the next read is asked for here. After a
    // cleanup fhCmdRequest_ is null and the reading stops.
    if (auto* handle = dynamic_cast<pf::FileHandle*>(n.object()); handle && handle == fhCmdRequest_.get())
        handle->readInBackgroundAndNotify();
}

void TevKL3ClientImp::receive(const std::uint8_t* bytes, std::size_t size)
{
    // The rest of an oversized payload goes by unread.
    const std::size_t skipped = std::size_t(std::min<std::uint64_t>(skip_, size));
    // skip_ counts payload bytes still to be dropped. At 5000, a read of 4096 bytes is dropped
    // whole and leaves 904; the next read loses its first 904 bytes and the rest is kept.
    skip_ -= skipped;
    buffer_.insert(buffer_.end(), bytes + skipped, bytes + size);
    processCmdRequest();
}

void TevKL3ClientImp::processCmdRequest()
{
    // One read may hold several packets or only part of one; an unfinished packet stays in buffer_
    // until more bytes come.
    while (buffer_.size() >= CaptureLinkPacket::kHeaderSize && skip_ == 0) {
        const std::uint64_t length = word(buffer_.data() + 16);
        // Refused by its header alone, so buffer_ does not grow to whatever length a sender names.
        // The header and the payload bytes already here are cut off and skip_ takes the remainder:
        // with 100 bytes here it becomes length - 100, which ends the loop.
        if (length > kMaxDataLength) {
            writeReply({});
            const std::uint64_t here = buffer_.size() - CaptureLinkPacket::kHeaderSize;
            const std::uint64_t dropped = std::min(here, length);
            skip_ = length - dropped;
            buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(CaptureLinkPacket::kHeaderSize + dropped));
            continue;
        }
        const std::uint64_t total = CaptureLinkPacket::kHeaderSize + length;
        if (buffer_.size() < total)
            return;
        std::vector<std::uint8_t> request(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));
        // Erased before it is processed, so buffer_ already starts at the next packet while the
        // handler runs.
        buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(total));
        processOneCmdRequest(request);
    }
}

std::optional<pf::Data> TevKL3ClientImp::readDataBlockOfPacket(const std::vector<std::uint8_t>& request)
{
    if (request.size() < CaptureLinkPacket::kHeaderSize)
        return std::nullopt;
    const std::uint64_t length = word(request.data() + 16);
    // An empty payload counts as none; the handlers that take a block then get a null pointer.
    if (length == 0 || request.size() < CaptureLinkPacket::kHeaderSize + length)
        return std::nullopt;
    return pf::Data(request.begin() + CaptureLinkPacket::kHeaderSize,
                    request.begin() + std::ptrdiff_t(CaptureLinkPacket::kHeaderSize + length));
}

void TevKL3ClientImp::processOneCmdRequest(const std::vector<std::uint8_t>& request)
{
    const CaptureLinkPacket header = CaptureLinkPacket::headerOf(request.data());
    // Only this packet is refused. It has already been cut off by its stated length, so reading
    // goes on with the next header.
    if (header.magic != CaptureLinkPacket::kMagic || header.command < IsReady || header.command > OpenImageView) {
        writeReply({});
        return;
    }
    const auto block = readDataBlockOfPacket(request);
    switch (header.command) {
    case IsReady: processCmdIsReady(); break;
    case AddCaptureIntoSourceList: processCmdAddCaptureIntoSourceList(); break;
    case NotifyCaptureImportedFiles: processCmdNotifyCaptureImportedFiles(block ? &*block : nullptr); break;
    case RemoveAllCaptureImportedFiles: processCmdRemoveAllCaptureImportedFiles(); break;
    // The word is taken as signed, so FF FF FF FF stands for tag -1.
    case SelectSourceList: processCmdSelectSourceList(std::int32_t(header.param)); break;
    case OpenImageView: processCmdOpenImageView(block ? &*block : nullptr); break;
    default: break;
    }
}

void TevKL3ClientImp::writeReply(const CaptureLinkReply& reply)
{
    if (response_ < 0)
        return;
    // These 20 bytes are below PIPE_BUF, so a full pipe refuses the reply whole instead of taking
    // half of it.
    const auto bytes = reply.bytes();
    // A reader that does not read loses the reply; the link never waits for it.
    (void)!::write(response_, bytes.data(), bytes.size());
}

std::vector<std::string> TevKL3ClientImp::parseDataBlockAsStringArray(const pf::Data& block)
{
    std::vector<std::string> paths;
    if (block.size() < 4)
        return paths;
    // A count comes first, then for each entry a length and that many bytes: count 1, length 4 and
    // "/a/b" take 12 bytes. The count is only an upper limit; an entry that runs past the block
    // ends the list, and those before it are kept.
    const std::uint32_t count = word(block.data());
    std::uint64_t offset = 4;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (offset + 4 > block.size())
            break;
        // Held in 64 bits, so that offset + length cannot wrap for a length near the 32-bit limit.
        const std::uint64_t length = word(block.data() + offset);
        offset += 4;
        if (offset + length > block.size())
            break;
        auto text = utf8(block.data() + offset, std::size_t(length));
        offset += length;
        // Invalid UTF-8 or a relative path drops just this entry and the next one is still read.
        if (text && (text->empty() || isAbsolute(*text)))
            paths.push_back(*text);
        if (offset >= block.size())
            break;
    }
    return paths;
}

std::optional<std::string> TevKL3ClientImp::parseDataBlockAsPath(const pf::Data& block)
{
    if (block.size() < 4)
        return std::nullopt;
    const std::uint64_t length = word(block.data());
    // Bytes after the path are ignored; a length of 0 or one past the block's end gives no path.
    if (length == 0 || 4 + length > block.size())
        return std::nullopt;
    auto text = utf8(block.data() + 4, std::size_t(length));
    if (!text || !isAbsolute(*text))
        return std::nullopt;
    return text;
}

void TevKL3ClientImp::processCmdIsReady() { writeReply({1, ready_ ? 1u : 0u}); }

void TevKL3ClientImp::processCmdAddCaptureIntoSourceList()
{
    addCaptureIntoSourceList();
    writeReply({2, 0});
}

void TevKL3ClientImp::processCmdNotifyCaptureImportedFiles(const pf::Data* block)
{
    const auto paths = block ? parseDataBlockAsStringArray(*block) : std::vector<std::string>();
    // An empty entry counts in the reply, but names no file.
    std::vector<std::string> files;
    for (const auto& p : paths)
        if (!p.empty())
            files.push_back(p);
    notifyCaptureImportedFilesWithArray(files);
    // Counts the entries parsed, also those the folder already held, not the files added.
    writeReply({2, std::uint32_t(paths.size())});
}

void TevKL3ClientImp::processCmdRemoveAllCaptureImportedFiles()
{
    removeAllImportedFiles();
    writeReply({2, 0});
}

void TevKL3ClientImp::processCmdSelectSourceList(std::int32_t tag)
{
    selectSourceListWithTag(long(tag));
    writeReply({2, 0});
}

void TevKL3ClientImp::processCmdOpenImageView(const pf::Data* block)
{
    // A missing or unusable path does not refuse the request; the view is then opened without
    // selecting anything first.
    const auto path = block ? parseDataBlockAsPath(*block) : std::nullopt;
    const bool opened = openImageViewWithFilePath(path);
    writeReply({6, opened ? 1u : 0u});
}

void TevKL3ClientImp::addCaptureIntoSourceList()
{
    if (auto* window = ZRBrowsWindowController::sharedController())
        if (TevSourceList* list = window->sourceListController())
            list->addCaptureItem();
}

void TevKL3ClientImp::notifyCaptureImportedFilesWithArray(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return;
    auto* window = ZRBrowsWindowController::sharedController();
    // Null while the window shows another extension; the paths then go into the folder alone.
    auto* capture = window ? dynamic_cast<TevBrowseExtensionCapture*>(window->browseExtension().get()) : nullptr;
    auto folder = ZRDBVirtualFolder::captureImported();
    if (folder) {
        // Must stay paired with restrainCreateDBOff below, so the loop may skip a path but not
        // return.
        folder->restrainCreateDBOn();
        for (const auto& path : paths) {
            if (folder->containsPath(path))
                continue;
            folder->addPath(path);
            if (capture)
                capture->addPath(path);
        }
        (void)folder->restrainCreateDBOff();
    }
    addCaptureIntoSourceList();
    // Shows the last path of this notice, even one that was in the folder before. The early return
    // on an empty list keeps back() valid.
    if (capture && pf::UserDefaults::standardUserDefaults().boolForKey("TevUDCaptureSyncEnable"))
        capture->showImportedFile(paths.back());
}

void TevKL3ClientImp::removeAllImportedFiles()
{
    if (auto folder = ZRDBVirtualFolder::captureImported())
        folder->removeAllPaths();
    if (auto* window = ZRBrowsWindowController::sharedController())
        if (TevSourceList* list = window->sourceListController())
            list->removeRecentActionWithTag(kCaptureRowTag);
}

void TevKL3ClientImp::selectSourceListWithTag(long tag)
{
    if (auto* window = ZRBrowsWindowController::sharedController())
        if (TevSourceList* list = window->sourceListController())
            list->setSelectedItemTag(tag);
}

bool TevKL3ClientImp::openImageViewWithFilePath(const std::optional<std::string>& path)
{
    // In another run loop mode the request is turned down before the window is touched, and the
    // reply carries 0.
    if (pf::RunLoop::mainRunLoop().currentMode() != pf::kDefaultRunLoopMode)
        return false;
    auto* window = ZRBrowsWindowController::sharedController();
    if (!window || window->curPluginInfo().pluginType != 3 || window->getBrowsMode() != 1)
        return false;
    // A path without a thumbnail in the first view is no failure: the selection stays, the mode
    // still changes and the result is true.
    if (path)
        if (auto view = window->firstThumbnailView())
            if (auto thumb = view->thumbnailWithPath_ignoreFilter(*path, false))
                view->selectThumbnail_expandSelection_postNotification(thumb, false, true);
    window->doBrowsChangeMode(window);
    return true;
}
