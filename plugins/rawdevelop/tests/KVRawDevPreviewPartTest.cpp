// The preview part on real DNG files: post-filters kept in step with the
// parameters, screen images while a control is dragged, the high-resolution item
// and the edit-cache wait on the real queue.
#include <gtest/gtest.h>

#include "platform/Timer.h"
#include "platform/testing/TestHelpers.h"
#include "plugins/rawdevelop/KVRawDevPreviewPart.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/operations/TevOperationQueue.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Exercises the preview part without a window: filter lists, tone curve tables, screen images,
// high-resolution items and the wait for an edit cache. Most tests build a part through partFor,
// which opens a DNG, sets up a raw procedure and hands the decoded picture to the part's filter
// image as its source. Parameters go in as dictionaries, and the results are read from the filter
// list, the returned tables or the call-backs. The tests with timers have to run the main loop,
// since nothing fires without it.
pf::Value dict(pf::Dictionary d) { return pf::Value(std::move(d)); }

// A temporary folder, removed with its contents when the object goes out of scope.
struct Folder {
    fs::path dir;
    Folder()
    {
        char tmpl[] = "/tmp/previewpart-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Folder()
    {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string path(const std::string& n) const { return (dir / n).string(); }
    // Writes a 96 x 64 DNG. The XMP is the only thing that varies, and one test uses it to choose
    // the raw engine version.
    std::string dng(const std::string& n, const std::string& xmp = "")
    {
        ZRTestDNG d;
        d.width = 96;
        d.height = 64;
        d.xmp = xmp;
        d.write(path(n));
        return path(n);
    }
};

// The order matters: the procedure is set up from the property with its sensor data loaded before
// it can decode, and the decoded picture becomes the source that filters and table sizes depend
// on. Failures are reported with EXPECT because the function returns a value, which rules out
// ASSERT.
std::shared_ptr<KVRawDevPreviewPart> partFor(const std::string& dng)
{
    auto part = std::make_shared<KVRawDevPreviewPart>();
    auto property = TevImgProperty::openFile(dng);
    auto procedure = TevRawProcedure::newProcedure();
    EXPECT_TRUE(property && procedure->setupProcWithImgProperty_loadBayer(property, true));
    part->setImgProperty(property);
    part->setRawProc(procedure);
    auto source = procedure->decode(1, {});
    EXPECT_TRUE(source.ok());
    part->filterImage()->setFilterSrcImage(source.value());
    return part;
}

// Lists the filter IDs in list order, so comparing two results also checks the order in which
// filters stand.
std::vector<int32_t> ids(const KVRawDevPreviewPart& part)
{
    std::vector<int32_t> out;
    for (const auto& f : part.filterImage()->filterList()->filters())
        out.push_back(f->filterID());
    return out;
}

// The strength is 50 in both forms, so only the apply flag decides whether the filter is there.
pf::Value shading(bool on) { return dict({{"zrShading", dict({{"zrShadingApply", on}, {"zrShadingManualParam", 50}})}}); }

} // namespace

TEST(RawDevPreviewPart, PostFiltersFollowTheirSections)
{
    Folder f;
    auto part = partFor(f.dng("a.dng"));
    struct Step {
        const char* what;
        pf::Value params;
        std::vector<int32_t> after;
    };
    // One part goes through all the steps, so each expected list builds on the one before. A
    // section that is absent leaves its filter alone; only one that is present and switched off
    // removes it. That is why the unsharp mask stays through all the later steps.
    const std::vector<Step> steps = {
        {"shading on", shading(true), {kTevFilterShading}},
        {"no shading section leaves it", dict({{"zrContrast", dict({})}}), {kTevFilterShading}},
        {"unsharp mask on", dict({{"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}, {"zrUnsharpMaskAmount", 40}})}}),
         {kTevFilterShading, kTevFilterUnsharpMask}},
        {"shading off removes it", shading(false), {kTevFilterUnsharpMask}},
        {"tone curve edited", dict({{"zrToneCurve", dict({{"zrToneCurveEdit", true}})}}),
         {kTevFilterUnsharpMask, kTevFilterLUT}},
        {"tone curve not edited", dict({{"zrToneCurve", dict({{"zrToneCurveEdit", false}})}}), {kTevFilterUnsharpMask}},
        {"trimming and digital shift",
         dict({{"zrTrimming", dict({{"zrTrimmingApply", 1}, {"zrTrimmingWidth", 40}, {"zrTrimmingHeight", 30}})},
               {"zrDigitalShift", dict({{"zrDigitalShiftApply", true}, {"zrDigitalShiftAngle", 4}})}}),
         {kTevFilterUnsharpMask, kTevFilterTrimming, kTevFilterDigitalShift}},
        {"distortion on", dict({{"zrDistortion", dict({{"zrDistortionApply", true}, {"zrDistortionManualMode", 1431},
                                                       {"zrDistortionManualParam", 30}})}}),
         {kTevFilterUnsharpMask, kTevFilterTrimming, kTevFilterDigitalShift, kTevFilterDistortion}},
        {"distortion off", dict({{"zrDistortion", dict({{"zrDistortionApply", false}})}}),
         {kTevFilterUnsharpMask, kTevFilterTrimming, kTevFilterDigitalShift}},
    };
    for (const auto& s : steps) {
        // The list is updated but no screen image is asked for, so the step needs no main loop.
        part->applyFilterParameters_updateList_updateImage(s.params, true, false);
        EXPECT_EQ(ids(*part), s.after) << s.what;
    }
    // The same unsharp mask filter is kept and given the new values.
    auto before = part->filterImage()->filterList()->filterWithID(kTevFilterUnsharpMask);
    // The amount changes from 40 to 90 while the filter stays on, so an existing filter has to
    // take over new values.
    part->applyUnsharpMaskParameters_updateList_updateImage(
        dict({{"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}, {"zrUnsharpMaskAmount", 90}})}}), true, false);
    // Compares pointers: the object has to be the same one, not an equal replacement.
    EXPECT_EQ(part->filterImage()->filterList()->filterWithID(kTevFilterUnsharpMask), before);

    // A procedure of another generation never gets a shading filter.
    auto dc11 = partFor(f.dng("dc11.dng", "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?><x:xmpmeta xmlns:x='adobe:ns:meta/'>"
                                          "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                                          "rdf:about='' xmlns:tevLumio='http://ns.tevarne.invalid/lumio/1.0/' "
                                          "tevLumio:RawEngineVersion='0xDC110000'/></rdf:RDF></x:xmpmeta><?xpacket end='w'?>"));
    // The flag and strength are those that added a filter in the first step; only the engine
    // version in the XMP differs.
    dc11->applyShadingParameters_updateList_updateImage(shading(true), true, false);
    EXPECT_TRUE(ids(*dc11).empty());
}

TEST(RawDevPreviewPart, ToneCurveTablesMatchTheSourceDepth)
{
    Folder f;
    auto part = partFor(f.dng("twelve.dng"));
    // Points are listed as x, y pairs on a 16-bit scale, so this is a straight line from (0, 0) to
    // (65535, 40000). The other three curves are empty.
    const pf::Value curve = dict({{"zrToneCurveEdit", true},
                                  {"zrToneCurveNormalizedPoints16",
                                   pf::Array{pf::Array{0, 0, 65535, 40000}, pf::Array{}, pf::Array{}, pf::Array{}}}});
    std::array<std::vector<uint16_t>, 4> tables;
    ASSERT_EQ(part->makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(&tables, curve), kTevOK);
    EXPECT_EQ(tables[0].size(), 4096u) << "12-bit sensor data";
    // The 16-bit curve is scaled to the 12-bit table: 40000 * 4095 / 65535 gives 2499 for the last
    // entry, with a tolerance of 1 for rounding.
    EXPECT_NEAR(tables[0][4095], 40000 * 4095 / 65535, 1);
    // Without a source: the 8-bit form and 256 entries.
    KVRawDevPreviewPart bare;
    ASSERT_EQ(bare.makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(&tables, curve), kTevOK);
    EXPECT_EQ(tables[0].size(), 256u);
    // The dictionary holds only the 16-bit points, while a part without a source looks for the
    // 8-bit ones; finding none, it answers a table that changes nothing.
    EXPECT_EQ(tables[0][255], 255) << "the 8-bit form is missing: identity";
    // The x values go backwards, from 5 to 2, so the points describe no curve and the call fails
    // instead of building a table.
    const pf::Value bad = dict({{"zrToneCurveNormalizedPoints16", pf::Array{pf::Array{5, 0, 2, 0}, pf::Array{}, pf::Array{}, pf::Array{}}}});
    EXPECT_EQ(part->makeImageProcRGBLUT_redLUT_greenLUT_blueLUT_withParams(&tables, bad), kTevErrInvalidArg);
    // A table of the wrong size is rebuilt for the source.
    const pf::Value params = dict({{"zrToneCurve", curve}});
    auto lut = std::make_shared<TevIPFilterLUT>();
    // 256 entries suit an 8-bit source, not the 4096 levels of this one.
    std::vector<uint16_t> small(256);
    lut->setTables(small, small, small, small);
    part->filterImage()->filterList()->addFilter(lut);
    part->adjustToneCurveFilterTableSize(params);
    // Looked up again by ID and not through lut, since the rebuild may put another object into the
    // list.
    auto now = std::dynamic_pointer_cast<TevIPFilterLUT>(part->filterImage()->filterList()->filterWithID(kTevFilterLUT));
    ASSERT_TRUE(now);
    EXPECT_EQ(now->tableSize(), 4096u);
}

TEST(RawDevPreviewPart, FiveRebuildsMakeFiveQuickImagesAndOneHighQualityOne)
{
    Folder f;
    auto part = partFor(f.dng("drag.dng"));
    // One entry per screen image: its quality and the seconds since the start.
    std::vector<std::pair<int, double>> made;
    const auto start = std::chrono::steady_clock::now();
    part->screenImageMade = [&](const ZRBitmapRef& image, int quality) {
        EXPECT_TRUE(image);
        made.emplace_back(quality, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    int rebuilds = 0;
    // Imitates a dragged control: a change every 0.1 seconds, with amounts from 10 to 50 so that
    // each one differs from the last.
    auto drag = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.1, nullptr,
        [&](pf::Timer& t) {
            part->applyUnsharpMaskParameters_updateList_updateImage(
                dict({{"zrUnsharpMask", dict({{"zrUnsharpMaskApply", true}, {"zrUnsharpMaskAmount", 10 * ++rebuilds}})}}),
                true, true);
            // The timer ends itself at the fifth change, otherwise further rebuilds would keep
            // putting off the final image.
            if (rebuilds == 5)
                t.invalidate();
        },
        true);
    // Waiting for the count alone would end too early, as the high-quality image is made by a
    // timer that is still pending after the last change.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] { return rebuilds == 5 && !part->isScreenImageTimerPending(); }, 10));
    ASSERT_EQ(made.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(made[std::size_t(i)].first, 0);
    EXPECT_EQ(made[5].first, 2);
    // The delay counts from the last change. Had it run from the first, at 0.1 s, the final image
    // would come about 0.1 s after the fifth at 0.5 s, and not at least 0.45 s after it.
    EXPECT_GE(made[5].second - made[4].second, 0.45);
    EXPECT_LT(made[5].second - made[4].second, 1.5);
}

TEST(RawDevPreviewPart, HighResolutionItemsAndEditCacheRecords)
{
    Folder f;
    fs::create_directories(f.dir / "jobs");
    // One file lies in the job folder and one beside it; where a file lies decides whether it may
    // be deleted once it has been shown.
    const std::string inside = f.path("jobs/dev.tif"), outside = f.path("mine.tif");
    // The temporary stream is closed at the end of the statement, so the file is complete on disk
    // before it is used.
    std::ofstream(inside) << "x";
    std::ofstream(outside) << "x";
    KVRawDevPreviewPart part;
    std::vector<std::string> shown;
    auto show = [&](const std::string& file, int) { shown.push_back(file); };
    using Item = KVRawDevPreviewPart::ExportItem;
    // Three items that must be turned down: one for another source file, one with 5 instead of 0
    // in the second field, and one whose first field is false.
    EXPECT_FALSE(part.showImageWithExportItem(Item{true, 0, "/other.dng", inside, 1}, "/cur.dng", f.path("jobs"), show));
    EXPECT_FALSE(part.showImageWithExportItem(Item{true, 5, "/cur.dng", inside, 1}, "/cur.dng", f.path("jobs"), show));
    EXPECT_FALSE(part.showImageWithExportItem(Item{false, 0, "/cur.dng", inside, 1}, "/cur.dng", f.path("jobs"), show));
    EXPECT_TRUE(shown.empty());
    // An item that is turned down is not shown, and its file is left in place.
    EXPECT_TRUE(fs::exists(inside));
    EXPECT_TRUE(part.showImageWithExportItem(Item{true, 0, "/cur.dng", outside, 1}, "/cur.dng", f.path("jobs"), show));
    EXPECT_TRUE(fs::exists(outside)) << "a file outside the job folder is never deleted";
    // This path begins with the job folder but leads out of it through "..", so comparing the
    // start of the text is not enough to decide on deletion.
    EXPECT_TRUE(part.showImageWithExportItem(Item{true, 0, "/cur.dng", f.path("jobs/../mine.tif"), 1}, "/cur.dng",
                                             f.path("jobs"), show));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(part.showImageWithExportItem(Item{true, 0, "/cur.dng", inside, 2}, "/cur.dng", f.path("jobs"), show));
    // Shown and then deleted: a file in the job folder is used up by showing it.
    EXPECT_FALSE(fs::exists(inside));
    EXPECT_EQ(shown.size(), 3u);

    // Builds an edit-cache record with the parameters and the header state that says which
    // sections are applied.
    auto record = [](pf::Dictionary params, pf::Dictionary header) {
        return dict({{"zrBatchParams", params}, {"zrBatchHeaderState", header}});
    };
    auto on = dict({{"zrStateApply", true}});
    struct Case {
        const char* what;
        pf::Value record;
        bool can;
    };
    // An edit blocks the high-resolution image only if its header state is on and it has something
    // to draw: an empty text list does not, while automatic red eye does even without areas.
    const std::vector<Case> cases = {
        {"nothing", pf::Value(), true},
        {"text applied", record({{"zrEditInsertText", dict({{"zrEditInsertTextInfoArray", pf::Array{"hi"}}})}},
                                {{"zrEditInsertText", on}}), false},
        {"text applied, none written", record({{"zrEditInsertText", dict({{"zrEditInsertTextInfoArray", pf::Array{}}})}},
                                              {{"zrEditInsertText", on}}), true},
        {"text not applied", record({{"zrEditInsertText", dict({{"zrEditInsertTextInfoArray", pf::Array{"hi"}}})}}, {}), true},
        {"automatic red eye", record({{"zrEditRedEye", dict({{"zrEditRedEyeApplyAuto", true}})}}, {{"zrEditRedEye", on}}), false},
        {"red-eye areas", record({{"zrEditRedEye", dict({{"zrEditRedEyeAreaArray", pf::Array{1}}})}}, {{"zrEditRedEye", on}}), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KVRawDevPreviewPart::canShowHighResImageWithEditCache(c.record), c.can) << c.what;
    // Uses the "text applied" record by its index, so a case added in front of it would change
    // what is tested. The text leaves both dictionaries and the new contrast joins the parameters.
    const pf::Value batch = KVRawDevPreviewPart::collectParametersInBatchFormat(
        cases[1].record, dict({{"zrContrast", dict({{"zrSettingValue", 2}})}}));
    EXPECT_FALSE(batch["zrBatchParams"].contains("zrEditInsertText"));
    EXPECT_FALSE(batch["zrBatchHeaderState"].contains("zrEditInsertText"));
    EXPECT_EQ(batch["zrBatchParams"]["zrContrast"]["zrSettingValue"].integerValue(), 2);
}

TEST(RawDevPreviewPart, TheEditCacheWaitRunsTheRunLoopAndGivesUp)
{
    TevOperationQueue queue;
    std::atomic<bool> release{false};
    // Runs until it is released or cancelled and reports failure when cancelled. The short sleep
    // keeps the loop from using up a processor.
    auto slow = queue.requestAsyncUpdateCacheOfFile_work("/photos/a.dng", [&](const TevAsyncUpdateCacheOperation& op) {
        while (!release && !op.isCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return !op.isCancelled();
    });
    ASSERT_TRUE(slow);
    int ticks = 0;
    // Counts how often the main run loop gets to fire a timer while the call below blocks its
    // caller.
    auto ticker = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.05, nullptr, [&](pf::Timer&) { ++ticks; }, true);
    const auto t0 = std::chrono::steady_clock::now();
    // The work can't finish by itself, so the call has to give up after its limit of 0.4 seconds
    // and answer false.
    EXPECT_FALSE(KVRawDevPreviewPart::prepareEditCacheWithPath("/photos/a.dng", nullptr, queue, 0.4));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_GE(waited, 0.35);
    EXPECT_LT(waited, 3.0);
    // 0.4 seconds hold about 8 ticks of 0.05; asking for 4 leaves room for a busy machine.
    EXPECT_GE(ticks, 4) << "the run loop ran while waiting";
    // release is still false here, so the work can only end because giving up also cancelled it.
    EXPECT_TRUE(pf::testing::runMainLoopUntil([&] { return slow->isFinished(); }, 5));
    EXPECT_TRUE(slow->isCancelled());
    // A rebuild that finishes is waited for.
    auto quick = queue.requestAsyncUpdateCacheOfFile_work("/photos/b.dng", [](const TevAsyncUpdateCacheOperation&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    });
    // The work takes about 0.1 seconds of the 5 allowed, so the call answers true once it is done.
    EXPECT_TRUE(KVRawDevPreviewPart::prepareEditCacheWithPath("/photos/b.dng", nullptr, queue, 5));
    EXPECT_TRUE(quick->isFinished());
    ticker->invalidate();
    // Lets the slow loop end even if the cancel had not reached it, so it doesn't go on using
    // locals of this test.
    release = true;
}
