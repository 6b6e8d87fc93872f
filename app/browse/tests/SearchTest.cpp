// File search: the name rules, the Exif, comment, mark and upload-flag tests over a
// real tree of files, the skip rules, cancel and a medium that goes away, and the
// search panel in the browse window with its stored criteria.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/ZRSearchCriteria.h"
#include "app/navigation/ZRSearchDataSource.h"
#include "app/navigation/ZRSearchPanelController.h"
#include "app/navigation/ZRSearchWindowController.h"
#include "sdk/ui/ZRSelectFileTypeDialogController.h"
#include "app/navigation/ZRVirtualFolderView.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/Matrix.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TabView.h"
#include "platform/ui/Window.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/ZRDBColorMark.h"
#include "sdk/core/ZRWildCard.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include <sched.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace K = ZRSearchKey;
using librarytest::LibraryPages;

int run(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
}

std::string alertText(const char* id) { return "alert:" + ZRAlertDialogController::localized(id); }

ZRSearchTests testsFor(pf::Dictionary d, const std::string& root) {
    d[K::inKind] = pf::Value(3L);
    d[K::fromWhereText] = pf::Value(root);
    return ZRSearchDataSource::getSearchInformationsFromDictionary(d);
}

std::set<std::string> names(const std::vector<std::string>& paths) {
    std::set<std::string> out;
    for (const auto& p : paths) out.insert(fs::path(p).filename().string());
    return out;
}

std::vector<std::string> walk(const ZRSearchTests& t, ZRSearchDataSource::WalkOutcome* outcome = nullptr) {
    std::atomic<bool> stop{false};
    std::vector<std::string> hits;
    auto o = ZRSearchDataSource::walk(t, stop, [&](const std::string& p) { hits.push_back(p); });
    if (outcome) *outcome = o;
    return hits;
}

// A temporary folder of its own, removed afterwards.
struct TempTree {
    fs::path root;
    TempTree() {
        char pattern[] = "/tmp/searchtree-XXXXXX";
        root = ::mkdtemp(pattern);
    }
    ~TempTree() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

} // namespace

TEST(SearchText, WildCardPiecesAndUtf8) {
    EXPECT_EQ(tokenizeForWildCardSearch("*IMG*2024**.jpg"), (std::vector<std::string>{"IMG", "2024", ".jpg"}));
    EXPECT_EQ(ZRUpperCasedUtf8("été_ß.jpg"), "ÉTÉ_ß.JPG"); // ß has no single upper-case letter
    // 300 two-byte letters cut to 255 letters, never inside a letter.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "é";
    EXPECT_EQ(ZRUtf8Prefix(many, 255).size(), 510u);
    EXPECT_EQ(ZRUtf8Length(ZRUtf8Prefix(many, 255)), 255u);
}

// The name rules of the patterns as a user types them.
TEST(SearchNames, ThePatternsFindTheirNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool found;
    } cases[] = {
        {"*.jpg", "holiday.JPG", true},      {"*.jpg", "Holiday.jpg", true},     {"*.jpg", "holiday.png", false},
        {"beach*", "Beach_01.jpg", true},    {"beach*", "my_beach.jpg", false},  {"*sun*", "the_SUNset.tif", true},
        {"*sun*", "moon.tif", false},        {"IMG_??.jpg", "img_07.jpg", true}, {"IMG_??.jpg", "IMG_107.jpg", false},
        {"IMG_??.jpg", "IMG_07.jpeg", false}, {"IMG*.jpg", "IMG_1.jpg", true},   {"IMG*.jpg", "XIMG_1.jpg", false},
        {"IMG*.jpg", "IMG_1.jpeg", false},   {"*A*B.jpg", "xxAyyB.JPG", true},   {"*A*B.jpg", "xxByyA.jpg", false},
        {"été*", "Été_2024.jpg", true},      {"sun", "sunrise.jpg", true},       {"??.jpg", "ab.jpg", true},
        // "?" in a pattern with asterisks: any one character.
        {"IMG_????.*", "img_0042.tif", true}, {"IMG_????.*", "IMG_042.tif", false}, {"*_1?3*.jpg", "DSC_1234.JPG", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        const auto t = testsFor({{K::fileNameText, pf::Value(c.pattern)}}, "/nowhere");
        ASSERT_TRUE(t.filenameCheck);
        EXPECT_EQ(ZRSearchDataSource::filenameCheck_target(t, c.name), c.found);
    }
    // "*" alone and an empty pattern test no name; a pattern of a wrong type is ignored.
    EXPECT_FALSE(testsFor({{K::fileNameText, pf::Value("*")}}, "/").filenameCheck);
    EXPECT_FALSE(testsFor({{K::fileNameText, pf::Value(42L)}}, "/").filenameCheck);
}

