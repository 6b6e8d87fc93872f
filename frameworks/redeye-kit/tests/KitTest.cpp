/*
 * Checks the flat ZRIRISS functions and the kit's own C functions on small pictures with red
 * discs, reading the pixels back after each correction. The ZRIRISS calls share one session that
 * lasts from InitBundle to CloseBundle, while the IRISSKit tests create and delete their own. The
 * case without a session needs a child process, because a library can be preloaded only when a
 * process starts.
 */
#include "RedEyeTestImages.h"

#include "frameworks/redeye-kit/ZRIRISSFramework.h"
#include "platform/testing/TestChild.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

// Codes 10 and 110 are the wrapper's own, so the same numbers coming from the kit must turn into
// 0x7FFFFFFF to stay distinct.
TEST(ZRIRISSFlat, ConvertsKitCodes)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 1}, {9, 9}, {10, 0x7FFFFFFF}, {110, 0x7FFFFFFF}, {0xFFFFFFFF, 0x7FFFFFFF}};
    for (auto [in, out] : cases)
        EXPECT_EQ(ConvertIRISSError(in), out) << in;
}

TEST(ZRIRISSFlat, ExchangesWholeGroupsOnly)
{
    // Seven bytes make two groups of three and one byte over, which must stay in place.
    std::vector<std::uint8_t> b = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(ConvertRGBtoBGR(b.data(), 7), b.data());
    EXPECT_EQ(b, (std::vector<std::uint8_t>{3, 2, 1, 6, 5, 4, 7}));
    ConvertBGRtoRGB(b.data(), 7);
    EXPECT_EQ(b, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7}));
    std::vector<std::uint8_t> two = {1, 2};
    replace1stWith3rd(two.data(), 2);
    EXPECT_EQ(two, (std::vector<std::uint8_t>{1, 2}));

    // Two rows of one pixel each, 5 bytes apart: the padding stays.
    std::vector<std::uint8_t> rows = {1, 2, 3, 9, 9, 4, 5, 6, 9, 9};
    ConvertRGBtoBGRBySizeInfo(rows.data(), 1, 2, 5);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{3, 2, 1, 9, 9, 6, 5, 4, 9, 9}));
    // The exchange is its own inverse: these two calls cancel out, so the rows remain as the first
    // call left them.
    replace1stWith3rdBySizeInfo(rows.data(), 1, 2, 5);
    ConvertBGRtoRGBBySizeInfo(rows.data(), 1, 2, 5);
    EXPECT_EQ(rows, (std::vector<std::uint8_t>{3, 2, 1, 9, 9, 6, 5, 4, 9, 9}));
}

TEST(ZRIRISSFlat, SessionLivesFromInitToClose)
{
    cv::Mat m = picture(40, 30, {{20, 15, 5}});
    // Without a session every call fails and the size is 0.
    EXPECT_EQ(ZRIRISSSetBitmap(40, 30, m.data, 0, 1, 120), 1u);
    EXPECT_EQ(ZRIRISSGetBitmapDataSize(), 0u);
    ASSERT_EQ(InitBundle(), 0u);
    EXPECT_EQ(ZRIRISSSetBitmap(40, 30, m.data, 0, 1, 120), 0u);
    // 40 x 30 pixels of 3 bytes.
    EXPECT_EQ(ZRIRISSGetBitmapDataSize(), 3600u);
    IRISSCircle c{};
    EXPECT_EQ(ZRIRISSDetectRedEyeAtPoint(20, 15, &c), 0u);
    // Detecting only remembers a circle; it is the correction that saves rows to undo.
    EXPECT_EQ(ZRIRISSCanUndoManualCorrection(), 0);
    EXPECT_EQ(ZRIRISSCorrectDetectedRedEye(), 0u);
    EXPECT_EQ(ZRIRISSCanUndoManualCorrection(), 1);
    cv::Mat back(30, 40, CV_8UC3);
    EXPECT_EQ(ZRIRISSGetBitmap(back.data), 0u);
    EXPECT_LT(redShare(back, {20, 15, 5}), 0.05);
    EXPECT_EQ(ZRIRISSSetGWorld(nullptr), 7u);
    EXPECT_EQ(CloseBundle(), 0u);
    // Closing again without a session still succeeds.
    EXPECT_EQ(CloseBundle(), 0u);
    EXPECT_EQ(ZRIRISSGetBitmapDataSize(), 0u);
}

// Runs in a child whose kit session function is one that makes no session.
TEST(ZRIRISSFlatChild, NoSession)
{
    // In an ordinary run the real kit would make a session and the expected 10 would not come.
    if (!std::getenv("LUMIO_IRISS_TEST_NO_SESSION"))
        GTEST_SKIP() << "runs only as a child of the test below";
    cv::Mat m = picture(4, 4, {});
    EXPECT_EQ(InitBundle(), 10u);
    EXPECT_EQ(ZRIRISSSetBitmap(4, 4, m.data, 0, 1, 12), 1u);
    EXPECT_EQ(ZRIRISSGetBitmapDataSize(), 0u);
    EXPECT_EQ(CloseBundle(), 0u);
}

