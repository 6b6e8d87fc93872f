// A memory card in the running program's browse window: its row, its pictures in the
// device view with the import pane, and an import through the pane into a folder and
// the catalogue on disk.
#include "app/browse/ZRBrowsWindowController.h"
#include "app/browse/tests/BrowseLabelLooks.h"
#include "app/browse/tests/BrowseTestPictures.h"
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/browse/tests/BrowsePluginTestSupport.h"
#include "app/navigation/TevKV3SourceListTableDataSource.h"
#include "app/navigation/TevSourceList.h"
#include "app/navigation/TevSourceListArea.h"
#include "app/navigation/device/TevBrowseExtensionDevice.h"
#include "app/navigation/device/TevImportFromDeviceDetailWindowController.h"
#include "app/navigation/device/TevImportFromDeviceRightPaneController.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/catalogue/TevGPSLogData.h"
#include "sdk/catalogue/TevKV3ImportOperation.h"
#include "sdk/catalogue/ZRDBVirtualFolder.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRSkin.h"
#include "app/navigation/device/TevImportFromDeviceAlbumRightPaneController.h"
#include "platform/Task.h"
#include "platform/testing/TestChild.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDB4.h"
#include "sdk/catalogue/tests/CatalogueTestSupport.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/catalogue/TevKV3Date.h"
#include "sdk/devicecom/TevDCCom.h"
#include "sdk/devicecom/testing/FolderCamera.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourcePTP.h"
#include "platform/ui/Control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mount.h>
#include <thread>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// The card is an ordinary directory with a DCIM tree in the temporary folder. showCard feeds it to
// the device table in place of the real volumes, so the tests need no hardware, and the window,
// the import and the catalogue work on real files.
class DeviceViewFixture : public browsetest::CatalogueFolderFixture {
protected:
    void SetUp() override
    {
        CatalogueFolderFixture::SetUp();
        // A fatal failure in the base class returns only from the base SetUp, so it has to be
        // checked here before the window is built on a half-made fixture.
        if (HasFatalFailure())
            return;
        // The maker has to be registered before showCard selects the row, as the tests expect this
        // extension type from the window.
        TevBrowseExtensionDevice::registerMaker();
        card_ = tempDir() + "/CARD";
        out_ = tempDir() + "/imported";
        fs::create_directories(card_ + "/DCIM/100LUMIO");
        // The pictures are numbered from 1, and their last argument is 40, 80 and 120, which all
        // fit std::uint8_t.
        for (int i = 1; i <= 3; ++i)
            ASSERT_TRUE(browsetest::writeTestJPEG(picture(i), 64, 48, std::uint8_t(40 * i)));
        // The pane reads its destination from the defaults in loadView, so the value must be
        // stored before a card is shown.
        defaults().setObject_forKey(pf::Value(out_), TevImportFromDeviceRightPaneController::kDestinationKey);
        window_ = makeWindow();
        window_->showWindow(nullptr);
    }
    void TearDown() override
    {
        // The window goes first, while the folders and the catalogue of the base fixture are still
        // there.
        window_.reset();
        CatalogueFolderFixture::TearDown();
    }
    // Made for one digit: 2 gives IMG_0002.JPG, while 10 would give IMG_00010.JPG.
    std::string picture(int i) const { return card_ + "/DCIM/100LUMIO/IMG_000" + std::to_string(i) + ".JPG"; }
    // The card row of the device table, selected as a click does.
    TevBrowseExtensionDevice* showCard()
    {
        auto* list = window_->sourceListController();
        auto* area = window_->sourceListArea();
        auto devices = area->sourceListDeviceDataSource();
        // The source captures the fixture and is asked for its volumes when the table reloads, so
        // it has to be set before the reload.
        devices->setVolumeSource([this] { return std::vector<std::string>{card_}; });
        area->reloadSourceListDeviceTable();
        // Another number of rows means the card was not recognised or something else was listed.
        // The null answer lets the calling test stop with its own assertion.
        if (devices->count() != 1)
            return nullptr;
        list->selectFirstDevice();
        // The window owns the extension. The plain pointer is good only while this card stays
        // open, so tests that leave the card call showCard again.
        return dynamic_cast<TevBrowseExtensionDevice*>(window_->browseExtension().get());
    }
    TevImportFromDeviceRightPaneController* pane()
    {
        // Null when there is no right pane and also when the album tab shows its own kind of pane.
        return dynamic_cast<TevImportFromDeviceRightPaneController*>(window_->rightPaneController().get());
    }
    std::shared_ptr<ZRBrowsWindowController> window_;
    // The card's root folder and the destination of the folder tab's import. The destination is
    // not created here, so what is found in it came from an import.
    std::string card_, out_;
protected:
    // Runs an import button; the question after it is answered Close.
    void importWith(pf::Button& button)
    {
        // The script has to be in place before the click, because the import and its closing
        // question run inside performClick.
        pf::testing::ModalScript script;
        script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
            // The button is found by its title, so the test does not depend on the order of the
            // buttons.
            if (auto* alert = pf::Alert::forWindow(w))
                for (std::size_t i = 0; i < alert->buttons().size(); ++i)
                    if (alert->buttons()[i]->title() == "Close")
                        alert->pressButtonAtIndex(i);
        }});
        // Returns after the question has been answered, so callers can look at the copied files
        // right away.
        button.performClick();
        EXPECT_TRUE(script.isFullyConsumed()) << "the question after the import";
    }
};

// The card's row shows its pictures with the pane; Import All copies them into the
// destination and the catalogue, fills the last import, and "Look Now" shows it.
TEST_F(DeviceViewFixture, ACardIsShownAndImportedThroughThePane)
{
    auto* device = showCard();
    ASSERT_NE(device, nullptr);
    // The media directory is the root of the card, not the DCIM folder below it.
    EXPECT_EQ(device->dcfMediaDirectory(), card_);
    ASSERT_NE(pane(), nullptr) << "the folder tab shows the import pane";
    EXPECT_EQ(window_->rightPaneController()->view()->superview() != nullptr, true);
    EXPECT_DOUBLE_EQ(window_->rightPaneController()->view()->frame().width(), 270);
    auto active = window_->activeThumbnailView();
    ASSERT_NE(active, nullptr);
    // The thumbnails arrive while the run loop turns, so the count is waited for. Checking at once
    // could see an empty view.
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    EXPECT_TRUE(pane()->importSelectedButton()->isHidden()) << "nothing selected";
    // Shows that loadView carried the stored destination from the defaults into the field.
    EXPECT_EQ(pane()->dstDirPathField()->stringValue(), out_);

    pf::testing::ModalScript script;
    std::string question;
    // The progress dialog's passes run for real; the question at the end is answered "Look Now".
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* alert = pf::Alert::forWindow(w);
        if (!alert)
            return;
        // Kept outside the handler, so the test can tell later that the window really was an alert
        // with a text. Had it been another window, the string would stay empty.
        question = alert->messageText();
        for (std::size_t i = 0; i < alert->buttons().size(); ++i)
            if (alert->buttons()[i]->title() == "Look Now")
                alert->pressButtonAtIndex(i);
    }});
    pane()->importAllButton()->performClick();
    EXPECT_TRUE(script.isFullyConsumed()) << "one question after the import";
    EXPECT_FALSE(question.empty());
    // Each picture is followed through the whole import: the copy on disk has the size of its
    // source, has an id in the catalogue, is listed in the last import, and the source is still on
    // the card because the delete check was not turned on.
    for (int i = 1; i <= 3; ++i) {
        const std::string copy = out_ + "/IMG_000" + std::to_string(i) + ".JPG";
        ASSERT_TRUE(fs::exists(copy)) << copy;
        EXPECT_EQ(fs::file_size(copy), fs::file_size(picture(i)));
        EXPECT_NE(TevDatabase::fileIDOfFile(copy), 0u) << copy;
        EXPECT_TRUE(ZRDBVirtualFolder::lastImport()->containsPath(copy)) << copy;
        EXPECT_TRUE(fs::exists(picture(i))) << "the card keeps its files";
    }
    // A missing selection counts as 0, so it is reported as a wrong tag instead of ending the test
    // on a null pointer.
    EXPECT_EQ(window_->sourceListController()->selectedItem() ? window_->sourceListController()->selectedItem()->tag() : 0L,
              long(kTevSourceListTagLastImport))
        << "Look Now shows the last import";
    // Opening a folder drops the device view, its pane and its tool bar.
    window_->doChangeToThumbBrowsMode(folder_);
    // Once the window shows a folder, pointers taken from the device view, such as device and
    // active, must not be used again.
    EXPECT_EQ(window_->rightPaneController(), nullptr) << "leaving the card removes the pane";
    EXPECT_FALSE(window_->sortPopUpButton()->isHidden());
}

