/*
 * Presents a list of texts and files as one run of bytes, so that a body can be sent in pieces and
 * repeated from an offset. open measures the items into lengths_ and must succeed before seek or
 * read, which walk the list with item_ and offset_. At most one descriptor is open: read opens a
 * file when it first needs its bytes and closes it on moving to the next item. lock_ guards this
 * state between calls.
 */
#include "sdk/zknet/TevReadStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

std::shared_ptr<TevReadStreamItem> TevReadStreamItem::itemWithString(std::string text)
{
    auto item = std::make_shared<TevReadStreamItem>();
    item->text_ = std::move(text);
    return item;
}

std::shared_ptr<TevReadStreamItem> TevReadStreamItem::itemWithReferencingFile(std::string path)
{
    auto item = std::make_shared<TevReadStreamItem>();
    item->text_ = std::move(path);
    item->file_ = true;
    return item;
}

std::shared_ptr<TevReadStreamItem> TevReadStreamItem::itemWithReferencingFile_fromOffset(std::string path,
                                                                                         std::int64_t offset)
{
    auto item = itemWithReferencingFile(std::move(path));
    // A negative offset counts as 0, so the whole file is sent.
    item->fileOffset_ = std::max<std::int64_t>(offset, 0);
    return item;
}

std::shared_ptr<TevReadStream> TevReadStream::streamWithItems(std::vector<std::shared_ptr<TevReadStreamItem>> items)
{
    auto stream = std::make_shared<TevReadStream>();
    // open and read dereference the items without a check, so null entries are dropped here.
    items.erase(std::remove(items.begin(), items.end(), nullptr), items.end());
    stream->items_ = std::move(items);
    return stream;
}

TevReadStream::~TevReadStream()
{
    closeFile();
}

// Takes no lock; open, seek and read call it while holding lock_. The -1 tells read to open the
// file afresh and makes a second call harmless.
void TevReadStream::closeFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

pf::Status TevReadStream::open()
{
    std::lock_guard lock(lock_);
    closeFile();
    lengths_.clear();
    total_ = 0;
    for (const auto& item : items_) {
        std::int64_t length = std::int64_t(item->string().size());
        if (item->isFile()) {
            struct stat st {};
            if (::stat(item->filePath().c_str(), &st) != 0) {
                error_ = pf::Error::fromErrno("cannot read " + item->filePath());
                return error_;
            }
            // Only a regular file has a size to rely on. Other kinds are all reported as EISDIR.
            if (!S_ISREG(st.st_mode)) {
                error_ = pf::Error::fromErrno("cannot read " + item->filePath(), EISDIR);
                return error_;
            }
            if (item->fileOffset() > st.st_size) {
                error_ = pf::Error::withMessage(item->filePath() + " is shorter than the offset to send from");
                return error_;
            }
            // Replaces the length of the path text: a 1000 byte file from offset 400 counts 600.
            // An offset equal to the size gives 0 and is allowed.
            length = st.st_size - item->fileOffset();
        }
        lengths_.push_back(length);
        total_ += length;
    }
    item_ = 0;
    offset_ = 0;
    return {};
}

std::int64_t TevReadStream::size() const
{
    std::lock_guard lock(lock_);
    return total_;
}

bool TevReadStream::seek(std::int64_t offset)
{
    std::lock_guard lock(lock_);
    if (offset < 0 || offset > total_)
        return false;
    closeFile();
    item_ = 0;
    // The >= steps past empty items and lands on the start of the next one. With lengths 10, 0 and
    // 5, seek(12) ends at item 2, offset 2, and seek(15) ends behind the last item, where read
    // returns 0.
    while (item_ < lengths_.size() && offset >= lengths_[item_]) {
        offset -= lengths_[item_];
        ++item_;
    }
    offset_ = offset;
    return true;
}

std::int64_t TevReadStream::read(char* buffer, std::int64_t max)
{
    std::lock_guard lock(lock_);
    std::int64_t done = 0;
    while (done < max && item_ < items_.size()) {
        const auto& item = *items_[item_];
        const std::int64_t left = lengths_[item_] - offset_;
        if (left <= 0) {
            closeFile();
            ++item_;
            offset_ = 0;
            continue;
        }
        const std::int64_t want = std::min(left, max - done);
        if (!item.isFile()) {
            std::memcpy(buffer + done, item.string().data() + offset_, std::size_t(want));
            offset_ += want;
            done += want;
            continue;
        }
        // After a seek no file is open, so the position is worked out from the item's own start
        // offset plus offset_.
        if (fd_ < 0) {
            fd_ = ::open(item.filePath().c_str(), O_RDONLY | O_CLOEXEC);
            const off_t at = off_t(item.fileOffset() + offset_);
            if (fd_ < 0 || ::lseek(fd_, at, SEEK_SET) != at) {
                error_ = pf::Error::fromErrno("cannot read " + item.filePath());
                return -1;
            }
        }
        const ssize_t n = ::read(fd_, buffer + done, std::size_t(want));
        // Bytes were still due by the length taken in open, so an end of file here is an error.
        // Returning -1 also gives up whatever this call had already copied.
        if (n <= 0) {
            error_ = n == 0 ? pf::Error::withMessage(item.filePath() + " became shorter while it was sent")
                            : pf::Error::fromErrno("cannot read " + item.filePath());
            return -1;
        }
        offset_ += n;
        done += n;
    }
    return done;
}

pf::Error TevReadStream::readError() const
{
    std::lock_guard lock(lock_);
    return error_;
}

// Holds no lock itself, because the methods it calls each take lock_, which is not recursive.
pf::Result<std::string> TevReadStream::contents()
{
    PF_TRY(open());
    std::string out(std::size_t(size()), '\0');
    std::int64_t got = 0;
    while (got < std::int64_t(out.size())) {
        const std::int64_t n = read(out.data() + got, std::int64_t(out.size()) - got);
        if (n < 0)
            return readError();
        if (n == 0)
            break;
        got += n;
    }
    out.resize(std::size_t(got));
    return out;
}
