// The photo sharing function as the user reaches it: the real bundle opened from the
// Tools menu in the browse window, on a folder of JPEG, RAW and movie files; the
// upload list, the settings record, the manager's temporary files and the upload task
// on the application's shared queue.
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "plugins/sharing/tests/SharingFunctionFixture.h"
#include "plugins/sharing/TevSNSMgr.h"
#include "plugins/sharing/TevSNSPlugin.h"
#include "plugins/sharing/TevSNSSetting.h"
#include "plugins/sharing/TevSNSUploadContext.h"
#include "plugins/sharing/TevSNSUploadListController.h"
#include "plugins/sharing/tests/FakeFacebook.h"

#include "platform/Bundle.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/PrivateKeyring.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/TevTemporaryFileManager.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using browsetest::spinUntil;

namespace {

// A data source that lists the thumbnails it is given.
class ListSource : public TevKV3ThumbnailDataSource {
public:
    explicit ListSource(std::vector<TevKV3ThumbnailRef> items) : items_(std::move(items)) {}
    // Hands out a copy, so the view can load the same thumbnails again on a later reload.
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override { return items_; }

private:
    std::vector<TevKV3ThumbnailRef> items_;
};

// What the list tells its delegate, in order.
class ListEvents : public TevSNSUploadListControllerDelegate {
public:
    // Each entry is the kind of report and the number of paths it carried, such as "added 1"; the
    // two reports without paths leave a bare word. The tests clear the vector between steps, so
    // that an expectation covers one call only.
    std::vector<std::string> events;
    void uploadListController_didAddFiles(TevSNSUploadListController&, const std::vector<std::string>& p) override
    {
        events.push_back("added " + std::to_string(p.size()));
    }
    void uploadListController_didRemoveFiles(TevSNSUploadListController&, const std::vector<std::string>& p) override
    {
        events.push_back("removed " + std::to_string(p.size()));
    }
    void uploadListController_wasTriedToAddSameFiles(TevSNSUploadListController&, const std::vector<std::string>& p) override
    {
        events.push_back("same " + std::to_string(p.size()));
    }
    void uploadListController_preventFileInArray(TevSNSUploadListController&, const std::vector<std::string>& p) override
    {
        events.push_back("refused " + std::to_string(p.size()));
    }
    void uploadListControllerPreventOverCountFiles(TevSNSUploadListController&) override { events.push_back("limit"); }
    void uploadListControllerPreventMissLinkFile(TevSNSUploadListController&) override { events.push_back("missing"); }
};

// The window, the bundle, the key store and the folder are the shared fixture's.
class Sharing : public sharingtest::FunctionFixture {
protected:
    // The fixture comes first because it provides the key store used next, and the service has to
    // exist before the defaults can be pointed at it. A failed ASSERT ends SetUp early with
    // service_ still null; TearDown runs all the same, and resetting a null pointer does nothing.
    void SetUp() override
    {
        // The pictures live away from /tmp: the folder tree lists every folder above them.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        // A variable that is set but empty counts as unset, so both cases fall back to /var/tmp.
        setUpFunction("sharing", cache && *cache ? cache : "/var/tmp");
        // Signed in to a Facebook of the test's own.
        ASSERT_TRUE(keyring_->store(kTevUDSNSToken, "EAAB-issued"));
        service_ = std::make_unique<sharingtest::FakeFacebook>();
        sharingtest::pointDefaultsAt(*service_);
    }
    // The function is left while its service still stands, and the defaults that point at the
    // service are dropped before it is destroyed. The fixture's own parts go last.
    void TearDown() override
    {
        leaveFunction();
        sharingtest::forgetDefaults();
        service_.reset();
        tearDownFunction();
    }
    std::string jpeg(const std::string& name, int w = 64, int h = 48) { return picture(name, w, h); }
    std::string dng(const std::string& name)
    {
        ZRTestDNG d;
        d.width = 96;
        d.height = 64;
        // A gradient that stays between 0 and 1 over the whole frame: red runs from 0.1 to 0.67
        // across the 96 columns, green from 0.2 to about 0.33 down the 64 rows, and blue stays at
        // 0.3.
        d.scene = [](int x, int y) { return std::array<double, 3>{0.1 + 0.006 * x, 0.2 + 0.002 * y, 0.3}; };
        const std::string p = folder_ + "/" + name;
        d.write(p);
        return p;
    }
    // Makes a one second clip of plain blue, which needs ffmpeg on the PATH. The path stands in
    // single quotes for the shell, so a name may hold spaces but no single quote. A failed run is
    // recorded, yet the path is still returned.
    std::string movie(const std::string& name)
    {
        const std::string p = folder_ + "/" + name;
        const std::string cmd = "ffmpeg -loglevel quiet -y -f lavfi -i color=c=blue:s=64x48:d=1 -pix_fmt yuv420p '" + p + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return p;
    }
    // Starts a service by its menu tag and returns once its thumbnails are loaded. False means
    // that the function did not appear within 30 seconds or was still loading after another 60, so
    // callers assert on the result before they touch plugin().
    bool open(long tag)
    {
        window_->doPluginToolButton_tag(nullptr, int(tag));
        if (!spinUntil([&] { return plugin() != nullptr; }, 30))
            return false;
        // Gives the run loop about a tenth of a second before isLoading() is first asked, so that
        // a load which starts a moment late is not taken for one that is already over.
        for (int i = 0; i < 5; ++i)
            pf::RunLoop::currentRunLoop().runForTimeInterval(0.02);
        return spinUntil([&] { return !plugin()->pluginThumbnailView()->isLoading(); }, 60);
    }
    // With files in the upload list, leaving asks a question first, so a test has to queue the
    // answer in a ModalScript before it calls this.
    void leave() { BrowseFixture::leaveFunction(*window_); }
    // Looks through the direct items of the Tools menu only. Null means there is no such menu or
    // no item with that tag, so callers check before they use the result.
    std::shared_ptr<pf::MenuItem> toolsItem(long tag) const
    {
        auto* tools = window_->mainMenuSubmenu(ZRBrowsMainMenu::tools);
        if (!tools)
            return nullptr;
        for (const auto& i : tools->itemArray())
            if (i->tag() == tag)
                return i;
        return nullptr;
    }
    // The order is the work pane's own, which need not be the order in which the files were added.
    // The function must be open, as plugin() is used unchecked.
    std::vector<std::string> listPaths() const
    {
        return plugin()->uploadListController()->workPaneThumbView()->getAllThumbFullPath();
    }
    // Replaces the selection in the browse pane and posts the notification, as a user's click
    // would, so that the buttons follow. The paths must not be empty, since the first thumbnail
    // serves as the one that was hit.
    void selectInBrowsePane(const std::vector<std::string>& paths)
    {
        auto pane = plugin()->thumbnailView();
        std::vector<TevKV3ThumbnailRef> thumbs;
        for (const auto& p : paths)
            if (auto t = pane->thumbnailWithPath_ignoreFilter(p, false))
                thumbs.push_back(t);
        // A path the pane does not show is skipped in the loop above, so the sizes differ and the
        // helper stops here. The ASSERT returns from this helper only; the calling test goes on
        // with its old selection.
        ASSERT_EQ(thumbs.size(), paths.size());
        pane->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(thumbs, thumbs.front(), false, true);
    }