// The card's tool bar in the window: Back and the print pop-up, whose menu offers the
// installed print functions only (off when there is none); a chosen one opens with
// its command.
TEST_F(DeviceViewFixture, ThePrintPopUpOffersTheInstalledPrintFunctions)
{
    // The recording plug-in stands in for the print functions and writes its calls to a log that
    // is read at the end of the test.
    auto recording = browsetest::testBundle("ZRTestRecording");
    ASSERT_TRUE(recording.bundle && recording.log) << "the build's test plug-ins";
    // The plug-in types that count as installed, and the titles the menu must then show in this
    // order.
    struct Case {
        std::vector<std::int32_t> installed;
        std::vector<std::string> offered;
    };
    // Type 4 alone brings Print Photos, and 5 with 9 bring the other two. Type 10 in the last row
    // is installed but adds no entry, so the menu must not list whatever is found.
    const std::vector<Case> cases = {
        {{}, {}},
        {{4}, {"Print Photos"}},
        {{5, 9}, {"Print an Index", "Print a Contact Sheet"}},
        {{4, 5, 9, 10}, {"Print Photos", "Print an Index", "Print a Contact Sheet"}},
    };
    for (const auto& c : cases) {
        // The provider answers null for a type that is not in the row, which is how the window
        // learns that a function is missing. It refers to an element of cases, which lives until
        // the end of the test, and is replaced on the next pass.
        window_->setPluginBundleProvider([&c, b = recording.bundle](std::int32_t type) {
            return std::find(c.installed.begin(), c.installed.end(), type) != c.installed.end() ? b : nullptr;
        });
        // The card is opened anew on each pass, after the provider was changed, so the tool bar is
        // checked against the new set of functions.
        auto* device = showCard();
        ASSERT_NE(device, nullptr);
        ASSERT_EQ(window_->browseExtensionToolView(), device->toolbar().get()) << "the window shows the card's tool bar";
        auto popup = device->printPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->superview(), device->toolbar().get());
        EXPECT_FALSE(popup->isHidden());
        EXPECT_EQ(popup->title(), "Print");
        // The title's width, rounded up, needs 30 more for the pop-up's own parts, or the text
        // would be cut.
        EXPECT_LE(std::ceil(popup->font().sizeOfString(popup->title()).width) + 30, popup->frame().width());
        // The states of the items are brought up to date before they are read, as would happen
        // when the menu opens.
        popup->menu()->update();
        std::vector<std::string> offered;
        for (const auto& item : popup->menu()->itemArray()) {
            // An item is either visible and enabled or hidden and disabled, never a mix of both.
            EXPECT_EQ(item->isEnabled(), !item->isHidden()) << item->title();
            if (!item->isHidden())
                offered.push_back(item->title());
        }
        // Compares titles and order together, so an extra, missing or misplaced entry fails.
        EXPECT_EQ(offered, c.offered) << c.installed.size() << " installed";
        EXPECT_EQ(popup->isEnabled(), !c.offered.empty());
        window_->doChangeToThumbBrowsMode(folder_);
    }

    // Chosen from the pop-up, Print Photos opens the function with the card's selection.
    window_->setPluginBundleProvider([b = recording.bundle](std::int32_t type) { return type == 4 ? b : nullptr; });
    // The loop ended in a folder, so the earlier extension is no longer the one on show and must
    // be fetched again.
    auto* device = showCard();
    ASSERT_NE(device, nullptr);
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    // Selects the second picture alone. The last two arguments ask not to widen the selection and
    // to post the notification.
    active->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        {active->thumbnailWithPath_ignoreFilter(picture(2), true)}, nullptr, false, true);
    // Drops what the passes above recorded, so a match below can only come from the choice made
    // next.
    recording.log->clear();
    auto popup = device->printPopup();
    {
        pf::testing::ModalScript script;
        // The answer is the position of the item with tag 330. Looking it up keeps the test right
        // when hidden items stand before it.
        script.push(pf::ModalAnswer{{}, popup->menu()->indexOfItemWithTag(330), nullptr});
        popup->performClick();
        EXPECT_TRUE(script.isFullyConsumed());
    }
    // The function opens after the click has returned, so the test turns the run loop until the
    // window has a plug-in.
    ASSERT_TRUE(spinUntil([&] { return window_->currentPlugin() != nullptr; }, 10)) << "the print function opens";
    const auto& log = *recording.log;
    // rfind with position 0 tests for a prefix. The entry must be the plug-in's start and must
    // carry the command 330 between colons, so that 3300 would not match.
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& e) {
        return e.rfind("initPluginWithFrame:", 0) == 0 && e.find(":330:") != std::string::npos;
    })) << "opened with the Print Photos command";
    recording.set("willFinish", 1);
    window_->setPluginObj(nullptr);
    browsetest::runPasses();
}

// Import Selected takes the selection only; with the delete setting the imported
// files leave the card and the others stay.
TEST_F(DeviceViewFixture, ImportSelectedAndDeleteFromTheCard)
{
    ASSERT_NE(showCard(), nullptr);
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    // Checked before use, since the selection below would otherwise be given a null thumbnail.
    auto second = active->thumbnailWithPath_ignoreFilter(picture(2), true);
    ASSERT_NE(second, nullptr);
    active->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({second}, nullptr, false, true);
    // The selection posted its notification, and the pane answered by showing the button.
    EXPECT_FALSE(pane()->importSelectedButton()->isHidden());
    pane()->autoDeleteCheck()->performClick();
    // The click alone must store the setting; no import has run yet.
    EXPECT_TRUE(defaults().boolForKey(TevImportFromDeviceRightPaneController::kDeleteSrcKey));

    importWith(*pane()->importSelectedButton());
    // The second picture must be copied and the first must not, which tells Import Selected from
    // Import All.
    EXPECT_TRUE(fs::exists(out_ + "/IMG_0002.JPG"));
    EXPECT_FALSE(fs::exists(out_ + "/IMG_0001.JPG"));
    EXPECT_FALSE(fs::exists(picture(2))) << "the imported file left the card";
    // Deleting follows the list of imported files and not the folder, so the pictures that were
    // not selected stay.
    EXPECT_TRUE(fs::exists(picture(1)) && fs::exists(picture(3)));
    EXPECT_EQ(dynamic_cast<TevBrowseExtensionDevice*>(window_->browseExtension().get()) != nullptr, true) << "Close stays on the card";
}

