/*
 * Tests the red-eye filter from its plain arithmetic up to full runs with a helper process.
 * Pictures with painted red discs go through DoFilter, and the share of red left in each disc
 * tells whether it was corrected, spared or left untouched in the source. The full runs need a
 * session bus and skip without one; the geometry, settings and nothing-to-do cases run anywhere.
 * Several runs also count this process's helper children afterwards, to show that none outlives
 * the filtering.
 */
#include "frameworks/redeye-kit/tests/RedEyeTestImages.h"
#include "platform/testing/TestChild.h"

#include "frameworks/redeye/CTevIPFilterRedEye.h"

#include "platform/RunLoop.h"
#include "sdk/imaging/TevImageProc.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fstream>
#include <unistd.h>

using namespace TEVIP2;

namespace {

// Holds the reference that Create gives and drops it at the end of the test, also when an ASSERT
// leaves early.
struct FilterRef {
    CTevIPFilterRedEye* f = CTevIPFilterRedEye::Create();
    ~FilterRef() { f->Release(); }
    CTevIPFilterRedEye* operator->() const { return f; }
};

// Children of this process that run the red-eye helper.
int runningHelpers()
{
    int n = 0;
    DIR* d = ::opendir("/proc");
    // With no directory the loop ends at once and the count is 0.
    while (dirent* e = d ? ::readdir(d) : nullptr) {
        // Entries that are not processes have no stat file of this form; the read below then fails
        // and they are skipped.
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string pid, comm, state;
        long ppid = 0;
        // The second field is the program name in brackets. State Z is a child that has exited but
        // was not yet waited for, so it does not count as running.
        if (stat >> pid >> comm >> state >> ppid)
            n += (ppid == ::getpid() && comm == "(Klr)" && state != "Z") ? 1 : 0;
    }
    if (d)
        ::closedir(d);
    return n;
}

// The count starts at 1 in the first call, so a cancelOnCall of 0 matches no call and nothing is
// cancelled.
struct Progress {
    int calls = 0;
    int cancelOnCall = 0;
};

int progress(int, int, void* ctx)
{
    auto* p = static_cast<Progress*>(ctx);
    ++p->calls;
    return p->calls == p->cancelOnCall ? 1 : 0;
}

} // namespace

// Angles are taken modulo a full turn, so -270 and 450 act as 90. For 90 degrees in a 100 x 50
// image, {10, 20, 4, 6} moves to x = 50 - 20 - 6 = 24, y = 10, and its sides swap. For 180 it is x
// = 100 - 10 - 4 = 86 and y = 24. An angle such as 45, or an image size of 0 or less, leaves the
// area as it was.
TEST(CTevIPFilterRedEye, RotatesAreasByRightAnglesOnly)
{
    const _TEVIMG_RECT r{10, 20, 4, 6};
    struct Case {
        int angle, w, h;
        _TEVIMG_RECT expected;
    } cases[] = {
        {90, 100, 50, {24, 10, 6, 4}},   {-270, 100, 50, {24, 10, 6, 4}}, {450, 100, 50, {24, 10, 6, 4}},
        {180, 100, 50, {86, 24, 4, 6}},  {270, 100, 50, {20, 86, 6, 4}},  {-90, 100, 50, {20, 86, 6, 4}},
        {0, 100, 50, r},                 {45, 100, 50, r},                {360, 100, 50, r},
        {90, 0, 50, r},                  {90, 100, -1, r},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTevIPFilterRedEye::RotateArea(r, c.angle, c.w, c.h), c.expected) << c.angle << " " << c.w;
}

// The radius is half the side, 4 for 9 pixels, and the centre lies one radius from the corner. At
// scale 2 the corner is (20, 40) and the radius 8, which gives (28, 48). A 1-pixel area has radius
// 0 and its own corner as centre.
TEST(CTevIPFilterRedEye, CircleOfAnEyeArea)
{
    struct Case {
        _TEVIMG_RECT r;
        float scale;
        ZRIRISSCircle expected;
    } cases[] = {
        {{10, 20, 9, 9}, 1.0f, {14, 24, 4}},
        {{10, 20, 9, 9}, 2.0f, {28, 48, 8}},
        {{10, 20, 9, 9}, 0.5f, {7, 12, 2}},  // trunc(2 + 0.5) = 2; trunc(5 + 0.5) = 5; trunc(10.5) = 10
        {{3, 3, 1, 1}, 1.0f, {3, 3, 0}},
    };
    for (const Case& c : cases) {
        const ZRIRISSCircle got = CTevIPFilterRedEye::CircleOfArea(c.r, c.scale);
        EXPECT_EQ(got.x, c.expected.x) << c.scale;
        EXPECT_EQ(got.y, c.expected.y) << c.scale;
        EXPECT_EQ(got.radius, c.expected.radius) << c.scale;
    }
}