    std::unique_ptr<sharingtest::FakeFacebook> service_;
};

} // namespace

TEST_F(Sharing, TheBundleIsTheSharingFunctionAndTakesWhatShowsAStillImage)
{
    auto* cls = dynamic_cast<ZRPluginClass*>(bundle_->principalClass());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->getPluginInfo().pluginType, 41);
    EXPECT_EQ(cls->getPluginInfo().pluginForm, 3);
    // The paths name no real files: the class is asked about the kind of thumbnail, so nothing has
    // to be on disk.
    auto make = [](const std::string& path, int kind) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setFullPath_thumbKind(path, kind);
        t->setFormat(1);
        return t;
    };
    auto viewOf = [](std::vector<TevKV3ThumbnailRef> thumbs) {
        auto view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 400, 100));
        view->setDataSource(std::make_shared<ListSource>(std::move(thumbs)));
        // The synchronous load fills the view before it is returned; otherwise the check could
        // meet a view that is still empty and answer false for the wrong reason.
        view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
        return view;
    };
    struct Case {
        const char* what;
        std::vector<TevKV3ThumbnailRef> thumbs;
        bool usable;
    };
    // One still image is enough, and movies beside it do no harm. A view of movies alone and an
    // empty view both leave the function unavailable.
    const Case cases[] = {
        {"a still image", {make("/a.jpg", kTevThumbKindImage)}, true},
        {"movies only", {make("/m.mov", kTevThumbKindMovie), make("/n.mp4", kTevThumbKindMovie)}, false},
        {"a movie and a still image", {make("/m.mov", kTevThumbKindMovie), make("/b.jpg", kTevThumbKindImage)}, true},
        {"nothing", {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cls->pluginCheckUsableThumbnailsAvailable({viewOf(c.thumbs)}), c.usable) << c.what;
}

TEST_F(Sharing, ToolsOffersEveryServiceOfTheFunction)
{
    jpeg("a.jpg");
    openWindow(1);
    struct Case {
        long tag;
        std::string title;
    };
    const Case cases[] = {
        {2101, "Upload to Facebook"},
        {2102, "Upload to Flickr"},
        {2207, "Upload to Glimra"},
        {2103, "Photo Sharing"},
    };
    for (const auto& c : cases) {
        auto item = toolsItem(c.tag);
        // Stops before the item is dereferenced, and prints the tag that was not found.
        ASSERT_TRUE(item) << c.tag;
        EXPECT_EQ(item->title(), c.title);
        // The validation may give no answer at all; value_or(false) counts that as disabled, so
        // the item has to be enabled explicitly.
        EXPECT_TRUE(window_->validateMenuItem(*item).value_or(false)) << c.tag;
    }
}

TEST_F(Sharing, TheFunctionShowsTheHostsFilesUnderItsServicesNameAndFillsTheList)
{
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg"), raw = dng("c.dng"), mov = movie("d.mp4");
    // Four files lie in the folder, the movie included, while the function's own browse pane is
    // expected to show three.
    openWindow(4);
    struct Case {
        long tag;
        std::string name;
    };
    for (const Case& c : {Case{2101, "Upload to Facebook"}}) {
        ASSERT_TRUE(open(c.tag)) << c.tag;
        EXPECT_EQ(plugin()->funcNameHeaderField()->stringValue(), c.name);
        EXPECT_EQ(window_->window()->title(), "TEVARNE Lumio 3 - " + c.name);
        auto pane = plugin()->thumbnailView();
        EXPECT_EQ(pane->numberOfThumbnails(), 3u) << "the browse pane shows the host's pictures, no movie";
        EXPECT_FALSE(plugin()->addFileButton()->isEnabled()) << "nothing selected";
        EXPECT_FALSE(plugin()->uploadButton()->isEnabled()) << "an empty list uploads nothing";

        selectInBrowsePane({a, raw});
        EXPECT_TRUE(plugin()->addFileButton()->isEnabled());
        plugin()->addFileButton()->performClick();
        EXPECT_EQ(listPaths(), (std::vector<std::string>{a, raw}));
        // The button depends on account information that arrives through the run loop, so the test
        // waits for it instead of checking once right after the click.
        ASSERT_TRUE(spinUntil([&] { return !plugin()->waitInformation() && plugin()->uploadButton()->isEnabled(); }, 30))
            << "signed in with files listed, the upload is possible";

        // A listed file is not listed twice, a movie is refused, each told once.
        selectInBrowsePane({b, a});
        // The script must be in place before the click, because the alerts are modal and need
        // their answers while the call is still running. The list holds a and raw here, so b is
        // added and a brings up the first alert.
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        script.answer(pf::AlertFirstButtonReturn);
        plugin()->addFileButton()->performClick();
        // The browse pane shows no movies, so one cannot be selected there. Its path is handed
        // over directly, and the refusal uses up the second answer.
        plugin()->addObjectPaths_originalPaths_sender({mov}, {mov}, nullptr);
        EXPECT_TRUE(script.isFullyConsumed()) << "the duplicate and the refused movie each told once";
        EXPECT_EQ(listPaths(), (std::vector<std::string>{a, b, raw})) << "the work pane in its name order";
        {
            // A script of its own, so that its isFullyConsumed() speaks of the question on leaving
            // and not of the two alerts before it.
            pf::testing::ModalScript leaving;
            leaving.answer(pf::AlertFirstButtonReturn); // the list would be lost: go on
            leave();
            EXPECT_TRUE(leaving.isFullyConsumed()) << "leaving a filled list asks first";
        }
        ASSERT_EQ(window_->getCurrentPluginType(), ZRPluginTypeBrowse);
    }
}

TEST_F(Sharing, TheListAddsInOneBatchAndTellsEachKindOnceInOrder)
{
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg"), mov = movie("m.mp4");
    // The controller is used on its own here, without the plugin or a browse window; a delegate
    // and a scroll view are all it is given.
    TevSNSUploadListController list;
    ListEvents events;
    list.setDelegate(&events);
    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 600, 300));
    list.addThumbnailViewIntoScrollView(*scroll);
    list.addFilesFromArray({a});
    // Drops the report of the first file, so the next expectation sees the mixed batch alone.
    events.events.clear();

    // The same file by another spelling of its path is a duplicate; Linux tells
    // names apart by case, so "A.jpg" is a file of its own.
    const std::string sameFile = folder_ + "/./a.jpg";
    // One path for each outcome: b is new, the movie is refused, gone.jpg does not exist and the
    // last is a.jpg again. The reports are grouped by kind and not by position, so "same" comes
    // before "refused" although the movie stands earlier in the array.
    list.addFilesFromArray({b, mov, folder_ + "/gone.jpg", sameFile});
    EXPECT_EQ(events.events, (std::vector<std::string>{"added 1", "same 1", "refused 1", "missing"}));
    EXPECT_EQ(list.count(), 2u);
    EXPECT_EQ(list.originalFileAtIndex(0), a);
    EXPECT_EQ(list.originalFileAtIndex(1), b);
    EXPECT_TRUE(list.isChanged());
    const std::string upper = jpeg("A.jpg");
    events.events.clear();
    list.addFilesFromArray({upper});
    EXPECT_EQ(events.events, (std::vector<std::string>{"added 1"}));
    // Takes the list back to a and b, the two files that the limit below counts on.
    list.removeFilesInArray({upper});

    // The limit stops the addition where it is reached.
    list.setMaxImageCount(2);
    events.events.clear();
    const std::string c = jpeg("c.jpg");
    // Two files are listed and the limit is two, so c already goes over it. The addition ends
    // there and never gets to a, which would otherwise be reported as a duplicate.
    list.addFilesFromArray({c, a});
    EXPECT_EQ(events.events, (std::vector<std::string>{"limit"})) << "no duplicate report after the limit";
    EXPECT_EQ(list.count(), 2u);

    // Types the service accepts.
    list.setMaxImageCount(-1);
    list.setDisplayFileTypesSet({"PNG"});
    events.events.clear();
    list.addFilesFromArray({c});
    EXPECT_EQ(events.events, (std::vector<std::string>{"refused 1"}));
    // An empty set accepts the type again; it does not mean that nothing is accepted.
    list.setDisplayFileTypesSet({});
    EXPECT_TRUE(list.checkFileType(c));

    list.removeAllFiles();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(list.workPaneThumbView()->getAllThumbFullPath().empty());
}

