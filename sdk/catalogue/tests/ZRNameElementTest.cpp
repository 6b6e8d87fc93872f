// Naming rules of imports: the names they give, kept in a settings file, and an import
// that names its copies by one (numbers in import order, a taken name, a failing
// preparation of the copy); the card's log files copied into the catalogue's log folders.
#include "sdk/catalogue/ZRNameElement.h"

#include "platform/UserDefaults.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/catalogue/tests/CatalogueTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using catalogue_test::readFileBytes;
using catalogue_test::writeFileBytes;

namespace {

// Builds a five-slot rule from pairs of element type and text. A null text leaves the element's
// "string" value unset, which suits types that take their text from the context.
std::shared_ptr<ZRCompositeNameElement> rule(const std::array<std::pair<const char*, const char*>, 5>& slots)
{
    auto r = std::make_shared<ZRCompositeNameElement>();
    for (std::size_t i = 0; i < slots.size(); ++i) {
        auto e = std::make_shared<ZRNameElement>(slots[i].first);
        if (slots[i].second)
            e->setValue_forKey(pf::Value(std::string(slots[i].second)), "string");
        r->setElement_atIndex(e, i);
    }
    return r;
}

// Short aliases keep each five-slot rule on a single table row.
constexpr const char* N = ZRNameElement::kTypeNone;
constexpr const char* F = ZRNameElement::kTypeFileName;
constexpr const char* D = ZRNameElement::kTypeShootingDate;
constexpr const char* T = ZRNameElement::kTypeShootingTime;
constexpr const char* Q = ZRNameElement::kTypeSequence;
constexpr const char* S = ZRNameElement::kTypeString;

TEST(ZRNameElement, RulesGiveOnePathComponent)
{
    // The expected names repeat the wall-clock readings noted beside these numbers, so the seconds
    // must be formatted without any time zone shift.
    ZRNameContext c;
    c.fileName = "IMG_0001.JPG";
    c.shootingDate = 1715956205; // 2024-05-17 14:30:05 on the wall clock
    c.importDate = 1704067200;   // 2024-01-01 00:00:00
    c.sequence = 7;
    // Each row holds the slots, the shooting date and the expected name. The extension comes from
    // the context's file name: "Trip 0007.JPG" ends in .JPG though no slot supplies it, and the
    // file-name row does not get it twice. In the "../../etc/x" row the three slashes become
    // underscores, which keeps the result a single path component.
    const struct {
        std::array<std::pair<const char*, const char*>, 5> slots;
        std::int64_t shot;
        const char* name;
    } cases[] = {
        {{{{F, nullptr}, {S, ""}, {N, nullptr}, {S, ""}, {N, nullptr}}}, 1715956205, "IMG_0001.JPG"},
        {{{{D, nullptr}, {S, "_"}, {T, nullptr}, {S, "-"}, {Q, nullptr}}}, 1715956205, "20240517_143005-0007.JPG"},
        {{{{S, "Trip "}, {S, ""}, {Q, nullptr}, {S, ""}, {N, nullptr}}}, 1715956205, "Trip 0007.JPG"},
        {{{{D, nullptr}, {S, ""}, {N, nullptr}, {S, ""}, {N, nullptr}}}, 0, "20240101.JPG"},          // no date: the import's
        {{{{S, "../../etc/x"}, {S, ""}, {N, nullptr}, {S, ""}, {N, nullptr}}}, 0, ".._.._etc_x.JPG"}, // one component
        {{{{S, ".."}, {S, ""}, {N, nullptr}, {S, ""}, {N, nullptr}}}, 0, "IMG_0001.JPG"},            // not ".."
        {{{{N, nullptr}, {S, ""}, {N, nullptr}, {S, ""}, {N, nullptr}}}, 0, "IMG_0001.JPG"},         // not empty
    };
    for (const auto& k : cases) {
        // The row's date replaces the one set above. A date of 0 means none is known, and the
        // fourth row then falls back to importDate, giving 20240101.
        c.shootingDate = k.shot;
        EXPECT_EQ(rule(k.slots)->nameForContext(c), k.name);
    }
    // An element can also be asked for its text outside a rule. The sequence is still 7: the
    // default width gave 0007 in the table, and two digits give 07.
    ZRNameElement digits(Q);
    digits.setValue_forKey(pf::Value(std::int64_t(2)), "digits");
    EXPECT_EQ(digits.textForContext(c), "07");
    EXPECT_EQ(ZRCompositeNameElement::importRule()->nameForContext(c), "IMG_0001.JPG");
}

TEST(ZRNameElement, ARuleIsKeptInTheSettingsFile)
{
    const std::string dir = catalogue_test::makeTempDir();
    const std::string file = dir + "/settings.plist";
    {
        // The inner scope destroys this settings object before the file is opened again, so the
        // rule read back has to come from disk.
        pf::UserDefaults d("nametest", file);
        rule({{{D, nullptr}, {S, "_"}, {Q, nullptr}, {S, ""}, {N, nullptr}}})->writeUserDefault(d, "rule");
        // A value that is present but is no rule must be read as null, just like a missing key.
        d.setObject_forKey(pf::Value(std::string("not a rule")), "other");
        d.synchronize();
    }
    pf::UserDefaults again("nametest", file);
    auto back = ZRCompositeNameElement::readUserDefault(again, "rule");
    ASSERT_NE(back, nullptr);
    ZRNameContext c;
    c.fileName = "a.jpg";
    c.shootingDate = 1715956205;
    c.sequence = 12;
    // Sequence 12 is padded to 0012, and the lower-case extension of a.jpg is kept as it is.
    EXPECT_EQ(back->nameForContext(c), "20240517_0012.jpg");
    EXPECT_EQ(ZRCompositeNameElement::readUserDefault(again, "other"), nullptr);
    EXPECT_EQ(ZRCompositeNameElement::readUserDefault(again, "missing"), nullptr);
    fs::remove_all(dir);
}

// Adds a card folder with a camera directory to the catalogue fixture, and names an output folder
// that a test creates if it needs it.
class ImportNamingTest : public catalogue_test::CatalogueTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, because the paths below are built from dir.
        CatalogueTest::SetUp();
        // A fatal assertion only leaves the function it is in, so the failure has to be checked
        // here before dir is used.
        if (HasFatalFailure())
            return;
        card = dir + "/card";
        out = dir + "/out";
        fs::create_directories(card + "/DCIM/100LUMIO");
    }
    std::string card, out;
};