// The walk over a real tree: dot names and the system folders of a volume's root are
// skipped, deeper folders of those names are walked, links to folders are not
// followed (a loop ends), a link to a file is that file.
TEST(SearchWalk, SkipsDotNamesSystemFoldersAndLinkLoops) {
    TempTree tree;
    const fs::path r = tree.root;
    touch(r / "a.jpg");
    touch(r / ".hidden.jpg");
    touch(r / ".cache" / "b.jpg");
    touch(r / "usr" / "c.jpg");
    touch(r / "lost+found" / "d.jpg");
    touch(r / "trips" / "usr" / "e.jpg");
    touch(r / "trips" / "2024" / "f.jpg");
    touch(r / "trips" / "notes.txt");
    fs::create_directory_symlink(r / "trips", r / "trips" / "2024" / "loop");
    fs::create_symlink(r / "a.jpg", r / "trips" / "linked.jpg");
    auto t = testsFor({{K::fileNameText, pf::Value("*.jpg")}}, r.string());
    // The tree's root stands for a volume's root.
    t.volumeRoots.push_back(r.string());
    ZRSearchDataSource::WalkOutcome outcome;
    const auto hits = walk(t, &outcome);
    EXPECT_EQ(names(hits), (std::set<std::string>{"a.jpg", "e.jpg", "f.jpg", "linked.jpg"}));
    EXPECT_EQ(hits.size(), 4u) << "every file once";
    EXPECT_FALSE(outcome.mediumRemoved);
    // "/" is a root of its own: its system folders are skipped, home is not.
    EXPECT_TRUE(ZRSearchDataSource::isSystemDirectory("/", "proc", {}));
    EXPECT_FALSE(ZRSearchDataSource::isSystemDirectory("/", "home", {}));
    EXPECT_FALSE(ZRSearchDataSource::isSystemDirectory("/home/me", "proc", {}));
    // A folder that is not there gives nothing.
    EXPECT_TRUE(walk(testsFor({{K::fileNameText, pf::Value("*")}, {K::kindCheck, pf::Value(true)}}, (r / "gone").string())).empty());
}

class SearchFiles : public LibraryPages {
protected:
    // A picture with the shooting date and comment exiftool writes.
    void picture(const std::string& n, const std::string& shot, const std::string& comment = {}) {
        addFile(n);
        std::vector<std::string> args = {"exiftool", "-q", "-overwrite_original", "-DateTimeOriginal=" + shot};
        if (!comment.empty()) args.push_back("-UserComment=" + comment);
        args.push_back(path(n));
        ASSERT_EQ(run(args), 0);
    }
    std::set<std::string> found(pf::Dictionary d) { return names(walk(testsFor(std::move(d), folder_))); }
    static pf::Dictionary timeRange(int fromH, int fromM, int toH, int toM, bool datePart) {
        namespace C = ZRSearchCriteria;
        return {{K::dateTimeCheck, pf::Value(true)},
                {K::dateCheck, pf::Value(datePart)},
                {K::timeCheck, pf::Value(true)},
                {K::dateFrom, pf::Value(C::localDate(2024, 5, 1, fromH, fromM, 0))},
                {K::dateTo, pf::Value(C::localDate(2024, 5, datePart ? 2 : 1, toH, toM, 0))}};
    }
};

TEST_F(SearchFiles, ShootingTimeCommentMarkAndUploadFlag) {
    picture("late.jpg", "2024:05:01 23:30:00", "sunset at the harbour");
    picture("night.jpg", "2024:05:02 01:00:00", "Harbour lights");
    picture("noon.jpg", "2024:05:02 12:00:00");
    picture("later.jpg", "2024:06:10 12:00:00");
    addFile("nodate.jpg");
    // Time of day only, over midnight: 22:00 to 02:00.
    EXPECT_EQ(found(timeRange(22, 0, 2, 0, false)), (std::set<std::string>{"late.jpg", "night.jpg"}));
    // Equal bounds: that moment only.
    EXPECT_EQ(found(timeRange(12, 0, 12, 0, false)), (std::set<std::string>{"noon.jpg", "later.jpg"}));
    // With the date part: 1 May 22:00 to 2 May 12:00, both ends included.
    EXPECT_EQ(found(timeRange(22, 0, 12, 0, true)), (std::set<std::string>{"late.jpg", "night.jpg", "noon.jpg"}));
    // The comment, case sensitive.
    EXPECT_EQ(found({{K::commentText, pf::Value("harbour")}}), (std::set<std::string>{"late.jpg"}));
    // Colour marks: mark 2, or no mark.
    ASSERT_TRUE(ZRDBColorMark::mark_which({path("late.jpg")}, 2));
    ASSERT_TRUE(ZRDBColorMark::mark_which({path("noon.jpg")}, 1));
    EXPECT_EQ(found({{K::colorMark, pf::Value(ZRSearchCriteria::kMark2)}}), (std::set<std::string>{"late.jpg"}));
    EXPECT_EQ(found({{K::colorMark, pf::Value(ZRSearchCriteria::kNoMark | ZRSearchCriteria::kMark1)}}),
              (std::set<std::string>{"night.jpg", "noon.jpg", "later.jpg", "nodate.jpg"}));
    // The upload flag the file carries.
    auto info = ZRExifInfo::initWithPath(path("night.jpg"));
    ASSERT_TRUE(info && info->writeSNSUploadFlag(1));
    EXPECT_EQ(found({{K::snsUploadFlag, pf::Value(true)}}), (std::set<std::string>{"night.jpg"}));
    // Kinds: only the listed extensions.
    EXPECT_TRUE(found({{K::kindCheck, pf::Value(true)}, {K::kindExtensions, pf::Value(pf::Array{pf::Value("png")})}}).empty());
}

