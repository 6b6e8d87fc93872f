/*
 * These tests pin down the two records a helper exchanges: an image held as planes of luma and
 * colour differences, and a list of face rectangles with orientations. Pixel blocks of known
 * colour go through the conversion and the resulting bytes are compared with values worked out by
 * hand. The records are then encoded to a keyed dictionary and decoded again, including
 * dictionaries with missing, oversized or contradictory entries. The last tests go through
 * complete keyed archives and through images made by the image library. Where a buffer is read,
 * its size is asserted first, so a failed conversion ends the test instead of reading past the
 * data.
 */
#include "sdk/helperipc/TevFaceDetectionResult.h"
#include "sdk/helperipc/TevFaceRecognizerImage.h"
#include "sdk/imaging/TevImageProc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Src = TevFaceRecognizerImage::SourcePixels;

// An image of w x h pixels of 3 bytes, every pixel the same three bytes.
std::vector<std::uint8_t> solid(int w, int h, std::uint8_t b0, std::uint8_t b1, std::uint8_t b2)
{
    // The cast comes first so that the whole product is computed in size_t and not in int.
    std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * 3);
    for (std::size_t i = 0; i < px.size(); i += 3) {
        px[i] = b0;
        px[i + 1] = b1;
        px[i + 2] = b2;
    }
    return px;
}

// The result points into px without copying it, so the vector must outlive the returned value.
// Rows are packed, w * 3 bytes each, and bitsPerSample keeps its default, which the conversion
// accepts; the refusal tests change single fields from this valid starting point.
Src sourceOf(const std::vector<std::uint8_t>& px, int w, int h, int colorType, int rowOrder = 0)
{
    Src s;
    s.pixels = px.data();
    s.width = w;
    s.height = h;
    s.bytesPerRow = w * 3;
    s.bytesPerPixel = 3;
    s.colorType = colorType;
    s.rowOrderFlag = rowOrder;
    return s;
}

} // namespace

