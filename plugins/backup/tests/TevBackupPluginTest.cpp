// The backup function as the application loads it: found by type in the plug-ins
// folder, its album table filled from a catalogue on disk, the ticked folders and
// albums copied on the shared queue with a report.
#include "platform/FileContents.h"
#include "app/shell/ZRPluginModel.h"
#include "libraries/albumtable/ZRTableController.h"
#include "platform/RunLoop.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/testing/TestChild.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/plugin/ZRPlugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Fills the picture with a gradient whose values wrap at 256. A different shade gives different
// pixels, so files mixed up by the backup do not compare equal.
bool writeJPEG(const std::string& path, int w, int h, unsigned char shade)
{
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp)
        return false;
    // Three samples of 8 bits for each pixel, so a row has w * 3 bytes to fill.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            bmp->row(y)[x] = std::uint8_t(shade + x + y);
    FileSave saver;
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

template <class I> TevDB4Ref<I> create(TevDB4IID iid)
{
    TevDB4Ref<I> r;
    // EXPECT records a failure and goes on, since a function that returns a value cannot use
    // ASSERT.
    EXPECT_EQ(TevDB4_CreateInstance(iid, r.put()), kTevDB4_OK);
    return r;
}

// Rows of a table found in a view tree by its column identifier.

class BackupFunction : public ::testing::Test {
protected:
    // Builds a small catalogue and picture folder under a root of its own. A failed ASSERT here
    // keeps the test body from running, but TearDown() still runs.
    void SetUp() override
    {
        std::string t = (fs::temp_directory_path() / "tevbackupfn-XXXXXX").string();
        root_ = ::mkdtemp(t.data());
        // The tests find buttons by their visible titles and compare report texts, so the strings
        // have to be loaded before a view is built.
        ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
        // The library has to be initialized before create() asks it for the managers below.
        ASSERT_TRUE(TevDatabase::initializeLibrary((root_ / "catalogue").string()).ok());
        fs::create_directories(root_ / "pictures/Trip/day 2");
        fs::create_directories(root_ / "backup");
        ASSERT_TRUE(writeJPEG((root_ / "pictures/Trip/IMG_0001.JPG").string(), 320, 240, 10));
        ASSERT_TRUE(writeJPEG((root_ / "pictures/Trip/day 2/IMG_0002.JPG").string(), 200, 300, 40));
        ASSERT_TRUE(writeJPEG((root_ / "pictures/Other.JPG").string(), 160, 120, 90));
        files_ = create<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        albums_ = create<ITevDB4AlbumDBMgr>(IID_ITevDB4AlbumDBMgr);
        // The album comes first, because the file records need its id.
        const auto summer = addAlbum("Summer");
        const auto empty = addAlbum("Empty");
        (void)empty;
        // This picture also lies in the Trip folder, so a run with both the folder and the album
        // copies it twice.
        addFile(root_ / "pictures/Trip/IMG_0001.JPG", summer);
        addFile(root_ / "pictures/Other.JPG", summer);
        // The records are committed before a test loads the plug-in, which fills its album table
        // from this catalogue.
        ASSERT_EQ(files_->Commit(kTevDB4CommitAll), kTevDB4_OK);
    }
    void TearDown() override
    {
        // Both managers are let go before the library they came from is released, and the
        // catalogue's files are deleted last.
        files_.reset();
        albums_.reset();
        TevDatabase::releaseLibrary();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::uint64_t addAlbum(const std::string& name)
    {
        auto rec = create<ITevDB4AlbumDBRecord>(IID_ITevDB4AlbumDBRecord);
        rec->SetName(name);
        // Stays 0 if the record could not be added; the EXPECT then marks the test as failed.
        std::uint64_t id = 0;
        EXPECT_EQ(albums_->AddAlbumRecord(rec.get(), &id), kTevDB4_OK);
        return id;
    }
    void addFile(const fs::path& path, std::uint64_t album)
    {
        auto rec = create<ITevDB4FileDBRecord>(IID_ITevDB4FileDBRecord);
        rec->SetFilePath(path.string());
        rec->SetFileName(path.filename().string());
        rec->SetAlbumID(album);
        std::uint64_t id = 0;
        EXPECT_EQ(files_->InsertFileRecord(rec.get(), &id), kTevDB4_OK);
    }
    // Null when the plug-ins folder holds no bundle of the backup type; callers check this before
    // they create a plug-in.
    static ZRPluginClass* backupClass(ZRPluginModel& model)
    {
        auto bundle = model.getPluginBundleByType(ZRPluginTypeBackup);
        return bundle ? ZRPluginModel::pluginClassOfBundle(*bundle) : nullptr;
    }

    fs::path root_;
    TevDB4Ref<ITevDB4FileDBMgr> files_;
    TevDB4Ref<ITevDB4AlbumDBMgr> albums_;
};

// The first view of type T in a view tree that passes the test.
template <class T> T* findView(pf::View* v, const std::function<bool(T&)>& test)
{
    // Depth first: the view itself is tried, then each subview with everything below it. The view
    // passed in must not be null. The result belongs to the tree and is valid only as long as the
    // tree is.
    if (auto* t = dynamic_cast<T*>(v); t && test(*t))
        return t;
    for (const auto& s : v->subviews())
        if (auto* t = findView<T>(s.get(), test))
            return t;
    return nullptr;
}

pf::Button* buttonTitled(pf::View* v, const std::string& title)
{
    // The title must match exactly, including the ellipsis character in "Choose…".
    return findView<pf::Button>(v, [&](pf::Button& b) { return b.title() == title; });
}

pf::TextView* reportViewIn(pf::View* v)
{
    // Takes the first text view of the tree, so it depends on the report coming before any other
    // text view.
    return findView<pf::TextView>(v, [](pf::TextView&) { return true; });
}

pf::TableView* tableWithColumn(pf::View* v, const std::string& id)
{
    // A negative index means that the table has no such column. The album table is known by
    // "name", the folder list by "path".
    return findView<pf::TableView>(v, [&](pf::TableView& t) { return t.columnWithIdentifier(id) >= 0; });
}

} // namespace

