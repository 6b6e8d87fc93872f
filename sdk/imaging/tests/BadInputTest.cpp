// Damaged files of every kind through every reader: an error, never a crash, and
// no write replaces the damaged file.
#include <gtest/gtest.h>

#include "Fixtures.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRJPEGLib.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/imaging/ZRUtilsFileType.h"

using namespace fixtures;

namespace {

std::vector<uint8_t> scrambled(std::vector<uint8_t> v, std::size_t from, uint32_t seed)
{
    for (std::size_t i = from; i < v.size(); i += 7) {
        seed = seed * 1664525u + 1013904223u;
        v[i] = uint8_t(seed >> 24);
    }
    return v;
}

} // namespace

TEST(BadInput, TruncatedAndCorruptFilesGiveErrors)
{
    TempDir dir;
    const std::string jpg = dir.path("g.jpg");
    writeJPEG(jpg, *gradient(256, 192));
    ASSERT_TRUE(exiftoolWrite(jpg, {"-Make=Tevarne", "-Model=TV-1"}));
    const std::string tif = dir.path("g.tif");
    writeTIFF(tif, *gradient(128, 96), true);
    const std::string dng = dir.path("g.dng");
    writeDNG(dng, 128, 96, false);

    struct Source {
        std::string name;
        std::vector<uint8_t> bytes;
        std::size_t headerKeep; // bytes left intact when scrambling
    };
    const Source sources[] = {
        {"jpg", readAll(jpg), 400},
        {"tif", readAll(tif), 16},
        {"dng", readAll(dng), 16},
    };
    int n = 0;
    for (const Source& s : sources) {
        const std::vector<std::vector<uint8_t>> variants = {
            std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + s.bytes.size() / 2),
            std::vector<uint8_t>(s.bytes.begin(), s.bytes.begin() + std::min<std::size_t>(s.bytes.size(), 40)),
            scrambled(s.bytes, s.headerKeep, 1),
            scrambled(s.bytes, 4, 2),
        };
        for (std::size_t v = 0; v < variants.size(); ++v) {
            SCOPED_TRACE(s.name + " variant " + std::to_string(v));
            const std::string p = dir.path("bad" + std::to_string(n++) + "." + s.name);
            writeAll(p, variants[v]);
            auto image = ZRImageFilter::imageWithContentsOfFile_applyOrientation_useScreennail_doDevelopIfNoScreennail_applyMultiAspectTrimming(
                p, true, true, true, true);
            auto thumb = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(p, {64, 64}, true);
            // Truncated files never decode; scrambled ones either fail or give a
            // picture of the declared size.
            if (v < 2) {
                EXPECT_EQ(image, nullptr);
                EXPECT_EQ(thumb, nullptr);
            }
            if (s.name == "jpg")
                ZRJPEGLib::readJPEGFile_targetSize_faster(p, 64, true);
            ZRUtilsGetFileType(p);
            auto info = ZRExifInfo::initWithPath(p);
            ASSERT_TRUE(info); // the file exists: an object, maybe with little in it
            info->orientation();
            info->stringOfPixels();
            info->format();
            if (v < 2) {
                info->WriteOrientation(6);
                EXPECT_EQ(readAll(p), variants[v]) << "a damaged file was rewritten";
            }
        }
    }
}
