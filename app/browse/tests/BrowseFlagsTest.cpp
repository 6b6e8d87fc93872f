// Favourite and upload flags from the browse window's commands on a real catalogue:
// records, the favourite folder and the thumbnails change together, only the
// favourites view lets cleared files go, and the upload flag leaves the files'
// metadata (read back with exiftool).
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "app/navigation/TevSourceList.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "platform/ui/MenuItem.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

#include <fstream>

using namespace librarytest;
using browsetest::spinUntil;

namespace {

// Runs the favourite command (2227) and the upload flag command (2228) on a selection and checks
// that the places holding a flag agree: the record, the favourite folder, the thumbnail and, for
// uploads, the file's metadata. SetUp fills the catalogue before a test opens the window on it.
// Records are read back through a newly made manager by the ID kept for each name, while
// thumbnails are found by file name, with "group" standing for the group. The upload test writes
// the flag into the files as well, before it opens the window.
class BrowseFlags : public LibraryPages {
protected:
    // The group is inserted and committed first, because g1 and g2 are added with its ID. The
    // other three start with the upload flag in their records, and nothing here is a favourite
    // yet.
    void SetUp() override {
        LibraryPages::SetUp();
        if (HasFatalFailure()) return;
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto group = make<ITevDB4FileGroupRecord>(IID_ITevDB4FileGroupRecord);
        group->SetGroupType(0x01000000);
        ASSERT_EQ(files->InsertGroupRecord(group.get(), &groupID_), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) addFile(n, {.uploadFlag = true});
        for (const char* n : {"g1.jpg", "g2.jpg"}) addFile(n, {.group = groupID_});
    }
    // A record that cannot be read also gives false, so only an expected true proves that the
    // record is there.
    bool favoriteInRecord(const std::string& n) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        bool f = false;
        if (files->GetFileRecordByID(ids_[n], rec.put()) == kTevDB4_OK && rec) rec->GetFavorite(&f);
        return f;
    }
    bool uploadInRecord(const std::string& n) {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileDBRecord> rec;
        bool f = false;
        if (files->GetFileRecordByID(ids_[n], rec.put()) == kTevDB4_OK && rec) rec->GetUploadFlag(&f);
        return f;
    }
    // A group is matched by the word "group" and its members are not searched, so g1.jpg is not
    // found through its group. The first match wins, by file name without the folder. Thumbnails
    // hidden by the filter are found too.
    TevKV3ThumbnailRef shownThumb(const std::string& n) {
        for (const auto& t : view().thumbnailsIgnoreFilter(true)) {
            if (t->kind() == kTevThumbKindGroup) {
                if (n == "group") return t;
                continue;
            }
            if (std::filesystem::path(t->fullPath()).filename() == n) return t;
        }
        return nullptr;
    }
    // A missing name is reported and ends only this helper, leaving the names before it selected.
    void select(const std::vector<std::string>& names) {
        view().unselectAll();
        for (const auto& n : names) {
            auto t = shownThumb(n);
            ASSERT_TRUE(t) << n;
            view().selectThumbnail_expandSelection_postNotification(t, true, false);
        }
    }
    bool enabled(ZRBrowseCommandTag tag) {
        pf::MenuItem item("x", "doPluginToolButton:");
        item.setTag(tag);
        return window_->validateMenuItem(item).value_or(false);
    }
    // The upload flag as exiftool reads it from the file (empty: none).
    static std::string uploadTag(const std::string& p) {
        // The error output is dropped, so a file that exiftool cannot read looks the same as one
        // without the flag.
        return pf::testing::commandOutput("exiftool -s3 -XMP:SNSUploadFlag '" + p + "' 2>/dev/null");
    }
    // The flag written by exiftool from an XMP packet of the program's namespace.
    void flagForUpload(const std::string& p) {
        const std::string packet = tempDir() + "/flag.xmp";
        // The stream is a temporary, so the packet is flushed and closed at the end of this
        // statement, before exiftool opens it.
        std::ofstream(packet) << "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                                 "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
                                 "rdf:about=\"\" xmlns:tevLumio=\""
                              << kZRLumioXmpNamespace
                              << "\"><tevLumio:SNSUploadFlag>1</tevLumio:SNSUploadFlag></rdf:Description></rdf:RDF></"
                                 "x:xmpmeta>";
        // The packet goes in as a whole block, since exiftool writes single tags only for
        // namespaces it has definitions for. Overwriting the original keeps a backup copy out of
        // the folder, and the echo turns the exit status into text that can be compared.
        ASSERT_EQ(pf::testing::commandOutput("exiftool -q -overwrite_original '-xmp<=" + packet + "' '" + p + "' && echo ok"), "ok");
        ASSERT_EQ(uploadTag(p), "1");
    }