TEST_F(ImportNamingTest, CopiesAreNamedByTheRuleInImportOrder)
{
    auto item = std::make_shared<TevKV3ImportItem>();
    std::vector<std::string> sources;
    // The names are deliberately out of alphabetical order, so the numbering shows whether the
    // source array's order is followed. Each file contains its own name, which identifies the
    // source after renaming.
    for (const char* n : {"IMG_0005.JPG", "IMG_0003.JPG", "IMG_0009.JPG"}) {
        writeFileBytes(card + "/DCIM/100LUMIO/" + n, n);
        sources.push_back(card + "/DCIM/100LUMIO/" + n);
    }
    item->setSrcFileArray(sources);
    fs::create_directories(out);
    // Occupies the name that the second source will be given, to force a collision.
    writeFileBytes(out + "/Trip-0002.JPG", "taken");
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(out);
    op->setNamingRule(rule({{{S, "Trip-"}, {S, ""}, {Q, nullptr}, {S, ""}, {N, nullptr}}}));
    // The results are checked right after this call, so the copying has to be finished when start
    // returns.
    op->start();
    EXPECT_EQ(readFileBytes(out + "/Trip-0001.JPG"), "IMG_0005.JPG");
    EXPECT_EQ(readFileBytes(out + "/Trip-0002.JPG"), "taken") << "a taken name is never replaced";
    EXPECT_EQ(readFileBytes(out + "/Trip-0002_1.JPG"), "IMG_0003.JPG") << "it gets the next free name";
    // The collision did not use up a number: the second source became Trip-0002_1, and the third
    // still gets 0003.
    EXPECT_EQ(readFileBytes(out + "/Trip-0003.JPG"), "IMG_0009.JPG");

    // A copy whose preparation fails (IPTC that cannot be written) leaves nothing.
    auto failing = std::make_shared<TevKV3ImportOperation>();
    failing->setImportItemArray({item});
    failing->setDstDirectory(dir + "/second");
    failing->setAddIPTC(true);
    failing->setIptcInfo({{"Caption", pf::Value("x")}});
    std::vector<std::string> prepared;
    // Notes each file it is asked to prepare and then fails, so every copy reaches the preparation
    // step and none gets through it.
    failing->setIPTCWriter([&](const std::string& path, const pf::Dictionary& info) -> pf::Status {
        prepared.push_back(fs::path(path).filename().string());
        EXPECT_EQ(info.at("Caption").stringValue(), "x");
        return pf::Error{EIO, "cannot write IPTC"};
    });
    failing->start();
    ASSERT_TRUE(failing->firstError().has_value());
    // All three files were attempted, so one failing copy does not stop the rest of the import.
    EXPECT_EQ(prepared.size(), 3u);
    for (const auto& p : prepared)
        EXPECT_NE(p.find(".lumio-import-"), std::string::npos) << "the temporary copy is prepared: " << p;
    // is_empty throws for a path that does not exist, so this also requires the destination folder
    // to have been created.
    EXPECT_TRUE(fs::is_empty(dir + "/second")) << "nothing half-written, no temporary left";
    // The import copies and never moves, so the sources must survive both the successful and the
    // failed run.
    for (const auto& s : sources)
        EXPECT_TRUE(fs::exists(s));
}