// Runs a command through the shell and gives back its standard output. Each argument is put in
// single quotes, so spaces are kept, but an argument must not contain a single quote itself. The
// exit status is not looked at, and a command that cannot be started gives an empty string, so
// callers compare the output.
std::string outputOf(const std::vector<std::string>& argv)
{
    std::string command;
    for (const auto& a : argv)
        command += "'" + a + "' ";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        // Lines longer than 255 characters come in pieces and are joined again by the append.
        while (std::fgets(buf, sizeof buf, p))
            out += buf;
        ::pclose(p);
    }
    return out;
}

// The details dialog names the copies by a rule and adds IPTC information to this
// import only; the card's log folders go into the catalogue's log folders.
TEST_F(DeviceViewFixture, DetailsNameTheCopiesAddIPTCAndTheLogsAreCopied)
{
    // The log folders lie beside DCIM at the root of the card and must exist before the import
    // starts.
    fs::create_directories(card_ + "/GPSLOG");
    fs::create_directories(card_ + "/SnsLog");
    {
        // The stream is a temporary and is closed at the end of the statement, so the file is
        // complete before the import reads it.
        std::ofstream(card_ + "/GPSLOG/20240517.LOG")
            << "$GPRMC,101530.00,A,3540.1234,N,13945.5678,E,0.0,0.0,170524,,,A*5D\r\n";
        // A file in the log folder without a log's extension, there to show that the copying
        // chooses its files.
        std::ofstream(card_ + "/GPSLOG/notes.txt") << "not a log";
        std::ofstream(card_ + "/SnsLog/20240517.SNS") << "sensor";
    }
    ASSERT_NE(showCard(), nullptr);
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    ASSERT_FALSE(pane()->detailSettingButton()->isHidden());

    pf::testing::ModalScript script;
    // The details: a rule of "Trip-" and a number, IPTC with a caption.
    script.answer(TevImportFromDeviceDetailWindowController::kWindowIdentifier, pf::kModalResponseStop, [&](pf::ModalWindow&) {
        // The controller can be reached only while the dialog runs, so the dialog is operated and
        // checked from inside the answer.
        auto* d = pane()->detailWindowController();
        ASSERT_NE(d, nullptr);
        d->ruleRadio()->performClick();
        d->partPopUp(0)->selectItemAtIndex(0); // nothing
        // The chosen parts are the free text and the number; the parts set to the first entry add
        // nothing. Together they give a name such as Trip-0003.JPG, with the extension kept from
        // the picture.
        d->textField(0)->setStringValue("Trip-");
        d->partPopUp(1)->selectItemAtIndex(4); // number
        d->partPopUp(2)->selectItemAtIndex(0);
        d->addIPTCCheck()->performClick();
        EXPECT_TRUE(d->iptcButton()->isEnabled());
        // Sets the information directly, so no IPTC dialog has to be opened and answered.
        d->setIptcInfo(pf::Dictionary{{"Caption", pf::Value("Summer at the lake")}, {"Byline", pf::Value("Lumio")}});
        EXPECT_EQ(d->exampleName(), "Trip-0003.JPG");
        // OK ends the modal loop, and showDetail then takes the values over. The checks after the
        // click would fail if it had been treated as a cancel.
        d->okButton()->performClick();
    });
    ASSERT_TRUE(pane()->detailSettingButton()->isEnabled());
    pane()->detailSettingButton()->performClick();
    EXPECT_TRUE(script.isFullyConsumed());
    // The getters show that the pane took the values, and the stored flag shows that saveSettings
    // ran as well.
    EXPECT_FALSE(pane()->useOriginalFileName());
    EXPECT_TRUE(pane()->addIPTC());
    EXPECT_TRUE(defaults().boolForKey(TevImportFromDeviceRightPaneController::kAddIPTCKey));

    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        if (auto* alert = pf::Alert::forWindow(w))
            for (std::size_t i = 0; i < alert->buttons().size(); ++i)
                if (alert->buttons()[i]->title() == "Close")
                    alert->pressButtonAtIndex(i);
    }});
    pane()->importAllButton()->performClick();
    EXPECT_TRUE(script.isFullyConsumed());
    std::vector<std::string> names;
    // The listing takes every entry directly in the destination, so an extra file or a date folder
    // would also spoil the comparison.
    for (const auto& e : fs::directory_iterator(out_))
        names.push_back(e.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Trip-0001.JPG", "Trip-0002.JPG", "Trip-0003.JPG"}));
    for (const auto& n : names) {
        // With -s3 exiftool prints the bare value and a line feed, hence the line feed in the
        // expected text. The value is read by another program, which shows that the information is
        // in the file itself and not just in the catalogue.
        const std::string caption = outputOf({"exiftool", "-s3", "-IPTC:Caption-Abstract", out_ + "/" + n});
        EXPECT_EQ(caption, "Summer at the lake\n") << n;
        EXPECT_NE(TevDatabase::fileIDOfFile(out_ + "/" + n), 0u) << n;
    }
    // import clears both the member and the stored flag; with one of them left, the information
    // would return in a later import or in a new pane.
    EXPECT_FALSE(pane()->addIPTC()) << "IPTC goes into one import";
    EXPECT_FALSE(defaults().boolForKey(TevImportFromDeviceRightPaneController::kAddIPTCKey));
    // The logs, whole; other entries stay on the card.
    const std::string gps = TevKV3ImportOperation::gpsLogDirectory(), sns = TevKV3ImportOperation::snsLogDirectory();
    EXPECT_TRUE(fs::exists(gps + "/20240517.LOG"));
    // Comparing the size with the card's log finds a copy that was cut short.
    EXPECT_EQ(fs::file_size(gps + "/20240517.LOG"), fs::file_size(card_ + "/GPSLOG/20240517.LOG"));
    EXPECT_FALSE(fs::exists(gps + "/notes.txt"));
    EXPECT_TRUE(fs::exists(sns + "/20240517.SNS"));
    // The list may hold other logs, so it is searched by file name, and one match is enough.
    bool listed = false;
    for (const auto& log : TevKV3ImportOperation::notImportedGPSLogFileDataArray())
        listed = listed || fs::path(log->filePath()).filename() == "20240517.LOG";
    EXPECT_TRUE(listed) << "the map finds the copied log";
}