TEST(CTevIPFilterRedEye, ComponentAnswersAndSettings)
{
    // Held as a bare pointer without FilterRef, because this test counts the references itself
    // down to 0.
    CTevIPFilterRedEye* f = CTevIPFilterRedEye::Create();
    void* out = nullptr;
    EXPECT_EQ(f->QueryInterface(IID_ITevIPFilter, nullptr), kTevE_INVALIDARG);
    EXPECT_EQ(f->QueryInterface(IID_ITevIPFilterRedEye, &out), kTevS_OK);
    EXPECT_EQ(out, static_cast<ITevIPFilterRedEye*>(f));
    EXPECT_EQ(f->QueryInterface(IID_ITevIPFilter, &out), kTevS_OK);
    EXPECT_EQ(f->QueryInterface(TevIID{"ITevImage"}, &out), kTevE_NOINTERFACE);
    // One reference from Create, two from the successful queries and this one make 4. The query
    // with a null target and the one for an unknown interface add none.
    EXPECT_EQ(f->AddRef(), 4u);
    EXPECT_EQ(f->Release(), 3u);
    EXPECT_EQ(f->GetPriority(), 1090);
    EXPECT_EQ(f->GetFilterID(), 19);
    EXPECT_FALSE(f->CanBeAppliedToIncompleteImage());
    EXPECT_TRUE(f->CanBeAppliedToPartialImage());
    EXPECT_FALSE(f->CanProgressCallBack());
    EXPECT_TRUE(f->IsAppliedToPreview());
    EXPECT_EQ(f->GetLUT(nullptr, nullptr, nullptr, 0), kTevS_FALSE);
    EXPECT_EQ(f->GetNewImageSize(nullptr, nullptr), kTevS_FALSE);
    EXPECT_EQ(f->GetNewImgaeSize(nullptr, nullptr), kTevS_FALSE);
    EXPECT_EQ(f->Prepare(nullptr), kTevS_OK);
    EXPECT_EQ(f->DoGeometricTransform(nullptr, nullptr, nullptr, nullptr), kTevS_FALSE);
    EXPECT_FALSE(f->IsSupportGeometricTransform());
    EXPECT_EQ(f->CreateClone(nullptr), kTevE_NOTIMPL);
    EXPECT_FALSE(f->IsRawArtFilter());
    bool apply = true;
    EXPECT_EQ(f->GetApplyAutoCorrection(nullptr), kTevE_INVALIDARG);
    EXPECT_EQ(f->GetApplyAutoCorrection(&apply), kTevS_OK);
    EXPECT_FALSE(apply);
    // Progress is worth showing only when there is work: an area has been added, or automatic
    // correction is on.
    EXPECT_FALSE(f->ShouldShowProgress());
    f->AddArea({1, 2, 3, 4}, 1);
    EXPECT_TRUE(f->ShouldShowProgress());
    f->ClearArea();
    EXPECT_FALSE(f->ShouldShowProgress());
    f->SetApplyAutoCorrection(true);
    EXPECT_TRUE(f->ShouldShowProgress());
    f->SetScale(2.5f);
    EXPECT_EQ(f->GetScale(), 2.5f);
    // Three references are left after the Release above, so these last three calls must count 2,
    // 1, 0.
    EXPECT_EQ(f->Release(), 2u);
    EXPECT_EQ(f->Release(), 1u);
    EXPECT_EQ(f->Release(), 0u);
}

// No area and no automatic correction: the filter answers kTevS_FALSE and hands out no image,
// although the picture has a red disc.
TEST(CTevIPFilterRedEye, NothingToDoAnswersOneAndChangesNothing)
{
    FilterRef f;
    ImageRef img(imageOf(picture(20, 20, {{10, 10, 4}}), 2));
    const cv::Mat before = matOf(img.p);
    ITevImage* out = nullptr;
    EXPECT_EQ(f->DoFilter(&out, img.p, nullptr, nullptr, false, nullptr, 0), kTevS_FALSE);
    EXPECT_EQ(out, nullptr);
    // The infinity norm is the largest difference of any single channel, so 0 means that every
    // byte is the same.
    EXPECT_EQ(cv::norm(before, matOf(img.p), cv::NORM_INF), 0.0);
}

