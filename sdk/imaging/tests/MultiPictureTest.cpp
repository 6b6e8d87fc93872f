// Multi-picture files, panorama and sequence-shot numbering, and the date helpers.
#include "Fixtures.h"

#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRUtilsDate.h"
#include "sdk/imaging/ZRUtilsImage.h"

#include <gtest/gtest.h>


namespace {

// The low byte goes first, to match the 'II' byte order mark that makeMPO writes.
void put16(std::vector<uint8_t>& v, uint16_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(uint8_t(x >> (8 * i)));
}
// Overwrites four bytes in place and does not grow the vector, so they must exist already.
void set32(std::vector<uint8_t>& v, std::size_t at, uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + i] = uint8_t(x >> (8 * i));
}

// An MPO file: the first JPEG with an MP index (little-endian) after its SOI, the
// others appended. Answers the file's bytes.
std::vector<uint8_t> makeMPO(const std::vector<std::vector<uint8_t>>& jpegs, const std::vector<uint32_t>& types)
{
    const uint32_t n = uint32_t(jpegs.size());
    // The TIFF header: little-endian mark, the number 42, then the offset of the directory, which
    // follows at once at byte 8.
    std::vector<uint8_t> tiff = {'I', 'I', 0x2A, 0};
    put32(tiff, 8);
    put16(tiff, 3);
    // The entry table comes right after the directory: 8 bytes of header, 2 of count, three fields
    // of 12 and 4 for the next directory link make 50. Offsets count from the TIFF header, not
    // from the start of the file.
    const uint32_t entriesAt = 8 + 2 + 3 * 12 + 4;
    // A TIFF value of up to four bytes sits in the field itself, as the version and the picture
    // count do. The table of 16 bytes a picture does not fit, so its field holds the offset
    // instead.
    put16(tiff, 0xB000); put16(tiff, 7); put32(tiff, 4); tiff.insert(tiff.end(), {'0', '1', '0', '0'});
    put16(tiff, 0xB001); put16(tiff, 4); put32(tiff, 1); put32(tiff, n);
    put16(tiff, 0xB002); put16(tiff, 7); put32(tiff, 16 * n); put32(tiff, entriesAt);
    put32(tiff, 0);
    const std::size_t entries = tiff.size();
    // The table is reserved as zeros now, since sizes and positions are known only once the whole
    // file is put together.
    tiff.resize(entries + 16 * n, 0);

    std::vector<uint8_t> app2 = {0xFF, 0xE2, 0, 0, 'M', 'P', 'F', 0};
    // Must be taken before the TIFF part is added: app2 holds just its 8 header bytes here, which
    // puts the TIFF header at byte 10 of the file.
    const std::size_t tiffStart = 2 + app2.size(); // in the file, after SOI
    app2.insert(app2.end(), tiff.begin(), tiff.end());
    // A JPEG segment's length counts its own two bytes but not the marker, and is big-endian even
    // though the index is not. With two pictures the segment has 8 + 50 + 32 = 90 bytes, so the
    // length is 88.
    const std::size_t len = app2.size() - 2;
    app2[2] = uint8_t(len >> 8);
    app2[3] = uint8_t(len);

    std::vector<uint8_t> file = {0xFF, 0xD8};
    file.insert(file.end(), app2.begin(), app2.end());
    // The start-of-image marker is already written, so the first picture's own is skipped.
    file.insert(file.end(), jpegs[0].begin() + 2, jpegs[0].end());
    std::vector<std::size_t> starts{0};
    // Taken before the others are appended, so the first picture's size includes the inserted
    // index segment.
    std::size_t firstSize = file.size();
    for (uint32_t i = 1; i < n; ++i) {
        starts.push_back(file.size());
        file.insert(file.end(), jpegs[i].begin(), jpegs[i].end());
    }
    for (uint32_t i = 0; i < n; ++i) {
        const std::size_t e = tiffStart + entries + 16 * i;
        set32(file, e, types[i]);
        set32(file, e + 4, uint32_t(i == 0 ? firstSize : jpegs[i].size()));
        // The format gives the first picture offset 0; the others count from the TIFF header, so
        // one that starts at byte 5000 is entered as 4990.
        set32(file, e + 8, uint32_t(i == 0 ? 0 : starts[i] - tiffStart));
    }
    return file;
}

