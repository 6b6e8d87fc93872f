/*
 * Keeps one process-wide registration of this process as a batch client, and gives each saver the
 * means to write data under a free name and to run a list of items through an item writer. An
 * operation's main() hands its job and manager to saveItems, which takes the items set beforehand
 * and records an outcome for each one it reaches. Result lists are guarded by the saver's lock and
 * the registration by a global one, so other threads can read both meanwhile. The static helpers
 * load a picture, correct its tone and copy a catalogue location into a written file; they use no
 * saver state.
 */
#include "sdk/batch/KVBatchProcessFileSaver.h"

#include "platform/FreeName.h"

#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/core/ZRInformation.h"
#include "sdk/imaging/TevIPFilter.h"
#include "sdk/imaging/TevImageProc.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/helperipc/ZRUtilsKillAppProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <unistd.h>

namespace {
std::mutex gLock;
std::string gClientID;
std::string gRegistration;

// The ID is the process number, a dash and 16 random hex digits; each digit takes the low four
// bits of one random draw. The process number alone would not do, since the system reuses it.
std::string newClientID()
{
    std::random_device rd;
    static const char* hex = "0123456789ABCDEF";
    std::string id = std::to_string(::getpid()) + "-";
    for (int i = 0; i < 16; ++i)
        id += hex[rd() & 15];
    return id;
}
} // namespace

bool KVBatchProcessFileSaver::initializeClientID()
{
    // The lock is held until the file exists, so two threads that initialise together cannot leave
    // two registrations behind.
    std::lock_guard<std::mutex> g(gLock);
    if (!gClientID.empty())
        return true;
    const std::string folder =
        pf::folderPath(pf::FolderKind::Runtime) + "/" + TevVendorName + "/KVBatchProcess/clients";
    pf::FileManager fm;
    if (!fm.createDirectoryAtPath_withIntermediateDirectories(folder, true))
        return false;
    const std::string id = newClientID();
    const std::string path = folder + "/" + id;
    // O_EXCL makes the open fail if a file of this name exists, so an ID is never shared with
    // another registration in the folder. Mode 0600 leaves the file to its owner alone.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string pid = std::to_string(::getpid()) + "\n";
    // A short write counts as a failure too, and the file is then removed so that no half-written
    // registration stays.
    const bool written = ::write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        return false;
    }
    // Both globals are set only after the file is complete. A non-empty client ID therefore means
    // that its registration was written.
    gClientID = id;
    gRegistration = path;
    return true;
}

void KVBatchProcessFileSaver::releaseClientID()
{
    std::lock_guard<std::mutex> g(gLock);
    if (!gRegistration.empty())
        ::unlink(gRegistration.c_str());
    // Clearing both lets a later initializeClientID register again, under a new ID. With nothing
    // registered the whole call has no effect.
    gRegistration.clear();
    gClientID.clear();
}

std::string KVBatchProcessFileSaver::clientID()
{
    std::lock_guard<std::mutex> g(gLock);
    return gClientID;
}

std::string KVBatchProcessFileSaver::registrationFilePath()
{
    std::lock_guard<std::mutex> g(gLock);
    return gRegistration;
}

void KVBatchProcessFileSaver::quitKle()
{
    auto bundle = pf::Bundle::mainBundle();
    const std::string kle = bundle ? bundle->pathForAuxiliaryExecutable("Kle") : std::string();
    if (!kle.empty())
        ZRUtilsKillAppProcessAtPath(kle);
}

