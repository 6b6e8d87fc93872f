// The e-mail function as the user reaches it: the real bundle opened by its
// command in the browse window on a folder of pictures (Exif and GPS by exiftool),
// the attachment list, the export into new folders (read back with exiftool and
// ImageMagick) and the hand-over to the real mail helper, which meets a stand-in
// mail portal on a private bus.
#include "FakeDesktopPortal.h"

#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"

#include "platform/Bundle.h"
#include "platform/FileManager.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/testing/ModalScript.h"
#include "platform/testing/TestHelpers.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"
#include "plugins/email/ZREmailPlugin.h"
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/core/ZRUtilsGetSizeString.h"
#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/KVZRProfile.h"
#include "sdk/imaging/ZRExifInfo.h"
#include "sdk/imaging/ZRImageFilter.h"
#include "sdk/imaging/ZRUtilsFileType.h"
#include "sdk/imaging/testing/ZRTestDNG.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevImageEditWindowController.h"
#include "sdk/ui/ZRSkin.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace fs = std::filesystem;
using browsetest::spinUntil;
using pf::testing::commandOutput;

namespace {

// Quotes a path for the shell commands below; it works for names without a single quote of their
// own.
std::string q(const std::string& s) { return "'" + s + "'"; }

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Names come sorted because a directory is read in no fixed order, and the error code makes a
// missing folder an empty list instead of an exception.
std::vector<std::string> listing(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Hands a view a fixed list of thumbnails, so the usability rule can be tried on paths that have
// no file behind them.
class ListSource : public TevKV3ThumbnailDataSource {
public:
    explicit ListSource(std::vector<TevKV3ThumbnailRef> items) : items_(std::move(items)) {}
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override { return items_; }

private:
    std::vector<TevKV3ThumbnailRef> items_;
};

// Each test gets a catalogue, a picture folder and a Desktop of its own, and drives the function
// as a user does. The order matters: write the pictures, open the window with the number of
// pictures in folder_, select, then open the function. plugin() may be asked for only after the
// window exists, and gives null while another function is in place.
class EmailFunction : public browsetest::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        pf::RunLoop::ensureApplication();
        ASSERT_TRUE(TevDatabase::initializeLibrary(tempDir() + "/catalogue").ok());
        ZRDBVirtualFolder::removeTemporaryFiles();
        // The pictures live away from /tmp: the folder tree lists every folder above them.
        const char* cache = std::getenv("XDG_CACHE_HOME");
        std::string pattern = std::string(cache && *cache ? cache : "/var/tmp") + "/emailfunction-XXXXXX";
        fs::create_directories(fs::path(pattern).parent_path());
        // mkdtemp replaces the X's inside the string, so pattern must be writable and holds the
        // real path only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        folder_ = root_ + "/pictures";
        desktop_ = root_ + "/Desktop";
        fs::create_directories(folder_);
        fs::create_directories(desktop_);
        // The mailer writes its new folder to the Desktop; this sends it below root_, which
        // TearDown removes, instead of the user's own.
        env_.set("XDG_DESKTOP_DIR", desktop_);
        bundle_ = pf::Bundle::bundleWithPath(std::string(LUMIO_PLUGINS_DIR) + "/ZREmailPlugin.plugin");
        ASSERT_TRUE(bundle_ && bundle_->principalClass());
    }
    void TearDown() override
    {
        // A test may end, or fail, with the function still open. It is left properly first, and
        // since leaving with changes asks a question, the script has to be in place before leave()
        // runs. Type 3 is what the window reports once the function has been left.
        if (window_ && window_->getCurrentPluginType() != 3) {
            pf::testing::ModalScript script; // a leave that asks is answered OK
            script.answer(pf::AlertFirstButtonReturn);
            leave();
        }
        window_.reset();
        TevDatabase::releaseLibrary();
        std::error_code ec;
        fs::remove_all(root_, ec);
        BrowseFixture::TearDown();
    }
    // An empty in means the watched picture folder. A file written elsewhere is not counted by
    // openWindow; the tests do this for pictures that come in by path only.
    std::string jpeg(const std::string& name, int w = 64, int h = 48, const std::string& in = {})
    {
        const std::string p = (in.empty() ? folder_ : in) + "/" + name;
        EXPECT_TRUE(browsetest::writeTestJPEG(p, w, h, 90));
        return p;
    }
    // expected must equal the number of pictures in folder_, because the window is waited for
    // until that many thumbnails have come.
    void openWindow(std::size_t expected)
    {
        window_ = makeFunctionWindow(folder_, 10, bundle_, ZRBrowseFunctionPluginClass(), expected);
        ASSERT_TRUE(window_) << "the folder's thumbnails did not come";
    }
    void select(const std::vector<std::size_t>& indexes)
    {
        window_->firstThumbnailView()->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }
    ZREmailPlugin* plugin() const { return dynamic_cast<ZREmailPlugin*>(window_->currentPlugin().get()); }
    // 840 as the strip button sends it; the hand-over comes on the next pass.
    bool open() { return openFunction(*window_, 840, 10); }
    void leave() { leaveFunction(*window_); }
    // Gives names without folders, in list order; two files of one name from different folders
    // look alike here.
    std::vector<std::string> listed() const
    {
        std::vector<std::string> names;
        for (const auto& t : plugin()->workingThumbnailView()->thumbnailsIgnoreFilter(true))
            names.push_back(fs::path(t->fullPath()).filename().string());
        return names;
    }
    // Answers the alert with this localised text by pressing its first button. The script's
    // isFullyConsumed() then tells whether the alert really came up.
    static void acknowledge(pf::testing::ModalScript& script, const std::string& textID)
    {
        script.answer("alert:" + ZRLocalize::getLocalizeObject()->getLocalizedString(textID), pf::kModalResponseStop,
                      [](pf::ModalWindow& w) { pf::Alert::forWindow(w)->buttons()[0]->performClick(); });
    }
    void selectInList(const std::vector<std::size_t>& indexes)
    {
        plugin()->workingThumbnailView()->selectThumbnailsAtIndexes_expandSelection_postNotification(indexes, false, true);
    }
    // Picks the item by its tag, since the position need not follow it. The selection alone starts
    // nothing: a test that wants new previews calls changeResizeOption afterwards, as a click
    // would.
    void setResizeTag(int tag)
    {
        auto& popup = *plugin()->resizePopup();
        for (long i = 0; i < popup.numberOfItems(); ++i)
            if (popup.itemAtIndex(i)->tag() == tag)
                popup.selectItemAtIndex(i);
    }
    // A bare item with nothing but a title and a tag: validation goes by the tag, so the real menu
    // is not needed.
    std::shared_ptr<pf::MenuItem> probe(long tag)
    {
        auto item = pf::MenuItem::itemWithTitle("probe");
        item->setTag(tag);
        return item;
    }

    systest::ScopedEnv env_;
    std::string root_, folder_, desktop_;
    // Declared before window_, so it is destroyed after it: the plugin shown in the window comes
    // from this bundle.
    std::shared_ptr<pf::Bundle> bundle_;
    std::shared_ptr<ZRBrowsWindowController> window_;
};

} // namespace

// Tries the usability rule twice: on single thumbnails, then through the class method that looks
// over whole views. The thumbnails are made up, so the answer has to come from kind and group
// alone.
TEST_F(EmailFunction, TheClassIsTheMailFunctionAndAsksForOneStillPicture)
{
    auto* cls = dynamic_cast<ZRPluginClass*>(bundle_->principalClass());
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->getPluginInfo().pluginType, 10);
    EXPECT_EQ(cls->getPluginInfo().pluginForm, 3);
    auto make = [](const std::string& path, int kind) {
        auto t = std::make_shared<TevKV3Thumbnail>();
        t->setFullPath_thumbKind(path, kind);
        return t;
    };
    auto viewOf = [](std::vector<TevKV3ThumbnailRef> thumbs) {
        auto view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 400, 100));
        view->setDataSource(std::make_shared<ListSource>(std::move(thumbs)));
        // performSync is true here, so the view already holds its items when it is returned and no
        // run loop is needed.
        view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
        return view;
    };
    // A thumbnail: a still picture, or a movie in a group that holds one.
    auto group = std::make_shared<TevKV3Thumbnail>();
    group->setKind(kTevThumbKindGroup);
    auto still = make("/g.jpg", kTevThumbKindImage), movie = make("/g.mov", kTevThumbKindMovie);
    // Group and member are linked in both directions: the movie counts as usable through its
    // group, where a still picture stands beside it.
    group->setMemberThumbnails({movie, still});
    movie->setGroup(group);
    auto lonely = make("/h.mov", kTevThumbKindMovie);
    struct Case {
        const char* what;
        const TevKV3Thumbnail& thumb;
        bool usable;
    };
    const Case cases[] = {{"a still picture", *still, true},
                          {"a movie grouped with a still picture", *movie, true},
                          {"the group itself", *group, true},
                          {"a movie on its own", *lonely, false}};
    for (const auto& c : cases)
        EXPECT_EQ(ZREmailPlugin::isUsableThumbnail(c.thumb), c.usable) << c.what;
    // Over views: NO for a page of movies, YES once one view shows a picture.
    auto movies = viewOf({make("/a.mov", kTevThumbKindMovie), make("/b.mov", kTevThumbKindMovie)});
    auto pictures = viewOf({make("/c.mov", kTevThumbKindMovie), make("/c.jpg", kTevThumbKindImage)});
    EXPECT_FALSE(cls->pluginCheckUsableThumbnailsAvailable({movies}));
    // The view of movies stands first in the mixed call, so a search that stopped at the first
    // view would fail; no views at all means nothing usable.
    EXPECT_TRUE(cls->pluginCheckUsableThumbnailsAvailable({movies, pictures}));
    EXPECT_FALSE(cls->pluginCheckUsableThumbnailsAvailable({}));
}