// The running search: Go > Search opens the panel on the shown folder; Search walks it
// with the progress dialog, shows the hits and says it has finished; Cancel closes the
// panel and shows the last search result.
TEST_F(SearchFiles, GoSearchRunsThePanelsSearchAndShowsTheResult) {
    addFile("harbour_1.jpg");
    addFile("harbour_2.jpg");
    addFile("market.jpg");
    auto& w = open(3);
    pf::MenuItem item("x", "doPluginToolButton:");
    item.setTag(30);
    ASSERT_TRUE(w.validateMenuItem(item).value_or(false));
    w.doPluginToolButton_tag(nullptr, 30);
    ASSERT_TRUE(w.isInSearch());
    ZRSearchPanelController* panel = w.searchController();
    ASSERT_NE(panel, nullptr);
    EXPECT_NE(panel->getSearchPanel()->window(), nullptr);
    EXPECT_EQ(panel->folFindFromMatrix->selectedTag(), ZRSearchPanelController::kFolderCell);
    EXPECT_EQ(panel->folFindFromText->stringValue(), folder_);
    panel->folFilenameText->setStringValue("HARBOUR*");

    pf::testing::ModalScript script;
    script.answer(alertText("IDGM_FIND_FINISHED"), pf::kModalResponseStop);
    panel->searchButton->performClick();
    for (const auto& p : script.problems()) ADD_FAILURE() << p;
    EXPECT_EQ(script.remaining(), 0u);
    ASSERT_TRUE(panel->dataSource());
    EXPECT_EQ(panel->dataSource()->endReport(), "IDGM_FIND_FINISHED");
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"harbour_1.jpg", "harbour_2.jpg"}));
    EXPECT_EQ(names(ZRDBVirtualFolder::lastSearchResult()->allPaths()), (std::set<std::string>{"harbour_1.jpg", "harbour_2.jpg"}));
    // The criteria are kept for the next panel.
    const pf::Value stored = defaults().objectForKey(K::defaultsKey);
    ASSERT_TRUE(stored.isDictionary());
    EXPECT_EQ(ZRSearchCriteria::string(stored.dictionaryValue(), K::fileNameText).value_or(""), "HARBOUR*");

    view().selectThumbnail_expandSelection_postNotification(view().thumbnailWithPath_ignoreFilter(path("harbour_2.jpg"), true), false, true);
    panel->cancelButton->performClick();
    EXPECT_FALSE(w.isInSearch());
    EXPECT_EQ(w.sourceListArea()->virtualFolderView()->selectedVirtualFolderKind(), 1);
    ASSERT_TRUE(browsetest::spinUntil([&] { return shown({"harbour_1.jpg", "harbour_2.jpg"}); }));
    EXPECT_EQ(selectedNames(), (std::vector<std::string>{"harbour_2.jpg"}));
}