TEST_F(BackupFunction, LoadsFromThePlugInsFolderAsType37InTheBrowseLayout)
{
    ZRPluginModel model(LUMIO_PLUGINS_DIR);
    ZRPluginClass* cls = backupClass(model);
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->getPluginInfo().pluginType, 37);
    EXPECT_EQ(cls->getPluginInfo().pluginForm, ZRPluginFormInBrowseLayout1);
    EXPECT_FALSE(cls->checkPluginNeedsInternet());
    auto plugin = cls->createPlugin();
    ASSERT_NE(plugin, nullptr);
    // No path and no parent object: the plug-in has to build its view without a host around it.
    auto view = plugin->initPluginWithFrame_andPath_parentObj(pf::Rect(0, 0, 900, 640), std::nullopt, nullptr);
    ASSERT_NE(view, nullptr);
    // The album table lists the catalogue's albums with their counts.
    pf::TableView* albums = tableWithColumn(view.get(), "name");
    ASSERT_NE(albums, nullptr);
    auto* controller = dynamic_cast<ZRTableController*>(albums->dataSource());
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->getRowCount(), 2);
    std::vector<std::string> names;
    for (long r = 0; r < controller->getRowCount(); ++r)
        names.push_back(controller->getAlbumNameAtIndex(std::int32_t(r)));
    // Sorted, so that the test does not depend on the order of the rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Empty", "Summer"}));
    for (long r = 0; r < controller->getRowCount(); ++r)
        if (controller->getAlbumNameAtIndex(std::int32_t(r)) == "Summer") {
            EXPECT_EQ(controller->getAlbumsArrayAtAlbumName(std::int32_t(r)).size(), 2u);
            EXPECT_NE(controller->getMakeAlbumIconImage(std::int32_t(r)), nullptr);
        }
    // Ticked folders show in their own list; a new set replaces the old one.
    pf::TableView* folders = tableWithColumn(view.get(), "path");
    ASSERT_NE(folders, nullptr);
    plugin->addObjectPath_sender({(root_ / "pictures").string()}, nullptr);
    // The same folder twice, after a different one: the single row expected below shows both that
    // the earlier set is gone and that duplicates are merged.
    plugin->addObjectPath_sender({(root_ / "pictures/Trip").string(), (root_ / "pictures/Trip").string()}, nullptr);
    ASSERT_EQ(folders->numberOfRows(), 1);
    EXPECT_EQ(folders->dataSource()->tableView_objectValueForTableColumn_row(*folders, nullptr, 0).stringValue(),
              (root_ / "pictures/Trip").string());
    // An empty set clears the list.
    plugin->setObjectPath_sender({}, nullptr);
    EXPECT_EQ(folders->numberOfRows(), 0);
    // The last call on the plug-in, made while its view still exists; the view is declared later
    // and is therefore destroyed first.
    plugin->retirePlugin();
}