TEST_F(ImportNamingTest, LogFilesAreCopiedOnceAndOnlyRegularFiles)
{
    writeFileBytes(card + "/track.LOG", "$GPRMC,101530.00,A,3540.1234,N,13945.5678,E,0.0,0.0,170524,,,A*5D\r\n");
    // The link's target is a regular file, so a check that follows links would accept it; the link
    // itself has to be examined.
    fs::create_symlink("/etc/passwd", card + "/link.LOG");
    const std::string gps = TevKV3ImportOperation::gpsLogDirectory();
    ASSERT_FALSE(gps.empty());
    EXPECT_TRUE(TevKV3ImportOperation::copyGPSLogFile_dstFilePath(card + "/track.LOG", ""));
    // A log that is already stored counts as success, though nothing new is written, as the count
    // below confirms.
    EXPECT_TRUE(TevKV3ImportOperation::copyGPSLogFile_dstFilePath(card + "/track.LOG", "")) << "already there";
    std::size_t copies = 0;
    for (const auto& e : fs::directory_iterator(gps))
        copies += e.is_regular_file();
    EXPECT_EQ(copies, 1u) << "the same log is not copied twice";
    EXPECT_EQ(readFileBytes(gps + "/track.LOG"), readFileBytes(card + "/track.LOG"));
    EXPECT_FALSE(TevKV3ImportOperation::copyGPSLogFile_dstFilePath(card + "/link.LOG", "")) << "links are refused";
    EXPECT_FALSE(fs::exists(gps + "/link.LOG"));
    // A different log under a taken name gets a free one.
    writeFileBytes(dir + "/track.LOG", "$GPRMC,101531.00,A,3540.1234,N,13945.5678,E,0.0,0.0,170524,,,A*5D\r\n");
    // This log differs from the first in a single digit of the time and has the same length, so
    // neither name nor size can tell them apart; the contents must be compared.
    EXPECT_TRUE(TevKV3ImportOperation::copyGPSLogFile_dstFilePath(dir + "/track.LOG", ""));
    copies = 0;
    for (const auto& e : fs::directory_iterator(gps))
        copies += e.is_regular_file();
    EXPECT_EQ(copies, 2u);
    EXPECT_EQ(TevKV3ImportOperation::notImportedGPSLogFileDataArray().size(), 2u) << "both listed for the map";
    writeFileBytes(card + "/a.SNS", "sensor");
    // Sensor logs follow the same pattern but go to their own directory, keeping their file name.
    EXPECT_TRUE(TevKV3ImportOperation::copySnsLogFile_dstFilePath(card + "/a.SNS", ""));
    EXPECT_EQ(readFileBytes(TevKV3ImportOperation::snsLogDirectory() + "/a.SNS"), "sensor");
}

} // namespace