TEST(MultiPicture, IndexPicturesAndTheirBytes)
{
    fixtures::TempDir tmp;
    fixtures::writeJPEG(tmp.path("left.jpg"), *fixtures::quadrants(64, 48));
    fixtures::writeJPEG(tmp.path("right.jpg"), *fixtures::quadrants(32, 24));
    const auto left = fixtures::readAll(tmp.path("left.jpg"));
    const auto right = fixtures::readAll(tmp.path("right.jpg"));
    const std::string mpo = tmp.path("stereo.mpo");
    fixtures::writeAll(mpo, makeMPO({left, right}, {0x20030000, 0x00020002}));

    // An independent reader sees the same index.
    EXPECT_EQ(fixtures::exiftoolTag(mpo, "NumberOfImages"), "2");
    // The -w value is taken as a file name pattern because it holds a % code; %0f adds no letters
    // of the source name, so the output lands exactly at second.jpg.
    fixtures::run({"exiftool", "-b", "-MPImage2", "-w", "%0f" + tmp.path("second.jpg"), mpo});

    auto info = ZRExifInfo::initWithPath_readOnly(mpo, true);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format(), 27u);
    auto mp = info->MPProperty();
    ASSERT_TRUE(mp);
    EXPECT_EQ(mp->numberOfImages, 2u);
    ASSERT_EQ(mp->entries.size(), 2u);
    // The type code is the low 24 bits of the attribute: 0x20030000 loses its flag bits and leaves
    // 0x030000.
    EXPECT_EQ(mp->entries[0].typeCode(), 0x030000u);
    EXPECT_EQ(mp->entries[1].typeCode(), 0x020002u);
    EXPECT_EQ(mp->entries[1].size, right.size());

    auto second = info->exifInfoAtIndex(1);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->imageData(), right);
    EXPECT_EQ(second->imageData(), fixtures::readAll(tmp.path("second.jpg")));
    EXPECT_TRUE(second->isReadOnly());
    auto first = info->exifInfoAtIndex(0);
    ASSERT_TRUE(first);
    auto decoded = ZRUtilsImageFromDataWithoutCache(first->imageData(), 1);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), (pf::Size{64, 48}));
    EXPECT_FALSE(info->exifInfoAtIndex(2));
    EXPECT_FALSE(info->exifInfoAtIndex(-1));
    // Unlike a single entry, the file's own object answers all its bytes, index and second picture
    // included.
    EXPECT_EQ(info->imageData(), fixtures::readAll(mpo));

    // A plain JPEG has no index; its own bytes are its picture.
    auto plain = ZRExifInfo::initWithPath_readOnly(tmp.path("left.jpg"), true);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->MPProperty());
    EXPECT_FALSE(plain->exifInfoAtIndex(0));
    EXPECT_EQ(plain->imageData(), left);
}

TEST(MultiPicture, DamagedIndexesAnswerNoIndexOrDropTheEntries)
{
    fixtures::TempDir tmp;
    fixtures::writeJPEG(tmp.path("a.jpg"), *fixtures::quadrants(16, 16));
    const auto a = fixtures::readAll(tmp.path("a.jpg"));
    auto good = makeMPO({a, a}, {0x20030000, 0x00020002});
    // The second entry's size pointing past the end drops that entry only.
    auto past = good;
    // Follows makeMPO's layout: start marker, segment header, TIFF header, count, three fields,
    // link and the first entry add up to byte 76. The size field lies 4 bytes into the entry, at
    // 80.
    const std::size_t entry2 = 2 + 8 + 8 + 2 + 3 * 12 + 4 + 16;
    set32(past, entry2 + 4, 0x7FFFFFFF);
    fixtures::writeAll(tmp.path("past.mpo"), past);
    auto info = ZRExifInfo::initWithPath_readOnly(tmp.path("past.mpo"), true);
    ASSERT_TRUE(info);
    ASSERT_TRUE(info->MPProperty());
    EXPECT_EQ(info->MPProperty()->entries.size(), 1u);
    EXPECT_FALSE(info->exifInfoAtIndex(1));
    // Every cut of the file answers without crashing.
    for (std::size_t cut = 0; cut < good.size(); cut += 7) {
        fixtures::writeAll(tmp.path("cut.mpo"), std::vector<uint8_t>(good.begin(), good.begin() + long(cut)));
        if (auto c = ZRExifInfo::initWithPath_readOnly(tmp.path("cut.mpo"), true))
            if (auto mp = c->MPProperty()) {
                // Entries that survive a cut must lie wholly within the bytes that are left.
                for (const auto& e : mp->entries)
                    EXPECT_LE(e.offset + e.size, cut);
            }
    }
}

