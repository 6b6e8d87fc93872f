/*
 * Writes a converted copy of a picture file without replacing an existing file.
 * writeImageCopyUnderFreeName joins two halves: write loads, scales and encodes the picture, and
 * writeUnderFreeName supplies a temporary path for it and then renames the finished file to a free
 * name. The final name therefore appears only once the content is complete. Nothing is shared
 * between calls; failures come back as errors.
 */
#include "sdk/export/TevExportImageWriter.h"

#include "platform/Path.h"
#include "platform/FileContents.h"
#include "platform/FreeName.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRRawDevelopEngine.h"
#include "sdk/imaging/ZRUtilsFileType.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tevexport {

// Every format but TIFF counts as JPEG, as it does in write.
std::string extensionForFormat(int format)
{
    return format == TevImageCopySettings::TIFF ? "tif" : "jpg";
}

std::string baseName(const std::string& path)
{
    return pf::path::lastComponent(pf::path::withoutExtension(path));
}

namespace {

// The picture of a source: a RAW file with an edit-cache record developed with it
// as its edited copy is, any other file decoded upright.
pf::Result<ZRBitmapRef> pictureOf(const std::string& source, const TevImageCopySettings& s)
{
    // 16 bits are kept only for a 16-bit TIFF; the JPEG path ignores the bit depth.
    const bool keep16 = s.format == TevImageCopySettings::TIFF && s.bitsPerSample == 16;
    if (ZRUtilsGetFileType(source) == kZRFileTypeRAW) {
        // A RAW file without a record falls through to the general decoding below.
        const pf::Value record = TevDatabase::editCacheBatchParamForFile(source);
        if (record.isDictionary()) {
            auto engine = ZRRawDevelopEngine::shared();
            if (!engine)
                return pf::Error::withMessage(source + ": " + engine.errorMessage());
            auto developed = (*engine)->developFileWithRecord(source, record, 1, {});
            if (!developed)
                return developed.error();
            ZRBitmapRef bitmap = developed.value();
            if (!keep16) {
                // The profile is copied out first and set again on whatever bitmap normalizePixels
                // leaves, so the colours keep their meaning. A 16-bit TIFF skips this step.
                const std::vector<uint8_t> icc = bitmap->iccProfile();
                if (!ZRImageFilter::normalizePixels(bitmap))
                    return pf::Error::withMessage("out of memory");
                bitmap->setIccProfile(icc);
            }
            return bitmap;
        }
    }
    auto image = ZRImageFilter::
        imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
            source, true, false, true, false, keep16 ? 2 : 0);
    if (!image || !image->object())
        return pf::Error::withMessage("cannot read " + source);
    ZRBitmapRef bitmap = ZRImageFilter::bitmapImageRepWithITevImage(image->object());
    if (!bitmap)
        return pf::Error::withMessage("cannot read " + source);
    return bitmap;
}

pf::Status write(const std::string& source, const std::string& destination, const TevImageCopySettings& s)
{
    auto picture = pictureOf(source, s);
    if (!picture)
        return picture.error();
    ZRBitmapRef bitmap = picture.value();
    const int longSide = std::max(bitmap->width(), bitmap->height());
    // Only shrinks: a limit of 0 or one above the picture's long side leaves it alone. 6000 x 4000
    // with limit 1500 gives scale 0.25 and 1500 x 1000. The floor of 1 protects narrow pictures:
    // 10000 x 2 at limit 1000 would otherwise round to a height of 0.
    if (s.longSide > 0 && longSide > s.longSide) {
        const double scale = double(s.longSide) / longSide;
        const pf::Size size{std::max(1.0, std::round(bitmap->width() * scale)),
                            std::max(1.0, std::round(bitmap->height() * scale))};
        ZRBitmapRef scaled;
        if (!ZRImageFilter::resizeBitmap_sourceBitmap_size(&scaled, bitmap, size) || !scaled)
            return pf::Error::withMessage("cannot scale " + source);
        bitmap = scaled;
    }
    FileSave saver;
    saver.setRemoveLocationInfo(s.removeLocation);
    // Without metadata the TIFF call gets an empty source path, and JPEG takes the plain call that
    // has no source at all.
    const std::string metadataSource = s.keepMetadata ? source : std::string();
    int32_t rc;
    if (s.format == TevImageCopySettings::TIFF) {
        rc = saver.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
            bitmap, metadataSource, destination, true, true, s.bitsPerSample == 16 ? 16 : 8, s.keepMetadata);
    } else if (s.keepMetadata) {
        rc = saver.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
            bitmap, source, destination, std::clamp(s.quality, 0.0f, 1.0f), true, true, true);
    } else {
        rc = saver.saveAsJPEGFromBitmapRep_atPath_quality_atomically_embedProfile(
            bitmap, destination, std::clamp(s.quality, 0.0f, 1.0f), true, true);
    }
    // Only a positive result is passed on as the error code; a negative one becomes 0 and the
    // message alone tells the cause.
    if (rc != 0) {
        const std::string why = saver.lastError().empty() ? std::string("write failed") : saver.lastError();
        return pf::Error{rc > 0 ? rc : 0, destination + ": " + why};
    }
    return {};
}

} // namespace

// The callback fills a temporary file made in the destination folder itself, since a rename works
// only within one file system. A stem with a slash, or "." or "..", is refused because it would
// lead to another place.
pf::Result<std::string> writeUnderFreeName(const std::string& folder, const std::string& stem,
                                           const std::string& extension,
                                           const std::function<pf::Status(const std::string& temporaryPath)>& write)
{
    if (stem.empty() || stem == "." || stem == ".." || stem.find('/') != std::string::npos)
        return pf::Error::withMessage("not a file name: " + stem);
    const std::string suffix = extension.empty() ? std::string() : "." + extension;
    auto temporary = pf::createTemporaryFileIn(folder, suffix);
    if (!temporary)
        return temporary.error();
    // Each failure after the temporary file exists must return through here, or the file would be
    // left in the user's folder.
    auto fail = [&](pf::Error e) -> pf::Result<std::string> {
        ::unlink(temporary->c_str());
        return e;
    };
    if (auto written = write(*temporary); !written)
        return fail(written.error());
    // Gives the file the permissions of an ordinary new file, 0644 with a umask of 022, before it
    // gets its final name.
    if (::chmod(temporary->c_str(), 0666 & ~pf::currentUmask()) != 0)
        return fail(pf::Error::fromErrno(*temporary));
    // Renaming without replacing tests and takes a name in one step, so another process cannot
    // slip in between. A taken "a.jpg" leads to "a-2.jpg"; without an extension the number goes at
    // the end, so "a.b" becomes "a.b-2".
    auto named = pf::claimFreeName(folder, stem + suffix, {.separator = "-", .firstNumber = 2, .attempts = 9998, .numberBeforeExtension = !suffix.empty()},
                                   [&](const std::string& path) { return pf::renameNoReplace(*temporary, path); });
    if (!named)
        return fail(named.error().code == EEXIST ? pf::Error::withMessage("no free name for " + stem + suffix + " in " + folder)
                                                 : named.error());
    return *named;
}

// The extension only names the file while settings.format decides the encoding, so callers must
// pass a matching pair, as extensionForFormat gives.
pf::Result<std::string> writeImageCopyUnderFreeName(const std::string& source, const std::string& folder,
                                                    const std::string& stem, const std::string& extension,
                                                    const TevImageCopySettings& settings)
{
    return writeUnderFreeName(folder, stem, extension,
                              [&](const std::string& temporary) { return write(source, temporary, settings); });
}

} // namespace tevexport
