/*
 * Checks the metadata object on files made on the spot: pictures come from the fixture writers,
 * tags are added with exiftool, and the answers are compared with fixed values or with what
 * exiftool reads back. Each test works in its own temporary folder, and most start from one
 * camera-like JPEG. Writes are checked through the object that made them and often through a
 * freshly opened one too, so stale state in memory shows up. Refused or failed writes are checked
 * by comparing the file's bytes before and after.
 */
#include <gtest/gtest.h>

#include <array>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <filesystem>

#include "Fixtures.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"

#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

using namespace fixtures;

namespace {

class ExifInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ZRImageFilter::initLibrary(); }

    // Writes a gradient with make, model and capture date, but no orientation, GPS or comment;
    // other tests rely on those being absent. A failed exiftool run is recorded with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::string cameraJPEG(const std::string& name, int w = 64, int h = 48)
    {
        const std::string p = dir.path(name);
        writeJPEG(p, *gradient(w, h));
        EXPECT_TRUE(exiftoolWrite(p, {"-Make=Tevarne", "-Model=TV-1 Mark II", "-DateTimeOriginal=2023:04:05 06:07:08"}));
        return p;
    }

    // Sets our XMP property through Exiv2 (exiftool does not know the namespace).
    void setXmp(const std::string& path, const std::string& key, const std::string& value)
    {
        // The existing metadata is read first because writeMetadata stores the whole set the image
        // object holds; without it the other tags would be lost. Exiv2 refuses keys whose prefix
        // is not registered, so the namespace must be known by now.
        auto image = Exiv2::ImageFactory::open(path);
        image->readMetadata();
        image->xmpData()[key] = value;
        image->writeMetadata();
    }

    // googletest builds a new fixture for each test, so files are not shared and names may repeat
    // between tests.
    TempDir dir;
};

} // namespace

TEST_F(ExifInfoTest, FormatCodes)
{
    const std::string plain = dir.path("plain.jpg");
    writeJPEG(plain, *gradient(16, 16));
    const std::string camera = cameraJPEG("camera.jpg");
    const std::string edited = dir.path("edited.jpg");
    writeJPEG(edited, *gradient(16, 16));
    // Exposure data without make or model: this file must get code 11, not the 9 of the camera
    // picture.
    ASSERT_TRUE(exiftoolWrite(edited, {"-ExposureTime=1/60"}));
    const std::string tiff = dir.path("plain.tif");
    writeTIFF(tiff, *gradient(16, 16), false);
    const std::string exifTiff = dir.path("exif.tif");
    writeTIFF(exifTiff, *gradient(16, 16), false);
    ASSERT_TRUE(exiftoolWrite(exifTiff, {"-Make=Tevarne", "-ISO=200"}));
    const std::string dng = dir.path("raw.dng");
    writeDNG(dng, 32, 32, false);
    const std::string mp4 = dir.path("clip.mp4");
    ASSERT_TRUE(writeMovie(mp4, 0.5, true));
    const std::string mov = dir.path("clip.mov");
    ASSERT_TRUE(writeMovie(mov, 0.5, true));
    const std::string avi = dir.path("clip.avi");
    ASSERT_TRUE(writeMovie(avi, 0.5, true));
    std::vector<uint8_t> mpo = readAll(camera);
    const uint8_t app2[] = {0xFF, 0xE2, 0x00, 0x08, 'M', 'P', 'F', 0x00};
    // Offset 2 is directly behind the JPEG start marker, so the MPF segment comes ahead of the
    // camera's Exif data.
    mpo.insert(mpo.begin() + 2, app2, app2 + 8);
    writeAll(dir.path("three.mpo"), mpo);

    // The code depends on content as well as on the container: JPEGs give 1, 9 or 11 by their
    // metadata, TIFFs 2 or 10. The MPF segment wins over the camera tags, giving 27 where the same
    // picture without it gives 9.
    const std::pair<std::string, uint32_t> cases[] = {{plain, 1}, {camera, 9}, {edited, 11}, {tiff, 2},
        {exifTiff, 10}, {dng, 8}, {mov, 3}, {avi, 18}, {mp4, 20}, {dir.path("three.mpo"), 27}};
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        auto info = ZRExifInfo::initWithPath(path);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->format(), code);
    }
    EXPECT_EQ(ZRExifInfo::initWithPath(camera)->stringOfFormat(), "JPEG");
    EXPECT_EQ(ZRExifInfo::initWithPath(dir.path("missing.jpg")), nullptr);
    // A folder exists but is not a file, so it gives null just as a missing path does.
    EXPECT_EQ(ZRExifInfo::initWithPath(dir.dir()), nullptr);
}