pf::Result<std::string> KVBatchProcessFileSaver::saveData_toFolder_name(const pf::Data& data, const std::string& folder,
                                                                        const std::string& name) const
{
    // The name must be a single path component, so the file lands directly in the folder:
    // "a/b.jpg" and ".." are refused before anything is created.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return pf::Error::withMessage("not a file name: \"" + name + "\"");
    auto claimed = pf::claimFreeFile(folder, name, {.separator = " ", .attempts = 9999});
    if (!claimed)
        return claimed.error().code == EEXIST ? pf::Error::withMessage("no free name for " + name + " in " + folder) : claimed.error();
    const std::string path = *claimed;
    // There is no O_CREAT here because the claim has already created the file. From this point
    // each failure path must unlink it, or an empty or partial file would keep the name taken.
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first because the cleanup calls that follow may change it.
        const int err = errno;
        ::unlink(path.c_str());
        return pf::Error::fromErrno("cannot write " + path, err);
    }
    std::size_t done = 0;
    // write may accept only part of the data, so the loop carries on from the count done so far.
    // Empty data skips the loop and leaves an empty file, which is a success.
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return pf::Error::fromErrno("cannot write " + path, err);
        }
        done += static_cast<std::size_t>(w);
    }
    // close can report a write error that was held back until now, so the path is answered only
    // once it succeeds.
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(path.c_str());
        return pf::Error::fromErrno("cannot write " + path, err);
    }
    return path;
}

void KVBatchProcessFileSaver::setItemsArray(pf::Array items)
{
    std::lock_guard<std::mutex> g(lock_);
    items_ = std::move(items);
}

pf::Array KVBatchProcessFileSaver::itemsArray() const
{
    std::lock_guard<std::mutex> g(lock_);
    return items_;
}

// Set this before the run starts: saveItems reads failed_ without taking lock_.
void KVBatchProcessFileSaver::setFailedItems(std::shared_ptr<TevExportFailedItems> failed)
{
    failed_ = std::move(failed);
}

std::vector<std::string> KVBatchProcessFileSaver::writtenFiles() const
{
    std::lock_guard<std::mutex> g(lock_);
    return written_;
}

std::vector<std::pair<std::string, std::string>> KVBatchProcessFileSaver::failures() const
{
    std::lock_guard<std::mutex> g(lock_);
    return failures_;
}

void KVBatchProcessFileSaver::saveItems(const pf::Operation& operation, const std::shared_ptr<TevExportJobInfo>& job,
                                        TevExportJobManager* manager)
{
    // The run works on the array as it is now; a setItemsArray call made during the loop matters
    // only to a later run.
    const pf::Array items = itemsArray();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (manager)
            manager->waitWhileSuspended(operation);
        // Checked after the wait, so a cancel that arrives during a pause still stops the run
        // before the next item.
        if (cancelled_ || operation.isCancelled())
            break;
        // An entry that is not a dictionary is treated as an empty one. It is still passed to the
        // writer and counted, so positions and progress stay in step with the array.
        const pf::Dictionary empty;
        const pf::Dictionary& item =
            items[i].type() == pf::Value::Type::Dictionary ? items[i].dictionaryValue() : empty;
        auto source = item.find(kTevExportSourceFilePath);
        const std::string sourcePath = source == item.end() ? std::string() : source->second.stringValue();
        if (job) {
            // The job's index and source are set before the notification goes out, so an observer
            // that looks at the job sees the item about to be written.
            job->setCurrentItemIndex(std::int64_t(i));
            job->setCurrentSourceFile(sourcePath);
            pf::NotificationCenter::defaultCenter().postNotification(pf::Notification(
                kTevExportWillProcessItem, manager,
                pf::Dictionary{{kTevExportJobInfoKey, pf::Value(std::static_pointer_cast<pf::Object>(job))}}));
        }
        // Without a writer each item fails with "no writer" instead of being dropped silently. The
        // lock is not held during the write, so writtenFiles() and failures() do not have to wait
        // for a slow item.
        pf::Result<std::string> written = writer_ ? writer_->writeItem(item)
                                                  : pf::Result<std::string>(pf::Error::withMessage("no writer"));
        if (written) {
            std::lock_guard<std::mutex> g(lock_);
            written_.push_back(*written);
        } else {
            {
                std::lock_guard<std::mutex> g(lock_);
                failures_.emplace_back(sourcePath, written.errorMessage());
            }
            if (failed_)
                failed_->addObject(std::make_shared<TevExportFailedItem>(items[i], written.errorMessage()));
        }
        // Failed items count as processed too.
        processed_ = i + 1;
        // Whole percent, rounded down: three items give 33, 66 and 100. The sum is done in
        // integers, multiplying before dividing, as dividing first would give 0 until the last
        // item.
        if (job)
            job->setJobProgressValue(int((i + 1) * 100 / items.size()));
    }
}