TEST_F(Sharing, RotationsAddUpPerFileAndAFileAddedAgainStartsUnrotated)
{
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg");
    openWindow(2);
    ASSERT_TRUE(open(2101));
    plugin()->uploadListController()->addFilesFromArray({a, b});
    auto work = plugin()->uploadListController()->workPaneThumbView();
    // Index 0 is a.jpg, the first by name. Only the selected file is turned, which is why b still
    // reads 0 after all the steps.
    work->selectThumbnailsAtIndexes_expandSelection_postNotification({0}, false, true);
    EXPECT_TRUE(plugin()->controlAreaTrashButton()->isEnabled()) << "a selection in the work pane";
    struct Step {
        long tag;
        int total;
    };
    // Tag 120 adds 90, 121 takes 90 away and 122 adds 180. The sum is kept as it is and not
    // wrapped at a full turn: 90, 180, 360, 450, 360, 450.
    for (const Step& s : {Step{120, 90}, Step{120, 180}, Step{122, 360}, Step{120, 450}, Step{121, 360}, Step{120, 450}}) {
        auto item = pf::MenuItem::itemWithTitle("rotate");
        item->setTag(s.tag);
        plugin()->doPluginToolButton(item.get());
        EXPECT_EQ(plugin()->uploadListController()->rotationAngleOfFile(a), s.total) << s.tag;
    }
    EXPECT_EQ(plugin()->uploadListController()->rotationAngleOfFile(b), 0);
    // The picture is shown with the sum less its full turns: 450 - 360 = 90.
    EXPECT_EQ(work->thumbnailAtIndex(0)->rotationAngle(), 90) << "the thumbnail shows the sum turned";

    // Delete in the work pane removes the selection; added again, the file starts at 0.
    auto del = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Delete, "\x7f");
    // The key event goes straight to the view, so the test does not depend on which view has the
    // keyboard focus.
    work->keyDown(del);
    EXPECT_EQ(listPaths(), std::vector<std::string>{b});
    plugin()->uploadListController()->addFilesFromArray({a});
    // The 450 degrees reached before must go with the removed entry; were they kept for the path,
    // the file would come back turned.
    EXPECT_EQ(plugin()->uploadListController()->rotationAngleOfFile(a), 0);
    pf::testing::ModalScript script;
    script.answer(pf::AlertFirstButtonReturn); // the list would be lost
    leave();
    EXPECT_TRUE(script.isFullyConsumed()) << "leaving with a changed list asks first";
}