TEST_F(ExifInfoTest, OrientationReadWriteAndAngles)
{
    const std::string p = cameraJPEG("o.jpg");
    auto info = ZRExifInfo::initWithPath(p);
    // 0xFFFF is the answer for a file without the tag, and it converts to angle 0.
    EXPECT_EQ(info->orientation(), 0xFFFF);
    EXPECT_EQ(ZRExifInfo::convertOrientationToAngle(info->orientation()), 0);
    // The object must answer with its own write without being reopened, while exiftool confirms
    // that the value reached the file.
    for (uint16_t o = 1; o <= 8; ++o) {
        SCOPED_TRACE(o);
        ASSERT_TRUE(info->WriteOrientation(o)) << info->lastError();
        EXPECT_EQ(info->orientation(), o);
        EXPECT_EQ(exiftoolTag(p, "Orientation"), std::to_string(o));
    }
    // Only the pure turns 3, 6 and 8 have an angle. The mirrored values 2, 4, 5 and 7 give 0, as
    // do 0 and 9, which lie outside the range.
    const std::pair<uint16_t, int> angles[] = {{1, 0}, {2, 0}, {3, 180}, {4, 0}, {5, 0}, {6, 90}, {7, 0}, {8, 270}, {0, 0}, {9, 0}};
    for (auto [o, a] : angles)
        EXPECT_EQ(ZRExifInfo::convertOrientationToAngle(o), a) << o;
    // Angles wrap around the full circle: -90 is 270 and gives 8, 450 is 90 and gives 6. An angle
    // that is no quarter turn, such as 45, gives 1.
    const std::pair<int, uint16_t> back[] = {{0, 1}, {90, 6}, {180, 3}, {270, 8}, {-90, 8}, {450, 6}, {45, 1}};
    for (auto [a, o] : back)
        EXPECT_EQ(ZRExifInfo::orientationForAngle(a), o) << a;
    EXPECT_FALSE(info->WriteOrientation(9));

    // RAW files are turned by their tag.
    const std::string dng = dir.path("turn.dng");
    writeDNG(dng, 64, 48, true);
    auto raw = ZRExifInfo::initWithPath(dng);
    EXPECT_EQ(raw->orientation(), 1);
    ASSERT_TRUE(raw->WriteOrientation(8)) << raw->lastError();
    EXPECT_EQ(exiftoolTag(dng, "IFD0:Orientation"), "8");
    // Opened anew, so the value comes from the file and not from the state of raw.
    EXPECT_EQ(ZRExifInfo::initWithPath(dng)->orientation(), 8);
    EXPECT_EQ(ZRExifInfo::initWithPath(dng)->format(), 8u);
    // Back to the JPEG, whose own orientation the loop left at 8; the thumbnail has a separate
    // tag.
    EXPECT_TRUE(info->writeThumbnailOrientation(3));
    EXPECT_EQ(info->thumbnailOrientation(), 3);
}