// A camera over PTP (a folder through libgphoto2's directory driver): its row, its
// files with the camera's previews, only the back button, no functions, no deleting;
// Import All downloads the files into the destination and the catalogue.
TEST_F(DeviceViewFixture, APTPCameraIsShownAndImported)
{
    // Has to succeed before the handler is used, so that libgphoto2 treats folders as cameras and
    // no attached device gets into the test.
    ASSERT_TRUE(foldercamera::useDirectoryDriverOnly());
    const std::string camera = tempDir() + "/PTPCAM";
    fs::create_directories(camera + "/DCIM/100LUMIO");
    // The copies get other names than the card's pictures, so a file found in the destination can
    // only have come from the camera.
    for (int i = 1; i <= 2; ++i)
        fs::copy_file(picture(i), camera + "/DCIM/100LUMIO/PTP_000" + std::to_string(i) + ".JPG");
    auto handler = std::make_shared<TevDCComPTPHandler>();
    handler->setFolderCameras({camera});
    auto* area = window_->sourceListArea();
    auto devices = area->sourceListDeviceDataSource();
    devices->setPTPHandler(handler);
    // With no volumes the camera is the only row, which makes the count of 1 below mean the
    // camera.
    devices->setVolumeSource([] { return std::vector<std::string>{}; });
    area->reloadSourceListDeviceTable();
    ASSERT_EQ(devices->count(), 1);
    EXPECT_EQ(devices->itemAtIndex(0)->actionCell(), nullptr) << "no eject button";
    window_->sourceListController()->selectFirstDevice();
    auto* device = dynamic_cast<TevBrowseExtensionDevice*>(window_->browseExtension().get());
    ASSERT_NE(device, nullptr);
    // The extension must hold the handler's own device and not a second connection to the same
    // camera.
    ASSERT_EQ(device->ptpDevice(), handler->ptpDeviceWithCameraNo(0));
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 2; }, 10));
    // The type of the data source shows that the files are read over PTP and not from the folder
    // as if it were a card.
    EXPECT_TRUE(std::dynamic_pointer_cast<TevKV3ThumbnailDataSourcePTP>(active->dataSource()));
    auto first = active->thumbnailsIgnoreFilter(true).front();
    EXPECT_EQ(first->fileName(), "PTP_0001.JPG");
    // A file on a camera has no path on this computer, so code that works with thumbnails of a
    // camera cannot rely on fullPath.
    EXPECT_TRUE(first->fullPath().empty());
    ASSERT_TRUE(first->loadThumbnailImageWithSize(160)) << "the camera's preview";
    EXPECT_NE(first->thumbImage(), nullptr);
    ASSERT_TRUE(first->loadThumbnailData());
    // The camera gives seconds since 1970, while the thumbnail holds the catalogue's date value.
    // The expected value is therefore converted before the two are compared.
    const auto cameraDate = device->ptpDevice()->objectInfo("/DCIM/100LUMIO", "PTP_0001.JPG")->dateCreated;
    // An unset date of 0 on both sides would let the comparison below pass without proving
    // anything.
    ASSERT_GT(cameraDate, 0);
    EXPECT_EQ(first->shootingDateTime(), TevKV3Date::ullValueWithDate(pf::Date::fromUnix(double(cameraDate))));
    // Only the back button; no size change, no function, not even printing.
    auto bar = device->browseExtensionToolbarView().value();
    // Views that are not controls are passed over. For the rest, being visible must be the same as
    // having tag 310, so a hidden back button fails as well as an extra one.
    for (const auto& sub : bar->subviews())
        if (auto* control = dynamic_cast<pf::Control*>(sub.get())) {
            EXPECT_EQ(!sub->isHidden(), control->tag() == 310);
        }
    EXPECT_EQ(device->browseExtensionCanChangeThumbSize(), false);
    // 330 is the Print Photos command that a card did allow, so the refusal comes from the camera
    // and not from a missing function.
    for (long tag : {330L, 840L, 2100L, 2207L, 500L})
        EXPECT_EQ(device->isAllowOpenPlugin(tag), false) << tag;
    ASSERT_NE(pane(), nullptr);
    // The check is both off and disabled, so the user cannot ask for deleting; import tests the
    // connection again before it sets the option.
    EXPECT_FALSE(pane()->autoDeleteCheck()->isEnabled());
    EXPECT_EQ(pane()->autoDeleteCheck()->state(), pf::OffState);

    importWith(*pane()->importAllButton());
    for (int i = 1; i <= 2; ++i) {
        const std::string copy = out_ + "/PTP_000" + std::to_string(i) + ".JPG";
        ASSERT_TRUE(fs::exists(copy)) << copy;
        // The camera's files were copied from the card's pictures, so those give the expected
        // sizes.
        EXPECT_EQ(fs::file_size(copy), fs::file_size(picture(i)));
        EXPECT_NE(TevDatabase::fileIDOfFile(copy), 0u) << copy;
        EXPECT_TRUE(fs::exists(camera + "/DCIM/100LUMIO/PTP_000" + std::to_string(i) + ".JPG")) << "the camera keeps its files";
    }
}

// The operation with a camera: date folders from the camera's dates, verified
// deletes; a folder gone mid-import and another camera's link are errors that leave
// no file behind.
TEST_F(DeviceViewFixture, ACamerasFilesAreDownloadedVerifiedAndDeleted)
{
    ASSERT_TRUE(foldercamera::useDirectoryDriverOnly());
    // Two cameras, because one of the sources must belong to a device the operation was not given.
    const std::string camera = tempDir() + "/PTPOP", otherCamera = tempDir() + "/PTPOTHER";
    fs::create_directories(camera + "/DCIM/100LUMIO");
    fs::create_directories(camera + "/DCIM/101LUMIO");
    fs::create_directories(otherCamera + "/DCIM/100LUMIO");
    fs::copy_file(picture(1), camera + "/DCIM/100LUMIO/A.JPG");
    fs::copy_file(picture(2), camera + "/DCIM/101LUMIO/B.JPG");
    fs::copy_file(picture(3), otherCamera + "/DCIM/100LUMIO/C.JPG");
    auto handler = std::make_shared<TevDCComPTPHandler>();
    handler->setFolderCameras({camera, otherCamera});
    // No window or device table is used here, so the test scans for the cameras itself before it
    // asks for them by number.
    ASSERT_EQ(handler->scanDevicesWithPIDs({}), 2);
    auto device = handler->ptpDeviceWithCameraNo(0), other = handler->ptpDeviceWithCameraNo(1);
    // Builds the link that names a file on a camera. value throws when the file is not there,
    // which ends the test at once instead of importing an empty link.
    auto linkOf = [](const TevDCComPTPDeviceRef& d, const std::string& folder, const std::string& name) {
        return d->permanentLinkString(d->objectInfo(folder, name).value());
    };
    // The links and the date are read while the files still exist: the folder of B is removed
    // next, and A is deleted by the import.
    const std::string a = linkOf(device, "/DCIM/100LUMIO", "A.JPG"), b = linkOf(device, "/DCIM/101LUMIO", "B.JPG");
    const std::string c = linkOf(other, "/DCIM/100LUMIO", "C.JPG");
    const auto dateA = device->objectInfo("/DCIM/100LUMIO", "A.JPG")->dateCreated;
    fs::remove_all(camera + "/DCIM/101LUMIO"); // gone before its turn

    auto item = std::make_shared<TevKV3ImportItem>();
    // Only A can succeed. The folder of B is gone, and C lies on the other camera while the
    // operation knows just the first one.
    item->setSrcFileArray({a, b, c});
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(out_);
    op->setCreateDirByDate(true);
    op->setAutoDeleteSrcFile(true);
    op->setPtpDevice(device);
    // Called directly and not through the queue, so the operation has ended when start returns and
    // no waiting is needed.
    op->start();
    ASSERT_TRUE(op->isFinished());
    // Only files that arrived are listed, so the two failures must not show up as paths.
    ASSERT_EQ(op->operationResult().size(), 1u);
    // The folder name is the day in local time, so the expected name is made with localtime_r. A
    // picture of 17 May 2024 gives 20240517, eight digits that fit the buffer with its final zero.
    std::time_t t = std::time_t(dateA);
    std::tm tm {};
    ::localtime_r(&t, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    const std::string copy = out_ + "/" + day + "/A.JPG";
    EXPECT_EQ(op->operationResult()[0], copy);
    EXPECT_EQ(fs::file_size(copy), fs::file_size(picture(1)));
    EXPECT_NE(TevDatabase::fileIDOfFile(copy), 0u);
    EXPECT_FALSE(fs::exists(camera + "/DCIM/100LUMIO/A.JPG")) << "deleted once its copy was verified";
    EXPECT_TRUE(fs::exists(otherCamera + "/DCIM/100LUMIO/C.JPG")) << "another camera's file is never touched";
    // The failures of B and C are reported even though A went well.
    ASSERT_TRUE(op->firstError());
    std::size_t files = 0;
    // Walks the subfolders too and counts hidden files, so a temporary file left beside the copy
    // would raise the count above 1.
    for (const auto& e : fs::recursive_directory_iterator(out_))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u) << "no partial or hidden files";
}