TEST(ZRIRISSFlat, InitBundleFailsWhenTheKitMakesNoSession)
{
    // The loader's preload list splits at spaces: reach the kit through a plain name.
    const std::string link = testing::TempDir() + "/no-session-kit-" + std::to_string(::getpid()) + ".so";
    // Creating a link fails when the name exists, and a process id can come round again after an
    // aborted run.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(
        std::string(LUMIO_NO_SESSION_KIT_BUNDLE) + "/Frameworks/Pixology IRISS 011.framework/Pixology IRISS 011", link);
    // The second variable keeps the child's test from skipping itself; gtest also exits with 0
    // after a skip, so the result would prove nothing.
    EXPECT_EQ(runTestChild("ZRIRISSFlatChild.NoSession", {{"LD_PRELOAD", link}, {"LUMIO_IRISS_TEST_NO_SESSION", "1"}}),
              0);
    std::filesystem::remove(link);
}

TEST(IRISSKit, DetectsAndCorrectsARedDiscAtAPoint)
{
    IRISSSessionRef s = IRISSCreateSession();
    ASSERT_NE(s, nullptr);
    const RedDisc disc{60, 40, 8};
    cv::Mat m = picture(120, 80, {disc});
    ASSERT_EQ(IRISSSetBitmap(s, 120, 80, m.data, 0, 1, static_cast<int32_t>(m.step[0])), 0u);

    IRISSCircle c{};
    EXPECT_EQ(IRISSDetectRedEyeAtPoint(s, 10, 10, &c), 3u); // nothing red near
    // A point off the centre: the window of 8 covers x 55..71 and y 34..50, so part of the disc
    // lies outside it. Hence the tolerance of 1 on the circle.
    ASSERT_EQ(IRISSDetectRedEyeAtPoint(s, 63, 42, &c), 0u);
    EXPECT_NEAR(c.x, 60, 1);
    EXPECT_NEAR(c.y, 40, 1);
    EXPECT_NEAR(c.radius, 8, 1);
    ASSERT_EQ(IRISSCorrectDetectedRedEye(s), 0u);
    cv::Mat out(80, 120, CV_8UC3);
    ASSERT_EQ(IRISSGetBitmap(s, out.data), 0u);
    EXPECT_LT(redShare(out, disc), 0.02);
    // Outside the disc nothing changed.
    EXPECT_EQ(out.at<cv::Vec3b>(5, 5), m.at<cv::Vec3b>(5, 5));
    // Row 40, column 75 is 15 pixels from the centre, beyond the corrected circle of at most about
    // 10.
    EXPECT_EQ(out.at<cv::Vec3b>(40, 75), m.at<cv::Vec3b>(40, 75));

    ASSERT_EQ(IRISSUndoManualCorrection(s), 0u);
    ASSERT_EQ(IRISSGetBitmap(s, out.data), 0u);
    EXPECT_GT(redShare(out, disc), 0.95);
    // The first undo used up the saved rows.
    EXPECT_EQ(IRISSUndoManualCorrection(s), 8u);
    EXPECT_EQ(IRISSDeleteSession(s), 0u);
}

TEST(IRISSKit, SpecifiedCircleAndBottomUpRows)
{
    IRISSSessionRef s = IRISSCreateSession();
    const RedDisc disc{30, 10, 6};
    cv::Mat m = picture(60, 50, {disc});
    // A weakly red pixel inside the circle: only the override corrects it.
    m.at<cv::Vec3b>(10, 33) = cv::Vec3b(100, 100, 130);
    cv::Mat flipped;
    cv::flip(m, flipped, 0); // row 0 in memory is the bottom row
    ASSERT_EQ(IRISSSetBitmap(s, 60, 50, flipped.data, 0, 0, 180), 0u);
    IRISSCircle c{};
    // Image row 10 lies in memory row 39 here, so finding the disc at y 10 shows that points count
    // from the top whatever the storage.
    ASSERT_EQ(IRISSDetectRedEyeAtPoint(s, 30, 10, &c), 0u);
    EXPECT_NEAR(c.y, 10, 1);

    const IRISSCircle circle{30, 10, 7};
    ASSERT_EQ(IRISSCorrectSpecifiedRedEye(s, &circle, 0), 0u);
    cv::Mat out(50, 60, CV_8UC3);
    ASSERT_EQ(IRISSGetBitmap(s, out.data), 0u);
    cv::flip(out, out, 0);
    EXPECT_LT(redShare(out, disc), 0.02);
    // The pixel is 3 columns from the centre, well inside the circle, but 130 x 10 is not above
    // 100 x 16.
    EXPECT_EQ(out.at<cv::Vec3b>(10, 33), cv::Vec3b(100, 100, 130));
    ASSERT_EQ(IRISSCorrectSpecifiedRedEye(s, &circle, 1), 0u);
    ASSERT_EQ(IRISSGetBitmap(s, out.data), 0u);
    cv::flip(out, out, 0);
    // With the override any excess of red counts, and 130 drops to the mean of 100 and 100.
    EXPECT_EQ(out.at<cv::Vec3b>(10, 33), cv::Vec3b(100, 100, 100));

    // A negative radius is refused, as are the two bad images below, before the session's pixels
    // change.
    const IRISSCircle bad{1, 1, -3};
    EXPECT_EQ(IRISSCorrectSpecifiedRedEye(s, &bad, 0), 1u);
    EXPECT_EQ(IRISSSetBitmap(s, 60, 50, flipped.data, 0, 1, 100), 1u); // rows shorter than the pixels
    EXPECT_EQ(IRISSSetBitmap(s, 60, 50, flipped.data, 7, 1, 180), 1u); // unknown pixel format
    IRISSDeleteSession(s);
}