void TevBatchProcessSaverOperation::main()
{
    if (saver_)
        saver_->saveItems(*this, jobInfo(), jobManager());
}

namespace {

// The tone filter's black and white points from the picture's histogram, held to at
// most four times the contrast about the picture's middle tone: a picture of nearly
// one tone (a clear sky, a grey card) keeps its tone instead of turning black, grey
// or white.
bool autoTonePoints(const ZRBitmap& bitmap, TevDruskParam& points)
{
    if (GetDruskParam(&points, bitmap.bitmapData(), bitmap.width(), bitmap.height(), bitmap.bytesPerRow(),
                      bitmap.bitsPerSample(), bitmap.samplesPerPixel()) != kTevOK)
        return false;
    constexpr double kMaxGain = 4.0;
    // At least 1, so equal black and white points still give a usable range.
    const double range = std::max(1, points.white - points.black);
    // Stretching this range over all 65535 levels would need more than the permitted gain. That
    // holds for ranges up to 16383; wider ones keep the points as measured.
    if (range * kMaxGain < 65535.0) {
        const double span = range * kMaxGain;
        // The widened span is centred on the middle tone, then shifted if it would leave the
        // scale. Points 30000 and 32000 give a span of 8000 and a low of 27000.
        const double low = std::clamp((points.black + points.white) / 2.0 - span / 2.0, 0.0, 65535.0 - span);
        // The filter's points for the map black -> low, white -> low + span.
        const double black = points.black - low / kMaxGain;
        // The filter sends its black point to 0 and its white point to 65535, so the points are
        // moved outwards until the slope is 4. In the example they become 23250 and 39634, and the
        // old black 30000 maps to (30000 - 23250) * 4 = 27000.
        points.black = int(std::lround(black));
        points.white = int(std::lround(black + 65535.0 / kMaxGain));
    }
    return true;
}

// The bitmap is passed by reference because the filter may put a new one in its place; callers
// must go on with the reference they get back.
bool applyAutoTone(ZRBitmapRef& bitmap)
{
    TevDruskParam points;
    if (!autoTonePoints(*bitmap, points))
        return false;
    TevIPFilterAutoToneCorrection tone;
    tone.setValue(1);
    tone.setParameter(points);
    return tone.apply(bitmap, 1, {}) == kTevOK;
}

} // namespace

