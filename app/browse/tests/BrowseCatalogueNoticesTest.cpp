// Files that leave the catalogue through the program's delegate leave the views that
// list them (the last import, the favourites, the library's photos) and no other; a
// burst of develop failures is told in one alert.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/shell/ZRAppController.h"
#include "platform/testing/ModalScript.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/rawdevcontrol/KVFilterImage.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <thread>

using namespace librarytest;
using browsetest::spinUntil;

namespace {

class BrowseCatalogueNotices : public LibraryPages {
protected:
    void SetUp() override {
        LibraryPages::SetUp();
        // A fatal failure in the base SetUp only returns from that call, so it has to be asked for
        // here before building on a half-made fixture.
        if (HasFatalFailure()) return;
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) addFile(n);
        app_ = std::make_unique<ZRAppController>(defaults());
    }
    void TearDown() override {
        // The controller was built on the fixture's defaults, so it goes before the base class
        // tears down.
        app_.reset();
        LibraryPages::TearDown();
    }
    // Puts the names back into both folders, adding only those absent, so a case can follow one
    // that removed b.jpg. The ASSERT leaves only this helper; callers have to check for a fatal
    // failure themselves.
    void keepInFolders(const std::vector<std::string>& names) {
        for (const auto& folder : {ZRDBVirtualFolder::lastImport(), ZRDBVirtualFolder::favorite()})
            for (const auto& n : names) {
                if (!folder->containsPath(path(n))) folder->addPath(path(n));
                ASSERT_TRUE(folder->containsPath(path(n))) << folder->name() << " " << n;
            }
    }
    // The window on its folder, then the tab and row chosen (row 0: the folder as opened).
    ZRBrowsWindowController& showRow(long tab, long row) {
        if (window_) window_->close();
        auto& w = open(3);
        // Row 0 means no selection at all, so the tab is not switched either. Any other value is
        // used as an item tag, not as a position in the list.
        if (row) {
            w.setSourceListSelectedTab(tab);
            list().setSelectedItemTag(row);
        }
        // All three files must be showing before a removal means anything. It is an EXPECT because
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(spinUntil([&] { return shown({"a.jpg", "b.jpg", "c.jpg"}); })) << tab << "/" << row;
        return w;
    }
    // About 100 ms of run loop, for places where the expected result may be that nothing changes
    // and there is no condition to wait for.
    static void settle() {
        for (int i = 0; i < 5; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    }
    static std::string alertOf(const char* id) { return "alert:" + ZRAlertDialogController::localized(id); }

    std::unique_ptr<ZRAppController> app_;
};

} // namespace

TEST_F(BrowseCatalogueNotices, AFileForgottenByTheDelegateLeavesOnlyTheViewsThatListIt) {
    const struct {
        const char* what;
        long tab, row;
        std::vector<std::string> left;
    } cases[] = {
        {"the folder itself keeps the file it holds", 1, 0, {"a.jpg", "b.jpg", "c.jpg"}},
        {"the last import of the folder tab", 1, kTevSourceListTagLastImport, {"a.jpg", "c.jpg"}},
        {"the favourites", 1, kTevSourceListTagFavorite, {"a.jpg", "c.jpg"}},
        {"the library's photos", 2, kTevSourceListTagPhotos, {"a.jpg", "c.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(keepInFolders({"a.jpg", "b.jpg", "c.jpg"}));
        showRow(c.tab, c.row);
        // Only the catalogue's knowledge of b.jpg is dropped. The first case still expects all
        // three names, as the folder lists what is on disk.
        app_->removeAllInfoOfFile(path("b.jpg"));
        settle();
        EXPECT_EQ(shownNames(), c.left);
    }
}

TEST_F(BrowseCatalogueNotices, ABurstOfDevelopFailuresIsToldInOneAlert) {
    open(3);
    const struct {
        const char* what;
        int posts;
        bool fromWorker;
    } bursts[] = {{"ten on the main thread", 10, false}, {"ten from a worker", 10, true}, {"one after the alert", 1, false}};
    for (const auto& b : bursts) {
        SCOPED_TRACE(b.what);
        // A new script for each burst, so the count of answered windows starts at zero.
        pf::testing::ModalScript script;
        script.answer(alertOf("IDGM_ZR5_DEVELOP_FAILED"), pf::AlertFirstButtonReturn);
        auto post = [n = b.posts] {
            for (int i = 0; i < n; ++i)
                pf::NotificationCenter::defaultCenter().postNotificationName_object(KVFilterImage::kFailedNotification, nullptr);
        };
        // Joining at once means all ten notices are posted before the main thread turns its run
        // loop.
        if (b.fromWorker) std::thread(post).join();
        else post();
        EXPECT_TRUE(spinUntil([&] { return script.isFullyConsumed(); }, 10));
        // Gives a second alert time to appear before the count is checked; the last burst shows
        // that a new failure is still told once an earlier alert has been answered.
        settle();
        EXPECT_EQ(script.answeredWindows().size(), 1u);
        EXPECT_TRUE(script.problems().empty()) << (script.problems().empty() ? "" : script.problems().front());
    }
}