    std::uint64_t groupID_ = 0;
};

} // namespace

TEST_F(BrowseFlags, ToggleFlagsEveryFileOfTheSelectionInRecordFolderAndThumbnails) {
    // Only b is a favourite at the start, which gives the first case its mixed selection.
    ASSERT_TRUE(ZRDBVirtualFolder::favorite()->addPath(path("b.jpg")));
    auto& w = open(5);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    // Waits for the group and for a single file, so that the cases do not start on a half filled
    // photos view.
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && shownThumb("group") && shownThumb("a.jpg"); }));
    struct Case {
        const char* what;
        std::vector<std::string> selected, files;
        bool becomes;
    } cases[] = {
        {"one of three is a favourite: all become favourites", {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}, true},
        {"all are: all are cleared", {"a.jpg", "b.jpg", "c.jpg"}, {"a.jpg", "b.jpg", "c.jpg"}, false},
        {"a group stands for its members", {"group"}, {"g1.jpg", "g2.jpg"}, true},
    };
    // The cases build on each other and must keep their order: the first turns a mixed selection
    // into three favourites, which is what the second needs in order to clear them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        select(c.selected);
        ASSERT_TRUE(enabled(2227));
        w.doPluginToolButton_tag(nullptr, 2227);
        for (const auto& n : c.files) {
            EXPECT_EQ(favoriteInRecord(n), c.becomes) << n;
            EXPECT_EQ(ZRDBVirtualFolder::favorite()->containsPath(path(n)), c.becomes) << n;
        }
        for (const auto& n : c.selected) EXPECT_TRUE(shownThumb(n)) << n << " left the photos view";
        auto g = shownThumb("group");
        for (const auto& m : g->memberThumbnails())
            if (std::find(c.files.begin(), c.files.end(), std::filesystem::path(m->fullPath()).filename()) != c.files.end()) {
                // Reached only in the group case, since the members g1 and g2 are not among the
                // files of the first two.
                EXPECT_EQ(m->isFavorite(), c.becomes);
            }
        for (const auto& n : c.selected)
            if (n != "group") {
                EXPECT_EQ(shownThumb(n)->isFavorite(), c.becomes) << n;
            }
    }
    view().unselectAll();
    EXPECT_FALSE(enabled(2227));
    EXPECT_FALSE(enabled(2228));
}

// In the favourites view clearing lets the files go, from the command and from the
// shell's notice; a notice that sets the flag changes nothing.
TEST_F(BrowseFlags, OnlyTheFavouritesViewDropsClearedFiles) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) ASSERT_TRUE(ZRDBVirtualFolder::favorite()->addPath(path(n)));
    auto& w = open(5);
    list().setSelectedItemTag(kTevSourceListTagFavorite);
    ASSERT_TRUE(spinUntil([&] { return shown({"a.jpg", "b.jpg", "c.jpg"}); }));
    // The folder entries were made directly, so the thumbnails are set to match. The command then
    // finds a favourite and clears it instead of setting it.
    for (const auto& n : {"a.jpg", "b.jpg", "c.jpg"}) shownThumb(n)->setFavorite(true);
    select({"a.jpg"});
    w.doPluginToolButton_tag(nullptr, 2227);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    EXPECT_FALSE(favoriteInRecord("a.jpg"));
    auto post = [&](bool isFavorite) {
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "kTevFavoriteFlagChangedNotification", nullptr,
            {{"kTevFavoriteFlagChangedNotificationFilePathArray", pf::Value(pf::Array{pf::Value(path("b.jpg"))})},
             {"kTevFavoriteFlagChangedNotificationIsFavorite", pf::Value(isFavorite)}});
        // Gives the window about a tenth of a second of event loop. After the notice that sets the
        // flag, this is also the time in which a wrong removal would show.
        for (int i = 0; i < 5; ++i) pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
    };
    post(true);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"b.jpg", "c.jpg"}));
    post(false);
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"c.jpg"}));
}