// Cancel while the walk runs: the count notice without an alert; the hits found so
// far stay in the view and the virtual folder. A folder that goes away during the
// walk ends it with "IDGM_DEVICE_NOT_READY".
TEST_F(SearchFiles, CancelKeepsTheHitsAndAVanishedFolderIsReported) {
    auto& w = open(0);
    TempTree tree;
    constexpr std::size_t kFolders = 60, kPerFolder = 200, kFiles = kFolders * kPerFolder;
    for (std::size_t d = 0; d < kFolders; ++d)
        for (std::size_t f = 0; f < kPerFolder; ++f) touch(tree.root / ("d" + std::to_string(d)) / ("f" + std::to_string(f) + ".txt"));
    const pf::Dictionary criteria{{K::fileNameText, pf::Value("f*")}, {K::inKind, pf::Value(3L)}, {K::fromWhereText, pf::Value(tree.root.string())}};
    const std::string progress = "progress:" + ZRAlertDialogController::localized("IDGZ_FIND_PROGRESS");
    // The step happens at the first look at the walk after a hit. A walk that ran to its
    // end before the step reached it (the main thread held up on a loaded machine) is run
    // again: what counts is the walk seeing the step, not the step being taken.
    constexpr int kAttempts = 10;

    std::shared_ptr<ZRSearchDataSource> engine;
    bool cancelled = false;
    for (int attempt = 0; attempt < kAttempts && !cancelled; ++attempt) {
        engine = std::make_shared<ZRSearchDataSource>();
        bool asked = false;
        pf::testing::ModalScript script;
        for (int i = 0; i < 5000; ++i)
            script.answer(progress, pf::kModalResponseContinue, [&](pf::ModalWindow&) {
                if (!asked && engine->hitCount() > 0) {
                    asked = true;
                    engine->dialogController()->doCancel();
                }
            });
        engine->doSearch_withOutputThumbsView_andThumbSize_sender(criteria, w.firstThumbnailView(), pf::Size(100, 100), nullptr);
        cancelled = asked && engine->hitCount() < kFiles;
    }
    ASSERT_TRUE(cancelled) << "no cancel reached a running walk in " << kAttempts << " walks";
    EXPECT_TRUE(engine->searchCanceled());
    EXPECT_EQ(engine->endReport(), "") << "no alert after a cancel";
    EXPECT_GE(engine->hitCount(), 1u);
    EXPECT_LT(engine->hitCount(), kFiles) << "the walk stopped early";
    EXPECT_EQ(view().numberOfThumbnailsIgnoreFilter(true), engine->hitCount());
    EXPECT_EQ(ZRDBVirtualFolder::lastSearchResult()->count(), engine->hitCount());

    // The folder moves away once the walk has found something.
    const fs::path moved = tree.root.string() + "-moved";
    std::shared_ptr<ZRSearchDataSource> second;
    bool removed = false;
    for (int attempt = 0; attempt < kAttempts && !removed; ++attempt) {
        second = std::make_shared<ZRSearchDataSource>();
        bool movedAway = false;
        pf::testing::ModalScript script;
        std::unique_ptr<pf::testing::ModalScript> afterMove; // answers the end alert once the folder has moved
        for (int i = 0; i < 5000; ++i)
            script.answer(progress, pf::kModalResponseContinue, [&](pf::ModalWindow&) {
                if (movedAway || second->hitCount() == 0) return;
                std::error_code ec;
                fs::rename(tree.root, moved, ec);
                movedAway = !ec;
                afterMove = std::make_unique<pf::testing::ModalScript>();
                afterMove->answer(alertText("IDGM_DEVICE_NOT_READY"), pf::kModalResponseStop);
            });
        const auto start = std::chrono::steady_clock::now();
        second->doSearch_withOutputThumbsView_andThumbSize_sender(criteria, w.firstThumbnailView(), pf::Size(100, 100), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        std::error_code ec;
        fs::rename(moved, tree.root, ec);
        // A walk that had listed everything before the folder moved ended as found.
        removed = movedAway && second->hitCount() < kFiles;
        if (removed) {
            EXPECT_EQ(afterMove->remaining(), 0u);
            for (const auto& p : afterMove->problems()) ADD_FAILURE() << p;
        }
        afterMove.reset();
    }
    ASSERT_TRUE(removed) << "no move reached a running walk in " << kAttempts << " walks";
    EXPECT_EQ(second->endReport(), "IDGM_DEVICE_NOT_READY");
    EXPECT_GE(second->hitCount(), 1u);
    EXPECT_LT(second->hitCount(), kFiles);
}

// A tmpfs unmounted in the middle of the walk (in a mount namespace of a child
// process of its own) ends the walk as a removed medium, with the hits so far.
TEST(SearchWalk, AFileSystemUnmountedMidWalkEndsIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
    TempTree tree;
    const std::string mountPoint = (tree.root / "card").string();
    fs::create_directories(mountPoint);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=8m") != 0)
            ::_exit(77);
        for (int d = 0; d < 20; ++d)
            for (int f = 0; f < 50; ++f) touch(fs::path(mountPoint) / ("DCIM" + std::to_string(d)) / ("IMG_" + std::to_string(f) + ".JPG"));
        auto t = ZRSearchDataSource::getSearchInformationsFromDictionary(
            {{K::fileNameText, pf::Value("*.jpg")}, {K::inKind, pf::Value(3L)}, {K::fromWhereText, pf::Value(mountPoint)}});
        std::atomic<bool> stop{false};
        std::size_t hits = 0;
        const auto o = ZRSearchDataSource::walk(t, stop, [&](const std::string&) {
            if (++hits == 5) ::umount2(mountPoint.c_str(), MNT_DETACH);
        });
        ::_exit(o.mediumRemoved && hits >= 5 && hits < 1000 ? 0 : 1);
    }
    int status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t done = 0;
    while ((done = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < until)
        ::usleep(10000);
    if (done == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the walk did not end in time";
    }
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The panel's controls and its criteria through a real defaults file.
TEST_F(SearchFiles, ThePanelsControlsAndStoredCriteria) {
    auto& w = open(0);
    auto make = [&](const std::string& folder) {
        return ZRSearchPanelController::searchPanelControllerWithThumbView_thumbSize_searchInDirectoryPath(
            w.firstThumbnailView(), pf::Size(120, 120), folder, defaults());
    };
    auto panel = make("");
    ASSERT_TRUE(panel);
    // No stored criteria: every volume, both dates today, the date fields off.
    EXPECT_EQ(panel->folFindFromMatrix->selectedTag(), ZRSearchPanelController::kEveryVolumeCell);
    EXPECT_FALSE(panel->folFindFromText->isEnabled());
    EXPECT_FALSE(panel->calDateDateFrom->isEnabled());
    // The date/time box with both parts off turns both on and enables their fields.
    panel->calDateTimeCheck->performClick();
    EXPECT_EQ(panel->calDateCheck->state(), pf::OnState);
    EXPECT_EQ(panel->calTimeCheck->state(), pf::OnState);
    EXPECT_TRUE(panel->calDateDateFrom->isEnabled());
    EXPECT_TRUE(panel->calDateTimeToButton->isEnabled());
    // Turning the last part off turns the box off.
    panel->calDateCheck->performClick();
    panel->calTimeCheck->performClick();
    EXPECT_EQ(panel->calDateTimeCheck->state(), pf::OffState);
    EXPECT_FALSE(panel->calDateTimeFrom->isEnabled());

    // A From date after To moves To along, and the other way round.
    namespace C = ZRSearchCriteria;
    panel->calDateDateTo->setDateValue(C::localDate(2024, 3, 10, 0, 0, 0));
    panel->calDateDateFrom->setDateValue(C::localDate(2024, 3, 20, 0, 0, 0));
    panel->doCalendar(panel->calDateDateFrom.get());
    EXPECT_EQ(C::localFields(panel->calDateDateTo->dateValue()).day, 20);
    panel->calDateDateTo->setDateValue(C::localDate(2024, 3, 5, 0, 0, 0));
    panel->doCalendar(panel->calDateDateTo.get());
    EXPECT_EQ(C::localFields(panel->calDateDateFrom->dateValue()).day, 5);

    // The steppers move the part at the caret and stop at the ends.
    struct Step {
        const char* before;
        std::size_t caret;
        bool up;
        const char* after;
    } steps[] = {{"23:10:10", 1, true, "23:10:10"}, {"22:10:10", 0, true, "23:10:10"}, {"10:59:00", 4, true, "10:59:00"},
                 {"10:30:00", 7, false, "10:30:00"}, {"10:30:09", 7, true, "10:30:10"}, {"1:2:3", 3, false, "01:01:03"}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.before);
        panel->calDateTimeFrom->setStringValue(s.before);
        panel->calDateTimeFrom->setSelectedRange(s.caret, 0);
        panel->calDateTimeFromButton->setDoubleValue(s.up ? 2 : 0);
        panel->doTimeStepper(panel->calDateTimeFromButton.get());
        EXPECT_EQ(panel->calDateTimeFrom->stringValue(), s.after);
        EXPECT_EQ(panel->calDateTimeFromButton->doubleValue(), 1);
    }

    // Colour-mark buttons: all four marks are "any".
    for (long tag : {1611L, 1612L, 1613L, 1614L}) panel->colorMarkButtons[tag - 1610]->performClick();
    EXPECT_EQ(panel->colorMarkSelectionFlagWithButtons(), 0);
    EXPECT_EQ(panel->colorMarkButtons[0]->state(), pf::OnState);
    panel->colorMarkButtons[3]->performClick();
    EXPECT_EQ(panel->colorMarkSelectionFlagWithButtons(), C::kMark3);
    for (long flags : {0L, 1L, 2L, 4L, 3L, 5L, 6L, 7L, 64L}) EXPECT_EQ(C::colorMarkFlagsForTag(C::colorMarkTagForFlags(flags)), flags);

    // 300 letters pasted into the name field leave the first 255.
    std::string many;
    for (int i = 0; i < 300; ++i) many += "é";
    panel->folFilenameText->setStringValue(many);
    panel->controlTextDidChange(*panel->folFilenameText);
    EXPECT_EQ(ZRUtf8Length(panel->folFilenameText->stringValue()), 255u);

    {
        // No criterion; then a folder search without a folder, which Cancel still closes.
        pf::testing::ModalScript script;
        script.answer(alertText("IDGM_SPECIFY_SEARCH_CONDITION"), pf::kModalResponseStop);
        panel->folFilenameText->setStringValue("");
        panel->colorMarkButtons[0]->performClick();
        panel->searchButton->performClick();
        EXPECT_FALSE(panel->isDoneSearch());
        script.answer(alertText("IDGM_SPECIFY_SEARCH_PATH"), pf::kModalResponseStop);
        panel->folFilenameText->setStringValue("*.jpg");
        panel->folFindFromMatrix->selectCellWithTag(ZRSearchPanelController::kFolderCell);
        panel->doSelectSearchIn(panel->folFindFromMatrix.get());
        panel->folFindFromText->setStringValue("");
        panel->cancelButton->performClick();
        EXPECT_EQ(script.remaining(), 0u);
        for (const auto& p : script.problems()) ADD_FAILURE() << p;
    }

    // Stored criteria come back in the next panel, read from the settings file.
    panel->folFindFromText->setStringValue(folder_);
    panel->snsUploadFlagButton->performClick();
    panel->colorMarkButtons[2]->performClick();
    ASSERT_TRUE(panel->getDataFromPanelAndWriteThemToDictionary(true));
    panel->writeSearchDictionaryToDefaults();
    const pf::Dictionary stored = panel->searchDictionary();
    EXPECT_TRUE(stored.count(K::dateFrom) && stored.count(K::dateTo)) << "dates are stored without a date criterion";
    EXPECT_TRUE(stored.count(K::kindExtensions) && stored.at(K::kindExtensions).arrayValue().size() > 10);
    EXPECT_EQ(stored.count(K::fileKindArrayOrig), 0u);
    panel.reset();
    // The settings file as the next start reads it.
    pf::UserDefaults again("browsetest", settingsFile());
    auto next = ZRSearchPanelController::searchPanelControllerWithThumbView_thumbSize_searchInDirectoryPath(
        w.firstThumbnailView(), pf::Size(120, 120), "", again);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->folFilenameText->stringValue(), "*.jpg");
    EXPECT_EQ(next->folFindFromMatrix->selectedTag(), ZRSearchPanelController::kFolderCell);
    EXPECT_EQ(next->folFindFromText->stringValue(), folder_);
    EXPECT_EQ(next->snsUploadFlagButton->state(), pf::OnState);
    EXPECT_EQ(next->colorMarkSelectionFlagWithButtons(), C::kMark2);
}

