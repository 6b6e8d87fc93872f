/*
 * Runs the kit wrapper against real bundles: set-up, pixels in and out, detection, correction and
 * the lock. The two death tests come first and set the bundle path in a process of their own; the
 * others use the default bundle through initBundle. Pixels go in with setBitmap or setITevImage,
 * are corrected inside the wrapper and come back only with a get call, so a test that reads an
 * image without that call sees the old pixels. A return of 0 is success, and the other numbers are
 * the exact codes callers receive.
 */
#include "RedEyeTestImages.h"

#include "frameworks/redeye-kit/ZRIRISSWrapperImp.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

// With no kit in the bundle, setupBundle answers 10, while calls that need a kit function answer
// 110. The child exits with 0 only if all the conditions hold, so one exit code carries the whole
// check.
TEST(ZRIRISSWrapperImpDeathTest, WithoutTheKitSetupFailsAndCallsAnswerFunctionMissing)
{
    // The threadsafe style starts the test binary again for the child, which repeats this test
    // from its top up to the EXPECT_EXIT.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string empty = testing::TempDir() + "/no-kit-bundle";
    // Runs in the parent and again in the child; a folder that exists already is no error here.
    std::filesystem::create_directories(empty);
    // Run in a fresh process so that the main bundle is the empty folder.
    EXPECT_EXIT(
        {
            setenv("LUMIO_BUNDLE_PATH", empty.c_str(), 1);
            ZRIRISSWrapperImp w;
            const std::uint32_t setup = w.setupBundle();
            const std::uint32_t set = w.setBitmap(ZRBitmap::create(4, 4, 3, 8));
            ZRIRISSCircle c{};
            const std::uint32_t detect = w.detectRedEyeAtPointX_Y_circle(1, 1, &c);
            std::exit(setup == 10 && set == 110 && detect == 110 && !w.hasSession() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Separates a missing kit from a kit that loads but gives no session: the function pointer is
// found, yet set-up answers 10, and again 10 when repeated. initBundle still returns an object, so
// callers must ask hasSession rather than test the pointer.
TEST(ZRIRISSWrapperImpDeathTest, AKitThatMakesNoSessionFailsSetUp)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Run in a fresh process whose main bundle holds a kit that answers no session.
    EXPECT_EXIT(
        {
            setenv("LUMIO_BUNDLE_PATH", LUMIO_NO_SESSION_KIT_BUNDLE, 1);
            ZRIRISSWrapperImp w;
            const std::uint32_t setup = w.setupBundle();
            const bool found = w.getIRISSFunctionPointer("IRISSCreateSession") != nullptr;
            const std::uint32_t again = w.setupBundle();
            auto made = ZRIRISSWrapperImp::initBundle();
            std::exit(found && setup == 10 && again == 10 && !w.hasSession() && made && !made->hasSession() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(ZRIRISSWrapperImp, LoadsTheKitByNameAndKeepsAlphaThroughSetBitmap)
{
    auto w = ZRIRISSWrapperImp::initBundle();
    ASSERT_TRUE(w->hasSession());
    ASSERT_NE(w->getIRISSFunctionPointer("IRISSAutoCorrectBitmap"), nullptr);
    // An unknown name gives null even though the kit is loaded.
    EXPECT_EQ(w->getIRISSFunctionPointer("IRISSNoSuchFunction"), nullptr);

    auto bmp = ZRBitmap::create(2, 1, 4, 8);
    const std::uint8_t px[8] = {10, 20, 30, 200, 40, 50, 60, 201}; // RGBA
    std::memcpy(bmp->bitmapData(), px, 8);
    ASSERT_EQ(w->setBitmap(bmp), 0u);
    EXPECT_EQ(std::memcmp(bmp->bitmapData(), px, 8), 0); // the caller's bitmap is as it was
    auto bits = w->bitmapBitsData();
    ASSERT_TRUE(bits);
    EXPECT_EQ(*bits, (pf::Data{30, 20, 10, 60, 50, 40})); // kit layout: blue first, no alpha

    // Reading back into a bitmap exchanges to RGB and leaves the alpha bytes.
    auto into = ZRBitmap::create(2, 1, 4, 8);
    // The fill value 7 differs from the alpha bytes 200 and 201 sent in, so bytes 3 and 7 show
    // whether the read-back wrote alpha.
    std::memset(into->bitmapData(), 7, 8);
    ASSERT_EQ(w->getBitmap(into), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(into->bitmapData(), into->bitmapData() + 8),
              (std::vector<std::uint8_t>{10, 20, 30, 7, 40, 50, 60, 7}));
}

TEST(ZRIRISSWrapperImp, ImagesOfEachColourTypeReachTheKitBlueFirst)
{
    auto w = ZRIRISSWrapperImp::initBundle();
    ASSERT_TRUE(w->hasSession());
    cv::Mat m(1, 2, CV_8UC3);
    m.at<cv::Vec3b>(0, 0) = {10, 20, 30}; // blue, green, red
    m.at<cv::Vec3b>(0, 1) = {40, 50, 60};
    // For types 4 and 5 imageOf stores the first pixel as 30, 20, 10, so getting 10, 20, 30 from
    // the kit proves the exchange; types 2 and 3 prove that none is made.
    for (int type : {2, 3, 4, 5}) {
        SCOPED_TRACE(type);
        ImageRef img(imageOf(m, type));
        ASSERT_EQ(w->setITevImage(img.p), 0u);
        auto bits = w->bitmapBitsData();
        ASSERT_TRUE(bits);
        EXPECT_EQ(*bits, (pf::Data{10, 20, 30, 40, 50, 60}));
        // Read back into a zeroed image of the same type: the same pixels, alpha untouched.
        ImageRef back(imageOf(cv::Mat::zeros(1, 2, CV_8UC3), type));
        ASSERT_EQ(w->getITevImage(back.p), 0u);
        cv::Mat got = matOf(back.p);
        EXPECT_EQ(got.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
        EXPECT_EQ(got.at<cv::Vec3b>(0, 1), cv::Vec3b(40, 50, 60));
        if (type == 3 || type == 5) {
            void* px = nullptr;
            back->LockPixels(&px);
            // imageOf puts 0x5A in each alpha byte, even for a zeroed picture, so this value must
            // survive the read-back.
            EXPECT_EQ(static_cast<std::uint8_t*>(px)[3], 0x5A);
            back->UnlockPixels();
        }
    }
    // Type 3 receives the kit's bytes unexchanged: byte 0 is the kit's blue.
    ImageRef bgra(imageOf(cv::Mat::zeros(1, 2, CV_8UC3), 3));
    // The wrapper still holds the pixels of the last loop pass. Reading raw bytes here avoids
    // matOf, whose channel exchange mirrors that of imageOf and could hide an error made in both.
    ASSERT_EQ(w->getITevImage(bgra.p), 0u);
    void* px = nullptr;
    bgra->LockPixels(&px);
    EXPECT_EQ(static_cast<std::uint8_t*>(px)[0], 10);
    EXPECT_EQ(static_cast<std::uint8_t*>(px)[2], 30);
    bgra->UnlockPixels();
}

TEST(ZRIRISSWrapperImp, CorrectsARedDiscOfAnImage)
{
    auto w = ZRIRISSWrapperImp::initBundle();
    const RedDisc disc{50, 30, 7};
    ImageRef img(imageOf(picture(100, 60, {disc}), 4));
    ASSERT_EQ(w->setITevImage(img.p), 0u);
    ZRIRISSCircle c{};
    // The point lies 2 left of and 1 below the disc's centre, so the circle found must come from
    // the disc and not echo the point.
    ASSERT_EQ(w->detectRedEyeAtPointX_Y_circle(48, 31, &c), 0u);
    EXPECT_NEAR(c.x, 50, 1);
    EXPECT_NEAR(c.radius, 7, 1);
    ASSERT_EQ(w->correctDetectedRedEye(), 0u);
    ASSERT_EQ(w->getITevImage(img.p), 0u);
    EXPECT_LT(redShare(matOf(img.p), disc), 0.02);

    // The point (5, 5) is on plain ground, far from the disc, and gives code 3. A negative radius
    // in the next call is refused with code 1.
    EXPECT_EQ(w->detectRedEyeAtPointX_Y_circle(5, 5, &c), 3u);
    EXPECT_EQ(w->correctSpecifiedRedEye_override({50, 30, -1}, false), 1u);
}

TEST(ZRIRISSWrapperImp, AutomaticCorrectionFixesRedPupilsOfAPhotographOnly)
{
    cv::Mat photo = cv::imread(std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg");
    ASSERT_FALSE(photo.empty());
    // Red pupils on the two clean portraits, and a red disc on the wall, which is no eye.
    const RedDisc pupils[] = {{102, 288, 7}, {257, 289, 7}, {878, 291, 7}, {1037, 294, 7}};
    const RedDisc wall{560, 60, 7};
    // With red 210 against a largest other channel of 40, these pixels pass redShare's test (210 >
    // 60 and 210 > 80), so each disc starts as fully red.
    for (const RedDisc& d : pupils)
        cv::circle(photo, {d.x, d.y}, d.radius, cv::Scalar(40, 35, 210), cv::FILLED);
    cv::circle(photo, {wall.x, wall.y}, wall.radius, cv::Scalar(40, 35, 210), cv::FILLED);

    auto w = ZRIRISSWrapperImp::initBundle();
    for (int type : {2, 5}) {
        SCOPED_TRACE(type);
        ImageRef img(imageOf(photo, type));
        int calls = 0;
        // A lambda without captures converts to a plain function pointer, so the counter has to
        // travel through the context argument. Returning 0 lets the correction go on.
        auto progress = [](int, int, void* ctx) {
            ++*static_cast<int*>(ctx);
            return 0;
        };
        ASSERT_EQ(w->autoCorrectITevImage_function_callbackRef(img.p, progress, &calls), 0u);
        EXPECT_GT(calls, 0);
        cv::Mat out = matOf(img.p);
        for (const RedDisc& d : pupils)
            EXPECT_LT(redShare(out, d), 0.1) << d.x << "," << d.y;
        // The wall disc has the same colour and size as the pupils, so its staying red shows that
        // colour alone does not trigger the correction.
        EXPECT_GT(redShare(out, wall), 0.9);
        if (type == 5) {
            void* px = nullptr;
            img->LockPixels(&px);
            EXPECT_EQ(static_cast<std::uint8_t*>(px)[3], 0x5A);
            img->UnlockPixels();
        }
    }
    // A progress function that cancels stops the correction with the kit's code.
    ImageRef img(imageOf(photo, 2));
    auto cancel = [](int, int, void*) { return 1; };
    EXPECT_EQ(w->autoCorrectITevImage_function_callbackRef(img.p, cancel, nullptr), 6u);
    // After a cancelled run the image still has its red pupils.
    EXPECT_GT(redShare(matOf(img.p), pupils[0]), 0.9);
}

TEST(ZRIRISSWrapperImp, ACallerThatCannotHaveTheLockGetsOneAndTheKitIsNotCalled)
{
    auto w = ZRIRISSWrapperImp::initBundle();
    ImageRef img(imageOf(picture(40, 40, {{20, 20, 5}}), 2));
    ASSERT_EQ(w->setITevImage(img.p), 0u);
    w->setLockTimeoutForTesting(0.05);
    std::mutex m;
    std::condition_variable cv;
    bool held = false, release = false;
    // The lock must be held by another thread: it is recursive, so this thread could take it again
    // and the calls below would not time out.
    std::thread holder([&] {
        std::lock_guard<std::recursive_timed_mutex> g(w->lockForTesting());
        std::unique_lock<std::mutex> l(m);
        held = true;
        cv.notify_all();
        // Waiting gives up m but keeps the wrapper's lock, which lets the main thread see held and
        // go on.
        cv.wait(l, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> l(m);
        cv.wait(l, [&] { return held; });
    }
    // These checks are EXPECT, not ASSERT, because an early return would destroy a joinable thread
    // and end the process.
    EXPECT_EQ(w->correctSpecifiedRedEye_override({20, 20, 6}, false), 1u);
    EXPECT_EQ(w->getITevImage(img.p), 1u);
    {
        // Set under the mutex so that the holder cannot miss the change between testing release
        // and going to sleep.
        std::lock_guard<std::mutex> l(m);
        release = true;
    }
    cv.notify_all();
    holder.join();
    // The kit was not called: the disc is still red once the lock is free again.
    ASSERT_EQ(w->getITevImage(img.p), 0u);
    EXPECT_GT(redShare(matOf(img.p), {20, 20, 5}), 0.95);
}