TEST_F(ExifInfoTest, DatesAndShootingStrings)
{
    const std::string p = cameraJPEG("s.jpg");
    ASSERT_TRUE(exiftoolWrite(p, {"-FNumber=2.8", "-ExposureTime=1/250", "-ISO=400", "-ExposureProgram#=3",
                                     "-WhiteBalance#=1", "-ExposureCompensation=-0.7", "-SubjectDistance=1.5",
                                     "-LensModel=Tevarne 12-40mm F2.8", "-OffsetTimeOriginal=+09:00"}));
    auto info = ZRExifInfo::initWithPath(p);
    auto dt = info->dateOriginal();
    ASSERT_TRUE(dt);
    // The last member is the zone offset in minutes: +09:00 is 540.
    EXPECT_EQ(*dt, (ZRExifDateTime{2023, 4, 5, 6, 7, 8, 540}));
    EXPECT_EQ(ZRExifInfo::dateOriginal64OfFile(p), dt->wallClockSeconds());
    // The wall clock time counted as if it were UTC, with the offset left out.
    EXPECT_EQ(dt->wallClockSeconds(), 1680674828);
    // The first argument chooses slashes over the colons of Exif, the second adds the time, the
    // third keeps four digits of the year.
    EXPECT_EQ(info->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(true, true, true, false),
        "2023/04/05 06:07:08");
    EXPECT_EQ(info->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(true, false, false, false), "23/04/05");
    EXPECT_EQ(info->stringOfDateOriginalBySystemOrder_withTime_yearIsFourDigit_includeDB(false, true, true, true),
        "2023:04:05 06:07:08");
    // 06:07:08 at +09:00 is 21:07:08 UTC the day before.
    EXPECT_EQ(info->dateTimeOriginalUTC64(), 1680674828 - 9 * 3600);
    EXPECT_EQ(info->stringOfModelname(), "TV-1 Mark II");
    EXPECT_EQ(info->stringOfLensInfo(), "Tevarne 12-40mm F2.8");
    EXPECT_EQ(info->stringOfApertureValue(), "F2.8");
    EXPECT_EQ(info->stringOfShutterSpeed(), "1/250");
    EXPECT_EQ(info->stringOfISOSetting(), "400");
    EXPECT_EQ(info->stringOfExposureMode(), "A");
    EXPECT_EQ(info->stringOfWhiteBalance(), "Manual");
    EXPECT_EQ(info->stringOfExposureCorrection(), "-0.7");
    EXPECT_EQ(info->stringOfFucusDistance(), "1.50m");
    // German number formatting uses a decimal comma, which must not turn the text into F2,8.
    // setlocale returns null where that locale is not installed, and the check is then skipped.
    // The C locale is restored for the tests that follow.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(info->stringOfApertureValue(), "F2.8");
        std::setlocale(LC_NUMERIC, "C");
    }
    EXPECT_FALSE(info->stringOfApertureValueTitle().empty());
    EXPECT_EQ(info->stringOfPixels(), "64 x 48");
    EXPECT_EQ(info->stringOfAspectRatio(), "4:3");
    {
        const std::string sized = dir.path("sized.bin.jpg");
        // Units step by 1024: 1023 is still given in bytes, 1536 / 1024 is 1.5 KB, and 5 MiB plus
        // 512 KiB is 5.5 MB.
        const std::pair<std::size_t, const char*> sizes[] = {{0, "0 bytes"}, {1023, "1023 bytes"}, {1536, "1.5 KB"},
            {5 * 1024 * 1024 + 1024 * 512, "5.5 MB"}};
        for (auto [n, text] : sizes) {
            writeAll(sized, std::vector<uint8_t>(n, 0));
            auto f = ZRExifInfo::initWithPath(sized);
            // Even an empty or all-zero file gives an object, because the file exists.
            ASSERT_TRUE(f);
            EXPECT_EQ(f->stringOfFileSize(), text);
        }
    }

    // A file without those values answers nothing for each of them.
    const std::string bare = dir.path("bare.jpg");
    writeJPEG(bare, *gradient(8, 8));
    auto none = ZRExifInfo::initWithPath(bare);
    EXPECT_FALSE(none->dateOriginal());
    // The calls that return seconds have no empty value and answer 0 instead.
    EXPECT_EQ(none->dateTimeOriginalUTC64(), 0);
    EXPECT_EQ(ZRExifInfo::dateOriginal64OfFile(bare), 0);
    EXPECT_FALSE(none->stringOfModelname());
    EXPECT_FALSE(none->stringOfLensInfo());
    EXPECT_FALSE(none->stringOfApertureValue());
    EXPECT_FALSE(none->stringOfShutterSpeed());
    EXPECT_FALSE(none->stringOfISOSetting());
    EXPECT_FALSE(none->stringOfExposureMode());
    EXPECT_FALSE(none->stringOfComment());
    // The GPS stamp is one second later than the UTC time checked above, which explains the + 1
    // below.
    ASSERT_TRUE(exiftoolWrite(bare, {"-ExposureTime=2", "-GPSDateStamp=2023:04:04", "-GPSTimeStamp=21:07:09"}));
    EXPECT_EQ(ZRExifInfo::initWithPath(bare)->stringOfShutterSpeed(), "2\"");
    // Without an offset the GPS time stamp gives the universal time.
    EXPECT_EQ(ZRExifInfo::initWithPath(bare)->dateTimeOriginalUTC64(), 1680674828 - 9 * 3600 + 1);

    // Movies: the container's creation time.
    const std::string mp4 = dir.path("m.mp4");
    ASSERT_TRUE(writeMovie(mp4, 0.3, true, "2022-01-02T03:04:05Z"));
    EXPECT_EQ(ZRExifInfo::dateOriginal64OfFile(mp4), 1641092645);
}