TEST(CTevIPFilterRedEye, CorrectsMarkedEyesAndMaskAreasOfARotatedImage)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    // Marked on the unrotated 100 x 50 picture at half size; the image is turned 90 degrees.
    const RedDisc eye{30, 40, 6};  // in the image (50 wide, 100 high after the turn, full size)
    // This disc lies under the area added with 1, the eye under the one added with 0; the third
    // disc lies under neither and shows that correction stays local.
    const RedDisc painted{20, 70, 5};
    const RedDisc untouched{40, 15, 4};
    ImageRef img(imageOf(picture(50, 100, {eye, painted, untouched}), 4));
    FilterRef f;
    f->SetAngle(90);
    f->SetImageSize(50, 25); // the unrotated size in marked coordinates
    f->SetScale(2.0f);
    f->SetProgressCallBack(progress);
    // A 90-degree turn maps (x, y, w, h) to (H - y - h, x, h, w) with H = 25. The eye's box in the turned image is (24, 34, 12, 12) at full size, (12, 17, 6, 6) marked:
    // marked unrotated (x, y) with H - y - h = 12 and x = 17 -> y = 7.
    f->AddArea({17, 7, 6, 6}, 0);
    // The painted disc's box (15, 65, 10, 10) full, (7.5, 32.5, 5, 5) marked -> unrotated (32, 12, 6, 6)
    // rotates to (7, 32, 6, 6), scaled (14, 64, 12, 12).
    f->AddArea({32, 12, 6, 6}, 1);
    Progress p;
    ITevImage* out = nullptr;
    ASSERT_EQ(f->DoFilter(&out, img.p, nullptr, nullptr, false, &p, 0), kTevS_OK);
    ASSERT_NE(out, nullptr);
    ImageRef result(out);
    const cv::Mat m = matOf(out);
    EXPECT_LT(redShare(m, eye), 0.05);
    EXPECT_LT(redShare(m, painted), 0.05);
    EXPECT_GT(redShare(m, untouched), 0.95);
    EXPECT_GT(redShare(matOf(img.p), eye), 0.95); // the source is left as it was
    // 1 + 2 + 2 + 1 calls. A changed number of steps in the filter changes this count.
    EXPECT_EQ(p.calls, 6); // start, two areas, two mask passes, hand-over
    // The filter object still exists here, so its helper must end with the run and not only with
    // the filter.
    EXPECT_EQ(runningHelpers(), 0);
}

// With no output pointer the result goes into the source image, which must keep its depth of 16
// bits although the exchange with the helper carries 8-bit pixels.
TEST(CTevIPFilterRedEye, SixteenBitSourcesComeBackWithSixteenBitsAndIntoTheSource)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    const RedDisc eye{20, 20, 6};
    ImageRef img(imageOf(picture(40, 40, {eye}), 2));
    ASSERT_EQ(TevIP2_ConvertTo16Bits(nullptr, img.p), kTevOK);
    FilterRef f;
    // The disc covers columns and rows 14 to 26, which is 13 pixels, so the area fits it exactly.
    f->AddArea({14, 14, 13, 13}, 0);
    ASSERT_EQ(f->DoFilter(nullptr, img.p, nullptr, nullptr, false, nullptr, 0), kTevS_OK);
    EXPECT_EQ(img.p->GetBitsPerSample(), 16);
    ITevImage* copy = nullptr;
    // The red share is measured on an 8-bit duplicate, so the conversion does not touch the image
    // under test.
    ASSERT_EQ(img.p->Duplicate(&copy), kTevOK);
    ImageRef eight(copy);
    ASSERT_EQ(TevIP2_ConvertTo8Bits(nullptr, copy), kTevOK);
    EXPECT_LT(redShare(matOf(copy), eye), 0.05);
}

TEST(CTevIPFilterRedEye, CancellingAfterTheFirstAreaAnswersOneAndLeavesNoHelper)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    const RedDisc a{15, 15, 5}, b{45, 15, 5};
    ImageRef img(imageOf(picture(60, 30, {a, b}), 2));
    FilterRef f;
    f->SetProgressCallBack(progress);
    f->AddArea({10, 10, 11, 11}, 0);
    f->AddArea({40, 10, 11, 11}, 0);
    Progress p;
    // The first call is the start and the second follows the first area, so the run stops with one
    // of two eyes done.
    p.cancelOnCall = 2;
    ITevImage* out = nullptr;
    EXPECT_EQ(f->DoFilter(&out, img.p, nullptr, nullptr, false, &p, 0), kTevS_FALSE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(p.calls, 2);
    EXPECT_EQ(runningHelpers(), 0);
    // Even the eye already handled is still red in the source: a cancelled run must not leave half
    // its work there.
    EXPECT_GT(redShare(matOf(img.p), a), 0.95);
}

TEST(CTevIPFilterRedEye, AutomaticCorrectionRunsThroughItsOwnHelper)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    cv::Mat photo = cv::imread(std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg");
    ASSERT_FALSE(photo.empty());
    const RedDisc pupil{102, 288, 7};
    // Paints a red pupil (blue 40, green 35, red 210) on a face in the photograph. No area is
    // given, so the helper has to find it by itself.
    cv::circle(photo, {pupil.x, pupil.y}, pupil.radius, cv::Scalar(40, 35, 210), cv::FILLED);
    ImageRef img(imageOf(photo, 2));
    FilterRef f;
    f->SetApplyAutoCorrection(true);
    ITevImage* out = nullptr;
    ASSERT_EQ(f->DoFilter(&out, img.p, nullptr, nullptr, false, nullptr, 0), kTevS_OK);
    ImageRef result(out);
    EXPECT_LT(redShare(matOf(out), pupil), 0.1);
    EXPECT_EQ(runningHelpers(), 0);
}