// A card with AVCHD movies warns once: the warning offers the movie application, and
// without one set the user is told so; the same card shown again does not warn.
TEST_F(DeviceViewFixture, ACardWithAVCHDMoviesWarnsOnce)
{
    // The folder alone is enough to cause the warning; no movie file is needed.
    fs::create_directories(card_ + "/PRIVATE/AVCHD/BDMV/STREAM");
    // Turned off so that the button in the warning leads to the second message and does not start
    // a program.
    defaults().setBool_forKey(false, "zrUDOptionUseExEditMvKey");
    std::vector<std::string> messages;
    pf::testing::ModalScript script;
    // Answers are used in the order they are pushed: first the warning, where the button is
    // pressed, then the message that follows from it.
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        auto* alert = pf::Alert::forWindow(w);
        // A fatal assertion in a lambda leaves only the lambda. The count of messages below then
        // ends the test itself.
        ASSERT_NE(alert, nullptr);
        messages.push_back(alert->messageText());
        for (std::size_t i = 0; i < alert->buttons().size(); ++i)
            if (alert->buttons()[i]->title() == "Open Movie Application")
                alert->pressButtonAtIndex(i);
    }});
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        if (auto* alert = pf::Alert::forWindow(w))
            messages.push_back(alert->messageText());
    }});
    ASSERT_NE(showCard(), nullptr);
    EXPECT_TRUE(script.isFullyConsumed());
    ASSERT_EQ(messages.size(), 2u);
    // Compared with the localized strings and not with fixed texts, so the language in use does
    // not matter.
    EXPECT_EQ(messages[0], ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_KL2_MSG_AVCHD_NOT_SUPPORTED"));
    EXPECT_EQ(messages[1], ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_ZR5_ERR_REGAPP_NOTFOUND"));
    // The same card again: no warning (a warning would find no answer in the script).
    pf::testing::ModalScript none;
    window_->sourceListController()->selectFirstDevice();
    auto* again = dynamic_cast<TevBrowseExtensionDevice*>(window_->browseExtension().get());
    ASSERT_NE(again, nullptr);
    // Shows that the extension itself noticed the repetition, which is the reason for the silence
    // checked below.
    EXPECT_TRUE(again->prevDeviceIsSame());
    EXPECT_TRUE(none.problems().empty()) << "no warning the second time";
    EXPECT_TRUE(none.answeredWindows().empty());
}

// The imported files below a folder, by name, with their albums.
std::map<std::string, std::string> importedAlbums(const std::string& folder)
{
    // Keyed by the bare file name, so two files of the same name in different date folders would
    // share one entry. The tests use distinct names.
    std::map<std::string, std::string> out;
    // With an error code a folder that does not exist gives an empty map instead of an exception.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec))
        if (e.is_regular_file())
            out[e.path().filename().string()] = catalogue_test::albumNameOfFile(e.path().string());
    return out;
}

class AlbumTabFixture : public DeviceViewFixture {
protected:
    void SetUp() override
    {
        // Builds the card and the window first, since the pictures must exist before their dates
        // can be written.
        DeviceViewFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The library is kept apart from out_, so files that land in the destination of the folder
        // tab would be noticed as missing here.
        library_ = tempDir() + "/library";
        defaults().setObject_forKey(pf::Value(library_), TevImportFromDeviceAlbumRightPaneController::kDestinationKey);
        // Two days: the first two pictures on the 17th of May, at different times.
        const char* dates[] = {"2024:05:17 10:00:00", "2024:05:17 15:30:00", "2024:06:02 09:00:00"};
        // The dates are written in place. Without -overwrite_original exiftool would leave a
        // backup of each picture on the card. With -q a success prints nothing, so any output
        // fails the set-up.
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(outputOf({"exiftool", "-q", "-overwrite_original", std::string("-DateTimeOriginal=") + dates[i - 1], picture(i)}), "");
    }
    void chooseAlbumTab() { window_->sourceListArea()->sourceListTab()->selectTabViewItemWithIdentifier(pf::Value("album")); }
    TevImportFromDeviceAlbumRightPaneController* albumPane()
    {
        // Null while the folder tab is chosen, because its pane is of another type.
        return dynamic_cast<TevImportFromDeviceAlbumRightPaneController*>(window_->rightPaneController().get());
    }
    std::string library_;
};

// One album: named by the dates of the files or by the user; an empty name is refused.
TEST_F(AlbumTabFixture, OneAlbumNamedByTheDatesOrTheUser)
{
    // The tab is chosen before the card is shown, so the card opens with the library pane from the
    // start.
    chooseAlbumTab();
    ASSERT_NE(showCard(), nullptr);
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    auto* pane = albumPane();
    ASSERT_NE(pane, nullptr) << "the album tab shows the library pane";
    EXPECT_FALSE(pane->splitAlbum());
    EXPECT_TRUE(pane->albumNameToDate()) << "the date name is on by default";
    // While the album is named by the dates there is nothing to type, so the field is off.
    EXPECT_FALSE(pane->albumNameField()->isEnabled());
    EXPECT_TRUE(pane->autoDeleteCheck()->isEnabled());

    // The date name over what is imported: the range, earlier day first; one day twice
    // when its files were taken at different times; one file gives one date.
    struct Case {
        std::vector<int> selected;
        const char* name;
    };
    // An empty selection stands for all files and gives the range from 17 May to 2 June. 3 and 1
    // in this order give the same range, so the order of selecting does not count. 1 and 2 share a
    // day but not a time, so the day appears twice.
    for (const auto& c : {Case{{}, "20240517-20240602"}, Case{{3, 1}, "20240517-20240602"}, Case{{1, 2}, "20240517-20240517"},
                          Case{{3}, "20240602"}}) {
        std::vector<TevKV3ThumbnailRef> picked;
        for (int i : c.selected)
            picked.push_back(active->thumbnailWithPath_ignoreFilter(picture(i), true));
        // With an empty list this clears the selection left by the case before.
        active->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(picked, nullptr, false, true);
        // The argument tells whether to look at the selection or at all files, as the two import
        // buttons do.
        EXPECT_EQ(pane->albumNameWithShootingDateOnlySelected(!c.selected.empty()), c.name) << c.name;
        EXPECT_EQ(pane->importSelectedButton()->isHidden(), c.selected.empty());
    }

    // No date name and no name: refused with a message, nothing imported.
    pane->setAlbumNameToDateCheck()->performClick();
    // Turning the date name off hands the naming to the user, so the field must open for typing.
    EXPECT_TRUE(pane->albumNameField()->isEnabled());
    pane->setAlbumName(std::string());
    // One answer for one message. The test presses nothing in it and keeps only its text.
    pf::testing::ModalScript refusal;
    std::string message;
    refusal.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        if (auto* alert = pf::Alert::forWindow(w))
            message = alert->messageText();
    }});
    pane->importAllButton()->performClick();
    EXPECT_TRUE(refusal.isFullyConsumed());
    EXPECT_EQ(message, "Type a name for the album.");
    // The refusal comes before any folder is made, so even the library's root must be missing.
    EXPECT_FALSE(fs::exists(library_));

    // A typed name: every file in that album, in date folders, the settings kept.
    pane->setAlbumName(std::string("Lake"));
    importWith(*pane->importAllButton());
    // Comparing the whole map also finds files that are missing or extra, not just wrong albums.
    EXPECT_EQ(importedAlbums(library_), (std::map<std::string, std::string>{
                                            {"IMG_0001.JPG", "Lake"}, {"IMG_0002.JPG", "Lake"}, {"IMG_0003.JPG", "Lake"}}));
    // The album name does not replace the date folders: files of one album still lie in 20240517
    // and 20240602.
    EXPECT_TRUE(fs::exists(library_ + "/20240517/IMG_0001.JPG"));
    EXPECT_TRUE(fs::exists(library_ + "/20240602/IMG_0003.JPG"));
    // The typed name and the switched-off date name are stored by the import, ready for the next
    // card.
    EXPECT_EQ(defaults().stringForKey(TevImportFromDeviceAlbumRightPaneController::kAlbumNameKey), "Lake");
    EXPECT_FALSE(defaults().boolForKey(TevImportFromDeviceAlbumRightPaneController::kAlbumNameToDateKey));
    EXPECT_TRUE(defaults().boolForKey(TevImportFromDevicePane::kGuideDisplayedKey));
}