TEST_F(ExifInfoTest, GpsWriteReadAndRemove)
{
    const std::string p = cameraJPEG("g.jpg");
    auto info = ZRExifInfo::initWithPath_readOnly(p, false);
    ZRGPSProperty gps;
    EXPECT_FALSE(info->gpsProperty(&gps));
    // Removal counts as done when the file has no location to begin with.
    EXPECT_TRUE(info->removeLocationInfo()); // nothing to remove is no failure
    ASSERT_TRUE(info->writeGPSProperty(ZRGPSProperty{-33.8567844, 151.2152967, 58.0, {}})) << info->lastError();
    // Exif stores coordinates as fractions with a separate hemisphere, so a small rounding error
    // is allowed; 1e-6 degrees is about 11 cm of latitude.
    EXPECT_NEAR(std::stod(exiftoolTag(p, "GPSLatitude")), -33.8567844, 1e-6);
    EXPECT_NEAR(std::stod(exiftoolTag(p, "GPSLongitude")), 151.2152967, 1e-6);
    ASSERT_TRUE(info->gpsProperty(&gps));
    float lat = 0, lon = 0;
    EXPECT_TRUE(ZRExifInfo::latitude_withGPSProperty(&lat, &gps));
    EXPECT_TRUE(ZRExifInfo::longitude_withGPSProperty(&lon, &gps));
    EXPECT_FLOAT_EQ(lat, -33.8567844f);
    EXPECT_FLOAT_EQ(lon, 151.2152967f);
    EXPECT_NEAR(*gps.altitude, 58.0, 1e-6);
    EXPECT_FALSE(ZRExifInfo::latitude_withGPSProperty(&lat, nullptr));
    // Latitude ends at 90 degrees, so 91 is refused.
    EXPECT_FALSE(info->writeGPSProperty(ZRGPSProperty{91, 0, {}, {}}));
    EXPECT_FALSE(gps.direction); // the file records none
    // The image direction, as a camera with a compass records it.
    ASSERT_TRUE(exiftoolWrite(p, {"-GPSImgDirection=271.5", "-GPSImgDirectionRef=T"}));
    // exiftool changed the file behind info's back, so a new object is opened to read it.
    ASSERT_TRUE(ZRExifInfo::initWithPath(p)->gpsProperty(&gps));
    ASSERT_TRUE(gps.direction);
    EXPECT_NEAR(*gps.direction, 271.5, 1e-6);
    EXPECT_NEAR(*gps.altitude, 58.0, 1e-6);

    ASSERT_TRUE(ZRExifInfo::removeLocationInfoFromFile(p));
    EXPECT_EQ(exiftoolTag(p, "GPSLatitude"), "");
    EXPECT_EQ(exiftoolTag(p, "Model", false), "TV-1 Mark II"); // the rest stays
    EXPECT_FALSE(ZRExifInfo::initWithPath(p)->gpsProperty(&gps));
}

TEST_F(ExifInfoTest, CommentAndUploadFlag)
{
    const std::string p = cameraJPEG("c.jpg");
    auto info = ZRExifInfo::initWithPath(p);
    // The escapes are two Japanese characters in UTF-8. They cannot be stored as an ASCII comment,
    // so this and the plain text below exercise both kinds of content.
    const std::string text = "Sunset at Kamakura \xE9\x8E\x8C\xE5\x80\x89";
    ASSERT_TRUE(info->writeComment(text)) << info->lastError();
    EXPECT_EQ(info->stringOfComment(), text);
    EXPECT_EQ(exiftoolTag(p, "UserComment", false), text);
    ASSERT_TRUE(info->writeComment("plain"));
    EXPECT_EQ(exiftoolTag(p, "UserComment", false), "plain");
    ASSERT_TRUE(info->writeComment(""));
    // Writing an empty comment removes it: the answer is no value rather than an empty string.
    EXPECT_FALSE(info->stringOfComment());

    EXPECT_EQ(info->snsUploadFlag(), 0u);
    ASSERT_TRUE(info->writeSNSUploadFlag(1));
    EXPECT_EQ(ZRExifInfo::initWithPath(p)->snsUploadFlag(), 1u);
    EXPECT_EQ(exiftoolTag(p, "XMP-tevLumio:SNSUploadFlag"), "1");
    ASSERT_TRUE(info->writeSNSUploadFlag(0));
    EXPECT_EQ(info->snsUploadFlag(), 0u);
    // Writing 0 takes the property out of the file instead of storing a zero, and a missing
    // property reads as 0.
    EXPECT_EQ(exiftoolTag(p, "XMP-tevLumio:SNSUploadFlag"), "");

    auto readOnly = ZRExifInfo::initWithPath_readOnly(p, true);
    const auto before = readAll(p);
    // A read-only object must refuse the write itself, although the file could be written.
    EXPECT_FALSE(readOnly->writeSNSUploadFlag(1));
    EXPECT_FALSE(readOnly->writeComment("x"));
    EXPECT_EQ(readAll(p), before);
}