TEST(SharingSetting, DefaultsDerivedAnswersAndCopies)
{
    TevSNSSetting s;
    EXPECT_EQ(s.glimraRemainImageCount(), -1);
    EXPECT_EQ(s.glimraImageSize(), 4);
    EXPECT_EQ(s.facebookPhotoAlbumType(), 0);
    EXPECT_EQ(s.flickrImageSize(), 0);
    EXPECT_FALSE(s.isFlickrFamilyCanSee());
    EXPECT_FALSE(s.shouldRemoveGPSData());

    // The Flickr set's identifier and page go with a different name only.
    struct Case {
        std::optional<std::string> name;
        bool kept;
    };
    for (const Case& c : {Case{"Trip", true}, Case{"Other", false}, Case{std::nullopt, false}}) {
        // The name goes first in every round, because a changed name drops the identifier and the
        // page. Set after them, "Trip" would wipe both in the round that follows "Other".
        s.setFlickrImageSetName("Trip");
        s.setFlickrPhotosetID("72157");
        s.setFlickrPhotosetURL("https://flickr.example/sets/72157");
        s.setFlickrImageSetName(c.name);
        EXPECT_EQ(s.flickrPhotosetID().has_value(), c.kept) << c.name.value_or("none");
        EXPECT_EQ(s.flickrPhotosetURL().has_value(), c.kept);
    }
    // Blanks, tabs and line ends are cut from both ends before the name is kept.
    s.setZKNewAlbumName("  Summer \n");
    s.setZKAlbumName("\tWinter ");
    EXPECT_EQ(s.zkNewAlbumName(), "Summer");
    EXPECT_EQ(s.zkAlbumName(), "Winter");

    s.setTitleArray({"one", "", "three"});
    struct Index {
        long i;
        std::optional<std::string> title;
    };
    // An empty title, an index past the end and a negative index all give no value, so a caller
    // need not check the range first.
    for (const Index& i : {Index{0, "one"}, Index{1, std::nullopt}, Index{2, "three"}, Index{3, std::nullopt},
                           Index{-1, std::nullopt}})
        EXPECT_EQ(s.titleAtIndex(i.i), i.title) << i.i;

    // The count comes once as a number and once as text. Index 1 picks the album with the text
    // "3", which has to be read as the number 3.
    s.setFacebookPhotoAlbumRawDataList({{{"id", pf::Value("10")}, {"name", pf::Value("Cats")}, {"count", pf::Value(7)}},
                                        {{"id", pf::Value("11")}, {"name", pf::Value("Dogs")}, {"count", pf::Value("3")}}});
    s.setFacebookPhotoAlbumSelectedIndex(1);
    EXPECT_EQ(s.facebookSelectedPhotoAlbumID(), "11");
    EXPECT_EQ(s.facebookSelectedPhotoAlbumImageCount(), 3);
    s.setFacebookPhotoAlbumSelectedIndex(-1);
    EXPECT_EQ(s.facebookSelectedPhotoAlbumID(), std::nullopt);
    EXPECT_EQ(s.facebookSelectedPhotoAlbumImageCount(), 0);
    // The look-up by identifier does not depend on the selection, which is still -1 here.
    ASSERT_TRUE(s.facebookAlbumDictionaryWithAlbumID("10"));
    EXPECT_EQ(s.facebookAlbumDictionaryWithAlbumID("10")->at("name").stringValue(), "Cats");

    // The last round of the loop above left the set without a name, identifier or page, so they
    // are set anew, the name first.
    s.setFlickrImageSetName("Trip");
    s.setFlickrPhotosetID("72157");
    s.setFlickrImageSize(4);
    auto copy = s.copy();
    EXPECT_EQ(copy->flickrPhotosetID(), "72157") << "set after its name, the identifier survives";
    EXPECT_EQ(copy->zkNewAlbumName(), "Summer");
    // Changes to the copy must not reach the original, which keeps size 4 and its three titles.
    copy->setFlickrImageSize(2);
    copy->setTitleArray({"x"});
    EXPECT_EQ(s.flickrImageSize(), 4);
    EXPECT_EQ(s.titleArray().size(), 3u);
}