TEST_F(BrowseFlags, ClearingTheUploadFlagWritesFileEditedCopyAndRecord) {
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"}) flagForUpload(path(n));
    auto& w = open(5);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagUploadFlag);
    ASSERT_TRUE(spinUntil([&] { return shown({"a.jpg", "b.jpg", "c.jpg"}); }));
    ASSERT_EQ(uploadTag(path("a.jpg")), "1");
    // b's edited copy is another file; c's names the file itself.
    const std::string copy = tempDir() + "/b-edited.jpg";
    // Copied after the flag was written, so the copy carries it too and the empty tag expected at
    // the end means it was cleared there.
    std::filesystem::copy_file(path("b.jpg"), copy);
    shownThumb("b.jpg")->setCacheFullPath(copy);
    // The same file under a different spelling: the two strings differ although both lead to
    // c.jpg.
    shownThumb("c.jpg")->setCacheFullPath(folder_ + "/./c.jpg");
    // a and d cannot be written: they are locked. One alert says so.
    addFile("d.jpg", {.uploadFlag = true});
    flagForUpload(path("d.jpg"));
    view().addThumbnailsFromImagePaths({path("d.jpg")});
    // Unlocks in its destructor, so it also happens when an ASSERT or the skip leaves the test
    // early. A file left immutable could not be deleted, and the temporary folder would stay
    // behind.
    struct Unlock {
        std::vector<std::string> paths;
        ~Unlock() {
            for (const auto& p : paths) (void)pf::testing::commandOutput("chattr -i '" + p + "' 2>/dev/null");
        }
    } unlock;
    for (const char* n : {"a.jpg", "d.jpg"}) {
        // Setting the immutable attribute needs privileges and a file system that supports it.
        // Plain write permissions would not do, as they do not stop root.
        if (pf::testing::commandOutput("chattr +i '" + path(n) + "' 2>/dev/null && echo ok") != "ok")
            GTEST_SKIP() << "files cannot be locked here";
        unlock.paths.push_back(path(n));
        // The thumbnail starts at 1, so finding 1 after the command means that the failed write
        // left it alone.
        shownThumb(n)->setSNSUploadFlag(1);
    }
    select({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    ASSERT_TRUE(enabled(2228));
    {
        pf::testing::ModalScript script;
        // One answer is queued for two locked files, so both failures have to be reported in a
        // single alert.
        script.answer("alert:" + ZRAlertDialogController::localized("IDGM_FAILED_TO_WRITE_UPLOAD_FLAG"), pf::AlertFirstButtonReturn);
        w.doPluginToolButton_tag(nullptr, 2228);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    for (const char* n : {"a.jpg", "d.jpg"}) {
        // Where the file could not be written, the record and the thumbnail keep the flag as well,
        // so all three still agree.
        EXPECT_EQ(uploadTag(path(n)), "1") << n;
        EXPECT_TRUE(uploadInRecord(n)) << n;
        ASSERT_TRUE(shownThumb(n)) << n;
        EXPECT_EQ(shownThumb(n)->snsUploadFlag(), 1) << n;
    }
    for (const char* n : {"b.jpg", "c.jpg"}) {
        EXPECT_EQ(uploadTag(path(n)), "") << n;
        EXPECT_FALSE(uploadInRecord(n)) << n;
    }
    EXPECT_EQ(uploadTag(copy), "");
    for (const char* n : {"b.jpg", "c.jpg"}) {
        // Unlike in the favourites view, a cleared file keeps its thumbnail here; only its flag
        // changes.
        ASSERT_TRUE(shownThumb(n)) << n;
        EXPECT_EQ(shownThumb(n)->snsUploadFlag(), 0) << n;
    }
}