TEST_F(ExifInfoTest, SizesCompressionDepthAndTrimming)
{
    const std::string t16 = dir.path("deep.tif");
    writeTIFF(t16, *quadrants(40, 30, 16), true);
    auto deep = ZRExifInfo::initWithPath(t16);
    // Values of the TIFF compression tag: 5 is LZW, 1 is uncompressed.
    EXPECT_EQ(deep->compressionType(), 5u);
    EXPECT_EQ(deep->bitDepth(), 48u); // 16 bits by 3 samples: a deep TIFF (33 or more)
    EXPECT_EQ(deep->pixelsSize(), (pf::Size{40, 30}));
    const std::string t8 = dir.path("flat.tif");
    writeTIFF(t8, *gradient(20, 10), false);
    EXPECT_EQ(ZRExifInfo::initWithPath(t8)->compressionType(), 1u);
    EXPECT_EQ(ZRExifInfo::initWithPath(t8)->bitDepth(), 24u);

    const std::string dng = dir.path("r.dng");
    writeDNG(dng, 64, 48, false);
    auto raw = ZRExifInfo::initWithPath(dng);
    EXPECT_EQ(raw->outputImageSize(), (pf::Size{64, 48}));
    EXPECT_EQ(raw->bitDepth(), 12u);
    EXPECT_TRUE(raw->compositeInfo().empty());
    const std::string shot8 = dir.path("composite.dng");
    writeDNG(shot8, 64, 48, false);
    ASSERT_TRUE(exiftoolWrite(shot8, {"-CompositeImageCount=8 7", "-CompositeImage=3"}));
    // The list keeps the order of the tag. A composite DNG still has the format code of any other
    // DNG here.
    EXPECT_EQ(ZRExifInfo::initWithPath(shot8)->compositeInfo(), (std::vector<uint32_t>{8, 7}));
    EXPECT_EQ(ZRExifInfo::initWithPath(shot8)->format(), 8u);

    const std::string p = cameraJPEG("t.jpg", 400, 300);
    auto info = ZRExifInfo::initWithPath(p);
    EXPECT_EQ(info->multiAspectTrimmingRect(), pf::Rect());
    setXmp(p, "Xmp.tevLumio.MultiAspectTrimmingRect", "{{50, 0}, {300, 300}}");
    ASSERT_TRUE(info->WriteOrientation(6));
    // info was opened before setXmp changed the file. After its own WriteOrientation it answers
    // with the new rectangle, without being reopened.
    EXPECT_EQ(info->multiAspectTrimmingRect(), pf::Rect(50, 0, 300, 300));
    EXPECT_EQ(info->multiAspectTrimmingRectApplyOrientation(false), pf::Rect(50, 0, 300, 300));
    // Orientation 6 turns the 400 x 300 picture clockwise: the new x is 300 - (0 + 300) = 0 and
    // the new y is the old x, 50.
    EXPECT_EQ(info->multiAspectTrimmingRectApplyOrientation(true), pf::Rect(0, 50, 300, 300));
    // The ratio follows the trimmed 300 x 300 area, not the 4:3 picture.
    EXPECT_EQ(info->stringOfAspectRatio(), "1:1");
    // A rectangle outside the picture counts as none.
    setXmp(p, "Xmp.tevLumio.MultiAspectTrimmingRect", "{{200, 0}, {300, 300}}");
    EXPECT_EQ(ZRExifInfo::initWithPath(p)->multiAspectTrimmingRect(), pf::Rect());
    setXmp(p, "Xmp.tevLumio.MultiAspectTrimmingRect", "{{10.5, 2}, {300, 200}}");
    EXPECT_EQ(ZRExifInfo::initWithPath(p)->multiAspectTrimmingRect(), pf::Rect(10.5, 2, 300, 200));
    // Text after the closing braces makes the whole value invalid, even though the rectangle
    // itself would fit.
    setXmp(p, "Xmp.tevLumio.MultiAspectTrimmingRect", "{{10, 2}, {300, 200}} trailing");
    EXPECT_EQ(ZRExifInfo::initWithPath(p)->multiAspectTrimmingRect(), pf::Rect());
    setXmp(p, "Xmp.tevLumio.MultiAspectTrimmingRect", "garbage");
    EXPECT_EQ(ZRExifInfo::initWithPath(p)->multiAspectTrimmingRect(), pf::Rect());
}

