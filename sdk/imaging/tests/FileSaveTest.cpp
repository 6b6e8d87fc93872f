#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "Fixtures.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"

using namespace fixtures;

namespace {

class FileSaveTest : public ::testing::Test {
protected:
    // A camera JPEG with orientation 6, GPS, IPTC and a model name.
    std::string source()
    {
        const std::string p = dir.path("source.jpg");
        writeJPEG(p, *gradient(96, 64));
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
    EXPECT_LT(readAll(low).size(), readAll(jpg).size());

    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
        auto q = quadrants(50, 40, bits);
        q->setIccProfile(KVZRProfile::adobeRGBProfile()->data());
        const std::string tif = dir.path("out" + std::to_string(bits) + ".tif");
        ASSERT_EQ(fs.saveAsTIFF_atPath_atomically(q, tif, true), 0) << fs.lastError();
        EXPECT_EQ(exiftoolTag(tif, "BitsPerSample"), bits == 8 ? "8 8 8" : "16 16 16");
        EXPECT_EQ(exiftoolTag(tif, "ProfileDescription", false), "Compatible with Adobe RGB (1998)");
        EXPECT_EQ(exiftoolTag(tif, "Compression"), "1");
        auto back = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming_option(
            tif, true, false, true, false, 2);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->bitsPerSample(), bits);
    }
    EXPECT_NE(fs.saveAsJPEG_atPath_quality_atomically(nullptr, jpg, 0.7f, true), 0);
    EXPECT_FALSE(fs.lastError().empty());
}

TEST_F(FileSaveTest, ExifCopiedFromTheSource)
{
    const std::string src = source();
    auto upright = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
        src, true, false, true, false);
    ASSERT_TRUE(upright);
    auto bmp = ZRImageFilter::bitmapImageRepWithITevImage(upright->object());
    ASSERT_EQ(bmp->width(), 64);

    FileSave keep;
    const std::string kept = dir.path("kept.jpg");
    ASSERT_EQ(keep.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bmp, src, kept, 0.8f, true), 0) << keep.lastError();
    EXPECT_EQ(exiftoolTag(kept, "Model", false), "TV-9");
    EXPECT_EQ(exiftoolTag(kept, "Orientation"), "1");
    EXPECT_EQ(exiftoolTag(kept, "ExifImageWidth"), "64");
    EXPECT_EQ(exiftoolTag(kept, "ExifImageHeight"), "96");
    EXPECT_EQ(exiftoolTag(kept, "Keywords", false), "tower");
    EXPECT_NEAR(std::stod(exiftoolTag(kept, "GPSLatitude")), 48.8583, 1e-4);
    EXPECT_EQ(exiftoolTag(kept, "DateTimeOriginal", false), "2020:01:02 03:04:05");
    EXPECT_FALSE(ZRExifInfo::initWithPath(kept)->subImageDataByType(1).empty()); // fresh thumbnail

    FileSave strip;
    strip.setRemoveLocationInfo(true);
    strip.setBuryIPTCInfoFlag(true);
    const std::string other = dir.path("other.jpg");
    writeJPEG(other, *gradient(8, 8));
    ASSERT_TRUE(exiftoolWrite(other, {"-IPTC:Keywords=harbour"}));
    strip.setIPTCData(ZRExifInfo::initWithPath(other)->iptcData());
    strip.setShouldSetThumbnailOrientation(true);
    strip.setNewThumbnailOrientation(1);
    strip.setOverwriteColorSpaceTag_value(true, 0);
    const std::string stripped = dir.path("stripped.jpg");
    ASSERT_EQ(strip.saveAsExifJpeg_atSrcPath_atDstPath_quality_atomically(bmp, src, stripped, 0.8f, true), 0) << strip.lastError();
    EXPECT_EQ(exiftoolTag(stripped, "GPSLatitude"), "");
    EXPECT_EQ(exiftoolTag(stripped, "Keywords", false), "harbour");
    EXPECT_EQ(exiftoolTag(stripped, "ColorSpace"), "1");
    EXPECT_EQ(exiftoolTag(stripped, "Model", false), "TV-9");

    const std::string tif = dir.path("exif.tif");
    ASSERT_EQ(keep.saveAsExifTIFF_atSrcPath_atDstPath_atomically(bmp, src, tif, true), 0) << keep.lastError();
    EXPECT_EQ(exiftoolTag(tif, "Model", false), "TV-9");
    EXPECT_EQ(exiftoolTag(tif, "ImageWidth"), "64");
    EXPECT_EQ(ZRExifInfo::initWithPath(tif)->format(), 10u);

    // Profile left out on request.
    auto tagged = bmp->copy();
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
    ASSERT_TRUE(ZRJPEGLib::losslessRotate_srcPath_dstPath_triming_isExif(90, src, turned, true, false));
    FileSave fs;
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
    const auto before = readAll(dst);
    FileSave fs;
    // A source whose metadata cannot be read.
    const std::string junk = dir.path("junk.jpg");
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
    EXPECT_EQ(files, 3);
}

TEST_F(FileSaveTest, ExifTIFFInBothDepthsAndExifJPEGQuality)
{
    const std::string src = source();
    ASSERT_TRUE(exiftoolWrite(src, {"-XMP:GPSLatitude=48.8583", "-XMP:GPSLongitude=2.2945", "-XMP:Rating=4"}));
    for (int bits : {8, 16}) {
        SCOPED_TRACE(bits);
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
