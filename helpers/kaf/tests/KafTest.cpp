// Kaf on libgphoto2 with real drivers on real folders: the "Directory Browse" camera
// (port "disk:<folder>"), which has neither settings nor capture, and the tests' driver
// "Lumio Test Camera", which keeps its settings in its folder and takes a picture by
// copying the folder's sample.jpg into its DCIM folder. The window runs offscreen.
#include "helpers/kaf/KafCamera.h"
#include "helpers/kaf/KafWindowController.h"

#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/core/ZRLocalize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;

namespace {

// Reads in binary mode, so pictures can be compared byte for byte. A file that cannot be opened
// gives an empty string.
std::string readFile(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A set makes the comparison independent of the directory's order. The error code keeps a missing
// folder from throwing; it gives an empty set.
std::set<std::string> namesIn(const fs::path& folder)
{
    std::set<std::string> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        out.insert(e.path().filename().string());
    return out;
}

// Gives each test its own temporary folder with two cameras in it: "card" for the Directory Browse
// driver and "camera" for the tests' driver. Tests therefore share no settings or pictures.
class Kaf : public ::testing::Test {
protected:
    void SetUp() override
    {
        // libgphoto2 loads its drivers from this folder: the tests' driver and a link to
        // the system's "Directory Browse" driver.
        ::setenv("CAMLIBS", KAF_TEST_CAMLIBS, 1);
        // mkdtemp replaces the X characters in place, so it needs a writable string, and the real
        // folder name is read from that string afterwards.
        std::string t = (fs::temp_directory_path() / "kaf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(t.data()), nullptr);
        root = t;
        folderCamera = root / "card";
        testCamera = root / "camera";
        // The path is set but the folder is not created, so a test can check that a failed capture
        // does not create it.
        pictures = root / "Pictures";
        fs::create_directories(folderCamera / "DCIM");
        // No DCIM folder is made here; the test driver makes it at its first capture.
        fs::create_directories(testCamera);
        fs::copy_file(KAF_SAMPLE_JPEG, testCamera / "sample.jpg");
        fs::copy_file(KAF_SAMPLE_JPEG, folderCamera / "DCIM" / "old.jpg");
        sample = readFile(KAF_SAMPLE_JPEG);
        // Guards the later comparisons: if the sample were unreadable, two empty strings would
        // compare equal and prove nothing.
        ASSERT_GT(sample.size(), 1000u);
    }
    void TearDown() override { fs::remove_all(root); }

    KafCameraEntry directory() const { return {"Directory Browse", "disk:" + folderCamera.string()}; }
    KafCameraEntry test() const { return {"Lumio Test Camera", "disk:" + testCamera.string()}; }
    // Reports a failed open with its message and returns null. The expectation does not stop the
    // caller, so tests assert the pointer before they use it.
    std::unique_ptr<KafCamera> open(const KafCameraEntry& e)
    {
        auto c = KafCamera::open(e);
        EXPECT_TRUE(c) << c.errorMessage();
        return c ? std::move(c.value()) : nullptr;
    }

    fs::path root, folderCamera, testCamera, pictures;
    std::string sample;
};

} // namespace

// Both calls are made although the camera reports neither ability: they must answer an error, not
// an empty list or an empty path.
TEST_F(Kaf, TheFolderCameraOpensButHasNoSettingsAndTakesNoPicture)
{
    auto camera = open(directory());
    ASSERT_TRUE(camera);
    EXPECT_FALSE(camera->canCapture());
    EXPECT_FALSE(camera->canConfigure());
    auto settings = camera->settings();
    ASSERT_FALSE(settings);
    EXPECT_NE(settings.errorMessage().find("Unsupported"), std::string::npos) << settings.errorMessage();
    auto shot = camera->captureInto(pictures.string());
    ASSERT_FALSE(shot);
    EXPECT_NE(shot.errorMessage().find("cannot take pictures"), std::string::npos) << shot.errorMessage();
    EXPECT_FALSE(fs::exists(pictures)) << "nothing is written";
    EXPECT_EQ(namesIn(folderCamera / "DCIM"), std::set<std::string>{"old.jpg"});
}

// Each case is meant to fail at a different point: an unknown model on a usable port, a known
// model on an unknown port, and a known model whose driver accepts nothing but "disk:" ports.
TEST_F(Kaf, CamerasThatCannotBeOpenedAreToldWhy)
{
    struct Case {
        KafCameraEntry entry;
        const char* says;
    } cases[] = {
        {{"No Such Camera 9000", "disk:" + testCamera.string()}, "no driver"},
        {{"Lumio Test Camera", "nosuchport:x"}, "no port"},
        {{"Lumio Test Camera", "usb:"}, "does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.model + " " + c.entry.port);
        auto opened = KafCamera::open(c.entry);
        ASSERT_FALSE(opened);
        EXPECT_NE(opened.errorMessage().find(c.says), std::string::npos) << opened.errorMessage();
    }
}

TEST_F(Kaf, SettingsAreReadAndSetOnTheCamera)
{
    auto camera = open(test());
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->canConfigure());
    auto settings = camera->settings();
    ASSERT_TRUE(settings) << settings.errorMessage();
    // Four leaves: the window and section widgets that enclose them in the driver's tree are not
    // counted. Their order is the one in which get_config appends them, which the indexes below
    // rely on.
    ASSERT_EQ(settings->size(), 4u);
    const auto& iso = (*settings)[0];
    EXPECT_EQ(iso.name, "iso");
    EXPECT_EQ(iso.label, "ISO Speed");
    EXPECT_EQ(iso.kind, KafSetting::Kind::Choice);
    // The folder has no settings.txt yet, so these are the driver's defaults.
    EXPECT_EQ(iso.value, "200");
    EXPECT_EQ(iso.choices, (std::vector<std::string>{"100", "200", "400", "800"}));
    EXPECT_EQ((*settings)[1].kind, KafSetting::Kind::Range);
    EXPECT_EQ((*settings)[1].minimum, -3);
    EXPECT_EQ((*settings)[1].maximum, 3);
    EXPECT_EQ((*settings)[2].kind, KafSetting::Kind::Toggle);
    EXPECT_EQ((*settings)[2].value, "1");
    EXPECT_EQ((*settings)[3].value, "LT-0001");
    EXPECT_TRUE((*settings)[3].readOnly);

    // The refusals cover a text outside the choices, a number above the maximum of 3, a text that
    // is no number, a toggle other than 0 or 1, a read-only setting and a name the camera lacks.
    // The cases run on one camera in this order, so the accepted values add up to 800, 2 and 0.
    struct Case {
        const char* name;
        const char* value;
        bool accepted;
    } cases[] = {
        {"iso", "800", true},          {"iso", "123", false},         {"exposure", "2", true},
        {"exposure", "7", false},      {"exposure", "two", false},    {"autofocus", "0", true},
        {"autofocus", "2", false},     {"serialnumber", "X", false},  {"shutter", "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        EXPECT_EQ(camera->setSetting(c.name, c.value).ok(), c.accepted);
    }
    // The camera keeps what it accepted, also for the next program that opens it.
    camera.reset();
    // A new object has to read the values from the driver's settings.txt, so this shows they were
    // stored and not just remembered.
    auto again = open(test());
    ASSERT_TRUE(again);
    auto now = again->settings();
    ASSERT_TRUE(now);
    EXPECT_EQ((*now)[0].value, "800");
    EXPECT_EQ((*now)[1].value, "2");
    EXPECT_EQ((*now)[2].value, "0");
    EXPECT_EQ((*now)[3].value, "LT-0001");
}

TEST_F(Kaf, ACaptureIsCopiedIntoThePicturesFolderUnderAFreeName)
{
    auto camera = open(test());
    ASSERT_TRUE(camera);
    ASSERT_TRUE(camera->canCapture());
    fs::create_directories(pictures);
    // Takes the name the driver will give its second picture, to force a clash in the folder of
    // the computer.
    std::ofstream(pictures / "CAPT0002.JPG") << "the user's own picture";

    auto first = camera->captureInto(pictures.string());
    ASSERT_TRUE(first) << first.errorMessage();
    EXPECT_EQ(fs::path(*first), pictures / "CAPT0001.JPG");
    auto second = camera->captureInto(pictures.string());
    ASSERT_TRUE(second) << second.errorMessage();
    // The camera calls its second picture CAPT0002.JPG; that name is taken here, so the copy gets
    // "-2" before the extension.
    EXPECT_EQ(fs::path(*second), pictures / "CAPT0002-2.JPG");
    EXPECT_EQ(readFile(*first), sample);
    EXPECT_EQ(readFile(*second), sample);
    EXPECT_EQ(readFile(pictures / "CAPT0002.JPG"), "the user's own picture");
    // The suffix belongs to the copy alone: the camera keeps both pictures under its own names.
    EXPECT_EQ(namesIn(testCamera / "DCIM"), (std::set<std::string>{"CAPT0001.JPG", "CAPT0002.JPG"}));

    // A camera that refuses leaves nothing behind.
    std::ofstream(testCamera / "refuse-capture") << "";
    // The driver checks just for the presence of the refuse-capture file, so an empty one is
    // enough.
    auto refused = camera->captureInto(pictures.string());
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.errorMessage().find("took no picture"), std::string::npos) << refused.errorMessage();
    // The same three names as before the refusal, so no empty or partial file was added.
    EXPECT_EQ(namesIn(pictures), (std::set<std::string>{"CAPT0001.JPG", "CAPT0002.JPG", "CAPT0002-2.JPG"}));
}

TEST_F(Kaf, TheWindowSetsTheCameraAndCapturesIntoPictures)
{
    pf::Application::sharedApplication();
    // The expected texts below are the table's English strings; without the table the window would
    // show the ids.
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    KafWindowController w({test(), directory()}, pictures.string());
    w.showWindow();
    EXPECT_EQ(w.window()->title(), "Camera Control");
    EXPECT_EQ(w.cameraPopup()->itemTitles(),
              (std::vector<std::string>{"Lumio Test Camera (" + test().port + ")", "Directory Browse (" + directory().port + ")"}));
    EXPECT_TRUE(w.cameraPopup()->isEnabled());
    ASSERT_TRUE(w.camera());
    EXPECT_TRUE(w.captureButton()->isEnabled());

    // The casts also check the kind of control: a pop-up for a choice, a button for a toggle, and
    // a text field for a range or a text.
    auto* iso = dynamic_cast<pf::PopUpButton*>(w.controlOfSetting("iso"));
    auto* exposure = dynamic_cast<pf::TextField*>(w.controlOfSetting("exposure"));
    auto* autofocus = dynamic_cast<pf::Button*>(w.controlOfSetting("autofocus"));
    auto* serial = dynamic_cast<pf::TextField*>(w.controlOfSetting("serialnumber"));
    ASSERT_TRUE(iso && exposure && autofocus && serial);
    EXPECT_EQ(iso->titleOfSelectedItem(), "200");
    EXPECT_EQ(autofocus->state(), 1);
    EXPECT_FALSE(serial->isEnabled());

    // Index 2 of 100, 200, 400, 800 is "400". Sending the action then runs the row's handler, as a
    // user's choice would.
    iso->selectItemAtIndex(2);
    iso->sendAction();
    EXPECT_EQ(w.statusField()->stringValue(), "ISO Speed is set to 400.");
    autofocus->performClick();
    EXPECT_EQ(w.statusField()->stringValue(), "Autofocus is set to 0.");
    // A value the camera refuses is told, and the row shows the camera's value again.
    exposure->setStringValue("9");
    exposure->sendAction();
    EXPECT_NE(w.statusField()->stringValue().find("outside the range"), std::string::npos) << w.statusField()->stringValue();
    // The refused "9" lies outside -3 to 3; refreshValues has put back the camera's 0.
    EXPECT_EQ(exposure->stringValue(), "0");
    // ISO, exposure and autofocus in the driver's format: the two accepted changes are stored, and
    // the refused exposure left no trace.
    EXPECT_EQ(readFile(testCamera / "settings.txt"), "400 0 0\n");

    w.captureButton()->performClick();
    EXPECT_TRUE(fs::exists(pictures / "CAPT0001.JPG"));
    EXPECT_EQ(w.statusField()->stringValue(), "The picture was saved as " + (pictures / "CAPT0001.JPG").string() + ".");

    // The folder camera: no rows, no capture, and the window says so.
    w.cameraPopup()->selectItemAtIndex(1);
    // The action runs selectCamera(1), which lets the test camera go and opens the folder camera.
    w.cameraPopup()->sendAction();
    EXPECT_EQ(w.controlOfSetting("iso"), nullptr);
    EXPECT_FALSE(w.captureButton()->isEnabled());
    // Two messages joined by a line break: showSettings told the first, and selectCamera added the
    // second instead of replacing it.
    EXPECT_EQ(w.statusField()->stringValue(),
              "This camera has no settings that can be changed from the computer.\nThis camera cannot take pictures on request.");
    w.window()->close();
    EXPECT_FALSE(w.camera()) << "the camera is let go with the window";
}

// An empty camera list must still give a usable window: the pop-up and Capture are disabled and
// the status line gives the reason.
TEST_F(Kaf, WithoutACameraTheWindowSaysSo)
{
    pf::Application::sharedApplication();
    ASSERT_TRUE(ZRLocalize::localizeObject(std::string(LUMIO_SOURCE_DIR) + "/sdk/core/resources/localizeStrings.tlc").ok());
    KafWindowController w({}, pictures.string());
    w.showWindow();
    EXPECT_FALSE(w.camera());
    EXPECT_FALSE(w.captureButton()->isEnabled());
    EXPECT_FALSE(w.cameraPopup()->isEnabled());
    EXPECT_EQ(w.statusField()->stringValue(), "No camera is connected.");
    w.window()->close();
}