TEST_F(BackupFunction, BacksUpTickedFoldersAndAlbumsAndReports)
{
    ZRPluginModel model(LUMIO_PLUGINS_DIR);
    ZRPluginClass* cls = backupClass(model);
    ASSERT_NE(cls, nullptr);
    auto plugin = cls->createPlugin();
    auto view = plugin->initPluginWithFrame_andPath_parentObj(pf::Rect(0, 0, 900, 640), std::nullopt, nullptr);
    auto* controller = dynamic_cast<ZRTableController*>(tableWithColumn(view.get(), "name")->dataSource());
    ASSERT_NE(controller, nullptr);

    // Without a destination the start button stays off.
    plugin->addObjectPath_sender({(root_ / "pictures/Trip").string()}, nullptr);
    pf::Button* start = buttonTitled(view.get(), "Back Up");
    ASSERT_NE(start, nullptr);
    // A ticked folder alone is not enough; the same button is checked again once a destination is
    // chosen.
    EXPECT_FALSE(start->isEnabled());

    // The destination through the folder chooser.
    {
        pf::testing::ModalScript script;
        // The answer has to be in place before the click, because the click opens the modal panel
        // and nobody is there to close it.
        script.answer("openPanel", pf::kModalResponseStop,
                      [&](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({(root_ / "backup").string()}); });
        pf::Button* choose = buttonTitled(view.get(), "Choose…");
        ASSERT_NE(choose, nullptr);
        choose->performClick();
        // Proves that the panel was really opened; an unused answer would otherwise go unnoticed.
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    // Leave the empty album out.
    for (long r = 0; r < controller->getRowCount(); ++r)
        if (controller->getAlbumNameAtIndex(std::int32_t(r)) == "Empty") {
            // The loop asks for the row count on each turn, so it stays in range after the
            // deletion: with "Empty" in row 0, one row is left and r = 1 ends the loop.
            controller->_tableViewObj->selectRowIndexes_byExtendingSelection({r}, false);
            controller->deleteSelectedRow();
        }
    ASSERT_EQ(controller->getRowCount(), 1);

    EXPECT_TRUE(start->isEnabled());
    start->performClick();
    pf::TextView* report = reportViewIn(view.get());
    ASSERT_NE(report, nullptr);
    const std::string running = ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_BACKUP_RUNNING");
    // The wait ends at the first text that differs from the running message, so the click must
    // already have put that message there. The copying happens on the queue, and its results reach
    // the view only while the main loop is served.
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] {
        pf::Application::processEvents();
        return report->string() != running;
    }, 120));
    // Two files from Trip and two from the Summer album. IMG_0001.JPG belongs to both and counts
    // twice.
    EXPECT_EQ(report->string(), "Copied and verified: 4 files\nSkipped: 0\nFailed: 0\n");
    // Asked after the run has ended, the plug-in agrees to be closed.
    EXPECT_EQ(plugin->pluginWillFinish(), std::optional<bool>(true));
    // The progress bar went the whole way, one step a file.
    auto* bar = findView<pf::ProgressIndicator>(view.get(), [](pf::ProgressIndicator&) { return true; });
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->maxValue(), 4);
    EXPECT_EQ(bar->doubleValue(), 4);
    const fs::path dst = root_ / "backup";
    const struct {
        const char* copy;
        const char* original;
    } copies[] = {{"Trip/IMG_0001.JPG", "pictures/Trip/IMG_0001.JPG"},
                  {"Trip/day 2/IMG_0002.JPG", "pictures/Trip/day 2/IMG_0002.JPG"},
                  {"Summer/Other.JPG", "pictures/Other.JPG"},
                  {"Summer/IMG_0001.JPG", "pictures/Trip/IMG_0001.JPG"}};
    for (const auto& c : copies) {
        const std::string copy = pf::testing::readFileBytes((dst / c.copy).string());
        // Without this check, two empty results would compare as equal below.
        EXPECT_FALSE(copy.empty()) << c.copy;
        // Compared inside EXPECT_TRUE, so a failure prints the file's name and not the bytes of
        // two pictures.
        EXPECT_TRUE(copy == pf::testing::readFileBytes((root_ / c.original).string())) << c.copy;
    }
    // The album taken out of the table must not leave even an empty folder.
    EXPECT_FALSE(fs::exists(dst / "Empty"));
    plugin->retirePlugin();
}