TEST(ShotNumbering, PanoramaAndDriveShotsFromTheXmpFields)
{
    fixtures::TempDir tmp;
    // DriveMode 4 comes without a DriveNumber and takes its number, 9, from Exif ImageNumber, but
    // ImageNumber alone does not make a drive shot. A PanoramaMode of 70000 does not fit 16 bits
    // and must be refused, not wrapped to 4464.
    struct Case {
        std::vector<std::string> tags;
        bool pano;
        uint16_t panoMode, panoNum;
        bool drive;
        uint16_t driveMode, driveNum;
    } cases[] = {
        {{"-XMP-tevLumio:PanoramaMode=2", "-XMP-tevLumio:PanoramaNumber=3"}, true, 2, 3, false, 0, 0},
        {{"-XMP-tevLumio:DriveMode=1", "-XMP-tevLumio:DriveNumber=17"}, false, 0, 0, true, 1, 17},
        {{"-XMP-tevLumio:DriveMode=4", "-EXIF:ImageNumber=9"}, false, 0, 0, true, 4, 9},
        {{"-XMP-tevLumio:PanoramaMode=70000"}, false, 0, 0, false, 0, 0},
        {{"-EXIF:ImageNumber=5"}, false, 0, 0, false, 0, 0},
    };
    int i = 0;
    for (const auto& c : cases) {
        const std::string p = tmp.path("shot" + std::to_string(i++) + ".jpg");
        fixtures::writeJPEG(p, *fixtures::quadrants(32, 32));
        ASSERT_TRUE(fixtures::exiftoolWrite(p, {"-Make=TEVARNE", "-Model=T1"}));
        ASSERT_TRUE(fixtures::exiftoolWriteLumioXmp(tmp.dir(), p, c.tags)) << c.tags[0];
        auto info = ZRExifInfo::initWithPath_readOnly(p, true);
        ASSERT_TRUE(info);
        // 99 is none of the expected values, so it shows whether the call wrote its outputs; a
        // "no" for panorama must leave mode alone.
        uint16_t mode = 99, num = 99;
        EXPECT_EQ(info->isPanorama_panoNum(&mode, &num), c.pano) << c.tags[0];
        if (c.pano) {
            EXPECT_EQ(mode, c.panoMode);
            EXPECT_EQ(num, c.panoNum);
        } else {
            EXPECT_EQ(mode, 99);
        }
        mode = num = 99;
        EXPECT_EQ(info->isDriveShot_driveNum(&mode, &num), c.drive) << c.tags[0];
        if (c.drive) {
            EXPECT_EQ(mode, c.driveMode);
            EXPECT_EQ(num, c.driveNum);
        }
    }
}

TEST(DateHelpers, MovieCreationDatesAndCalendarFields)
{
    // The present is passed in as a fixed value, so the limits do not move with the clock. Dates
    // up to one day ahead, now + 86400, still count as valid, and one second more does not.
    const int64_t now = 1767225600; // 2026-01-01 00:00:00 UTC
    struct Case {
        std::optional<int64_t> date;
        bool valid;
    } cases[] = {
        {std::nullopt, false},
        {-2082844800, false}, // 1904-01-01, the container's zero time
        {-2051222401, false}, // 1904-12-31 23:59:59
        {-2051222400, true},  // 1905-01-01
        {0, true},
        {now, true},
        {now + 86400, true},
        {now + 86401, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidMovieCreationDate(c.date, now), c.valid) << c.date.value_or(-1);

    // Tokyo is nine hours ahead of UTC without summer time, so midnight UTC must read as 9:00 with
    // an offset of 540 minutes. tzset makes the C library take up the changed variable.
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    const ZRExifDateTime d = ZRUtilsConvDateToCalendarDate(now);
    EXPECT_EQ(d.year, 2026);
    EXPECT_EQ(d.month, 1);
    EXPECT_EQ(d.day, 1);
    EXPECT_EQ(d.hour, 9);
    EXPECT_EQ(d.utcOffsetMinutes, 540);
    unsetenv("TZ");
    tzset();
}

} // namespace