// An album per date section, named in the section headers as the user left them.
TEST_F(AlbumTabFixture, AnAlbumPerDateSectionNamedInItsHeader)
{
    chooseAlbumTab();
    ASSERT_NE(showCard(), nullptr);
    auto* pane = albumPane();
    ASSERT_NE(pane, nullptr);
    // The radio button is clicked after the card is on show, so the window has to rearrange a list
    // that is already there.
    pane->splitAlbumRadio()->performClick();
    EXPECT_TRUE(pane->splitAlbum());
    EXPECT_TRUE(defaults().boolForKey(TevImportFromDeviceAlbumRightPaneController::kSplitAlbumKey));
    // Names are now typed in the section headers, so the pane's own naming controls are off.
    EXPECT_FALSE(pane->albumNameField()->isEnabled());
    EXPECT_FALSE(pane->setAlbumNameToDateCheck()->isEnabled());
    EXPECT_TRUE(pane->importSelectedButton()->isHidden());
    // The rearranging goes on after the click. Both the two lists and the two headers are waited
    // for, since the headers are indexed next.
    ASSERT_TRUE(spinUntil([&] { return window_->thumbsViewArray().size() == 2 && window_->sectionHeaderViewArray().size() == 2; }, 10))
        << "two date sections";
    auto headers = window_->sectionHeaderViewArray();
    // A header can exist before its name is filled in. A header without a name counts as empty, so
    // the wait ends only with real text.
    ASSERT_TRUE(spinUntil([&] { return TevBrowseExtensionDevice::deviceAlbumNameWithSectionHeaderView(*headers[1]).value_or("") != ""; }, 10));
    EXPECT_EQ(TevBrowseExtensionDevice::deviceAlbumNameWithSectionHeaderView(*headers[0]), "20240517");
    EXPECT_EQ(TevBrowseExtensionDevice::deviceAlbumNameWithSectionHeaderView(*headers[1]), "20240602");
    // The name field is the text field with tag 1; other parts of the header are passed over. Only
    // the second header is changed, which leaves the first with its date.
    for (const auto& sub : headers[1]->subviews())
        if (auto* field = dynamic_cast<pf::TextField*>(sub.get()); field && field->tag() == 1)
            field->setStringValue("June walk");
    importWith(*pane->importAllButton());
    // The first section keeps the name made from its date, and the typed name reaches just the
    // picture of 2 June.
    EXPECT_EQ(importedAlbums(library_), (std::map<std::string, std::string>{
                                            {"IMG_0001.JPG", "20240517"}, {"IMG_0002.JPG", "20240517"}, {"IMG_0003.JPG", "June walk"}}));
    // Back to one album: the files in one list again.
    pane = albumPane();
    // The pane is fetched again after the import and checked, since the earlier pointer need not
    // be the pane on show any more.
    ASSERT_NE(pane, nullptr);
    pane->oneAlbumRadio()->performClick();
    EXPECT_FALSE(pane->splitAlbum());
    EXPECT_TRUE(spinUntil([&] { return window_->thumbsViewArray().size() == 1; }, 10));
}

// A camera over PTP in the album tab: never split, nothing deleted.
TEST_F(AlbumTabFixture, APTPCameraIsNeverSplit)
{
    ASSERT_TRUE(foldercamera::useDirectoryDriverOnly());
    // Both settings are stored as on before the pane appears. The checks below then show that the
    // camera overrules them and that they were not merely off by default.
    defaults().setBool_forKey(true, TevImportFromDeviceAlbumRightPaneController::kSplitAlbumKey);
    defaults().setBool_forKey(true, TevImportFromDeviceAlbumRightPaneController::kDeleteSrcKey);
    const std::string camera = tempDir() + "/PTPALBUM";
    fs::create_directories(camera + "/DCIM/100LUMIO");
    fs::copy_file(picture(1), camera + "/DCIM/100LUMIO/A.JPG");
    auto handler = std::make_shared<TevDCComPTPHandler>();
    handler->setFolderCameras({camera});
    auto devices = window_->sourceListArea()->sourceListDeviceDataSource();
    devices->setPTPHandler(handler);
    devices->setVolumeSource([] { return std::vector<std::string>{}; });
    // The tab is chosen before the table is reloaded and the camera selected, so the album pane is
    // the one that meets the camera.
    chooseAlbumTab();
    window_->sourceListArea()->reloadSourceListDeviceTable();
    window_->sourceListController()->selectFirstDevice();
    auto* pane = albumPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->splitAlbum());
    // Disabled as well as off, so the user cannot turn splitting on for a camera.
    EXPECT_FALSE(pane->splitAlbumRadio()->isEnabled());
    EXPECT_FALSE(pane->autoDeleteCheck()->isEnabled());
    EXPECT_EQ(pane->autoDeleteCheck()->state(), pf::OffState);
    // The list itself is checked too: a split type of 0 means one list, whatever the pane shows.
    EXPECT_EQ(window_->activeThumbnailView()->dataSource()->splitType(), 0);
}