bool KVBatchProcessFileSaver::applyAutoImageCorrectionToImage_withFilePath(ITevImage* image, const std::string&)
{
    if (!image || image->GetWidth() <= 0 || image->GetHeight() <= 0)
        return false;
    // A colour picture in RGB order is corrected where it lies, without a copy.
    const std::int32_t type = image->GetColorType();
    if (ZRBitmapRef own = zrimaging::bitmapOf(image);
        own && (type == kTevColorRGB || type == kTevColorRGBA) &&
        (own->samplesPerPixel() == 3 || own->samplesPerPixel() == 4) &&
        (own->bitsPerSample() == 8 || own->bitsPerSample() == 16)) {
        ZRBitmapRef corrected = own;
        if (!applyAutoTone(corrected))
            return false;
        // The same bitmap means that the filter worked on the image's own pixels, so there is
        // nothing to copy back. Otherwise the new bitmap is wrapped as an image and copied in.
        if (corrected == own)
            return true;
        ITevImage* wrapped = nullptr;
        if (TevIP2_AttachNSBitmapImageRep(corrected, &wrapped) != kTevOK || !wrapped)
            return false;
        const TevResult r = image->CopyFrom(wrapped);
        wrapped->Release();
        return r == kTevOK;
    }
    ZRBitmapRef bitmap = ZRImageFilter::bitmapImageRepWithITevImage(image);
    if (!bitmap)
        return false;
    const bool grey = bitmap->samplesPerPixel() == 1;
    if (grey) {
        // The tone filter works on colour: the grey samples go through it as three equal ones.
        auto rgb = ZRBitmap::create(bitmap->width(), bitmap->height(), 3, bitmap->bitsPerSample());
        if (!rgb)
            return false;
        const int bps = bitmap->bytesPerSample();
        for (int y = 0; y < bitmap->height(); ++y) {
            const uint8_t* in = bitmap->row(y);
            uint8_t* out = rgb->row(y);
            for (int x = 0; x < bitmap->width(); ++x)
                for (int c = 0; c < 3; ++c)
                    std::memcpy(out + (std::size_t(x) * 3 + c) * bps, in + std::size_t(x) * bps, bps);
        }
        rgb->setIccProfile(bitmap->iccProfile());
        bitmap = rgb;
    }
    if (!applyAutoTone(bitmap))
        return false;
    if (grey) {
        auto back = ZRBitmap::create(bitmap->width(), bitmap->height(), 1, bitmap->bitsPerSample());
        if (!back)
            return false;
        const int bps = bitmap->bytesPerSample();
        for (int y = 0; y < bitmap->height(); ++y) {
            const uint8_t* in = bitmap->row(y);
            uint8_t* out = back->row(y);
            // The three samples of a pixel went in equal, so the first one is taken back as the
            // grey value.
            for (int x = 0; x < bitmap->width(); ++x)
                std::memcpy(out + std::size_t(x) * bps, in + std::size_t(x) * 3 * bps, bps);
        }
        back->setIccProfile(bitmap->iccProfile());
        bitmap = back;
    }
    ITevImage* corrected = nullptr;
    if (TevIP2_AttachNSBitmapImageRep(bitmap, &corrected) != kTevOK || !corrected)
        return false;
    const TevResult r = image->CopyFrom(corrected);
    // The wrapper is released whether or not the copy succeeded; only then is the result looked
    // at.
    corrected->Release();
    return r == kTevOK;
}

TevImageRef KVBatchProcessFileSaver::imageForExportWithContentsOfFile_autoImageCorrection(const std::string& path,
                                                                                          bool autoImageCorrection)
{
    auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
        path, true, false, true, false, autoImageCorrection ? 2 : 0);
    if (!image || !image->object())
        return nullptr;
    // A failed correction gives no picture at all, so the caller never mistakes an uncorrected one
    // for a corrected one.
    if (autoImageCorrection && !applyAutoImageCorrectionToImage_withFilePath(image->object(), path))
        return nullptr;
    return image;
}

// A missing catalogue, record or location counts as success, and the file is then not even opened.
// Only a location that was found but cannot be written is an error.
pf::Status KVBatchProcessFileSaver::updateLocationInfoOfFileWithDB_srcFile(const std::string& file, const std::string& source)
{
    TevDB4Ref<ITevDB4FileDBMgr> mgr;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, mgr.put()) != kTevDB4_OK || !mgr)
        return {};
    TevDB4Ref<ITevDB4FileDBRecord> record;
    std::uint64_t id = 0;
    if (mgr->GetFileRecordByPath(source, record.put(), &id) != kTevDB4_OK || !record)
        return {};
    float lat = 0, lon = 0;
    if (record->GetLocation(&lat, &lon) != kTevDB4_OK)
        return {};
    auto exif = ZRExifInfo::initWithPath_readOnly(file, false);
    ZRGPSProperty gps;
    // The file's present GPS fields are read first so that the others survive when latitude and
    // longitude are replaced. A failed read is no obstacle: the location is written all the same.
    if (exif)
        (void)exif->gpsProperty(&gps);
    gps.latitude = lat;
    gps.longitude = lon;
    if (!exif || !exif->writeGPSProperty(gps))
        return pf::Error::withMessage(file + ": cannot write the location" + (exif ? ": " + exif->lastError() : std::string()));
    return {};
}