// Follows entries through the list's life: added, refused as duplicates, turned, removed, and kept
// when the user cancels leaving. The names b.jpg and B.jpg need a case-sensitive file system.
TEST_F(EmailFunction, AddingRemovingAndRotatingKeepTheListAndItsRecords)
{
    jpeg("a.jpg");
    jpeg("b.jpg");
    jpeg("B.jpg"); // another file: names are case-sensitive
    openWindow(3);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_EQ(window_->getCurrentPluginType(), 10);
    EXPECT_TRUE(p->pluginThumbnailView()->window()) << "the upper area is on screen";
    EXPECT_EQ(p->pluginThumbnailView()->dataSource(), window_->firstThumbnailView()->dataSource());
    ASSERT_EQ(listed().size(), 1u) << "the selection came over";
    EXPECT_TRUE(p->openMailerButton()->isEnabled());

    // One new, one listed, one link to a listed file and one missing: both alerts, missing first.
    ::symlink((folder_ + "/b.jpg").c_str(), (root_ + "/link.jpg").c_str());
    // Read from the view, since the order in which it sorts a, b and B is not assumed.
    const std::string first = window_->firstThumbnailView()->thumbnailAtIndex(0)->fullPath();
    {
        pf::testing::ModalScript script;
        acknowledge(script, "IDGM_KL3_ERR_ADD_MISSINGFILE");
        acknowledge(script, "IDGM_ZR5_ERR_FILE_ALREADY_SELECT");
        // Of the five paths two are new, b.jpg and B.jpg, which with the first entry makes three.
        // link.jpg counts as b.jpg, accepted a moment earlier in the same call, so duplicates are
        // found behind links and within one batch. Two paths are duplicates, yet their alert comes
        // once.
        p->addObjectPaths_originalPaths_sender({}, {folder_ + "/b.jpg", first, root_ + "/link.jpg", folder_ + "/gone.jpg", folder_ + "/B.jpg"}, nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_TRUE(script.problems().empty());
    }
    EXPECT_EQ(listed().size(), 3u) << "a, b and B";
    EXPECT_TRUE(p->isChanged());

    // Rotation: right then left stores 0, four rights 360.
    selectInList({0});
    // A turn right adds 90 and a turn left takes 90 away, so 0 is stored as a value and is not the
    // same as no turn at all. The four turns that follow give 360, not 0: the angle is not wrapped
    // here but when exportEntry reduces it.
    p->rotateCW(nullptr);
    p->rotateCCW(nullptr);
    const std::string a = plugin()->workingThumbnailView()->thumbnailAtIndex(0)->fullPath();
    ASSERT_TRUE(p->entryForPath(a) && p->entryForPath(a)->rotateAngle);
    EXPECT_EQ(*p->entryForPath(a)->rotateAngle, 0);
    for (int i = 0; i < 4; ++i)
        p->rotateCW(nullptr);
    EXPECT_EQ(*p->entryForPath(a)->rotateAngle, 360);

    // Validation follows the list.
    EXPECT_TRUE(p->validateMenuItem(*probe(772)).value_or(false));
    EXPECT_TRUE(p->validateMenuItem(*probe(130)).value_or(false)) << "one entry: the crop editor";
    selectInList({0, 1});
    EXPECT_FALSE(p->validateMenuItem(*probe(130)).value_or(true)) << "two entries: no crop editor";
    selectInList({});
    EXPECT_FALSE(p->validateMenuItem(*probe(772)).value_or(true));
    EXPECT_FALSE(p->removeButton()->isEnabled());

    // Removing: the entry goes, the file stays.
    selectInList({0});
    p->removeSelectedThumbnails(nullptr);
    EXPECT_EQ(listed().size(), 2u);
    EXPECT_TRUE(fs::exists(a));
    // The record must go with the entry; if it stayed, adding the same file again would bring the
    // old turn back.
    EXPECT_EQ(p->entryForPath(a), nullptr);

    // Leaving with changes asks; Cancel stays.
    {
        pf::testing::ModalScript script;
        // The second button is Cancel. The function stays open with its changes, and TearDown
        // answers the same question with the first button.
        script.answer(pf::AlertSecondButtonReturn);
        leave();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(window_->getCurrentPluginType(), 10);
}

// With the function open, the window's commands are passed on to it. The test keeps the bytes of
// a.jpg and compares them later, since a turn has to live in the entry's record and not in the
// file.
TEST_F(EmailFunction, TheHostsRotateEditAndListCommandsActOnTheListAndNeverOnTheFiles)
{
    const std::string a = jpeg("a.jpg", 60, 40), b = jpeg("b.jpg");
    ZRTestDNG dng;
    dng.width = 48;
    dng.height = 32;
    const std::string raw = folder_ + "/c.dng";
    dng.write(raw);
    openWindow(3);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(p->emailObjController() && p->emailOptionObj()) << "the older controller and its pane are attached";
    p->addObjectPaths_originalPaths_sender({}, {b, raw}, nullptr);
    ASSERT_EQ(listed(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.dng"}));
    const std::string before = contents(a);
    // Asks the window, not the plugin, so the way from the host's menu to the function is part of
    // the check. No answer counts as disabled.
    auto hostEnables = [&](long tag) { return window_->validateMenuItem(*probe(tag)).value_or(false); };

    // The host's rotate and edit commands: one selected JPEG or TIFF.
    struct Case {
        const char* what;
        std::vector<std::size_t> selected;
        bool enabled;
    };
    const Case cases[] = {{"nothing", {}, false}, {"one JPEG", {0}, true}, {"two JPEGs", {0, 1}, false}, {"a RAW file", {2}, false}};
    for (const auto& c : cases) {
        selectInList(c.selected);
        for (long tag : {120L, 121L, 122L, 130L})
            EXPECT_EQ(hostEnables(tag), c.enabled) << c.what << " " << tag;
    }
    // Rotating through the host turns the entry's setting; the user's file stays as it was.
    selectInList({0});
    window_->doPluginToolButton_tag(nullptr, 120);
    ASSERT_TRUE(p->entryForPath(a) && p->entryForPath(a)->rotateAngle);
    EXPECT_EQ(*p->entryForPath(a)->rotateAngle, 90);
    // From 90, tag 122 adds a half turn to make 270, and 121 takes a quarter turn off again,
    // leaving 180.
    window_->doPluginToolButton_tag(nullptr, 122);
    window_->doPluginToolButton_tag(nullptr, 121);
    EXPECT_EQ(*p->entryForPath(a)->rotateAngle, 180) << "a quarter turn left takes 90 off";
    EXPECT_TRUE(p->emailObjController()->isRotated(a));
    EXPECT_EQ(contents(a), before) << "the original is only read";
    std::vector<std::string> written;
    // The files come back in list order, so written[0] is a.jpg. A half turn keeps 60 x 40, and
    // the size alone could not show it; the comparison of the bytes does.
    ASSERT_TRUE(p->exportThumbnails_intoDirectory_progressInfo_dstFiles(p->workingThumbnailView()->thumbnailsIgnoreFilter(false),
                                                                        root_ + "/out", nullptr, &written));
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(commandOutput("identify -format %wx%h " + q(written[0])), "60x40");
    EXPECT_NE(contents(written[0]), before) << "the copy is turned";

    // The function's menu: 772 the selection, 773 every entry, 840 the mailer.
    auto& menu = *p->pluginMenu();
    auto itemOf = [&](long tag) {
        for (const auto& i : menu.itemArray())
            if (i->tag() == tag)
                return i;
        return std::shared_ptr<pf::MenuItem>();
    };
    ASSERT_TRUE(itemOf(772) && itemOf(773) && itemOf(840));
    selectInList({});
    menu.update();
    EXPECT_FALSE(itemOf(772)->isEnabled());
    EXPECT_TRUE(itemOf(773)->isEnabled());
    EXPECT_TRUE(itemOf(840)->isEnabled());
    EXPECT_FALSE(p->validatePluginMenuItem(*probe(772)).value_or(true));
    selectInList({1});
    menu.update();
    ASSERT_TRUE(itemOf(772)->isEnabled());
    EXPECT_TRUE(itemOf(772)->performAction());
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.jpg", "c.dng"}));

    // Files removed from the disk leave the list.
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
        "zrFilesHadBeenRemovedFromHDNotification", nullptr, {{"files", pf::Value(pf::Array{pf::Value(raw), pf::Value(b)})}});
    // The notification alone drives this: both files are still on the disk. b.jpg has left the
    // list already, and a path that is not listed is passed over.
    EXPECT_EQ(listed(), (std::vector<std::string>{"a.jpg"}));

    EXPECT_TRUE(itemOf(773)->performAction());
    EXPECT_TRUE(listed().empty());
    menu.update();
    EXPECT_FALSE(itemOf(773)->isEnabled());
    EXPECT_FALSE(itemOf(840)->isEnabled());
    EXPECT_TRUE(fs::exists(a) && fs::exists(b) && fs::exists(raw)) << "removal never touches the files";

    // The host's Edit opens the one selected picture in the image view, after the leave's question.
    p->addObjectPaths_originalPaths_sender({}, {a}, nullptr);
    selectInList({0});
    ASSERT_TRUE(hostEnables(130));
    {
        pf::testing::ModalScript script;
        // Edit leaves the function for the image view, and the list holds an entry, so the
        // question about leaving comes first; the first button lets it go on.
        script.answer(pf::AlertFirstButtonReturn);
        window_->doPluginToolButton_tag(nullptr, 130);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_EQ(window_->getCurrentPluginType(), 3);
    EXPECT_EQ(window_->getBrowsMode(), 2);
    EXPECT_EQ(contents(a), before);
}

// Runs the open and leave cycle once per stored state, because the pane reads its choices when the
// function opens and writes them back when it is destroyed.
TEST_F(EmailFunction, TheOptionPaneKeepsItsStoredChoices)
{
    jpeg("a.jpg");
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    struct Case {
        const char* what;
        pf::Value stored;
        int type, sizeItem;
        double size;
    };
    // The last row stores item 9, which is out of range: the pane falls back to item 2, the 800
    // box, just as with nothing stored. Item 4 gives 1600.
    const Case cases[] = {
        {"nothing stored", pf::Value(), 0, 2, 800},
        {"original files, 1600", pf::Value(pf::Dictionary{{"zrUDEmailFileType", pf::Value(std::int64_t(1))},
                                                          {"zrUDEmailFileSizeType", pf::Value(std::int64_t(4))}}), 1, 4, 1600},
        {"an item out of range", pf::Value(pf::Dictionary{{"zrUDEmailFileSizeType", pf::Value(std::int64_t(9))}}), 0, 2, 800},
    };
    openWindow(1);
    // The destructor runs even when an assertion returns early, so the stored choice cannot reach
    // another test.
    struct Forget {
        ~Forget()
        {
            pf::UserDefaults::standardUserDefaults().removeObjectForKey(ZREmailOptionCtrl::kDefaultsKey);
            pf::UserDefaults::standardUserDefaults().synchronize();
        }
    } forget;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.stored.isNil())
            defaults.removeObjectForKey(ZREmailOptionCtrl::kDefaultsKey);
        else
            defaults.setObject_forKey(c.stored, ZREmailOptionCtrl::kDefaultsKey);
        select({0});
        ASSERT_TRUE(open());
        auto pane = plugin()->emailOptionObj();
        ASSERT_TRUE(pane);
        EXPECT_EQ(pane->fileType(), c.type);
        EXPECT_EQ(pane->fileSizeType(), c.sizeItem);
        EXPECT_EQ(pane->getMailChanegeSize(), pf::Size(c.size, c.size));
        {
            pf::testing::ModalScript script;
            script.answer(pf::AlertFirstButtonReturn);
            leave();
        }
        ASSERT_EQ(window_->getCurrentPluginType(), 3);
        // The choices are written when the pane is destroyed. The test holds the last reference
        // once the count is 1, and dropping that brings the write about; reading the defaults
        // before would show the old values.
        spinUntil([&] { return pane.use_count() == 1; }, 10);
        pane.reset();
        // What it read is written back when it goes.
        const pf::Dictionary kept = defaults.dictionaryForKey(ZREmailOptionCtrl::kDefaultsKey);
        ASSERT_TRUE(kept.count("zrUDEmailFileType") && kept.count("zrUDEmailFileSizeType"));
        EXPECT_EQ(kept.at("zrUDEmailFileType").integerValue(), c.type);
        EXPECT_EQ(kept.at("zrUDEmailFileSizeType").integerValue(), c.sizeItem);
    }
}

// The area is stored in the unturned picture's pixels, so the export can crop before it turns and
// a later turn needs no recalculation. The user, however, draws on the turned picture, and the
// test checks the mapping in both directions.
TEST_F(EmailFunction, TheCropEditorKeepsTheAreaInThePicturesOwnPixelsWhateverTheTurns)
{
    jpeg("a.jpg", 64, 48);
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    auto& list = *p->workingThumbnailView();
    ASSERT_EQ(listed().size(), 1u);
    const auto entry = list.thumbnailAtIndex(0);
    const std::string a = entry->fullPath();
    // The editor of the one selected entry, from the list's context menu (130).
    auto runEditor = [&](std::function<void(TevImageEditWindowController&)> act) {
        selectInList({0});
        auto menu = p->thumbnailView_needMenuForEvent(&list, pf::Event());
        ASSERT_TRUE(menu && *menu);
        std::shared_ptr<pf::MenuItem> edit;
        for (const auto& i : (*menu)->itemArray())
            if (i->tag() == 130) edit = i;
        ASSERT_TRUE(edit);
        ASSERT_TRUE(p->validateMenuItem(*edit).value_or(false));
        // The answer must be in place before performAction, which returns only after the modal
        // editor has closed. act has to end the editor with ok() or cancel().
        pf::testing::ModalScript script;
        script.answer("TevImageEditWindow", 0, [&](pf::ModalWindow&) {
            ASSERT_TRUE(p->editWindow());
            EXPECT_TRUE(p->editWindow()->titleField()->isHidden()) << "no title in a mail";
            act(*p->editWindow());
        });
        (void)edit->performAction();
        EXPECT_TRUE(script.isFullyConsumed());
        EXPECT_EQ(p->editWindow(), nullptr) << "the editor is gone after its run";
    };
    // turns: the user's quarter turns before editing; shown: the crop drawn on the turned
    // picture; stored: the same area in the upright picture's pixels (64 x 48).
    struct Case {
        int turns;
        pf::Rect shown, stored;
    } cases[] = {
        {0, pf::Rect(8, 4, 32, 24), pf::Rect(8, 4, 32, 24)},
        {1, pf::Rect(0, 0, 24, 32), pf::Rect(0, 24, 32, 24)},
        {-1, pf::Rect(0, 0, 24, 32), pf::Rect(32, 0, 32, 24)},
        {2, pf::Rect(0, 0, 16, 8), pf::Rect(48, 40, 16, 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turns);
        selectInList({0});
        // A negative count turns left. The same number of turns back ends each round, so that
        // every case starts from no turn.
        for (int i = 0; i < std::abs(c.turns); ++i) c.turns > 0 ? p->rotateCW(nullptr) : p->rotateCCW(nullptr);
        runEditor([&](TevImageEditWindowController& d) {
            // An odd number of quarter turns swaps the sides.
            EXPECT_EQ(d.cropView()->pixelSize(), std::abs(c.turns) % 2 ? pf::Size(48, 64) : pf::Size(64, 48));
            d.setCropRect(c.shown);
            d.ok();
        });
        ASSERT_TRUE(p->entryForPath(a) && p->entryForPath(a)->cropArea);
        EXPECT_EQ(*p->entryForPath(a)->cropArea, c.stored);
        // Opened again, it shows the same area on the turned picture; Cancel keeps it.
        runEditor([&](TevImageEditWindowController& d) {
            EXPECT_EQ(d.cropRect(), std::optional<pf::Rect>(c.shown));
            // The area is cleared before Cancel, so the check below proves that a real change was
            // thrown away.
            d.setCropRect(std::nullopt);
            d.cancel();
        });
        EXPECT_EQ(*p->entryForPath(a)->cropArea, c.stored);
        for (int i = 0; i < std::abs(c.turns); ++i) c.turns > 0 ? p->rotateCCW(nullptr) : p->rotateCW(nullptr);
    }
    // The crop switched off and OK remove the area; the export then sends the whole picture.
    runEditor([](TevImageEditWindowController& d) {
        d.setCropRect(std::nullopt);
        d.ok();
    });
    EXPECT_FALSE(p->entryForPath(a)->cropArea);
    EXPECT_TRUE(p->isChanged());
}

// Seven entries with different needs go through the export twice: with no options, then with a
// bound, RAW unchanged, no location and sRGB together. The results are read back with outside
// tools, so that a mistake shared by the program's own reader and writer would show.
TEST_F(EmailFunction, ExportCopiesOrReencodesAsEachEntryNeeds)
{
    const std::string plain = jpeg("plain.jpg", 64, 48);
    const std::string big = jpeg("big.jpg", 2000, 1500);
    const std::string turned = jpeg("turned.jpg", 60, 40);
    const std::string located = jpeg("located.jpg");
    // The place goes into the file itself, not into the catalogue, so finding it in the copy shows
    // that the copy kept the picture's own data.
    commandOutput("exiftool -q -overwrite_original -GPSLatitude=35.5 -GPSLatitudeRef=N -GPSLongitude=139.7 -GPSLongitudeRef=E " + q(located));
    const std::string other = root_ + "/other";
    fs::create_directories(other);
    // Shares its name with the first picture but lies outside folder_, so the window shows six
    // pictures while the list gets seven.
    const std::string twin = jpeg("plain.jpg", 30, 20, other);
    ZRTestDNG dng;
    dng.width = 96;
    dng.height = 64;
    dng.scene = [](int x, int y) { return std::array<double, 3>{0.1 + 0.005 * x, 0.2 + 0.002 * y, 0.3}; };
    const std::string raw = folder_ + "/raw.dng";
    dng.write(raw);
    // A TIFF whose pixels are Adobe RGB colours, and those colours in sRGB as ImageMagick sees them.
    const std::string adobe = KVZRProfile::colorSyncProfileFilePathWithColorSpace(true);
    const std::string srgb = KVZRProfile::colorSyncProfileFilePathWithColorSpace(false);
    ASSERT_FALSE(adobe.empty() || srgb.empty());
    const std::string wide = folder_ + "/wide.tif", wideInSRGB = root_ + "/wide-srgb.png";
    // A generated image has no profile, so the first -profile only attaches one and the pixel
    // values stay; in the second command a profile is present, and the pixels are converted from
    // it.
    commandOutput("convert -size 64x48 gradient:'#e01818-#18d040' -depth 8 -profile " + q(adobe) + " " + q(wide));
    commandOutput("convert " + q(wide) + " -profile " + q(srgb) + " " + q(wideInSRGB));
    auto profileName = [](const std::string& f) { return commandOutput("exiftool -s3 -ICC_Profile:ProfileDescription " + q(f)); };
    ASSERT_FALSE(profileName(wide).empty()) << "the TIFF carries its profile";
    ASSERT_EQ(profileName(wide).find("sRGB"), std::string::npos);
    // The mean difference of two pictures' pixel values (0..1), profiles not applied.
    auto difference = [](const std::string& a, const std::string& b) {
        // An output without the bracketed value counts as 1.0, the largest difference, so a failed
        // comparison cannot pass as a close match.
        const std::string out = commandOutput("compare -metric MAE " + q(a) + " " + q(b) + " null: 2>&1");
        const auto open = out.find('(');
        return open == std::string::npos ? 1.0 : std::atof(out.c_str() + open + 1);
    };
    openWindow(6);
    ASSERT_TRUE(open());
    auto* p = plugin();
    p->addObjectPaths_originalPaths_sender({}, {plain, big, turned, located, twin, raw, wide}, nullptr);
    ASSERT_EQ(listed().size(), 7u);
    {
        auto list = p->workingThumbnailView()->thumbnailsIgnoreFilter(false);
        auto it = std::find_if(list.begin(), list.end(), [&](const auto& t) { return t->fullPath() == turned; });
        ASSERT_NE(it, list.end());
        // The entry's stored angle is -90; exportEntry turns this into (-90 + 360) % 360 = 270,
        // and the 60 x 40 picture comes out as 40 x 60.
        p->rotateThumbnailsInSet_byAngle({*it}, -90); // written as 270 clockwise
    }

    struct Case {
        const char* what;
        int resizeTag;
        bool rawUnchanged, removeLocation, toSRGB;
    };
    // The setting is the user's own: it goes again however the test ends.
    struct Forget {
        ~Forget()
        {
            pf::UserDefaults::standardUserDefaults().removeObjectForKey(ZREmailPlugin::kConvertToSRGBKey);
            pf::UserDefaults::standardUserDefaults().synchronize();
        }
    } forget;
    const Case cases[] = {{"no options", 0, false, false, false},
                          {"800 bound, RAW unchanged, no location, sRGB", 4, true, true, true}};
    std::set<std::string> folders;
    for (const Case& c : cases) {
        setResizeTag(c.resizeTag);
        p->exportTVFCheck()->setState(c.rawUnchanged ? 1 : 0);
        p->removeLocationInfoCheck()->setState(c.removeLocation ? 1 : 0);
        pf::UserDefaults::standardUserDefaults().setBool_forKey(c.toSRGB, ZREmailPlugin::kConvertToSRGBKey);
        // The number of folders used so far names the next one, out-0 and then out-1, so both
        // rounds start in an empty folder.
        const std::string out = root_ + "/out-" + std::to_string(folders.size());
        std::vector<std::string> written;
        ASSERT_TRUE(p->exportThumbnails_intoDirectory_progressInfo_dstFiles(
            p->workingThumbnailView()->thumbnailsIgnoreFilter(false), out, nullptr, &written))
            << c.what;
        folders.insert(out);
        ASSERT_EQ(written.size(), 7u) << c.what;
        std::set<std::string> names;
        for (const auto& w : written)
            names.insert(fs::path(w).filename().string());
        EXPECT_EQ(names.size(), 7u) << c.what << ": equal names from two folders stay apart";
        // Compares the whole stem, and plain.jpg stands before its twin in the list, so asking for
        // plain finds the first picture and not the renamed second one.
        auto find = [&](const std::string& stem) {
            for (const auto& w : written)
                if (fs::path(w).stem() == stem)
                    return w;
            return std::string();
        };
        const std::string plainOut = find("plain"), bigOut = find("big"), turnedOut = find("turned"),
                          locatedOut = find("located"), rawOut = find("raw"), wideOut = find("wide");
        // The TIFF becomes a JPEG whose profile matches its pixels: Adobe RGB kept, or sRGB pixels tagged sRGB.
        EXPECT_EQ(fs::path(wideOut).extension(), ".jpg") << c.what;
        EXPECT_EQ(commandOutput("identify -format %wx%h " + q(wideOut)), "64x48") << c.what;
        // Two bounds are needed: closeness to the reference shows that the colours are right, and
        // distance from the original shows that the pixels moved. A file merely tagged as sRGB
        // would fail the latter.
        if (c.toSRGB) {
            EXPECT_NE(profileName(wideOut).find("sRGB"), std::string::npos) << profileName(wideOut);
            EXPECT_LT(difference(wideOut, wideInSRGB), 0.01) << "the pixels are the colours in sRGB";
            EXPECT_GT(difference(wideOut, wide), 0.02) << "the conversion moved the pixels";
        } else {
            EXPECT_EQ(profileName(wideOut), profileName(wide));
            EXPECT_LT(difference(wideOut, wide), 0.01) << "the pixels stay Adobe RGB values";
        }
        if (c.resizeTag == 0) {
            EXPECT_EQ(contents(plainOut), contents(plain)) << "unchanged JPEGs are copied byte for byte";
            EXPECT_EQ(commandOutput("identify -format %wx%h " + q(bigOut)), "2000x1500");
            EXPECT_EQ(fs::path(rawOut).extension(), ".jpg") << "a RAW file is developed into a JPEG";
            EXPECT_EQ(commandOutput("exiftool -s3 -n -GPSLatitude " + q(locatedOut)), "35.5");
        } else {
            // 2000 x 1500 is scaled by 800 / 2000 = 0.4 to 800 x 600.
            EXPECT_EQ(commandOutput("identify -format %wx%h " + q(bigOut)), "800x600") << "fitted into 800 x 800";
            EXPECT_EQ(commandOutput("identify -format %Q " + q(bigOut)), "99");
            // The bound and sRGB are on in this round too, and the RAW file still comes out byte
            // for byte: its option outranks them.
            EXPECT_EQ(contents(rawOut), contents(raw)) << "RAW unchanged keeps name and content";
            EXPECT_EQ(fs::path(rawOut).extension(), ".dng");
            EXPECT_EQ(commandOutput("exiftool -s3 -gps:all " + q(locatedOut)), "") << "location removed";
        }
        // The turned picture: upright pixels, the turn in them, Orientation 1.
        EXPECT_EQ(commandOutput("identify -format %wx%h " + q(turnedOut)), "40x60") << c.what;
        // A value other than 1 could make a viewer turn the already turned pixels once more.
        EXPECT_EQ(commandOutput("exiftool -s3 -n -Orientation " + q(turnedOut)), "1") << c.what;
    }
}

// Three hand-overs share one portal: one that succeeds, one that finds no composer and one that is
// not reached because an entry fails. The number of mails the portal has taken, one in the end,
// tells them apart.
TEST_F(EmailFunction, TheMailerGetsTheFilesOfANewDesktopFolderAndFailuresStopTheHandOver)
{
    systest::TempDir busDir;
    systest::PortalOnPrivateBus bus;
    // Where no private bus can be started the test is skipped, since the hand-over would have no
    // portal to meet.
    if (std::string why = bus.start(busDir, env_); !why.empty())
        GTEST_SKIP() << why;
    const std::string a = jpeg("a.jpg"), b = jpeg("b.jpg"), c = jpeg("c.jpg"), d = jpeg("d.jpg"), e = jpeg("e.jpg");
    openWindow(5);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_EQ(listed().size(), 2u);

    bus.portal->responseCode = 0;
    p->openMailer(nullptr);
    // openMailer returns while the helper may still be running; its status arrives through the run
    // loop, which spinUntil keeps going.
    ASSERT_TRUE(spinUntil([&] { return p->lastHelperExit().has_value(); }, 30));
    EXPECT_EQ(*p->lastHelperExit(), 0);
    EXPECT_EQ(fs::path(p->lastExportFolder()).parent_path(), fs::path(desktop_));
    EXPECT_EQ(listing(p->lastExportFolder()), (std::vector<std::string>{"a.jpg", "b.jpg"}));
    {
        // The portal's records are read under its lock, as it may be answering while the test
        // looks. The mail is compared by the contents and the order of its attachments, not by
        // their paths.
        std::lock_guard lock(bus.portal->mutex);
        ASSERT_EQ(bus.portal->mails.size(), 1u);
        EXPECT_EQ(bus.portal->mails.front(), (std::vector<std::string>{contents(a), contents(b)}));
    }
    EXPECT_FALSE(p->isChanged());
    const std::string firstFolder = p->lastExportFolder();

    // A second hand-over makes a new folder; without a composer the folder is shown.
    pf::UserDefaults::standardUserDefaults().setObject_forKey(pf::Value(pf::Array{pf::Value("/bin/false")}),
                                                              "KVScriptMailCommand");
    // The helper is a process of its own and sees the setting only once it has been written out.
    // With a mail command that fails and a portal without e-mail, both ways to a composer are
    // closed, and the status is 2.
    pf::UserDefaults::standardUserDefaults().synchronize();
    bus.portal->hasEmail = false;
    {
        pf::testing::ModalScript script;
        acknowledge(script, "IDGM_EMAIL_NO_COMPOSER");
        p->openMailer(nullptr);
        ASSERT_TRUE(spinUntil([&] { return p->lastHelperExit().has_value(); }, 30));
        EXPECT_EQ(*p->lastHelperExit(), 2);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_NE(p->lastExportFolder(), firstFolder);
    EXPECT_EQ(listing(firstFolder).size(), 2u);

    // The third of five unreadable: the others are written, the alert shows, no hand-over.
    p->addObjectPaths_originalPaths_sender({}, {c, d, e}, nullptr);
    ASSERT_EQ(listed().size(), 5u);
    // The file goes after it was listed, so the list accepts five entries and the failure happens
    // in the export itself, with entries still to come after it.
    ASSERT_TRUE(fs::remove(c)); // gone since it was listed
    bus.portal->hasEmail = true;
    {
        pf::testing::ModalScript script;
        acknowledge(script, "IDGM_ZR5_ERR_SAVE_FILES");
        p->openMailer(nullptr);
        // No waiting here: the export fails before the helper is started, so the alert has come by
        // the time openMailer returns.
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_FALSE(p->lastHelperExit().has_value()) << "nothing was handed over";
    EXPECT_EQ(listing(p->lastExportFolder()).size(), 4u);
    std::lock_guard lock(bus.portal->mutex);
    EXPECT_EQ(bus.portal->mails.size(), 1u);
}

// Cancel and a choice are tried one after the other, so the second part also shows that the
// cancelled dialog left the function ready for use.
TEST_F(EmailFunction, SavingIntoAChosenFolderRemembersItAndCancelWritesNothing)
{
    jpeg("a.jpg");
    openWindow(1);
    select({0});
    ASSERT_TRUE(open());
    auto* p = plugin();
    const std::string chosen = root_ + "/chosen";
    fs::create_directories(chosen);
    {
        pf::testing::ModalScript script;
        script.answer("openPanel", pf::kModalResponseStop, [](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->cancel(); });
        p->exportToDirectory(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    EXPECT_TRUE(listing(chosen).empty());
    // The function still counts as changed from the selection that came over; cancelling must not
    // clear that, while a finished export does.
    EXPECT_TRUE(p->isChanged());
    {
        pf::testing::ModalScript script;
        script.answer("openPanel", pf::kModalResponseStop,
                      [chosen](pf::ModalWindow& w) { pf::SavePanel::forWindow(w)->choosePaths({chosen}); });
        p->exportToDirectory(nullptr);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The export makes a folder of its own inside the chosen one. Its name is not assumed: the
    // single item found there is taken.
    ASSERT_EQ(listing(chosen).size(), 1u);
    EXPECT_EQ(listing(chosen + "/" + listing(chosen).front()), (std::vector<std::string>{"a.jpg"}));
    EXPECT_EQ(pf::UserDefaults::standardUserDefaults().stringForKey(ZREmailPlugin::kLastExportDirectoryKey), chosen);
    EXPECT_FALSE(p->isChanged());
}

// The estimate comes from an operation on the queue, the export from a later call. Comparing the
// two to the byte fails as soon as they use different options, bounds or quality.
TEST_F(EmailFunction, TheSizeEstimateIsTheSumOfTheFilesThatWouldBeSent)
{
    jpeg("a.jpg", 900, 600);
    jpeg("b.jpg", 300, 200);
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(p->waitForPreviews(30));
    // With no options both JPEGs would be copied, so their own sizes make up the estimate.
    EXPECT_EQ(p->totalFileSize(), std::int64_t(fs::file_size(folder_ + "/a.jpg") + fs::file_size(folder_ + "/b.jpg")));
    EXPECT_FALSE(p->fileSizeField()->stringValue().empty());

    // The 900 x 600 picture is scaled down. The 300 x 200 one is smaller than the box and keeps
    // its size, yet a chosen bound counts as a change, so it is encoded anew as well.
    setResizeTag(1); // 640
    p->changeResizeOption(nullptr);
    ASSERT_TRUE(p->waitForPreviews(30));
    const std::string out = root_ + "/measure";
    std::vector<std::string> written;
    ASSERT_TRUE(p->exportThumbnails_intoDirectory_progressInfo_dstFiles(p->workingThumbnailView()->thumbnailsIgnoreFilter(false),
                                                                        out, nullptr, &written));
    std::int64_t sum = 0;
    for (const auto& w : written)
        sum += std::int64_t(fs::file_size(w));
    EXPECT_EQ(p->totalFileSize(), sum);
}

// Uses a real photograph because a correction has to be judged on real tones. Both states of the
// box are checked for the file sent, for its tones and for the estimate; afterwards the picture
// given to the crop editor is checked as well.
TEST_F(EmailFunction, AutomaticCorrectionStartsFromTheOriginalAndStretchesADullPhoto)
{
    // A real photograph, and a copy of it with its tones squeezed into the middle.
    const std::string photo = std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg";
    const std::string good = folder_ + "/good.jpg", dull = folder_ + "/dull.jpg";
    fs::copy_file(photo, good);
    // +level maps black to 25% and white to 60%, which leaves 35% of the range. A full stretch
    // back would widen it by 1 / 0.35, about 2.9; the checks ask for 1.8, which leaves room for a
    // gentler correction.
    ASSERT_EQ(std::system(("convert " + q(photo) + " +level 25%,60% -quality 95 " + q(dull)).c_str()), 0);
    // The dull picture's edited copy: a small picture of its own.
    const std::string edited = jpeg("edited.jpg", 90, 60, root_);
    // edited.jpg lies in root_, outside the watched folder, so only two thumbnails come.
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_EQ(listed().size(), 2u);
    // The edited copy is attached to the list's own thumbnail. The export reads cacheFullPath only
    // while the correction is off, and so the size of the result tells which file was used: 90 x
    // 60 for the copy, 1162 x 580 for the original.
    for (const auto& t : p->workingThumbnailView()->thumbnailsIgnoreFilter(true))
        if (t->fullPath() == dull)
            t->setCacheFullPath(edited);
    ASSERT_TRUE(p->autoImageCorrectionCheck()->isEnabled());
    auto deviation = [](const std::string& f) { return std::stod(commandOutput("identify -format %[fx:standard_deviation] " + q(f))); };
    auto difference = [](const std::string& a, const std::string& b) {
        // ImageMagick prints "absolute (normalised)" on its error stream.
        const std::string out = commandOutput("compare -metric MAE " + q(a) + " " + q(b) + " null: 2>&1");
        const auto open = out.find('(');
        return open == std::string::npos ? 1.0 : std::stod(out.substr(open + 1));
    };

    struct Case {
        bool correction;
        const char* dullSize; // the edited copy without, the corrected original with the correction
    };
    // On, off and on again: the last round shows that the plain run left nothing behind that would
    // keep the correction from coming back.
    for (const Case c : {Case{true, "1162x580"}, Case{false, "90x60"}, Case{true, "1162x580"}}) {
        SCOPED_TRACE(c.correction ? "corrected" : "plain");
        // A click sends the box's action and so starts the previews, on which the estimate below
        // depends. It is sent only when the state differs, because it toggles the box.
        if ((p->autoImageCorrectionCheck()->state() == 1) != c.correction)
            p->autoImageCorrectionCheck()->performClick();
        ASSERT_EQ(p->autoImageCorrectionCheck()->state() == 1, c.correction);
        ASSERT_TRUE(p->waitForPreviews(30));
        const std::string out = root_ + "/out";
        std::vector<std::string> written;
        ASSERT_TRUE(p->exportThumbnails_intoDirectory_progressInfo_dstFiles(
            p->workingThumbnailView()->thumbnailsIgnoreFilter(false), out, nullptr, &written));
        ASSERT_EQ(written.size(), 2u);
        const std::string goodOut = fs::path(written[0]).stem() == "good" ? written[0] : written[1];
        const std::string dullOut = goodOut == written[0] ? written[1] : written[0];
        EXPECT_EQ(commandOutput("identify -format %wx%h " + q(dullOut)), c.dullSize);
        std::int64_t sum = 0;
        for (const auto& w : written)
            sum += std::int64_t(fs::file_size(w));
        EXPECT_EQ(p->totalFileSize(), sum) << "the estimate follows the box";
        if (c.correction) {
            EXPECT_GT(deviation(dullOut), deviation(dull) * 1.8) << "the dull photo gains its range";
            // A wider spread alone could come from any distortion, so the result also has to lie
            // at less than a third of the dull picture's distance from the photograph.
            EXPECT_LT(difference(dullOut, photo), difference(dull, photo) / 3) << "and comes near the photograph";
            EXPECT_NE(contents(goodOut), contents(good)) << "a corrected JPEG is written anew";
            EXPECT_LT(difference(goodOut, good), 0.02) << "a good photo barely changes";
        } else {
            EXPECT_EQ(contents(goodOut), contents(good)) << "without the correction a JPEG is copied";
        }
        // The next round needs the names free again, or the files would get other stems than good
        // and dull.
        fs::remove_all(out);
    }

    // The crop editor's picture: corrected with the flag, turned by the angle.
    struct EditCase {
        bool correction;
        int angle;
        const char* size;
    };
    const double dullDeviation = deviation(dull);
    // The angle is applied to the picture itself, so a quarter turn swaps 1162 x 580 into 580 x
    // 1162. The edited copy plays no part, as the path given is the original's.
    for (const EditCase e : {EditCase{false, 0, "1162x580"}, EditCase{true, 0, "1162x580"}, EditCase{true, 90, "580x1162"}}) {
        auto image = ZREmailPlugin::prepareImageForEditWithFilePath_autoImageCorrection_rotateAngle(dull, e.correction, e.angle);
        ASSERT_TRUE(image && image->object());
        EXPECT_EQ(std::to_string(image->object()->GetWidth()) + "x" + std::to_string(image->object()->GetHeight()), e.size);
        const std::string shown = root_ + "/shown.png";
        FileSave saver;
        ASSERT_EQ(saver.saveAsPNG_atPath_atomically(ZRImageFilter::bitmapImageRepWithITevImage(image->object()), shown, true), 0);
        if (e.correction)
            EXPECT_GT(deviation(shown), dullDeviation * 1.8) << e.angle;
        else
            EXPECT_NEAR(deviation(shown), dullDeviation, 0.01);
    }
}


namespace {

std::string sizeOf(const std::string& f) { return commandOutput("identify -format %wx%h " + q(f)); }

// Looks at what the list shows for the files to be sent. The tests follow one pattern: change an
// option, wait with settled(), then compare the previews and the total with exportedBytes().
// Without the wait the sizes of the run before could be read.
class EmailPreviews : public EmailFunction {
protected:
    // Searches by full path, because two entries may share a name; null when the path is not
    // listed.
    TevKV3ThumbnailRef entry(const std::string& path) const
    {
        for (const auto& t : plugin()->workingThumbnailView()->thumbnailsIgnoreFilter(true))
            if (t->fullPath() == path)
                return t;
        return nullptr;
    }
    // The crop of an entry drawn in the crop editor and taken with OK.
    void crop(const TevKV3ThumbnailRef& t, const pf::Rect& area)
    {
        pf::testing::ModalScript script;
        script.answer("TevImageEditWindow", 0, [&](pf::ModalWindow&) {
            ASSERT_TRUE(plugin()->editWindow());
            plugin()->editWindow()->setCropRect(area);
            plugin()->editWindow()->ok();
        });
        plugin()->editThumbnail(t);
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // Every run ended and the redraw timer stopped by itself.
    bool settled() const { return plugin()->waitForPreviews(60) && spinUntil([&] { return !plugin()->drawTimer(); }, 10); }
    // The files the export writes now, and their bytes.
    std::int64_t exportedBytes(const std::string& out)
    {
        std::vector<std::string> written;
        EXPECT_TRUE(plugin()->exportThumbnails_intoDirectory_progressInfo_dstFiles(
            plugin()->workingThumbnailView()->thumbnailsIgnoreFilter(false), out, nullptr, &written));
        std::int64_t sum = 0;
        for (const auto& w : written)
            sum += std::int64_t(fs::file_size(w));
        // Removed again so that the next measurement finds the same names free.
        fs::remove_all(out);
        return sum;
    }
    std::string dngAt(const std::string& path)
    {
        ZRTestDNG dng;
        dng.width = 96;
        dng.height = 64;
        dng.scene = [](int x, int y) { return std::array<double, 3>{0.1 + 0.005 * x, 0.2 + 0.002 * y, 0.3}; };
        dng.write(path);
        return path;
    }
};

} // namespace

TEST_F(EmailPreviews, TheListShowsEachPictureAsItWillBeSentAndTheTotalIsTheirSize)
{
    const std::string plain = jpeg("plain.jpg", 1200, 900);
    const std::string cut = jpeg("cut.JPG", 400, 300);
    const std::string other = root_ + "/other";
    fs::create_directories(other);
    const std::string twin = jpeg("plain.jpg", 300, 200, other);
    const std::string raw = dngAt(folder_ + "/raw.dng");
    const std::string tiff = folder_ + "/scan.tif";
    ASSERT_EQ(std::system(("convert -size 80x60 gradient:red-blue " + q(tiff)).c_str()), 0);
    openWindow(4);
    ASSERT_TRUE(open());
    auto* p = plugin();
    p->addObjectPaths_originalPaths_sender({}, {plain, cut, twin, raw, tiff}, nullptr);
    ASSERT_EQ(listed().size(), 5u);
    ASSERT_TRUE(settled());
    const std::string folder = p->thumbTempDir();
    EXPECT_EQ(fs::path(folder).filename(), "kl_thumb");
    struct stat st {};
    ASSERT_EQ(::stat(fs::path(folder).parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the previews live in a private folder";
    crop(entry(cut), pf::Rect(10, 20, 100, 50));
    ASSERT_TRUE(p->drawTimer()) << "a crop asks for its preview";
    EXPECT_DOUBLE_EQ(p->drawTimer()->timeInterval(), 0.01);

    // Each option state as the user sets it: the preview of every entry ("" none) and
    // the total against what the export then writes.
    struct Case {
        const char* what;
        int resizeTag;
        bool rawUnchanged;
        std::map<std::string, std::string> previews; // entry -> its preview's size
    };
    // plain.jpg at 1200 x 900 is scaled by 640 / 1200 to 640 x 480. Its 300 x 200 twin is not
    // enlarged but still encoded anew, so it needs a preview too. An empty size means that the
    // file is sent as it is and the list shows the picture itself.
    const Case cases[] = {
        {"as they are", 0, false,
         {{plain, ""}, {twin, ""}, {cut, "100x50"}, {raw, "96x64"}, {tiff, "80x60"}}},
        {"640 bound", 1, false,
         {{plain, "640x480"}, {twin, "300x200"}, {cut, "100x50"}, {raw, "96x64"}, {tiff, "80x60"}}},
        {"RAW unchanged", 0, true, {{plain, ""}, {twin, ""}, {cut, "100x50"}, {raw, ""}, {tiff, "80x60"}}},
    };
    std::set<std::string> deleted;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Noted before the options change, since afterwards a thumbnail no longer names the file
        // of a preview that was dropped, and its deletion could not be checked.
        std::map<std::string, std::string> before;
        for (const auto& [path, size] : c.previews)
            before[path] = entry(path)->customThumbnailFile();
        setResizeTag(c.resizeTag);
        p->changeResizeOption(nullptr);
        if ((p->exportTVFCheck()->state() == 1) != c.rawUnchanged)
            p->exportTVFCheck()->performClick();
        // Checked at once, before the run loop can deliver the end of a run and put the total in
        // this place.
        EXPECT_EQ(p->fileSizeField()->stringValue(), ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_UPDATING"));
        ASSERT_TRUE(settled());
        std::set<std::string> names;
        for (const auto& [path, size] : c.previews) {
            const std::string file = entry(path)->customThumbnailFile();
            EXPECT_EQ(file.empty() ? "" : sizeOf(file), size) << path;
            if (!file.empty()) {
                EXPECT_EQ(fs::path(file).parent_path(), folder);
                names.insert(fs::path(file).filename().string());
            } else if (!before[path].empty()) {
                EXPECT_FALSE(fs::exists(before[path])) << path << ": a preview no longer needed is deleted";
                deleted.insert(path);
            }
        }
        if (c.resizeTag == 1) {
            // The first previews of the two "plain.jpg"; the others' earlier files stay until leaving.
            EXPECT_TRUE(names.count("plain.jpg") && names.count("plain_0.jpg")) << "equal names get two files";
        }
        for (const auto& [path, size] : c.previews) {
            const std::string file = entry(path)->customThumbnailFile();
            if (file.empty())
                continue;
            // A JPEG keeps its name and extension (upper case too); others gain ".jpg".
            const fs::path source(path);
            const bool jpg = source.extension() == ".jpg" || source.extension() == ".JPG";
            const std::string name = fs::path(file).filename().string();
            // scan.tif thus gives a name beginning with scan.tif and ending in .jpg, while cut.JPG
            // keeps its upper-case extension.
            const std::string start = jpg ? source.stem().string() : source.filename().string();
            EXPECT_EQ(name.substr(0, start.size()), start) << file;
            EXPECT_EQ(fs::path(file).extension(), jpg ? source.extension() : fs::path(".jpg")) << file;
        }
        const std::int64_t sent = exportedBytes(root_ + "/out");
        EXPECT_EQ(p->totalFileSize(), sent) << "the estimate is what the export writes";
        EXPECT_EQ(p->fileSizeField()->stringValue(), ZRUtilsGetSizeString(std::uint64_t(sent)));
    }
    // The two plain.jpg had previews only for the 640 bound, and the RAW file until it was sent
    // unchanged; the cropped JPEG and the TIFF need one in all three states.
    EXPECT_EQ(deleted, (std::set<std::string>{plain, twin, raw}));

    // A turn makes no preview and keeps the total.
    const std::string cutPreview = entry(cut)->customThumbnailFile();
    const std::int64_t total = p->totalFileSize();
    p->rotateThumbnailsInSet_byAngle({entry(cut)}, 90);
    // No timer and an empty queue mean that the turn started no run.
    EXPECT_FALSE(p->drawTimer());
    EXPECT_EQ(p->customThumbQueue()->operationCount(), 0u);
    EXPECT_EQ(entry(cut)->customThumbnailFile(), cutPreview);
    EXPECT_EQ(p->totalFileSize(), total);

    // The list draws the preview: the cropped entry's picture is 2 : 1, not 4 : 3.
    const auto t = entry(cut);
    ASSERT_TRUE(spinUntil([&] {
        p->redraw(nullptr);
        return t->isCompleteLoadImage() && t->thumbImage();
    }, 30));
    const auto px = t->thumbImage()->pixelSize();
    EXPECT_NEAR(px.width / px.height, 2.0, 0.05);

    // Leaving takes the folder with it.
    {
        pf::testing::ModalScript script;
        script.answer(pf::AlertFirstButtonReturn);
        leave();
    }
    EXPECT_NE(window_->getCurrentPluginType(), 10);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(EmailPreviews, TheCorrectionBoxShowsTheCorrectedPhotoAndRemovalsWaitForTheRun)
{
    const std::string photo = std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg";
    const std::string dull = folder_ + "/dull.jpg";
    ASSERT_EQ(std::system(("convert " + q(photo) + " +level 25%,60% -quality 95 " + q(dull)).c_str()), 0);
    std::vector<std::string> big;
    // Six large pictures keep the run busy long enough for an entry to be removed while it
    // executes.
    for (int i = 0; i < 6; ++i)
        big.push_back(jpeg("big" + std::to_string(i) + ".jpg", 3000, 2000));
    openWindow(7);
    ASSERT_TRUE(open());
    auto* p = plugin();
    p->addObjectPaths_originalPaths_sender({}, {dull}, nullptr);
    ASSERT_TRUE(settled());
    EXPECT_EQ(entry(dull)->customThumbnailFile(), "") << "nothing to show but the picture";
    auto deviation = [](const std::string& f) { return std::stod(commandOutput("identify -format %[fx:standard_deviation] " + q(f))); };

    p->autoImageCorrectionCheck()->performClick();
    ASSERT_TRUE(settled());
    const std::string corrected = entry(dull)->customThumbnailFile();
    ASSERT_FALSE(corrected.empty());
    EXPECT_EQ(sizeOf(corrected), "1162x580") << "the whole picture as it is sent";
    EXPECT_GT(deviation(corrected), deviation(dull) * 1.8) << "the dull photo is shown with its range back";
    EXPECT_EQ(p->totalFileSize(), exportedBytes(root_ + "/out"));

    // Pictures added with the box on; an entry removed while their run executes: the
    // total waits for the run and then leaves the removed entry out.
    p->addObjectPaths_originalPaths_sender({}, big, nullptr);
    ASSERT_TRUE(spinUntil([&] {
        auto ops = p->customThumbQueue()->operations();
        return !ops.empty() && ops.front()->isExecuting();
    }, 30));
    const std::string updating = ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KV2_UPDATING");
    selectInList({0});
    const std::string removed = p->workingThumbnailView()->selectedThumbnailsSetIgnoreFilter(false).front()->fullPath();
    p->removeSelectedThumbnails(nullptr);
    // Removing an entry does not cancel the run. A size for it may still arrive at the end, and
    // customThumbOperationDidEnd drops it, because no record is left to take it.
    ASSERT_FALSE(p->customThumbQueue()->operations().empty()) << "the run is still going";
    EXPECT_EQ(p->fileSizeField()->stringValue(), updating) << "no total while the run executes";
    ASSERT_TRUE(settled());
    EXPECT_EQ(p->entryForPath(removed), nullptr);
    // dull.jpg stood first and went: 1 + 6 - 1 = 6.
    EXPECT_EQ(listed().size(), 6u);
    for (const auto& t : p->workingThumbnailView()->thumbnailsIgnoreFilter(true))
        EXPECT_FALSE(t->customThumbnailFile().empty()) << t->fullPath();
    const std::int64_t sent = exportedBytes(root_ + "/out");
    EXPECT_EQ(p->totalFileSize(), sent);
    EXPECT_EQ(p->fileSizeField()->stringValue(), ZRUtilsGetSizeString(std::uint64_t(sent)));

    // Off again: every preview goes with its file; the estimate is the files' own sizes.
    std::vector<std::string> previews;
    // Collected first, as the thumbnails no longer name the files once the box is off.
    for (const auto& t : p->workingThumbnailView()->thumbnailsIgnoreFilter(true))
        previews.push_back(t->customThumbnailFile());
    p->autoImageCorrectionCheck()->performClick();
    ASSERT_TRUE(settled());
    std::int64_t own = 0;
    for (const auto& t : p->workingThumbnailView()->thumbnailsIgnoreFilter(true)) {
        EXPECT_EQ(t->customThumbnailFile(), "");
        own += std::int64_t(fs::file_size(t->fullPath()));
    }
    for (const auto& f : previews)
        EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_EQ(p->totalFileSize(), own);
}

namespace {
// Runs its tests once for each skin design; the parameter is the design's name.
class EmailPreviewLooks : public EmailPreviews, public ::testing::WithParamInterface<const char*> {};
} // namespace

// The attachment list before and after the correction box, in both skin designs;
// screenshots go to $LUMIO_SHOT_DIR when it is set.
TEST_P(EmailPreviewLooks, TheAttachmentListShowsThePicturesAsTheyAreSent)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    // The design is loaded before the window opens, so the window comes up with it.
    ASSERT_TRUE(skin->loadDesign(design).ok());
    const std::string photo = std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg";
    const std::string good = folder_ + "/good.jpg", dull = folder_ + "/dull.jpg";
    fs::copy_file(photo, good);
    ASSERT_EQ(std::system(("convert " + q(photo) + " +level 25%,60% -quality 95 " + q(dull)).c_str()), 0);
    const std::string cut = jpeg("cut.jpg", 400, 300);
    openWindow(3);
    ASSERT_TRUE(open());
    auto* p = plugin();
    p->addObjectPaths_originalPaths_sender({}, {good, dull, cut}, nullptr);
    ASSERT_TRUE(settled());
    crop(entry(cut), pf::Rect(0, 0, 400, 100));
    ASSERT_TRUE(settled());
    auto* list = p->workingThumbnailView().get();
    // Images may still be loading, so each pass draws the list again until every entry is
    // complete. Only the list is returned for the comparison; the grab of the whole window is for
    // looking at.
    auto shotOfList = [&](const std::string& name) {
        EXPECT_TRUE(spinUntil([&] {
            p->redraw(nullptr);
            for (const auto& t : list->thumbnailsIgnoreFilter(true))
                if (!t->isCompleteLoadImage())
                    return false;
            return true;
        }, 30));
        for (int i = 0; i < 5; ++i)
            pf::Application::processEvents();
        (void)browsetest::grabWindow(window_->window(), "email-" + design + "-" + name);
        return pf::ui::widgetOf(list)->grab().toImage();
    };
    const QImage plain = shotOfList("attachments");
    p->autoImageCorrectionCheck()->performClick();
    ASSERT_TRUE(settled());
    const QImage corrected = shotOfList("attachments-corrected");
    const auto& total = *p->fileSizeField();
    ASSERT_FALSE(total.stringValue().empty());
    EXPECT_LE(total.font().sizeOfString(total.stringValue()).width, total.frame().width() - 4) << "the total fits its field";
    // Images of different size are unequal in any case, so the sizes are compared first; otherwise
    // a changed layout would pass for changed previews.
    ASSERT_EQ(plain.size(), corrected.size());
    EXPECT_NE(plain, corrected) << "the list draws the corrected previews";
}

// The function's window, its menus and the crop editor in both skin designs: the labels
// fit their controls. With $LUMIO_SHOT_DIR set (under Xvfb), each is taken while it is up.
TEST_P(EmailPreviewLooks, TheWindowItsMenusAndTheCropEditorRead)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    ASSERT_TRUE(skin->loadDesign(design).ok());
    const std::string a = jpeg("a.jpg", 640, 480), b = jpeg("b.jpg", 480, 640);
    openWindow(2);
    select({0, 1});
    ASSERT_TRUE(open());
    auto* p = plugin();
    ASSERT_TRUE(settled());
    // Every button of the function shows its whole title.
    std::vector<const pf::Button*> buttons;
    // Walks the whole view tree. Check boxes and buttons without a title are left out, as the
    // width check below is meant for a title drawn inside its button.
    std::function<void(const pf::View&)> collect = [&](const pf::View& v) {
        if (auto* button = dynamic_cast<const pf::Button*>(&v); button && !button->title().empty() &&
                                                                button->buttonType() != pf::ButtonType::Switch)
            buttons.push_back(button);
        for (const auto& sub : v.subviews())
            collect(*sub);
    };
    collect(*p->pluginView());
    // Guards the loop below, which would pass without checking anything if no button were found.
    ASSERT_GE(buttons.size(), 7u);
    for (const auto* button : buttons)
        EXPECT_LE(button->font().widthOfString(button->title()) + 4, button->frame().width()) << button->title();
    EXPECT_LE(p->addButton()->frame().maxX(), p->addButton()->superview()->bounds().width()) << "inside its header";

    const char* shots = std::getenv("LUMIO_SHOT_DIR");
    // Without a folder for screenshots the test ends here; the rest photographs the X screen and
    // needs a display.
    if (!shots)
        return;
    window_->window()->setFrame_display(pf::Rect(40, 40, 1280, 760), true);
    for (int i = 0; i < 10; ++i)
        pf::Application::processEvents();
    auto shot = [&](const std::string& name) {
        for (int i = 0; i < 10; ++i)
            pf::Application::processEvents();
        commandOutput(std::string("import -window root '") + shots + "/email-" + design + "-" + name + ".png'");
    };
    shot("window");
    auto whileUp = [&](const std::string& name, const std::shared_ptr<pf::Menu>& menu, pf::View* view) {
        // The pop-up call holds this function until the menu closes, so the picture and the
        // closing are put on a timer beforehand. Otherwise nothing would end the menu.
        QTimer::singleShot(600, [&, name] {
            shot(name);
            if (auto* popup = QApplication::activePopupWidget())
                popup->close();
        });
        auto click = pf::Event::mouseEvent(pf::Event::Type::RightMouseDown, pf::Point(80, 80));
        pf::Menu::popUpContextMenu_withEvent_forView(menu, click, view);
    };
    auto* list = p->workingThumbnailView().get();
    selectInList({0});
    auto listMenu = p->thumbnailView_needMenuForEvent(list, pf::Event());
    ASSERT_TRUE(listMenu && *listMenu);
    whileUp("list-menu", *listMenu, list);
    auto* upper = p->pluginThumbnailView().get();
    upper->selectThumbnailsAtIndexes_expandSelection_postNotification({0}, false, true);
    auto upperMenu = p->thumbnailView_needMenuForEvent(upper, pf::Event());
    ASSERT_TRUE(upperMenu && *upperMenu);
    whileUp("upper-menu", *upperMenu, upper);
    // The function's own items (the host's Edit menu it holds belongs to the host's window).
    auto own = std::make_shared<pf::Menu>(p->pluginMenu()->title());
    // Items with a submenu are passed over, and copies are added, so the function's own menu keeps
    // its items.
    for (const auto& i : p->pluginMenu()->itemArray())
        if (!i->hasSubmenu())
            own->addItem(i->copy());
    whileUp("function-menu", own, list);
    // The crop editor on the first entry, a crop drawn.
    pf::testing::ModalScript script;
    script.answer("TevImageEditWindow", 0, [&](pf::ModalWindow&) {
        ASSERT_TRUE(p->editWindow());
        p->editWindow()->setCropRect(pf::Rect(80, 60, 320, 240));
        shot("crop-editor");
        p->editWindow()->cancel();
    });
    p->editThumbnail(list->thumbnailAtIndex(0));
    EXPECT_TRUE(script.isFullyConsumed());
}

INSTANTIATE_TEST_SUITE_P(BothSkins, EmailPreviewLooks, ::testing::Values("tsb", "tsb2"));