TEST_F(Sharing, TheManagersTemporaryFilesLiveInAPrivateFolderOfTheRunAndGoAtCleanUp)
{
    TevSNSMgr manager;
    ASSERT_TRUE(manager.makeTemporarySubDirectory());
    const std::string sub = manager.temporarySubDirName();
    EXPECT_FALSE(sub.empty());
    const std::string base = TevTemporaryFileManager::sharedTemporaryFileManager().temporaryDirectoryPath();
    struct stat st {};
    ASSERT_EQ(::stat((base + "/" + sub).c_str(), &st), 0);
    // The mask strips the file type bits from st_mode. What remains must give the owner full
    // access and everybody else none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    const std::string first = manager.temporaryFileForFile("/pictures/IMG_1.CR2");
    // The folder of the source is dropped and its extension replaced: IMG_1.CR2 becomes IMG_1.jpg.
    EXPECT_EQ(first, base + "/" + sub + "/IMG_1.jpg");
    // The file is really written, because the check after the clean-up would pass without any
    // deletion if it had never existed.
    std::ofstream(first) << "jpeg";
    // This source comes from another folder but leads to the same IMG_1.jpg, so the manager has to
    // find a different name.
    const std::string second = manager.temporaryFileForFile("/other/IMG_1.jpg");
    EXPECT_NE(second, first) << "a taken name is not handed out again";
    std::ofstream(second) << "jpeg";
    EXPECT_EQ(manager.temporaryFiles(), (std::vector<std::string>{first, second}));

    manager.setTemporarySubDirName("../escape");
    EXPECT_EQ(manager.temporaryFileForFile("/x.jpg"), "") << "the folder name cannot lead outside";
    TevSNSSetting setting;
    TevSNSUploadContext context;
    // No good folder name is set again before this call, and there is no list controller. The two
    // files handed out earlier must go all the same.
    EXPECT_TRUE(manager.cleanupForUploadWithSetting_uploadListController_uploadContext(setting, nullptr, context));
    EXPECT_FALSE(fs::exists(first));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(manager.temporaryFiles().empty());
}