// The whole run on a destination that takes at most 64 KiB a file, as a nearly full
// disk does; the report goes to the file named by TEVBACKUP_REPORT.
class BackupFunctionChild : public BackupFunction {};

TEST_F(BackupFunctionChild, RunsOnAFullDisk)
{
    const char* out = std::getenv("TEVBACKUP_REPORT");
    ASSERT_NE(out, nullptr);
    std::ofstream reportFile(out);
    // 200000 bytes of noise, well above the limit of 65536 set below, so this file cannot be
    // copied whole.
    std::string big(200000, '\0');
    std::mt19937 gen(5);
    for (auto& c : big)
        c = char(gen());
    std::ofstream(root_ / "pictures/Trip/b.bin", std::ios::binary) << big;
    ZRPluginModel model(LUMIO_PLUGINS_DIR);
    ZRPluginClass* cls = backupClass(model);
    ASSERT_NE(cls, nullptr);
    auto plugin = cls->createPlugin();
    auto view = plugin->initPluginWithFrame_andPath_parentObj(pf::Rect(0, 0, 900, 640), std::nullopt, nullptr);
    plugin->addObjectPath_sender({(root_ / "pictures/Trip").string()}, nullptr);
    pf::testing::ModalScript script;
    script.answer("openPanel", pf::kModalResponseStop,
                  [&](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({(root_ / "backup").string()}); });
    buttonTitled(view.get(), "Choose…")->performClick();
    // The alert for the full destination comes up while the main loop runs below, so its answer is
    // queued before the start.
    script.answer("alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_BACKUP_DESTINATION_FULL"), 1);
    ::signal(SIGXFSZ, SIG_IGN);
    // Set only now, because b.bin is itself larger than the limit and could not have been written
    // under it. It holds for the rest of the process, so the test needs a child of its own.
    struct rlimit lim{64 * 1024, 64 * 1024};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &lim), 0);
    buttonTitled(view.get(), "Back Up")->performClick();
    pf::TextView* report = reportViewIn(view.get());
    const std::string running = ZRLocalize::getLocalizeObject()->getLocalizedString("IDGZ_BACKUP_RUNNING");
    ASSERT_TRUE(pf::testing::runMainLoopUntil([&] {
        pf::Application::processEvents();
        return report->string() != running;
    }, 120));
    // Both the folder panel and the alert have to have appeared.
    EXPECT_TRUE(script.isFullyConsumed());
    EXPECT_TRUE(script.problems().empty());
    // The parent test checks this text; the exit status alone would not show what the user was
    // told.
    reportFile << report->string();
    // What was copied is whole; nothing half-written is left behind.
    EXPECT_TRUE(pf::testing::readFileBytes((root_ / "backup/Trip/IMG_0001.JPG").string()) ==
                pf::testing::readFileBytes((root_ / "pictures/Trip/IMG_0001.JPG").string()));
    // The failed file must not appear under its final name, and the loop below looks for leftovers
    // under temporary names.
    EXPECT_FALSE(fs::exists(root_ / "backup/Trip/b.bin"));
    for (auto& e : fs::recursive_directory_iterator(root_ / "backup"))
        EXPECT_FALSE(pf::isTemporaryFileName(e.path().filename().string())) << e.path();
    EXPECT_TRUE(pf::testing::readFileBytes((root_ / "pictures/Trip/b.bin").string()) == big);
    plugin->retirePlugin();
}

TEST_F(BackupFunction, AFullDiskIsReportedAndLosesNothing)
{
    const std::string reportPath = (root_ / "report.txt").string();
    // The child runs the fixture again with a root folder of its own; only the report path is
    // shared with it.
    ASSERT_EQ(runTestChild("BackupFunctionChild.RunsOnAFullDisk", {{"TEVBACKUP_REPORT", reportPath}}), 0);
    const std::string report = pf::testing::readFileBytes(reportPath);
    // The child's own folder is gone; its paths end the same way.
    EXPECT_EQ(report.substr(0, report.find("    ")), "Copied and verified: 1 files\nSkipped: 0\nFailed: 1\n");
    EXPECT_NE(report.find("/pictures/Trip/b.bin: The destination is full\n"), std::string::npos) << report;
    // Three files of Trip and two of the album make 5. One is copied, b.bin fails, and 5 - 1 - 1 =
    // 3 are left.
    EXPECT_NE(report.find("The destination is full: 3 files were not copied.\n"), std::string::npos) << report;
}