// The search dialog's checks as a table: each fault gives its alert and writes nothing;
// valid criteria replace the caller's dictionary.
TEST_F(SearchFiles, TheSearchDialogChecksItsEntriesInOrder) {
    using W = ZRSearchWindowController;
    struct Case {
        const char* name;
        const char* page;
        std::function<void(W&)> set;
        const char* alert; // nullptr: valid
    };
    auto onBox = [](const std::shared_ptr<pf::Button>& b) { b->setState(pf::OnState); };
    const Case cases[] = {
        {"calendar, nothing on", "calendar", [](W&) {}, "IDGM_SPECIFY_SEARCH_CONDITION"},
        {"calendar, kinds on, none chosen", "calendar", [&](W& w) { onBox(w.calFileKindCheck); }, "IDGM_ZR5_ERR_SPECIFY_KIND_OF_FILE"},
        {"calendar, keywords on, all none", "calendar", [&](W& w) { onBox(w.calKeywordCheck); }, "IDGM_ZR5_ERR_SPECIFY_KEYWORD"},
        {"calendar, empty comment", "calendar", [&](W& w) { onBox(w.calCommentCheck); }, "IDGM_SPECIFY_SEARCH_COMMENT"},
        {"calendar, a date span", "calendar", [&](W& w) { onBox(w.calDateCheck); }, nullptr},
        {"folder, empty file name", "folder", [&](W& w) { onBox(w.folFilenameCheck); }, "IDGM_SPECIFY_SEARCH_FILENAME"},
        {"folder, empty comment", "folder", [&](W& w) { onBox(w.folCommentCheck); }, "IDGM_SPECIFY_SEARCH_COMMENT"},
        {"folder, kinds on, none chosen", "folder", [&](W& w) { onBox(w.folFileKindCheck); }, "IDGM_ZR5_ERR_SPECIFY_KIND_OF_FILE"},
        {"folder, in a folder not given", "folder",
         [&](W& w) {
             onBox(w.folFilenameCheck);
             w.folFilenameText->setStringValue("IMG*");
             w.folFindFromMatrix->selectCellWithTag(W::kFromFolderCell);
         },
         "IDGM_SPECIFY_SEARCH_PATH"},
        {"folder, a folder but nothing on", "folder",
         [&](W& w) {
             w.folFindFromMatrix->selectCellWithTag(W::kFromFolderCell);
             w.folFindFromText->setStringValue("/tmp");
         },
         "IDGM_SPECIFY_SEARCH_CONDITION"},
        {"folder, a name", "folder",
         [&](W& w) {
             onBox(w.folFilenameCheck);
             w.folFilenameText->setStringValue("IMG*");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = std::make_shared<W>();
        ASSERT_TRUE(w->window());
        w->setDataFromDictionaryToDialog();
        w->tabView->selectTabViewItemWithIdentifier(pf::Value(c.page));
        c.set(*w);
        pf::testing::ModalScript script;
        if (c.alert) script.answer(alertText(c.alert), pf::kModalResponseStop);
        const bool ok = w->getDataFromDialogAndWriteThemToDictionary(true);
        EXPECT_EQ(ok, c.alert == nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        for (const auto& p : script.problems()) ADD_FAILURE() << p;
    }

    // Opening with filled criteria still shows every criterion off; keywords stay off.
    auto w = std::make_shared<W>();
    ASSERT_TRUE(w->window());
    w->setDataFromDictionaryToDialog();
    w->folFilenameCheck->setState(pf::OnState);
    w->setDataFromDictionaryToDialog();
    for (const auto& b : {w->calFileKindCheck, w->calCommentCheck, w->calDateCheck, w->folFilenameCheck, w->folDateCheck,
                          w->folCommentCheck, w->folFileKindCheck})
        EXPECT_EQ(b->state(), pf::OffState);
    EXPECT_FALSE(w->folFilenameText->isEnabled());
    EXPECT_FALSE(w->calKeywordCheck->isEnabled());
    EXPECT_EQ(w->folFindFromMatrix->selectedTag(), W::kFromTopCell);
    EXPECT_FALSE(w->folFindFromText->isEnabled());
}

// Typed times: clamped parts without leading zeros, anything else goes back.
TEST(SearchDialog, TypedTimesAreClampedOrTakenBack) {
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1:2:3", "1:2:3"}, {"25:61:99", "23:59:59"}, {"07:05:00", "7:5:0"}, {"12:30", std::nullopt},
        {":10:10", std::nullopt}, {"", std::nullopt}, {"1200", std::nullopt}, {"9::", "9:0:0"},
    };
    for (const auto& [typed, kept] : cases) EXPECT_EQ(ZRSearchWindowController::acceptedTimeText(typed), kept) << typed;
    EXPECT_EQ(ZRSearchWindowController::convertStringFromCalendar(std::nullopt), "00:00:00");
}

// Go > Search with Options in the window: the dialog's folder-page criteria run the
// engine on the folder and the hits show as the last search.
TEST_F(SearchFiles, SearchWithOptionsRunsTheEngineAndShowsTheResult) {
    addFile("harbour_1.jpg");
    addFile("harbour_2.jpg");
    addFile("market.jpg");
    auto& w = open(3);
    pf::MenuItem item("x", "doPluginToolButton:");
    item.setTag(32);
    ASSERT_TRUE(w.validateMenuItem(item).value_or(false));

    pf::testing::ModalScript script;
    script.answer(ZRSearchWindowController::kWindowIdentifier, 0, [&](pf::ModalWindow& modal) {
        auto* window = dynamic_cast<pf::Window*>(&modal);
        ASSERT_NE(window, nullptr);
        auto find = [&](long tag) { return window->contentView()->viewWithTag(tag); };
        auto* nameBox = dynamic_cast<pf::Button*>(find(ZRSearchWindowController::kFolFileNameCheck));
        ASSERT_NE(nameBox, nullptr);
        nameBox->performClick();
        auto* name = dynamic_cast<pf::TextField*>(find(ZRSearchWindowController::kFileNameField));
        ASSERT_TRUE(name && name->isEnabled());
        name->setStringValue("harbour*");
        auto* where = dynamic_cast<pf::Matrix*>(find(ZRSearchWindowController::kFindFromMatrix));
        ASSERT_NE(where, nullptr);
        where->selectCellWithTag(ZRSearchWindowController::kFromFolderCell);
        where->sendAction();
        auto* folder = dynamic_cast<pf::TextField*>(find(ZRSearchWindowController::kFolderField));
        ASSERT_TRUE(folder && folder->isEnabled());
        folder->setStringValue(folder_);
        auto* ok = dynamic_cast<pf::Button*>(find(ZRSearchWindowController::kOKButton));
        ASSERT_NE(ok, nullptr);
        ok->performClick();
    });
    script.answer(alertText("IDGM_FIND_FINISHED"), pf::kModalResponseStop);
    w.doPluginToolButton_tag(nullptr, 32);
    for (const auto& p : script.problems()) ADD_FAILURE() << p;
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_EQ(names(ZRDBVirtualFolder::lastSearchResult()->allPaths()), (std::set<std::string>{"harbour_1.jpg", "harbour_2.jpg"}));
    EXPECT_EQ(w.sourceListArea()->virtualFolderView()->selectedVirtualFolderKind(), 1);
    ASSERT_TRUE(browsetest::spinUntil([&] { return shown({"harbour_1.jpg", "harbour_2.jpg"}); }));

    // Cancel runs nothing.
    pf::testing::ModalScript cancel;
    cancel.answer(ZRSearchWindowController::kWindowIdentifier, 0);
    w.doPluginToolButton_tag(nullptr, 32);
    EXPECT_TRUE(cancel.isFullyConsumed());
    for (const auto& p : cancel.problems()) ADD_FAILURE() << p;
}

// The panel's file types: the button follows its check box; the dialog's checked types
// decide the extensions searched and come back in the next panel; OK with none checked
// says so and keeps the dialog open.
TEST_F(SearchFiles, TheFileTypeDialogChoosesTheTypesSearchedFor) {
    addFile("shot_1.jpg");
    std::filesystem::copy_file(path("shot_1.jpg"), path("shot_2.tif"));
    auto& w = open(2);
    w.doPluginToolButton_tag(nullptr, 30);
    ZRSearchPanelController* panel = w.searchController();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->fileTypeButton->isEnabled());
    panel->calFileKindCheck->performClick();
    EXPECT_TRUE(panel->fileTypeButton->isEnabled());

    const std::string dialog = ZRSelectFileTypeDialogController::kWindowIdentifier;
    auto press = [](pf::ModalWindow& modal, long tag) {
        auto* window = dynamic_cast<pf::Window*>(&modal);
        ASSERT_NE(window, nullptr);
        auto* b = dynamic_cast<pf::Button*>(window->contentView()->viewWithTag(tag));
        ASSERT_NE(b, nullptr) << tag;
        b->performClick();
    };
    {
        // Nothing checked: the alert, and the dialog stays until Cancel.
        pf::testing::ModalScript script;
        script.answer(dialog, 0, [&](pf::ModalWindow& m) {
            pf::testing::ModalScript inner;
            inner.answer(alertText("IDGM_ZR5_ERR_SPECIFY_KIND_OF_FILE"), pf::kModalResponseStop);
            press(m, ZRSelectFileTypeDialogController::kOKButton);
            EXPECT_TRUE(inner.isFullyConsumed());
            press(m, ZRSelectFileTypeDialogController::kCancelButton);
        });
        panel->fileTypeButton->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(panel->chosenFileTypes().empty());
    }
    {
        // TIFF (the second picture type) only.
        pf::testing::ModalScript script;
        script.answer(dialog, 0, [&](pf::ModalWindow& m) {
            press(m, ZRSelectFileTypeDialogController::kFirstTypeTag + 1);
            press(m, ZRSelectFileTypeDialogController::kOKButton);
        });
        panel->fileTypeButton->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
        ASSERT_EQ(panel->chosenFileTypes().size(), 1u);
    }
    panel->folFilenameText->setStringValue("shot*");
    pf::testing::ModalScript script;
    script.answer(alertText("IDGM_FIND_FINISHED"), pf::kModalResponseStop);
    panel->searchButton->performClick();
    for (const auto& p : script.problems()) ADD_FAILURE() << p;
    EXPECT_EQ(names(ZRDBVirtualFolder::lastSearchResult()->allPaths()), (std::set<std::string>{"shot_2.tif"}));
    const pf::Dictionary& stored = panel->searchDictionary();
    ASSERT_TRUE(stored.count(K::kindExtensions));
    EXPECT_EQ(stored.at(K::kindExtensions).arrayValue(), (pf::Array{pf::Value("tif"), pf::Value("tiff")}));
    EXPECT_TRUE(stored.count(K::fileKindArrayOrig));
    panel->cancelButton->performClick();

    // The next panel opens with the chosen type checked in the dialog.
    w.doPluginToolButton_tag(nullptr, 30);
    panel = w.searchController();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->chosenFileTypes().size(), 1u);
    pf::testing::ModalScript again;
    bool tiffChecked = false, jpegChecked = true;
    again.answer(dialog, 0, [&](pf::ModalWindow& m) {
        auto* window = dynamic_cast<pf::Window*>(&m);
        auto state = [&](long tag) {
            auto* b = dynamic_cast<pf::Button*>(window->contentView()->viewWithTag(tag));
            return b && b->state() == pf::OnState;
        };
        jpegChecked = state(ZRSelectFileTypeDialogController::kFirstTypeTag);
        tiffChecked = state(ZRSelectFileTypeDialogController::kFirstTypeTag + 1);
        press(m, ZRSelectFileTypeDialogController::kCancelButton);
    });
    panel->fileTypeButton->performClick();
    EXPECT_TRUE(tiffChecked);
    EXPECT_FALSE(jpegChecked);
    panel->cancelButton->performClick();
}