// Each case fills one 2 x 2 block with a single colour, so the averaged differences equal those of
// one pixel. Red gives luma 76, then u = (-76 * 578 + 131072) >> 10 = 85 and v = (179 * 730 +
// 131072) >> 10 = 255. The same bytes under another colour type must give other values: 255, 0, 0
// is red as type 4 but blue as type 2, which shows that the type decides the byte order.
TEST(TevFaceRecognizerImage, ConvertsBlocksToI420Values)
{
    struct Case {
        const char* name;
        std::uint8_t b0, b1, b2;
        int colorType;
        int y, u, v;
    } cases[] = {
        {"white", 255, 255, 255, 4, 255, 128, 128},
        {"black", 0, 0, 0, 4, 0, 128, 128},
        {"red type 4", 255, 0, 0, 4, 76, 85, 255},
        {"green type 4", 0, 255, 0, 4, 149, 43, 21},
        {"red bytes read as type 2 are blue", 255, 0, 0, 2, 29, 255, 107},
        {"blue type 5", 0, 0, 255, 5, 29, 255, 107},
        {"red type 3", 0, 0, 255, 3, 76, 85, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto px = solid(2, 2, c.b0, c.b1, c.b2);
        Src s = sourceOf(px, 2, 2, c.colorType);
        TevFaceRecognizerImage img;
        img.setImageDataWithPixels_subSample(&s, 1);
        // The buffer takes two bytes per pixel, here 2 * 2 * 2 = 8, although the planes fill only
        // 4 + 1 + 1 = 6. The tail must read as zero, which the last two checks of the loop cover.
        ASSERT_EQ(img.imageDataBufSize(), 8u);
        const std::uint8_t* b = img.imageDataBuf();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(b[i], c.y);
        EXPECT_EQ(b[4], c.u);
        EXPECT_EQ(b[5], c.v);
        EXPECT_EQ(b[6], 0);
        EXPECT_EQ(b[7], 0);
    }
}

// Colour differences are stored once per 2 x 2 block, so both sizes are rounded down to even
// numbers: 5 x 3 becomes 4 x 2 and the buffer holds 4 * 2 * 2 = 16 bytes. The row stride stays
// that of the source, 15 bytes, even though the fifth pixel is dropped.
TEST(TevFaceRecognizerImage, OddSourceLosesLastColumnAndRow)
{
    auto px = solid(5, 3, 255, 255, 255);
    Src s = sourceOf(px, 5, 3, 4);
    TevFaceRecognizerImage img;
    img.setImageDataWithPixels_subSample(&s, 3);
    EXPECT_EQ(img.width(), 4u);
    EXPECT_EQ(img.height(), 2u);
    EXPECT_EQ(img.subSample(), 3);
    ASSERT_EQ(img.imageDataBufSize(), 16u);
    const std::vector<std::uint8_t> expected = {255, 255, 255, 255, 255, 255, 255, 255, // luma
                                                128, 128,                               // blue difference
                                                128, 128,                               // red difference
                                                0,   0,   0,   0};
    EXPECT_EQ(std::vector<std::uint8_t>(img.imageDataBuf(), img.imageDataBuf() + 16), expected);
    EXPECT_TRUE(img.isAnalysable());
}

TEST(TevFaceRecognizerImage, AveragesDifferencesOfABlockAndHonoursRowOrder)
{
    // Top row white, bottom row black, 2 x 2, type 2.
    std::vector<std::uint8_t> px = {255, 255, 255, 255, 255, 255, 0, 0, 0, 0, 0, 0};
    // With the flag at 0 the first source row comes out on top; with 1 the rows are taken in the
    // opposite order, so black is on top. White and black both have differences of 128, so only
    // the luma bytes may change between the two runs.
    for (int flag : {0, 1}) {
        Src s = sourceOf(px, 2, 2, 2, flag);
        TevFaceRecognizerImage img;
        img.setImageDataWithPixels_subSample(&s, 1);
        ASSERT_EQ(img.imageDataBufSize(), 8u);
        const std::uint8_t top = flag ? 0 : 255, bottom = flag ? 255 : 0;
        EXPECT_EQ(img.imageDataBuf()[0], top);
        EXPECT_EQ(img.imageDataBuf()[1], top);
        EXPECT_EQ(img.imageDataBuf()[2], bottom);
        EXPECT_EQ(img.imageDataBuf()[3], bottom);
        EXPECT_EQ(img.imageDataBuf()[4], 128);
        EXPECT_EQ(img.imageDataBuf()[5], 128);
    }
    // Mixed block: the four u values are averaged with truncation toward zero.
    // Pixels (type 4) red, green, blue, black: u = 85, 43, 255, 128 -> 511 / 4 = 127.
    std::vector<std::uint8_t> mixed = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    // This block tells averaging the differences apart from averaging the colours. The mean colour
    // of the four pixels is a grey, whose differences would be 128, whereas the mean of the four
    // separate differences is 127.
    Src s = sourceOf(mixed, 2, 2, 4);
    TevFaceRecognizerImage img;
    img.setImageDataWithPixels_subSample(&s, 1);
    ASSERT_EQ(img.imageDataBufSize(), 8u);
    EXPECT_EQ(img.imageDataBuf()[0], 76);
    EXPECT_EQ(img.imageDataBuf()[1], 149);
    EXPECT_EQ(img.imageDataBuf()[2], 29);
    EXPECT_EQ(img.imageDataBuf()[3], 0);
    // u before clamping: (-76*578+131072)>>10=85, (-149*578+131072)>>10=43,
    // (226*578+131072)>>10=255, 128 -> (85+43+255+128)/4 = 127.
    EXPECT_EQ(img.imageDataBuf()[4], 127);
    // v: (179*730+131072)>>10=255, (-149*730+131072)>>10=21, (-29*730+131072)>>10=107, 128 -> 511/4=127.
    EXPECT_EQ(img.imageDataBuf()[5], 127);
}

// A refused source must leave no pixels and no sizes behind, yet the subsample passed in is still
// stored. Such a record encodes to an empty dictionary, so the subsample does not reach the
// archive either.
TEST(TevFaceRecognizerImage, RefusalsLeaveAnEmptyRecordWithTheSubsample)
{
    // One buffer serves all the cases, since the sources hold only a pointer to it. A width of 1
    // leaves no complete 2 x 2 block, and a row of 8 bytes cannot hold 4 pixels of 3 bytes, which
    // need 12.
    auto px = solid(4, 4, 1, 2, 3);
    struct Case {
        const char* name;
        Src src;
        bool null;
    } cases[] = {
        {"no image", {}, true},
        {"16 bits", [&] { Src s = sourceOf(px, 4, 4, 2); s.bitsPerSample = 16; return s; }(), false},
        {"colour type 1", sourceOf(px, 4, 4, 1), false},
        {"colour type 6", sourceOf(px, 4, 4, 6), false},
        {"one pixel wide", sourceOf(px, 1, 4, 2), false},
        {"zero high", sourceOf(px, 4, 0, 2), false},
        {"rows shorter than the pixels", [&] { Src s = sourceOf(px, 4, 4, 2); s.bytesPerRow = 8; return s; }(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TevFaceRecognizerImage img;
        img.setImageDataWithPixels_subSample(c.null ? nullptr : &c.src, 4);
        EXPECT_EQ(img.imageDataBuf(), nullptr);
        EXPECT_EQ(img.imageDataBufSize(), 0u);
        EXPECT_EQ(img.width(), 0u);
        EXPECT_EQ(img.height(), 0u);
        EXPECT_EQ(img.subSample(), 4);
        EXPECT_TRUE(img.archiveKeys().empty());
        EXPECT_FALSE(img.isAnalysable());
    }
}

// The archive has exactly four keys, and the data is the whole buffer with its zero tail: 6 * 4 *
// 2 = 48 bytes. Decoding must give back the same bytes, not a new conversion.
TEST(TevFaceRecognizerImage, KeyedCodingRoundTripsAndDecodesMissingKeysAsZero)
{
    auto px = solid(6, 4, 10, 200, 30);
    Src s = sourceOf(px, 6, 4, 2);
    TevFaceRecognizerImage img;
    img.setImageDataWithPixels_subSample(&s, 2);
    const pf::Dictionary coder = img.archiveKeys();
    ASSERT_EQ(coder.size(), 4u);
    EXPECT_EQ(coder.at("width").integerValue(), 6);
    EXPECT_EQ(coder.at("height").integerValue(), 4);
    EXPECT_EQ(coder.at("subSample").integerValue(), 2);
    EXPECT_EQ(coder.at("imageData").dataValue().size(), 48u);

    auto back = TevFaceRecognizerImage::initWithArchiveKeys(coder);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 6u);
    EXPECT_EQ(back->height(), 4u);
    EXPECT_EQ(back->subSample(), 2);
    ASSERT_EQ(back->imageDataBufSize(), 48u);
    EXPECT_EQ(std::vector<std::uint8_t>(back->imageDataBuf(), back->imageDataBuf() + 48),
              std::vector<std::uint8_t>(img.imageDataBuf(), img.imageDataBuf() + 48));

    // Decoding a dictionary without keys still yields a record, not a null pointer. Its subsample
    // is 0, unlike a refused source, which keeps the value it was given.
    auto empty = TevFaceRecognizerImage::initWithArchiveKeys({});
    EXPECT_EQ(empty->imageDataBuf(), nullptr);
    EXPECT_EQ(empty->subSample(), 0);
    EXPECT_FALSE(empty->isAnalysable());
}

// A decoded record may carry sizes that do not fit its data, so decoding succeeds for every case
// here and isAnalysable() makes the decision. It needs even, positive sizes and at least width *
// height * 3 / 2 bytes: for 4 x 2 that is 12, so 12 bytes pass without the zero tail and 11 do
// not. The odd sizes come with ample data, so only their oddness can refuse them. 65536 * 65536 is
// 0 in 32 bits, so a product kept in that width would make 64 bytes look sufficient.
TEST(TevFaceRecognizerImage, RecordsFromFilesAreAnalysedOnlyWhenSound)
{
    struct Case {
        const char* name;
        std::int64_t width, height;
        std::size_t bytes;
        bool ok;
    } cases[] = {
        {"sound", 4, 2, 16, true},
        {"three planes only", 4, 2, 12, true},
        {"buffer shorter than the planes", 4, 2, 11, false},
        {"odd width", 5, 2, 20, false},
        {"odd height", 4, 3, 24, false},
        {"zero width", 0, 2, 16, false},
        {"negative height", 4, -2, 16, false},
        {"sizes that overflow 32 bits", 65536, 65536, 64, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pf::Dictionary d;
        d["imageData"] = pf::Value(pf::Data(c.bytes, 7));
        d["width"] = pf::Value(c.width);
        d["height"] = pf::Value(c.height);
        d["subSample"] = pf::Value(1);
        auto img = TevFaceRecognizerImage::initWithArchiveKeys(d);
        EXPECT_EQ(img->isAnalysable(), c.ok);
    }
}

// Covers what goes into the archive and how a decoded count is limited, both by the 50 faces a
// record can hold and by the number of rectangles present.
TEST(TevFaceDetectionResult, EncodesOneEntryPerFaceAndBoundsDecodedCounts)
{
    auto r = TevFaceDetectionResult::create();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->faceCount(), 0);
    EXPECT_EQ(r->imageSubSample(), 1);
    // Faces are stored while the count is still 0 and must survive the later setFaceCount. Face i
    // has the edges left i, top 2i, right 10 + i, bottom 20 + i, so that each encoded number can
    // be traced to one face and one edge.
    for (int i = 0; i < 3; ++i)
        r->setFace(i, {i, 2 * i, 10 + i, 20 + i}, 7 + i);
    r->setFace(3, {1, 1, 1, 1}, 99); // beyond the count: never encoded
    r->setFaceCount(3);
    r->setImageSubSample(2);
    const pf::Dictionary coder = r->archiveKeys();
    EXPECT_EQ(coder.at("faceCount").integerValue(), 3);
    EXPECT_EQ(coder.at("imageSubSampling").integerValue(), 2);
    ASSERT_EQ(coder.at("faceRects").arrayValue().size(), 3u);
    ASSERT_EQ(coder.at("faceOrientations").arrayValue().size(), 3u);
    EXPECT_EQ(coder.at("faceRects").arrayValue()[2]["right"].integerValue(), 12);
    EXPECT_EQ(coder.at("faceOrientations").arrayValue()[1].integerValue(), 8);

    auto back = TevFaceDetectionResult::initWithArchiveKeys(coder);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->faceCount(), 3);
    EXPECT_EQ(back->imageSubSample(), 2);
    EXPECT_EQ(back->faceOrientationAtIndex(2), 9);
    // Edges become origin and size, multiplied by the subsample of 2. Face 1 is stored as 1, 2,
    // 11, 21, so its width is (11 - 1) * 2 = 20 and its height (21 - 2) * 2 = 38.
    EXPECT_EQ(back->faceRectAtIndex(1), (TevFaceRectF{2, 4, 20, 38}));

    // 70 faces in the archive: 50 kept.
    pf::Dictionary big;
    pf::Array rects, orients;
    for (int i = 0; i < 70; ++i) {
        rects.emplace_back(pf::Dictionary{{"left", pf::Value(i)}, {"top", pf::Value(0)},
                                          {"right", pf::Value(i + 5)}, {"bottom", pf::Value(5)}});
        orients.emplace_back(pf::Value(i));
    }
    // The arrays really hold 70 entries, so only the capacity of the record can bring the count
    // down to 50. Face 49 is the last one kept.
    big["faceCount"] = pf::Value(70);
    big["imageSubSampling"] = pf::Value(1);
    big["faceRects"] = pf::Value(rects);
    big["faceOrientations"] = pf::Value(orients);
    auto bounded = TevFaceDetectionResult::initWithArchiveKeys(big);
    EXPECT_EQ(bounded->faceCount(), 50);
    EXPECT_EQ(bounded->faceOrientationAtIndex(49), 49);
    EXPECT_EQ(bounded->faceRectAtIndex(49).x, 49.0f);

    // A count above the rectangles the archive holds is bounded to them; a key
    // missing from a rectangle reads as 0, a missing orientation as 0.
    pf::Dictionary shortArrays;
    shortArrays["faceCount"] = pf::Value(5);
    shortArrays["faceRects"] = pf::Value(pf::Array{pf::Dictionary{{"left", pf::Value(3)}},
                                                  pf::Dictionary{{"right", pf::Value(8)}}});
    // A single orientation for two rectangles does not lower the count; the rectangles alone bound
    // it. The subsample key is left out as well and decodes as 0, whereas a record from create()
    // starts at 1.
    shortArrays["faceOrientations"] = pf::Value(pf::Array{pf::Value(4)});
    auto s = TevFaceDetectionResult::initWithArchiveKeys(shortArrays);
    EXPECT_EQ(s->faceCount(), 2);
    EXPECT_EQ(s->imageSubSample(), 0);
    // bytes() gives the edges as stored, before they are turned into origin and size or scaled by
    // the subsample.
    EXPECT_EQ(s->bytes()->rects[0].left, 3);
    EXPECT_EQ(s->bytes()->rects[1].right, 8);
    EXPECT_EQ(s->faceOrientationAtIndex(0), 4);
    EXPECT_EQ(s->faceOrientationAtIndex(1), 0);

    // Negative counts and wrong types read as no faces.
    auto negative = TevFaceDetectionResult::initWithArchiveKeys({{"faceCount", pf::Value(-4)}, {"faceRects", pf::Value("x")}});
    EXPECT_EQ(negative->faceCount(), 0);
}

TEST(TevFaceDetectionResult, RectanglesScaleBySubsampleAndOutOfRangeIsZero)
{
    auto r = TevFaceDetectionResult::create();
    // Left 10, top 20, right 30 and bottom 60 at a subsample of 2 give the origin 20, 40 and the
    // size (30 - 10) * 2 = 40 by (60 - 20) * 2 = 80.
    r->setFace(0, {10, 20, 30, 60}, 1);
    r->setFace(1, {0, 0, 2, 2}, 1);
    r->setFace(2, {0, 0, 2, 2}, 5);
    r->setFaceCount(3);
    r->setImageSubSample(2);
    EXPECT_EQ(r->faceRectAtIndex(0), (TevFaceRectF{20, 40, 40, 80}));
    // The indexes are one below the range, the first one past the count of 3, and the first one
    // past the capacity of 50. All read as an empty rectangle and orientation 0, so callers get no
    // error for a bad index.
    for (int i : {-1, 3, 50}) {
        EXPECT_EQ(r->faceRectAtIndex(i), TevFaceRectF{});
        EXPECT_EQ(r->faceOrientationAtIndex(i), 0);
    }
    EXPECT_EQ(r->faceOrientationAtIndex(2), 5);
    // The setter bounds the count to the capacity too, not just the decoder.
    r->setFaceCount(80);
    EXPECT_EQ(r->faceCount(), 50);
}

TEST(FaceRecordArchives, RoundTripThroughKeyedArchivesUnderTheirClassNames)
{
    // Both classes are registered before the first archive is made or read, because an archive
    // names the class of its root object, as the text search below confirms.
    TevFaceRecognizerImage::registerClass();
    TevFaceDetectionResult::registerClass();
    auto px = solid(4, 2, 1, 2, 3);
    Src s = sourceOf(px, 4, 2, 2);
    auto img = std::make_shared<TevFaceRecognizerImage>();
    img->setImageDataWithPixels_subSample(&s, 2);
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(img));
    ASSERT_TRUE(data) << data.errorMessage();
    const std::string text(data->begin(), data->end());
    EXPECT_NE(text.find("TevFaceRecognizerImage"), std::string::npos);
    auto back = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevFaceRecognizerImage>(
        TevFaceRecognizerImage::kClassName, *data);
    ASSERT_TRUE(back) << back.errorMessage();
    EXPECT_EQ((*back)->width(), 4u);
    EXPECT_EQ((*back)->subSample(), 2);
    ASSERT_EQ((*back)->imageDataBufSize(), 16u);
    // The size was asserted as 4 * 2 * 2 = 16 just before, so both buffers hold the bytes compared
    // here.
    EXPECT_EQ(std::memcmp((*back)->imageDataBuf(), img->imageDataBuf(), 16), 0);

    auto faces = TevFaceDetectionResult::create();
    faces->setFace(0, {1, 2, 3, 4}, 5);
    faces->setFaceCount(1);
    auto fdata = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(faces));
    ASSERT_TRUE(fdata) << fdata.errorMessage();
    auto fback = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevFaceDetectionResult>(
        TevFaceDetectionResult::kClassName, *fdata);
    ASSERT_TRUE(fback) << fback.errorMessage();
    EXPECT_EQ((*fback)->faceCount(), 1);
    EXPECT_EQ((*fback)->bytes()->rects[0].bottom, 4);
    EXPECT_EQ((*fback)->faceOrientationAtIndex(0), 5);

    // An archive of the other class is no image.
    EXPECT_FALSE(pf::KeyedUnarchiver::unarchivedObjectOfClass_fromData<TevFaceRecognizerImage>(
        TevFaceRecognizerImage::kClassName, *fdata));
}

