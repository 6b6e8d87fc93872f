// The Exif record the catalogue keeps per file, from files written by exiftool.
#include "CacheTestSupport.h"

#include "app/shell/ZRAppController.h"
#include "sdk/imaging/ZRExifInfo.h"

using namespace cache_test;

namespace {

// Returns a reference, so the value has to outlive its use. The references taken from r below are
// finished with before r is assigned anew.
const pf::Dictionary& dict(const pf::Value& v) { return v.dictionaryValue(); }

TEST(ExifRecord, FieldsFromGeneratedFiles)
{
    fixtures::TempDir tmp;
    // The defaults are kept in the temporary folder, apart from the user's own.
    pf::UserDefaults defaults("test", tmp.path("d.plist"));
    ZRAppController app(defaults);

    const std::string full = tmp.path("full.jpg");
    fixtures::writeJPEG(full, *fixtures::quadrants(64, 48));
    ASSERT_TRUE(fixtures::exiftoolWriteLumioXmp(tmp.dir(), full,
                          {"-Make=TEVARNE", "-Model=T1", "-DateTimeOriginal=2024:05:17 13:04:05", "-Orientation=6",
                           "-XMP-tevLumio:PanoramaMode=1", "-XMP-tevLumio:PanoramaNumber=2",
                           "-XMP-tevLumio:DriveMode=3", "-XMP-tevLumio:DriveNumber=12",
                           "-XMP-tevLumio:MultiAspectTrimmingRect={{4, 2}, {40.7, 30}}"}));
    pf::Value r = app.getExifDictionaryForDB(full);
    ASSERT_TRUE(r.isDictionary());
    // The number expected for a JPEG file; the TIFF file further down gives 2.
    EXPECT_EQ(dict(r).at("format").integerValue(), 9);
    const auto& cal = dict(dict(r).at("calendar"));
    EXPECT_EQ(cal.at("year").integerValue(), 2024);
    EXPECT_EQ(cal.at("month").integerValue(), 5);
    EXPECT_EQ(cal.at("day").integerValue(), 17);
    EXPECT_EQ(cal.at("hour").integerValue(), 13);
    EXPECT_EQ(cal.at("minute").integerValue(), 4);
    EXPECT_EQ(cal.at("second").integerValue(), 5);
    EXPECT_EQ(dict(r).at("orient").integerValue(), 6);
    EXPECT_EQ(dict(r).at("panoMode").integerValue(), 1);
    EXPECT_EQ(dict(r).at("panoNum").integerValue(), 2);
    EXPECT_EQ(dict(r).at("driveMode").integerValue(), 3);
    EXPECT_EQ(dict(r).at("driveNum").integerValue(), 12);
    const auto& trim = dict(dict(r).at("MULTIASPECT_TRIMMING_DICT"));
    const auto& rect = dict(trim.at("MULTIASPECT_TRIMMING_RECT"));
    EXPECT_EQ(rect.at("x").integerValue(), 4);
    EXPECT_EQ(rect.at("y").integerValue(), 2);
    EXPECT_EQ(rect.at("w").integerValue(), 40); // truncated toward zero
    EXPECT_EQ(rect.at("h").integerValue(), 30);
    const auto& out = dict(trim.at("MULTIASPECT_TRIMMING_OUTPUTSIZE"));
    // The output size is that of the whole 64 by 48 picture and not of the trimming rectangle.
    EXPECT_EQ(out.at("w").integerValue(), 64);
    EXPECT_EQ(out.at("h").integerValue(), 48);

    // A trimming rectangle of the whole picture, no date and no shot numbering.
    const std::string whole = tmp.path("whole.jpg");
    // The same picture size as before, so that a rectangle of {64, 48} from the origin trims
    // nothing away.
    fixtures::writeJPEG(whole, *fixtures::quadrants(64, 48));
    ASSERT_TRUE(fixtures::exiftoolWriteLumioXmp(tmp.dir(), whole, {"-Make=TEVARNE", "-XMP-tevLumio:MultiAspectTrimmingRect={{0, 0}, {64, 48}}"}));
    r = app.getExifDictionaryForDB(whole);
    ASSERT_TRUE(r.isDictionary());
    // What the file does not say is left out of the record and not stored as zero, so readers have
    // to test for the key. A rectangle that covers the whole picture counts as no trimming.
    for (const char* key : {"calendar", "panoMode", "panoNum", "driveMode", "driveNum", "MULTIASPECT_TRIMMING_DICT"})
        EXPECT_EQ(dict(r).count(key), 0u) << key;
    // Orientation, by contrast, is present even without its tag, with 0xFFFF in place of a value
    // from 1 to 8.
    EXPECT_EQ(dict(r).at("orient").integerValue(), 0xFFFF);
    EXPECT_EQ(dict(r).count("thumbOrient"), 1u);

    // An LZW TIFF without Exif; a missing file has no record.
    fixtures::writeTIFF(tmp.path("plain.tif"), *fixtures::quadrants(16, 16), true);
    r = app.getExifDictionaryForDB(tmp.path("plain.tif"));
    // A readable picture without Exif still gets a record, while a missing file gives nil.
    ASSERT_TRUE(r.isDictionary());
    EXPECT_EQ(dict(r).at("format").integerValue(), 2);
    EXPECT_TRUE(app.getExifDictionaryForDB(tmp.path("none.jpg")).isNil());
    auto info = ZRExifInfo::initWithPath_readOnly(full, true);
    // With an info object passed in, the path is not what is read: "ignored" names no file, yet
    // the record equals the one made from the path.
    EXPECT_EQ(app.getExifDictionaryForDB_exifInfo("ignored", info.get()), app.getExifDictionaryForDB(full));
}

} // namespace
