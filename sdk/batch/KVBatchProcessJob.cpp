/*
 * Collects the pictures of a folder and converts a list of inputs one after another into an output
 * folder. main() checks the folder, then passes each path to processOne, which decodes, claims an
 * output name and saves, putting the path either in the written list or, with a reason, in the
 * failures. One lock guards both lists and the done count is atomic, so a window can follow the
 * run from another thread.
 */
#include "sdk/batch/KVBatchProcessJob.h"

#include "platform/FileManager.h"
#include "platform/FreeName.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr double kFullSize = 65535;

bool isPicture(const std::string& path)
{
    return ZRUtilsGetFileKindWithType(ZRUtilsGetFileType(path)) == kZRFileKindImage;
}

// Claims a name in the folder that nothing uses yet; the save then replaces the
// empty placeholder. Empty when no name could be claimed.
std::string claimOutputPath(const std::string& input, const std::string& folder, KVBatchProcessJob::Format format)
{
    // Only the last extension is replaced: "IMG.1.RW2" becomes "IMG.1.jpg".
    const std::string stem = fs::path(input).stem().string();
    const std::string ext = format == KVBatchProcessJob::Format::JPEG ? ".jpg" : ".tif";
    auto claimed = pf::claimFreeFile(folder, stem + ext, {.separator = " ", .attempts = 9999});
    return claimed ? *claimed : std::string();
}

} // namespace

KVBatchProcessJob::KVBatchProcessJob(std::vector<std::string> inputs, Settings settings)
    : inputs_(std::move(inputs)), settings_(std::move(settings))
{
}

std::vector<std::string> KVBatchProcessJob::picturesInFolder(const std::string& folder, bool recursive)
{
    std::vector<std::string> out;
    std::error_code ec;
    // Each entry is tested with its own error code, so one unreadable entry is passed over without
    // ending the walk. Files whose names start with a dot are left out, though the recursive walk
    // does enter folders so named.
    auto consider = [&](const fs::directory_entry& e) {
        std::error_code e2;
        if (e.is_regular_file(e2) && e.path().filename().string()[0] != '.' && isPicture(e.path().string()))
            out.push_back(e.path().string());
    };
    if (recursive) {
        // An error while opening or advancing ends the walk, and what was found until then is
        // returned. A folder that does not exist gives an empty list.
        for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end; it.increment(ec))
            consider(*it);
    } else {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            consider(*it);
    }
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

void KVBatchProcessJob::main()
{
    std::error_code ec;
    if (settings_.outputFolder.empty() || !fs::is_directory(settings_.outputFolder, ec)) {
        std::lock_guard g(lock_);
        for (const auto& p : inputs_)
            failures_.push_back({p, "output folder missing"});
        // The count jumps to the total so that progress reads as complete although no input was
        // opened.
        done_ = inputs_.size();
        return;
    }
    for (const auto& path : inputs_) {
        // Inputs not reached after a cancel appear in neither list, and the done count stays below
        // the total.
        if (isCancelled())
            break;
        processOne(path);
        // Counted after the outcome is stored, and for failures as well.
        ++done_;
    }
}

void KVBatchProcessJob::processOne(const std::string& path)
{
    auto fail = [&](const std::string& why) {
        std::lock_guard g(lock_);
        failures_.push_back({path, why});
    };
    std::error_code ec;
    // The name is claimed only after these checks and the decoding, so an input that cannot be
    // read leaves no placeholder in the output folder.
    if (!fs::is_regular_file(path, ec))
        return fail("missing");
    if (!isPicture(path))
        return fail("not a picture");
    const double side = settings_.longSide > 0 ? double(settings_.longSide) : kFullSize;
    ZRBitmapRef bitmap =
        ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(path, {side, side}, true);
    if (!bitmap)
        return fail("cannot be read");
    const std::string out = claimOutputPath(path, settings_.outputFolder, settings_.format);
    if (out.empty())
        return fail("no output name");
    FileSave saver;
    const int32_t rc = settings_.format == Format::JPEG
                           ? saver.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bitmap, path, out,
                                                                                          settings_.quality, true)
                           : saver.saveAsExifTIFF_atSrcPath_atDstPath_atomically(bitmap, path, out, true);
    if (rc != 0) {
        ::unlink(out.c_str()); // the claimed placeholder
        // The saver's own message is preferred. Without one, a positive code is read as an errno
        // value, and a negative code is reported as an I/O error.
        return fail(saver.lastError().empty() ? std::string(std::strerror(rc > 0 ? rc : EIO)) : saver.lastError());
    }
    std::lock_guard g(lock_);
    written_.push_back(out);
}

std::vector<KVBatchProcessJob::Failure> KVBatchProcessJob::failures() const
{
    std::lock_guard g(lock_);
    return failures_;
}

std::vector<std::string> KVBatchProcessJob::writtenFiles() const
{
    std::lock_guard g(lock_);
    return written_;
}
