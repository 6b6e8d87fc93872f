/*
 * Saves bitmaps as JPEG, TIFF and PNG through FileSave and checks the files with readers other
 * than the writer's own code, chiefly exiftool, and with the library's own reader. A save returns
 * 0 on success and another value on failure, with the reason in lastError(). Many tests start from
 * a tagged JPEG made by source() and compare three things: what was copied from it, what was
 * rewritten to suit the new bitmap, and what was left out on request. Options are set on the
 * FileSave object, so saves that need different options use separate objects. The last test goes
 * below FileSave and gives the TIFF check damaged files that it must refuse.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Fixtures.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRImagingInternal.h"
#include "sdk/imaging/ZRJPEGLib.h"

#include <algorithm>
#include <functional>

using namespace fixtures;

namespace {

// googletest builds a new fixture object for each test, so the tests can use the same fixed file
// names, such as source.jpg, without meeting each other's files.
class FileSaveTest : public ::testing::Test {
protected:
    // A camera JPEG with orientation 6, GPS, IPTC and a model name.
    std::string source()
    {
        // The stored picture is 96 x 64, and orientation 6 means that it is seen as 64 x 96. The
        // unequal sides let later checks tell the stored size from the upright one.
        const std::string p = dir.path("source.jpg");
        writeJPEG(p, *gradient(96, 64));
        // EXPECT_TRUE and not ASSERT_TRUE, because the ASSERT macros return without a value and
        // cannot be used in a function that returns a string. A failed write is reported, but the
        // test goes on with the path.
        EXPECT_TRUE(exiftoolWrite(p, {"-Make=Tevarne", "-Model=TV-9", "-Orientation#=6", "-GPSLatitude=48.8583",
                                         "-GPSLatitudeRef=N", "-GPSLongitude=2.2945", "-GPSLongitudeRef=E",
                                         "-IPTC:Keywords=tower", "-DateTimeOriginal=2020:01:02 03:04:05"}));
        return p;
    }
    TempDir dir;
};

} // namespace

TEST_F(FileSaveTest, PlainJPEGAndTIFF)
{
    auto pic = gradient(120, 80);
    FileSave fs;
    const std::string jpg = dir.path("out.jpg");
    ASSERT_EQ(fs.saveAsJPEG_atPath_quality_atomically(pic, jpg, 0.7f, true), 0) << fs.lastError();
    EXPECT_EQ(exiftoolTag(jpg, "ImageWidth"), "120");
    EXPECT_EQ(exiftoolTag(jpg, "FileType", false), "JPEG");
    const std::string low = dir.path("low.jpg");
    ASSERT_EQ(fs.saveAsJPEG_atPath_quality_atomically(pic, low, 0.1f, false), 0);
    // The same picture at quality 0.1 must take fewer bytes than at 0.7, which shows that the
    // quality reaches the encoder.
    EXPECT_LT(readAll(low).size(), readAll(jpg).size());
    // Not flushed (as cached thumbnails are written): still a whole, checked replacement.
    FileSave cache;
    cache.setFlushesToDisk(false);
    // Writes over the quality 0.1 file from above. The byte comparison below therefore shows both
    // that the old file was replaced and that leaving out the flush changes nothing in the
    // content.
    ASSERT_EQ(cache.saveAsJPEG_atPath_quality_atomically(pic, low, 0.7f, true), 0) << cache.lastError();
    EXPECT_EQ(readAll(low), readAll(jpg));
    EXPECT_NE(cache.saveAsJPEG_atPath_quality_atomically(pic, dir.path("no/such/dir.jpg"), 0.7f, true), 0);

    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        auto q = quadrants(50, 40, bits);
        q->setIccProfile(KVZRProfile::adobeRGBProfile()->data());
        const std::string tif = dir.path("out" + std::to_string(bits) + ".tif");
        ASSERT_EQ(fs.saveAsTIFF_atPath_atomically(q, tif, true), 0) << fs.lastError();
        EXPECT_EQ(exiftoolTag(tif, "BitsPerSample"), bits == 8 ? "8 8 8" : "16 16 16");
        EXPECT_EQ(exiftoolTag(tif, "ProfileDescription", false), "Compatible with Adobe RGB (1998)");
        // Compression 1 in TIFF means that the samples are stored uncompressed.
        EXPECT_EQ(exiftoolTag(tif, "Compression"), "1");
        auto back = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
            tif, true, false, true, false, 2);
        ASSERT_TRUE(back);
        // The depth must survive the reading too: a 16-bit file has to come back with 16 bits and
        // not reduced to 8.
        EXPECT_EQ(back->bitsPerSample(), bits);
    }
    // A null bitmap must give an error code and a message, not a crash.
    EXPECT_NE(fs.saveAsJPEG_atPath_quality_atomically(nullptr, jpg, 0.7f, true), 0);
    EXPECT_FALSE(fs.lastError().empty());
}

TEST_F(FileSaveTest, ExifCopiedFromTheSource)
{
    const std::string src = source();
    // Reads the source with its orientation applied, so 96 x 64 with orientation 6 becomes an
    // upright 64 x 96 bitmap. The saves below combine these turned pixels with metadata that still
    // describes the unturned picture.
    auto upright = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
        src, true, false, true, false);
    ASSERT_TRUE(upright);
    auto bmp = ZRImageFilter::bitmapImageRepWithITevImage(upright->object());
    ASSERT_EQ(bmp->width(), 64);

    FileSave keep;
    const std::string kept = dir.path("kept.jpg");
    ASSERT_EQ(keep.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bmp, src, kept, 0.8f, true), 0) << keep.lastError();
    EXPECT_EQ(exiftoolTag(kept, "Model", false), "TV-9");
    // The pixels are already upright, so the copied orientation 6 has to become 1; otherwise a
    // viewer would turn the picture a second time. For the same reason the Exif size must be the
    // bitmap's 64 x 96 and not the source's 96 x 64.
    EXPECT_EQ(exiftoolTag(kept, "Orientation"), "1");
    EXPECT_EQ(exiftoolTag(kept, "ExifImageWidth"), "64");
    EXPECT_EQ(exiftoolTag(kept, "ExifImageHeight"), "96");
    EXPECT_EQ(exiftoolTag(kept, "Keywords", false), "tower");
    EXPECT_NEAR(std::stod(exiftoolTag(kept, "GPSLatitude")), 48.8583, 1e-4);
    EXPECT_EQ(exiftoolTag(kept, "DateTimeOriginal", false), "2020:01:02 03:04:05");
    EXPECT_FALSE(ZRExifInfo::initWithPath(kept)->subImageDataByType(1).empty()); // fresh thumbnail

    // A second object, so that the options set here do not reach the later saves made with `keep`.
    FileSave strip;
    strip.setRemoveLocationInfo(true);
    strip.setBuryIPTCInfoFlag(true);
    const std::string other = dir.path("other.jpg");
    // A tiny JPEG that serves only as a carrier for another IPTC block. Its keyword differs from
    // the source's, so reading "harbour" back proves that the given block replaced the copied one
    // and "tower" did not survive beside it.
    writeJPEG(other, *gradient(8, 8));
    ASSERT_TRUE(exiftoolWrite(other, {"-IPTC:Keywords=harbour"}));
    strip.setIPTCData(ZRExifInfo::initWithPath(other)->iptcData());
    strip.setShouldSetThumbnailOrientation(true);
    strip.setNewThumbnailOrientation(1);
    // The argument is not the number stored in the tag: 0 is passed here and ColorSpace is read
    // back as 1, which is sRGB in Exif.
    strip.setOverwriteColorSpaceTag_value(true, 0);
    const std::string stripped = dir.path("stripped.jpg");
    ASSERT_EQ(strip.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bmp, src, stripped, 0.8f, true), 0) << strip.lastError();
    EXPECT_EQ(exiftoolTag(stripped, "GPSLatitude"), "");
    EXPECT_EQ(exiftoolTag(stripped, "Keywords", false), "harbour");
    EXPECT_EQ(exiftoolTag(stripped, "ColorSpace"), "1");
    // Taking out the location and replacing the IPTC block must leave the other copied tags alone.
    EXPECT_EQ(exiftoolTag(stripped, "Model", false), "TV-9");

    const std::string tif = dir.path("exif.tif");
    ASSERT_EQ(keep.saveAsExifTIFF_atSrcPath_atDstPath_atomically(bmp, src, tif, true), 0) << keep.lastError();
    EXPECT_EQ(exiftoolTag(tif, "Model", false), "TV-9");
    EXPECT_EQ(exiftoolTag(tif, "ImageWidth"), "64");
    EXPECT_EQ(ZRExifInfo::initWithPath(tif)->format(), 10u);

    // Profile left out on request.
    auto tagged = bmp->copy();
    // Both saves below start from this one bitmap and differ in the embedProfile argument. The
    // empty description in the first is therefore due to that argument and not to a bitmap without
    // a profile.
    tagged->setIccProfile(KVZRProfile::adobeRGBProfile()->data());
    const std::string noProfile = dir.path("np.jpg");
    ASSERT_EQ(keep.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
                  tagged, src, noProfile, 0.99f, true, false, true), 0);
    EXPECT_EQ(exiftoolTag(noProfile, "ProfileDescription", false), "");
    const std::string withProfile = dir.path("wp.jpg");
    ASSERT_EQ(keep.saveAsExifJpegFromBitmapRep_atSrcPath_atDstPath_quality_atomically_embedProfile_keepFaceTag(
                  tagged, src, withProfile, 0.99f, true, true, true), 0);
    EXPECT_EQ(exiftoolTag(withProfile, "ProfileDescription", false), "Compatible with Adobe RGB (1998)");
}

TEST_F(FileSaveTest, InsertExifAfterALosslessTurn)
{
    const std::string src = source();
    const std::string turned = dir.path("turned.jpg");
    // Both 96 and 64 are multiples of 16, so the turn works on whole JPEG blocks and there is no
    // partial edge block to trim. The result is exactly 64 x 96.
    ASSERT_TRUE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(90, src, turned, true, false));
    FileSave fs;
    // Puts the source's metadata into the turned file in place. The Exif width becomes that of the
    // target, 64, but the orientation is copied as it stands. Until the caller sets it to 1, a
    // viewer would turn the already turned pixels again.
    ASSERT_EQ(fs.insertExif_targetJpegPath(src, turned), 0) << fs.lastError();
    EXPECT_EQ(exiftoolTag(turned, "Model", false), "TV-9");
    EXPECT_EQ(exiftoolTag(turned, "ExifImageWidth"), "64");
    EXPECT_EQ(exiftoolTag(turned, "Orientation"), "6"); // the caller rewrites the tag
    EXPECT_NE(fs.insertExif_targetJpegPath(dir.path("missing.jpg"), turned), 0);
}

TEST_F(FileSaveTest, FailuresNeverReplaceTheDestination)
{
    const std::string dst = dir.path("dst.jpg");
    writeJPEG(dst, *gradient(10, 10));
    // The bytes of the good file are kept, so that the failed save below can be shown to have left
    // it untouched and not just present.
    const auto before = readAll(dst);
    FileSave fs;
    // A source whose metadata cannot be read.
    const std::string junk = dir.path("junk.jpg");
    // Four bytes that are not the start of a JPEG. The bitmap and the destination of the next save
    // are both good, so the source is the only thing that can make it fail.
    writeAll(junk, {1, 2, 3, 4});
    EXPECT_NE(fs.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(gradient(20, 20), junk, dst, 0.8f, true), 0);
    EXPECT_EQ(readAll(dst), before);
    // A destination folder that does not exist.
    EXPECT_NE(fs.saveAsJPEG_atPath_quality_atomically(gradient(20, 20), dir.path("no/such/dir.jpg"), 0.8f, true), 0);
    // A destination that is a folder.
    std::filesystem::create_directory(dir.path("folder.jpg"));
    EXPECT_NE(fs.saveAsJPEG_atPath_quality_atomically(gradient(20, 20), dir.path("folder.jpg"), 0.8f, true), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path("folder.jpg")));
    // No temporary files are left.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.dir()))
        ++files;
    // The three entries are dst.jpg, junk.jpg and folder.jpg. A temporary file left beside a
    // destination by one of the failed saves would raise the count.
    EXPECT_EQ(files, 3);
}

TEST_F(FileSaveTest, ExifTIFFInBothDepthsAndExifJPEGQuality)
{
    const std::string src = source();
    // Adds the location a second time, as XMP, beside the Exif GPS tags from source(). Removing
    // the location has to clear both places, while the XMP rating must stay.
    ASSERT_TRUE(exiftoolWrite(src, {"-XMP:GPSLatitude=48.8583", "-XMP:GPSLongitude=2.2945", "-XMP:Rating=4"}));
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        // The bitmap is 48 x 32 and the source 96 x 64, so the ImageWidth check below shows that
        // the size comes from the bitmap and not from the copied tags.
        auto q = quadrants(48, 32, bits);
        q->setIccProfile(KVZRProfile::adobeRGBProfile()->data());
        FileSave fs;
        fs.setRemoveLocationInfo(true);
        const std::string tif = dir.path("exif" + std::to_string(bits) + ".tif");
        ASSERT_EQ(fs.saveAsExifTIFF_atSrcPath_atDstPath_atomically(q, src, tif, true), 0) << fs.lastError();
        EXPECT_EQ(exiftoolTag(tif, "BitsPerSample"), bits == 8 ? "8 8 8" : "16 16 16");
        EXPECT_EQ(exiftoolTag(tif, "ImageWidth"), "48");
        EXPECT_EQ(exiftoolTag(tif, "ProfileDescription", false), "Compatible with Adobe RGB (1998)");
        EXPECT_EQ(exiftoolTag(tif, "Model", false), "TV-9");
        EXPECT_EQ(exiftoolTag(tif, "Orientation"), "1");
        EXPECT_EQ(exiftoolTag(tif, "DateTimeOriginal", false), "2020:01:02 03:04:05");
        EXPECT_EQ(exiftoolTag(tif, "Keywords", false), "tower");
        EXPECT_EQ(exiftoolTag(tif, "Rating"), "4");
        EXPECT_EQ(exiftoolTag(tif, "GPSLatitude"), "");
        EXPECT_EQ(exiftoolTag(tif, "XMP:GPSLatitude"), "");
        auto back = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
            tif, false, false, true, false, 2);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bitsPerSample(), bits);
        EXPECT_EQ(ZRExifInfo::initWithPath(tif)->format(), 10u);
    }

    // Exif JPEG: the quality decides the size; location of both Exif and XMP goes on request.
    auto pic = gradient(160, 120);
    // A new object without the location option. These copies must keep the XMP location, which
    // shows that its absence from the stripped copy further down is due to the option.
    FileSave fs;
    const std::string fine = dir.path("fine.jpg");
    const std::string coarse = dir.path("coarse.jpg");
    ASSERT_EQ(fs.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(pic, src, fine, 0.95f, true), 0) << fs.lastError();
    ASSERT_EQ(fs.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(pic, src, coarse, 0.2f, true), 0) << fs.lastError();
    EXPECT_LT(readAll(coarse).size(), readAll(fine).size());
    EXPECT_NEAR(std::stod(exiftoolTag(fine, "XMP:GPSLatitude")), 48.8583, 1e-4);
    FileSave strip;
    strip.setRemoveLocationInfo(true);
    const std::string stripped = dir.path("stripped.jpg");
    ASSERT_EQ(strip.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(pic, src, stripped, 0.8f, true), 0);
    EXPECT_EQ(exiftoolTag(stripped, "GPSLatitude"), "");
    EXPECT_EQ(exiftoolTag(stripped, "XMP:GPSLatitude"), "");
    EXPECT_EQ(exiftoolTag(stripped, "Keywords", false), "tower");
    EXPECT_EQ(exiftoolTag(stripped, "Rating"), "4");
}

TEST_F(FileSaveTest, TIFFFromBitmapAtADepthWithOrWithoutTheExifIFD)
{
    const std::string src = source();
    struct Case {
        int sourceBits;
        int32_t bits;
        bool profile;
        bool exifIFD;
    };
    // Covers both depth changes, 16 to 8 and 8 to 16, and both depths kept as they are. The
    // profile is embedded in the two cases that change the depth and left out in the other two.
    const Case cases[] = {{8, 8, false, false}, {16, 8, true, false}, {8, 16, true, true}, {16, 16, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sourceBits) + " to " + std::to_string(c.bits) + (c.exifIFD ? " exif" : ""));
        auto q = quadrants(40, 30, c.sourceBits);
        q->setIccProfile(KVZRProfile::adobeRGBProfile()->data());
        FileSave fs;
        const std::string tif = dir.path("t" + std::to_string(c.sourceBits) + "-" + std::to_string(c.bits) + ".tif");
        // The cases without the Exif IFD go through the shorter call, which has no such argument,
        // so they also fix its behaviour: it writes no Exif IFD.
        const int32_t r = c.exifIFD
            ? fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
                q, src, tif, true, c.profile, c.bits, true)
            : fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                q, src, tif, true, c.profile, c.bits);
        ASSERT_EQ(r, 0) << fs.lastError();
        EXPECT_EQ(exiftoolTag(tif, "BitsPerSample"), c.bits == 8 ? "8 8 8" : "16 16 16");
        EXPECT_EQ(exiftoolTag(tif, "ProfileDescription", false), c.profile ? "Compatible with Adobe RGB (1998)" : "");
        EXPECT_EQ(exiftoolTag(tif, "Model", false), "TV-9");
        EXPECT_EQ(exiftoolTag(tif, "Orientation"), "1");
        EXPECT_EQ(exiftoolTag(tif, "Keywords", false), "tower");
        // DateTimeOriginal lives in the Exif IFD and comes and goes with it. Model and Orientation
        // belong to the main directory, so they are expected in all four cases, as are the IPTC
        // keywords.
        EXPECT_EQ(exiftoolTag(tif, "DateTimeOriginal", false), c.exifIFD ? "2020:01:02 03:04:05" : "");
        // Both sides are booleans: GPS must be absent exactly when the Exif IFD was not asked for.
        EXPECT_EQ(exiftoolTag(tif, "GPSLatitude").empty(), !c.exifIFD);
        // The pixels survive the depth change: the top-left quadrant is red.
        auto back = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
            tif, false, false, false, false, 2);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bitsPerSample(), c.bits);
        auto bmp = ZRImageFilter::bitmapImageRepWithITevImage(back->object());
        ASSERT_TRUE(bmp);
        ASSERT_TRUE(ZRImageFilter::normalizePixels(bmp));
        // The first pixel of row 2 lies well inside the top-left quadrant of the 40 x 30 picture.
        // Its red and green are compared with limits and not exact values, to leave room for small
        // differences.
        EXPECT_GT(bmp->row(2)[0], 240);
        EXPECT_LT(bmp->row(2)[1], 15);
    }
    // No source: a plain TIFF.
    FileSave fs;
    const std::string plain = dir.path("plain.tif");
    ASSERT_EQ(fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                  gradient(20, 10), "", plain, true, true, 16), 0) << fs.lastError();
    EXPECT_EQ(exiftoolTag(plain, "BitsPerSample"), "16 16 16");
    EXPECT_EQ(exiftoolTag(plain, "Model", false), "");
    // A depth that TIFF copies are not written in, and a missing source: nothing written.
    const auto before = readAll(plain);
    // Each of these two calls has one thing wrong: here the source is good and the depth of 12 is
    // refused, below the depth is good and the source is absent. Both aim at plain.tif, whose
    // bytes must come through unchanged.
    EXPECT_NE(fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                  gradient(20, 10), src, plain, true, true, 12), 0);
    EXPECT_NE(fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample(
                  gradient(20, 10), dir.path("absent.jpg"), plain, true, true, 8), 0);
    EXPECT_EQ(readAll(plain), before);
}

TEST_F(FileSaveTest, ProfileAndFaceTagChoices)
{
    const std::string src = source();
    ASSERT_TRUE(exiftoolWrite(src, {"-XMP-mwg-rs:RegionInfo={AppliedToDimensions={W=96,H=64,Unit=pixel},"
                                    "RegionList=[{Area={X=0.5,Y=0.5,W=0.1,H=0.1,Unit=normalized},Name=Ann,Type=Face}]}"}));
    // Checks the setup first: an empty RegionName in a copy means something only if the source
    // really holds the region.
    ASSERT_EQ(exiftoolTag(src, "RegionName", false), "Ann");
    auto tagged = gradient(64, 48);
    tagged->setIccProfile(KVZRProfile::adobeRGBProfile()->data());
    FileSave fs;
    // The run without the profile comes first on purpose of the check: if it took the profile off
    // the shared bitmap, the second run would have none to embed.
    for (bool embed : {false, true}) {
        SCOPED_TRACE(embed);
        const std::string jpg = dir.path(std::string("plain-") + (embed ? "p" : "n") + ".jpg");
        ASSERT_EQ(fs.saveAsJPEGFromBitmapRep_atPath_quality_atomically_embedProfile(tagged, jpg, 0.9f, true, embed), 0)
            << fs.lastError();
        EXPECT_EQ(exiftoolTag(jpg, "ProfileDescription", false), embed ? "Compatible with Adobe RGB (1998)" : "");
        EXPECT_EQ(exiftoolTag(jpg, "Model", false), "");
        // Tied to `embed`, so the two runs cover both choices on and both off, but not one without
        // the other.
        const bool keepFaces = embed;
        const std::string tif = dir.path(std::string("exif-") + (embed ? "p" : "n") + ".tif");
        ASSERT_EQ(fs.saveAsExifTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_keepFaceTag(
                      tagged, src, tif, true, embed, keepFaces), 0) << fs.lastError();
        EXPECT_EQ(exiftoolTag(tif, "ProfileDescription", false), embed ? "Compatible with Adobe RGB (1998)" : "");
        EXPECT_EQ(exiftoolTag(tif, "RegionName", false), keepFaces ? "Ann" : "");
        EXPECT_EQ(exiftoolTag(tif, "Model", false), "TV-9");
        // The Exif width follows the 64 x 48 bitmap and not the 96 pixels of the source.
        EXPECT_EQ(exiftoolTag(tif, "ExifImageWidth"), "64");
    }
    EXPECT_FALSE(tagged->iccProfile().empty()); // the caller's bitmap keeps its profile
}

// Every TIFF written with a source's metadata is a well-formed TIFF of one picture:
// a reader that walks every directory finds no malformed one.
TEST_F(FileSaveTest, ExifTIFFHasOnlyWellFormedDirectories)
{
    const std::string src = source();
    struct Case {
        int bits;
        bool exifIFD;
    };
    for (const Case c : {Case{8, true}, Case{16, true}, Case{8, false}, Case{16, false}}) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.exifIFD ? " with Exif IFD" : " without Exif IFD"));
        FileSave fs;
        const std::string tif = dir.path("valid" + std::to_string(c.bits) + (c.exifIFD ? "e" : "") + ".tif");
        ASSERT_EQ(fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
                      quadrants(48, 32, c.bits), src, tif, true, true, c.bits, c.exifIFD),
            0)
            << fs.lastError();
        // With -regard-warnings, warnings count in the exit code too. The format is printed once
        // for each picture in the file, so a second directory read as a picture would add a line
        // and break the comparison below.
        const ProcessResult id = run({"identify", "-regard-warnings", "-format", "%w %h %z\n", tif});
        EXPECT_EQ(id.exitCode, 0);
        EXPECT_EQ(id.out, "48 32 " + std::to_string(c.bits) + "\n");
        EXPECT_EQ(exiftoolTag(tif, "Model", false), "TV-9");
        EXPECT_EQ(exiftoolTag(tif, "IFD1:Compression"), "");
        // exiftool's count of errors, warnings and minor warnings: no error.
        EXPECT_EQ(exiftoolTag(tif, "Validate").substr(0, 2), "0 ");
    }
    FileSave plain;
    const std::string tif = dir.path("exif.tif");
    ASSERT_EQ(plain.saveAsExifTIFF_atSrcPath_atDstPath_atomically(quadrants(40, 30), src, tif, true), 0);
    const ProcessResult id = run({"identify", "-regard-warnings", "-format", "%w %h\n", tif});
    EXPECT_EQ(id.exitCode, 0);
    EXPECT_EQ(id.out, "40 30\n");
}

// PNG keeps every sample and the alpha channel; an independent reader checks it.
TEST_F(FileSaveTest, PNGWithAlpha)
{
    auto rgba = ZRBitmap::create(30, 20, 4, 8);
    ASSERT_TRUE(rgba);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 30; ++x) {
            // Rows are stepped by bytesPerRow() and not by 30 * 4, as a bitmap row may be longer
            // than its pixels.
            uint8_t* p = rgba->bitmapData() + std::size_t(y) * rgba->bytesPerRow() + std::size_t(x) * 4;
            // The factors keep the values within a byte over the whole picture: at most 29 * 8 =
            // 232 here and 19 * 12 = 228 for green.
            p[0] = uint8_t(x * 8);
            p[1] = uint8_t(y * 12);
            p[2] = 200;
            p[3] = x < 15 ? 255 : 0;
        }
    FileSave fs;
    const std::string png = dir.path("pin.png");
    ASSERT_EQ(fs.saveAsPNG_atPath_atomically(rgba, png, true), 0) << fs.lastError();
    EXPECT_EQ(exiftoolTag(png, "FileType", false), "PNG");
    EXPECT_EQ(exiftoolTag(png, "ImageWidth"), "30");
    EXPECT_EQ(exiftoolTag(png, "ColorType"), "6"); // RGB with alpha
    const auto probe = run({"/usr/bin/convert", png, "-format", "%[fx:p{20,5}.a] %[pixel:p{3,7}]", "info:"});
    // Pixel (20, 5) is in the right half, where alpha is 0. Pixel (3, 7) is in the opaque left
    // half: 3 * 8 = 24, 7 * 12 = 84, and the fixed blue 200.
    EXPECT_EQ(probe.out, "0 srgba(24,84,200,1)");
    auto grey = ZRBitmap::create(8, 8, 1, 8);
    ASSERT_EQ(fs.saveAsPNG_atPath_atomically(grey, dir.path("grey.png"), true), 0) << fs.lastError();
    // Colour type 0 is greyscale without alpha, so one channel is not widened to RGB. The samples
    // were not filled in, and only the type is checked.
    EXPECT_EQ(exiftoolTag(dir.path("grey.png"), "ColorType"), "0");
    // 16-bit samples and a missing folder are refused, and nothing is left behind.
    EXPECT_NE(fs.saveAsPNG_atPath_atomically(quadrants(8, 8, 16), dir.path("deep.png"), true), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.path("deep.png")));
    EXPECT_NE(fs.saveAsPNG_atPath_atomically(rgba, dir.path("no/such/pin.png"), true), 0);
}

// The writer's check of a TIFF it wrote reads the header, the directory and the first
// and last strips only: a file cut short or damaged there fails, as does another picture.
TEST_F(FileSaveTest, TheTIFFCheckCatchesCutShortAndDamagedFiles)
{
    const std::string src = source();
    for (int bits : {8, 16}) {
        for (bool withExif : {false, true}) {
            SCOPED_TRACE(std::to_string(bits) + (withExif ? " bits, with Exif" : " bits"));
            // Tall enough for several strips.
            ZRBitmapRef pic = quadrants(300, 700, bits);
            // Every row different, so that a row's bytes are found at its own place.
            for (int y = 0; y < pic->height(); ++y) {
                // The low and high byte of the row number: row 699 gets 187 and 2. One byte alone
                // would repeat after 256 rows.
                pic->row(y)[0] = uint8_t(y);
                pic->row(y)[1] = uint8_t(y >> 8);
            }
            const std::string tif = dir.path("check-" + std::to_string(bits) + (withExif ? "-exif" : "") + ".tif");
            FileSave fs;
            ASSERT_EQ(fs.saveAsTIFFFromBitmapRep_atSrcPath_atDstPath_atomically_embedProfile_bitsPerSample_embedExifIFD(
                          pic, withExif ? src : std::string(), tif, true, true, bits, withExif),
                      0)
                << fs.lastError();
            // The undamaged file must pass first, or the refusals below would prove nothing.
            ASSERT_TRUE(zrimaging::checkTIFF(tif, *pic).ok());
            const std::vector<uint8_t> good = readAll(tif);
            // Three samples a pixel without padding, as the rows lie in the file: 900 bytes at 8
            // bits and 1800 at 16.
            const std::size_t rowBytes = std::size_t(pic->width()) * 3 * (bits / 8);
            // Where the picture data lies: the first and last rows' bytes in the file.
            auto find = [&](const uint8_t* row) {
                // Searches the file for the exact bytes of a row, which works because the samples
                // are stored uncompressed. Offset 0 stands for not found, as the header lies there
                // and no row can. A last row that is not found fails the ASSERT_GT below.
                auto it = std::search(good.begin(), good.end(), row, row + rowBytes);
                return it == good.end() ? std::size_t(0) : std::size_t(it - good.begin());
            };
            const std::size_t firstRow = find(pic->row(0));
            const std::size_t lastRow = find(pic->row(pic->height() - 1));
            ASSERT_GT(lastRow, firstRow);
            ASSERT_EQ(good[0], 'I'); // libtiff writes the machine's order
            // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. They are put
            // together low byte first, which is right only for the 'I' order asserted above.
            const uint32_t ifd = uint32_t(good[4]) | uint32_t(good[5]) << 8 | uint32_t(good[6]) << 16
                | uint32_t(good[7]) << 24;
            // The 14 bytes are the directory's entry count (2) and its first entry (12), which one
            // of the cases overwrites.
            ASSERT_LT(ifd + 14, good.size());
            struct Case {
                const char* what;
                std::function<void(std::vector<uint8_t>&)> damage;
            };
            // The cuts shorten the file, while the other cases keep its length, so a check of the
            // size alone would miss them. The XOR always changes the byte it meets, whatever its
            // value; in the last row it flips a single lowest bit, so the comparison must be
            // exact. New cases must keep to the parts that the check reads.
            const Case cases[] = {
                {"cut after the header", [](auto& b) { b.resize(8); }},
                {"cut in the middle", [](auto& b) { b.resize(b.size() / 2); }},
                {"last byte missing", [&](auto& b) { b.resize(std::max(lastRow + rowBytes, b.size()) - 1); }},
                {"last row cut", [&](auto& b) { b.resize(lastRow + rowBytes / 2); }},
                {"no directory", [](auto& b) { b[4] = b[5] = b[6] = b[7] = 0xFF; }},
                {"directory overwritten", [ifd](auto& b) { std::fill(b.begin() + ifd, b.begin() + ifd + 14, uint8_t(0xEE)); }},
                {"first row changed", [&](auto& b) { b[firstRow + 5] ^= 0x40; }},
                {"last row changed", [&](auto& b) { b[lastRow + rowBytes - 1] ^= 0x01; }},
            };
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                // Each case starts from a fresh copy of the good bytes, so that damage does not
                // add up from one case to the next.
                std::vector<uint8_t> bad = good;
                c.damage(bad);
                const std::string path = dir.path("damaged.tif");
                writeAll(path, bad);
                EXPECT_FALSE(zrimaging::checkTIFF(path, *pic).ok());
            }
            // Another picture of the same size fails too.
            ZRBitmapRef other = pic->copy();
            // The reverse of the cases above: the file is sound and the bitmap is changed. The
            // change is in the last row because the check compares the last strip.
            other->row(other->height() - 1)[3] ^= 0x10;
            EXPECT_FALSE(zrimaging::checkTIFF(tif, *other).ok());
            EXPECT_FALSE(zrimaging::checkTIFF(tif, *quadrants(300, 699, bits)).ok());
        }
    }
}