TEST_F(Sharing, AnUploadTaskRunsOnTheSharedQueueClearsFlagsOnSuccessOnlyAndDeletesItsFiles)
{
    auto queue = TevOperationQueue::sharedQueue();
    ASSERT_TRUE(queue);
    struct Case {
        const char* what;
        bool cancel;
        std::uint32_t flagAfter;
    };
    // Both rounds start from a picture whose flag is 1. The finished task ends with status 0 and
    // clears it; the cancelled one ends with status 3 and leaves it set.
    for (const Case& c : {Case{"finished", false, 0}, Case{"cancelled before it ran", true, 1}}) {
        const std::string a = jpeg(std::string("flag-") + c.what + ".jpg");
        {
            // Opened for writing. The block ends the object's life before the task runs, so the
            // test holds no handle on the picture while the flag may be rewritten.
            auto exif = ZRExifInfo::initWithPath_readOnly(a, false);
            ASSERT_TRUE(exif && exif->writeSNSUploadFlag(1));
        }
        auto thumb = std::make_shared<TevKV3Thumbnail>();
        thumb->setFullPath_thumbKind(a, kTevThumbKindImage);

        auto manager = std::make_shared<TevSNSMgr>();
        ASSERT_TRUE(manager->makeTemporarySubDirectory());
        const std::string prepared = manager->temporaryFileForFile(a);
        std::ofstream(prepared) << "prepared";
        auto context = std::make_shared<TevSNSUploadContext>();
        context->setUploadFileArray({prepared});
        // Counts the only file as uploaded by hand, so the context is complete before the
        // operation starts and no service is needed.
        context->incrementUploadedFileCount();
        auto operation = std::make_shared<TevSNSUploadOperation>();
        operation->setUploadContext(context);
        operation->setAllThumbs({thumb});
        operation->setSnsMgr(manager);
        if (c.cancel)
            operation->cancelUpload();
        // An operation that is already cancelled must be accepted by the queue too, since its
        // clean-up depends on it being run to its end.
        ASSERT_TRUE(queue->addUploadOperation(operation));
        operation->waitUntilFinished();
        EXPECT_EQ(context->status(), c.cancel ? 3 : 0) << c.what;
        EXPECT_EQ(operation->totalCount(), 1) << c.what;
        // The clean-up is the operation's completion, which runs as it finishes.
        EXPECT_TRUE(spinUntil([&] { return !fs::exists(prepared); }, 10)) << c.what << ": the task's files go whatever the outcome";
        // Reads the picture anew, so the flag is the one stored in the file and not one held by an
        // object from before the task.
        auto exif = ZRExifInfo::initWithPath(a);
        ASSERT_TRUE(exif);
        EXPECT_EQ(exif->snsUploadFlag(), c.flagAfter) << c.what;
        // A finished or cancelled task stays in the queue's list after its end.
        const auto tasks = queue->uploadOperations();
        EXPECT_NE(std::find(tasks.begin(), tasks.end(), operation), tasks.end()) << "the job views list it";
    }
}

TEST(SharingContext, TheLastCountedFileEndsTheRun)
{
    TevSNSUploadContext context;
    context.setUploadFileArray({"/a.jpg", "/b.jpg"});
    // Status 1 is the running state here. With two files the first count leaves it at 1, the
    // second turns it to 0, and a third changes nothing.
    context.setStatus(1);
    context.incrementUploadedFileCount();
    EXPECT_EQ(context.uploadedFileCount(), 1);
    EXPECT_EQ(context.status(), 1);
    context.incrementUploadedFileCount();
    EXPECT_EQ(context.status(), 0);
    context.incrementUploadedFileCount();
    EXPECT_EQ(context.uploadedFileCount(), 2) << "never past the files";
    TevSNSUploadContext empty;
    empty.setStatus(1);
    // With no files there is nothing left to wait for, so the first count ends the run at once.
    empty.incrementUploadedFileCount();
    EXPECT_EQ(empty.status(), 0);
}