// The 3 x 2 source loses its third column, so the record is 2 x 2 and its buffer has 8 bytes. The
// later parts reuse the same record to show that a refused image clears what an earlier one left
// in it.
TEST(TevFaceRecognizerImage, BuildsFromAnImageOfTheImageLibrary)
{
    // A 3 x 2 RGBA image (type 5): the red block gives luma 76, differences 85 and 255.
    ITevImage* img = nullptr;
    ASSERT_EQ(TevIP2_CreateImage(3, 2, kTevColorRGBA, 8, &img), kTevOK);
    void* px = nullptr;
    ASSERT_EQ(img->LockPixels(&px), kTevOK);
    for (int y = 0; y < 2; ++y) {
        // Rows are found through the image's own stride, which may be larger than 3 * 4 bytes. The
        // fourth byte of each pixel gets the odd value 9, which must not influence the result.
        auto* row = static_cast<std::uint8_t*>(px) + y * img->GetBytesPerRow();
        for (int x = 0; x < 3; ++x) {
            row[4 * x] = 255;
            row[4 * x + 1] = 0;
            row[4 * x + 2] = 0;
            row[4 * x + 3] = 9;
        }
    }
    img->UnlockPixels();
    TevFaceRecognizerImage rec;
    rec.setImageDataWithITevImage_subSample(img, 2);
    ASSERT_EQ(rec.imageDataBufSize(), 8u);
    EXPECT_EQ(rec.width(), 2u);
    EXPECT_EQ(rec.subSample(), 2);
    EXPECT_EQ(rec.imageDataBuf()[0], 76);
    EXPECT_EQ(rec.imageDataBuf()[4], 85);
    EXPECT_EQ(rec.imageDataBuf()[5], 255);

    // Other than 8 bits: the record is left empty with the new subsample.
    ASSERT_EQ(TevIP2_ConvertTo16Bits(nullptr, img), kTevOK);
    // The record still holds the red picture at this point, so the checks prove that the old
    // buffer is dropped and not just left unchanged.
    rec.setImageDataWithITevImage_subSample(img, 5);
    EXPECT_EQ(rec.imageDataBufSize(), 0u);
    EXPECT_EQ(rec.imageDataBuf(), nullptr);
    EXPECT_EQ(rec.subSample(), 5);
    rec.setImageDataWithITevImage_subSample(nullptr, 6);
    EXPECT_EQ(rec.subSample(), 6);
    // The reference from TevIP2_CreateImage is given up before img is reused for the next image,
    // as overwriting the pointer would lose it.
    img->Release();
    // A grey image is of an unknown colour type here: an empty record.
    ASSERT_EQ(TevIP2_CreateImage(4, 4, kTevColorGray, 8, &img), kTevOK);
    rec.setImageDataWithITevImage_subSample(img, 3);
    EXPECT_EQ(rec.imageDataBufSize(), 0u);
    EXPECT_EQ(rec.subSample(), 3);
    img->Release();
}