// ---- a card that is write-protected, and one pulled out during the import: real
// mounts (tmpfs) in a mount namespace of a child of its own.

constexpr const char* kMountChildFlag = "LUMIO_MOUNT_NAMESPACE_CHILD";

// Runs scenarios of this program in a private mount namespace; answers the output.
int runInMountNamespace(const std::string& filter, std::string& output)
{
    // The link names the program that is running, so the child is the same test binary.
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return -1;
    // readlink does not end the text with a zero. One byte was held back for it above, so the
    // index stays inside the buffer.
    self[n] = 0;
    pf::Task t;
    t.setLaunchPath("/usr/bin/unshare");
    // unshare gives the child its own mounts, and private propagation keeps them from spreading to
    // the rest of the system. They go away with the child, even if it ends early.
    t.setArguments({"--mount", "--propagation", "private", self, "--gtest_filter=" + filter});
    // The flag is what lets the DeviceMountChild tests run; in an ordinary run they are skipped.
    t.setEnvironment(environmentWith({{kMountChildFlag, "1"}}));
    return runTaskCollectingOutput(t, output, 150);
}

TEST(DeviceMounts, ReadOnlyAndPulledCards)
{
    // Without root the mounts would fail, which says nothing about the import, so the test is
    // skipped and does not fail.
    if (::geteuid() != 0 || !fs::exists("/usr/bin/unshare"))
        GTEST_SKIP() << "mount namespaces need root and unshare";
    std::string output;
    const int status = runInMountNamespace("DeviceMountChild.*", output);
    // Two signs that the surroundings are to blame: mountCard printed its message, or the child
    // never got as far as the first line of the test program.
    if (output.find("cannot make a mount") != std::string::npos || output.find("Running main()") == std::string::npos)
        GTEST_SKIP() << "no private mount namespace here: " << output;
    EXPECT_EQ(status, 0) << output;
    // Skipped tests are not counted as passed, so this line catches a child that skipped its
    // scenarios and still ended with 0. The number must follow the count of DeviceMountChild
    // tests.
    EXPECT_NE(output.find("[  PASSED  ] 2 tests"), std::string::npos) << output;
}

// These scenarios change real mounts, so they run only in the child started by
// runInMountNamespace.
class DeviceMountChild : public DeviceViewFixture {
protected:
    void SetUp() override
    {
        if (!std::getenv(kMountChildFlag))
            GTEST_SKIP();
        DeviceViewFixture::SetUp();
    }
    void TearDown() override
    {
        // Unmounts before the base class clears up the temporary folder, the last mount first.
        // MNT_DETACH works even if a file on the card is still open, and a card that a test has
        // already pulled out does no harm here.
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            ::umount2(it->c_str(), MNT_DETACH);
        DeviceViewFixture::TearDown();
    }
    // A tmpfs card holding a DCF tree with `count` pictures.
    std::string mountCard(const std::string& name, int count)
    {
        const std::string at = tempDir() + "/" + name;
        fs::create_directories(at);
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64m") != 0) {
            // The parent looks for the beginning of this message, so its wording must stay the
            // same in both places.
            std::printf("cannot make a mount: %s\n", std::strerror(errno));
            return {};
        }
        // Noted right after mounting, so that TearDown unmounts the card even if the copying below
        // fails.
        mounts_.push_back(at);
        fs::create_directories(at + "/DCIM/100LUMIO");
        for (int i = 1; i <= count; ++i) {
            char file[64];
            std::snprintf(file, sizeof file, "/DCIM/100LUMIO/IMG_%04d.JPG", i);
            // The contents take turns among the three pictures: file 1 gets picture 2, file 2 gets
            // picture 3, file 3 gets picture 1, and so on. A file's number is therefore not the
            // number of its picture.
            fs::copy_file(picture(1 + i % 3), at + file);
        }
        return at;
    }
    std::vector<std::string> mounts_;
};

// A write-protected card: the files are imported, the card keeps them, and the user
// hears that they could not be deleted.
TEST_F(DeviceMountChild, AWriteProtectedCardKeepsItsFiles)
{
    const std::string ro = mountCard("LOCKED", 2);
    ASSERT_FALSE(ro.empty());
    // The card is made read-only after it has been filled; the pictures could not be copied to it
    // otherwise.
    ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    auto* area = window_->sourceListArea();
    auto devices = area->sourceListDeviceDataSource();
    devices->setVolumeSource([ro] { return std::vector<std::string>{ro}; });
    area->reloadSourceListDeviceTable();
    ASSERT_EQ(devices->count(), 1);
    window_->sourceListController()->selectFirstDevice();
    ASSERT_NE(pane(), nullptr);
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 2; }, 10));
    // Clicked only when it is off, because a click on a check that is already on would turn
    // deleting off.
    if (pane()->autoDeleteCheck()->state() != pf::OnState)
        pane()->autoDeleteCheck()->performClick();
    pf::testing::ModalScript script;
    std::string message;
    // One answer is prepared. A question after the message would find no answer left, which is how
    // the test sees that only the message appears.
    script.push(pf::ModalAnswer{{}, pf::kModalResponseStop, [&](pf::ModalWindow& w) {
        if (auto* alert = pf::Alert::forWindow(w))
            message = alert->messageText();
    }});
    pane()->importAllButton()->performClick();
    EXPECT_TRUE(script.isFullyConsumed()) << "one message, no question";
    EXPECT_EQ(message, ZRLocalize::getLocalizeObject()->getLocalizedString("IDGM_ZR5_ERR_DELETE_READONLY"));
    // Both halves of the result: the originals are still there, and the copies are complete enough
    // to be in the catalogue.
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        EXPECT_TRUE(fs::exists(ro + "/DCIM/100LUMIO/" + name)) << name;
        EXPECT_TRUE(fs::exists(out_ + "/" + name)) << name;
        EXPECT_NE(TevDatabase::fileIDOfFile(out_ + "/" + name), 0u) << name;
    }
}