TEST_F(ExifInfoTest, FailedWritesLeaveTheFileAlone)
{
    // A damaged JPEG: the metadata may be read, but a write must not replace it.
    const std::string p = cameraJPEG("broken.jpg", 256, 256);
    auto bytes = readAll(p);
    bytes.resize(bytes.size() / 2);
    writeAll(p, bytes);
    auto info = ZRExifInfo::initWithPath(p);
    ASSERT_TRUE(info);
    // The answer is not checked; the point is that the file keeps its damaged bytes.
    info->writeComment("must not appear");
    EXPECT_EQ(readAll(p), bytes);

    // A folder that cannot take the temporary copy.
    if (::geteuid() != 0) {
        TempDir locked;
        const std::string q = locked.path("q.jpg");
        writeJPEG(q, *gradient(16, 16));
        // The folder loses its write permission next while the file keeps its own, so it is
        // creating a new file beside it that fails. The permission is given back afterwards so
        // that the folder can be cleaned up.
        const auto before = readAll(q);
        ::chmod(locked.dir().c_str(), 0555);
        auto w = ZRExifInfo::initWithPath(q);
        EXPECT_FALSE(w->WriteOrientation(6));
        EXPECT_FALSE(w->lastError().empty());
        ::chmod(locked.dir().c_str(), 0755);
        EXPECT_EQ(readAll(q), before);
    }
    // No temporary files are left behind.
    int files = 0;
    // Only broken.jpg belongs here; the locked folder is a separate one.
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.dir()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST_F(ExifInfoTest, FocusFramesFromTheSubjectArea)
{
    struct Case {
        const char* area; // "" leaves the tag out
        std::vector<uint16_t> flag;
        std::vector<std::array<double, 4>> frames;
    };
    // Exif gives the area as centre and size. 100 80 40 20 becomes the corner 100 - 40/2 = 80, 80
    // - 20/2 = 70. Three values are a circle: 50 60 30 gives the enclosing square at 35, 45 with
    // side 30. Two values are only a point, so the flag is set without a frame, and a missing tag
    // leaves both lists empty.
    const Case cases[] = {
        {"", {}, {}},
        {"100 80 40 20", {1, 1}, {{80, 70, 40, 20}}},
        {"50 60 30", {1, 1}, {{35, 45, 30, 30}}},
        {"10 20", {1, 0}, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        const std::string p = cameraJPEG("focus" + std::to_string(n++) + ".jpg", 400, 300);
        if (*c.area) {
            ASSERT_TRUE(exiftoolWrite(p, {std::string("-SubjectArea=") + c.area}));
        }
        auto info = ZRExifInfo::initWithPath(p);
        EXPECT_EQ(info->focusFrameFlag(), c.flag);
        const auto frames = info->focusFrameRect();
        // Must stop the test on a mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(frames.size(), c.frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) {
            EXPECT_EQ(frames[i].origin.x, c.frames[i][0]);
            EXPECT_EQ(frames[i].origin.y, c.frames[i][1]);
            EXPECT_EQ(frames[i].size.width, c.frames[i][2]);
            EXPECT_EQ(frames[i].size.height, c.frames[i][3]);
        }
    }
}

TEST_F(ExifInfoTest, EmbeddedPicturesAndIptc)
{
    const std::string p = cameraJPEG("e.jpg", 320, 240);
    ASSERT_TRUE(exiftoolWrite(p, {"-IPTC:Keywords=harbour", "-IPTC:City=Lisbon"}));
    auto info = ZRExifInfo::initWithPath(p);
    EXPECT_FALSE(info->iptcData().empty());
    // The camera JPEG was written without an embedded picture, so an empty result is expected and
    // not an error.
    EXPECT_TRUE(info->subImageDataByType(1).empty());

    const std::string dng = dir.path("preview.dng");
    writeDNG(dng, 64, 48, true);
    auto raw = ZRExifInfo::initWithPath(dng);
    // The DNG holds a picture under type 2; a type the file does not have gives empty data.
    EXPECT_FALSE(raw->subImageDataByType(2).empty());
    EXPECT_TRUE(raw->subImageDataByType(7).empty());
}