// A card pulled out during the import: what was imported is whole and catalogued,
// nothing half-written is left, and the import reports the failure.
TEST_F(DeviceMountChild, ACardPulledOutDuringTheImport)
{
    // Twelve files leave plenty to do after the third, so the card goes in the middle of the work.
    const std::string card = mountCard("PULLED", 12);
    ASSERT_FALSE(card.empty());
    std::vector<std::string> sources;
    for (int i = 1; i <= 12; ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "/DCIM/100LUMIO/IMG_%04d.JPG", i);
        sources.push_back(card + file);
    }
    auto item = std::make_shared<TevKV3ImportItem>();
    // The paths are handed to the operation directly, without window or pane, because the moment
    // of pulling the card is controlled through the date reader.
    item->setSrcFileArray(sources);
    auto op = std::make_shared<TevKV3ImportOperation>();
    op->setImportItemArray({item});
    op->setDstDirectory(out_);
    op->setCreateDirByDate(true);
    // The card goes when the third file is asked for its name, once the first two are
    // in place. Copies run ahead on several threads, so files opened before that may
    // still come in whole; the third opens after it and cannot.
    std::once_flag pulled;
    const std::string dated = out_ + "/20240517/";
    op->setShootingDateReader([&](const std::string& source) -> std::int64_t {
        if (fs::path(source).filename() == "IMG_0003.JPG")
            std::call_once(pulled, [&] {
                // Waits at most 1000 times 10 milliseconds, about ten seconds, for the first two
                // copies. If they never come the card is pulled anyway, and the checks fail
                // instead of the test hanging.
                for (int k = 0; k < 1000 && !(fs::exists(dated + "IMG_0001.JPG") && fs::exists(dated + "IMG_0002.JPG")); ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ::umount2(card.c_str(), MNT_DETACH);
            });
        // This is 10:00 UTC on 17 May 2024. The day is the same in local time from UTC-10 to just
        // below UTC+14, so the folder is 20240517 as dated expects.
        return 1715940000;
    });
    op->start();
    ASSERT_TRUE(op->firstError()) << "the import tells that files are missing";
    const auto imported = op->operationResult();
    const auto wasImported = [&](const char* name) {
        return std::any_of(imported.begin(), imported.end(), [&](const std::string& p) { return fs::path(p).filename() == name; });
    };
    EXPECT_TRUE(wasImported("IMG_0001.JPG") && wasImported("IMG_0002.JPG")) << "the files before the card went";
    EXPECT_FALSE(wasImported("IMG_0003.JPG")) << "the file whose turn came after the card went";
    // How many files come through depends on the timing of the threads, so only the upper bound is
    // fixed: fewer than all 12.
    EXPECT_LT(imported.size(), 12u);
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(out_)) {
        if (!e.is_regular_file())
            continue;
        ++files;
        const std::string name = e.path().filename().string();
        // A leading dot marks a file that was still being written under a temporary name.
        EXPECT_NE(name.front(), '.') << "a temporary file stayed: " << name;
        EXPECT_NE(TevDatabase::fileIDOfFile(e.path().string()), 0u) << name;
        EXPECT_TRUE(browsetest::isWholeJPEG(e.path().string())) << name;
    }
    // The files on disk and the reported ones must agree in number, so nothing is left unreported
    // and nothing is reported without a file.
    EXPECT_EQ(files, imported.size());
    for (const auto& s : sources) {
        const bool done = std::find_if(imported.begin(), imported.end(), [&](const std::string& p) {
                              return fs::path(p).filename() == fs::path(s).filename();
                          }) != imported.end();
        if (!done) {
            // A source that did not arrive must not have an entry in the catalogue either, or the
            // catalogue would list a picture that is not there.
            EXPECT_EQ(TevDatabase::fileIDOfFile(out_ + "/20240517/" + fs::path(s).filename().string()), 0u);
        }
    }
}

class DeviceViewLooks : public DeviceViewFixture, public ::testing::WithParamInterface<const char*> {};

// The card's view with its pane in both designs: the pane's texts read and fit.
TEST_P(DeviceViewLooks, ThePaneReadsInTheDesign)
{
    const std::string design = GetParam();
    auto skin = std::make_shared<ZRSkin>();
    // The design is loaded before the card is shown, so the pane is built with its fonts and
    // colours.
    ASSERT_TRUE(skin->loadDesign(design).ok());
    ASSERT_NE(showCard(), nullptr);
    auto active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    // Without a selection Import Selected would be hidden, and its look could not be judged.
    active->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification(
        {active->thumbnailWithPath_ignoreFilter(picture(1), true)}, nullptr, false, true);
    ASSERT_NE(pane(), nullptr);
    auto view = pane()->view();
    browsetest::expectReadable(*view, design + " import pane");
    // A button needs 16 beyond the rounded-up width of its title. A longer translation or a wider
    // font in one design shows up here.
    for (const auto& b : {pane()->importAllButton(), pane()->importSelectedButton(), pane()->browseButton(),
                          pane()->detailSettingButton()})
        EXPECT_LE(std::ceil(b->font().sizeOfString(b->title()).width) + 16, b->frame().width()) << design << ": " << b->title();
    // A check needs 22, as its box stands beside the title.
    for (const auto& c : {pane()->splitByShootingDateCheck()})
        EXPECT_LE(std::ceil(c->font().sizeOfString(c->title()).width) + 22, c->frame().width()) << design << ": " << c->title();
    // The design is part of the name, so the pictures of the two runs do not replace each other.
    browsetest::shoot(window_->getWindow(), "device-" + design + "-card");

    // The album tab's pane on the same card.
    window_->sourceListArea()->sourceListTab()->selectTabViewItemWithIdentifier(pf::Value("album"));
    auto* album = dynamic_cast<TevImportFromDeviceAlbumRightPaneController*>(window_->rightPaneController().get());
    ASSERT_NE(album, nullptr);
    browsetest::expectReadable(*album->view(), design + " album pane");
    for (const auto& b : {album->importAllButton(), album->importSelectedButton()})
        EXPECT_LE(std::ceil(b->font().sizeOfString(b->title()).width) + 16, b->frame().width()) << design << ": " << b->title();
    browsetest::shoot(window_->getWindow(), "device-" + design + "-album");

    // A camera over PTP in the folder tab: only the back button.
    ASSERT_TRUE(foldercamera::useDirectoryDriverOnly());
    window_->sourceListArea()->sourceListTab()->selectTabViewItemWithIdentifier(pf::Value("folder"));
    auto handler = std::make_shared<TevDCComPTPHandler>();
    // The card's folder now serves as the camera, so the same three pictures are expected over
    // PTP.
    handler->setFolderCameras({card_});
    auto devices = window_->sourceListArea()->sourceListDeviceDataSource();
    devices->setPTPHandler(handler);
    devices->setVolumeSource([] { return std::vector<std::string>{}; });
    window_->sourceListArea()->reloadSourceListDeviceTable();
    window_->sourceListController()->selectFirstDevice();
    // The camera has its own view, so the pointer from the card must be replaced before waiting.
    active = window_->activeThumbnailView();
    ASSERT_TRUE(spinUntil([&] { return active->numberOfThumbnailsIgnoreFilter(true) == 3; }, 10));
    // Loads the previews now, so that the picture taken below shows them.
    for (const auto& t : active->thumbnailsIgnoreFilter(true))
        t->loadThumbnailImageWithSize(160);
    ASSERT_NE(pane(), nullptr);
    browsetest::expectReadable(*pane()->view(), design + " camera pane");
    browsetest::shoot(window_->getWindow(), "device-" + design + "-camera");
}

// Runs the test once for each design name; a new design is covered by adding its name here.
INSTANTIATE_TEST_SUITE_P(BothSkins, DeviceViewLooks, ::testing::Values("tsb", "tsb2"));

} // namespace
