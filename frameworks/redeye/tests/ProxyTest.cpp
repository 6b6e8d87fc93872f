// The red-eye launcher and proxy with real helper processes on the session bus.
#include "frameworks/redeye-kit/tests/RedEyeTestImages.h"
#include "platform/testing/TestChild.h"

#include "frameworks/redeye/TevKlrManager.h"
#include "frameworks/redeye/ZRIRISSWrapper.h"

#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"

#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper function it
// would leave only that function and the test would go on.
#define REQUIRE_BUS()                                                                                                  \
    if (!haveBus())                                                                                                    \
    GTEST_SKIP() << "no session bus: run the tests under dbus-run-session"

std::string realBundle()
{
    return LUMIO_BUILD_BUNDLE_DIR;
}

// A bundle whose Klr.app runs a script in place of the helper.
std::string fakeBundle(const std::string& script)
{
    // The pid separates test processes and rand separates calls within one. rand is not seeded
    // here, so by itself it would repeat the same numbers in each process.
    const std::string root = testing::TempDir() + "/fake-bundle-" + std::to_string(getpid()) + "-" +
                             std::to_string(std::rand());
    const std::string app = root + "/Helpers/Klr.app";
    fs::create_directories(app);
    // The real Info.plist is kept, so the launcher resolves this bundle just as it does the real
    // one and only the program behind it differs.
    fs::copy_file(realBundle() + "/Helpers/Klr.app/Info.plist", app + "/Info.plist");
    {
        // The inner block closes the stream, so the script is completely on disk before anything
        // starts it.
        std::ofstream f(app + "/Klr");
        f << "#!/bin/sh\n" << script << "\n";
    }
    // A new file has no execute permission, and without it the script could not be started.
    fs::permissions(app + "/Klr", fs::perms::owner_all);
    return root;
}

std::vector<std::string> filesIn(const std::string& dir)
{
    std::vector<std::string> out;
    // Throws if the folder does not exist, so a missing folder cannot pass for an empty one.
    for (const auto& e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    return out;
}

} // namespace

// Scenarios that need a process of their own (a fresh counter, a released
// manager, another main bundle) run in a child of this test program.
int runChild(const std::string& scenario, const std::string& bundle = {})
{
    // The scenario travels in an environment variable, because the child is this same program
    // started again. Without a bundle argument LUMIO_BUNDLE_PATH is not set here, and the child
    // works with its usual bundle.
    std::map<std::string, std::string> env{{"LUMIO_REDEYE_TEST_SCENARIO", scenario}};
    if (!bundle.empty())
        env["LUMIO_BUNDLE_PATH"] = bundle;
    return runTestChild("RedEyeChild.Scenario", env);
}

// Runs one scenario by name, in a child started by runChild. The parent sees only the exit code,
// so a failed expectation here reaches it as a value other than 0. In an ordinary run the variable
// is missing and the test skips.
TEST(RedEyeChild, Scenario)
{
    const char* s = std::getenv("LUMIO_REDEYE_TEST_SCENARIO");
    if (!s)
        GTEST_SKIP() << "runs only as a child of the tests below";
    pf::RunLoop::ensureApplication();
    const std::string scenario = s;
    if (scenario == "names") {
        auto m = TevKlrManager::sharedManager();
        ASSERT_TRUE(m);
        auto a = m->launchClient();
        auto b = m->launchClient();
        ASSERT_TRUE(a && b);
        // The pid in the name is that of the launching process, this child, and not the helper's.
        // Both numbers are exact because the child's counter starts fresh.
        const std::string prefix = "com.tevarne.TEVARNELumio3.Klr.p" + std::to_string(getpid());
        EXPECT_EQ(a->clientName(), prefix + ".client_1");
        EXPECT_EQ(b->clientName(), prefix + ".client_2");
        a.reset();
        b.reset();
        TevKlrManager::releaseSharedManager();
        // Releasing is final for the process, which is why this part cannot run in the parent:
        // later tests there would get no manager.
        EXPECT_EQ(TevKlrManager::sharedManager(), nullptr);
        // Without a manager a proxy has no helper and every operation answers 1.
        ZRIRISSWrapper w;
        ZRIRISSCircle c{};
        EXPECT_EQ(w.klrClient(), nullptr);
        EXPECT_EQ(w.setupBundle(), 1u);
        EXPECT_EQ(w.detectRedEyeAtPointX_Y_circle(1, 1, &c), 1u);
        EXPECT_EQ(w.correctDetectedRedEye(), 1u);
        // A valid image, so the failures below come from the missing helper and not from the
        // argument.
        ImageRef img(imageOf(picture(4, 4, {}), 2));
        EXPECT_EQ(w.setITevImage(img.p), 1u);
        EXPECT_EQ(w.autoCorrectITevImage_function_callbackRef(img.p, nullptr, nullptr), 1u);
    } else if (scenario == "late") {
        auto c = TevKlrManager::sharedManager()->launchClient();
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->klr());
        // Holds although a shell script was started first: its exec replaces the shell with the
        // helper and keeps the pid.
        EXPECT_EQ(c->klr()->ownerProcessIdentifier(), c->task()->processIdentifier());
    } else if (scenario == "lookalike") {
        auto c = TevKlrManager::sharedManager()->launchClient();
        // A process does register the expected name, but its pid is not that of the started task,
        // so launchClient answers null.
        EXPECT_FALSE(c);
    } else if (scenario == "terminate") {
        auto a = TevKlrManager::sharedManager()->launchClient();
        auto b = TevKlrManager::sharedManager()->launchClient();
        ASSERT_TRUE(a && b);
        // Both clients are still held here, so the helpers end through the search by program path
        // and not through a client's destructor.
        TevKlrManager::sharedManager()->terminateAllClients();
        EXPECT_TRUE(a->task()->waitUntilExitWithTimeout(5));
        EXPECT_TRUE(b->task()->waitUntilExitWithTimeout(5));
    } else if (scenario == "shortcircle") {
        ZRIRISSWrapper w;
        ASSERT_TRUE(w.klrClient());
        // Starts at 7 to tell a cleared circle from an untouched one. The helper answers 0, so the
        // wrapper zeroes the circle before it finds the file too short.
        ZRIRISSCircle c{7, 7, 7};
        EXPECT_EQ(w.detectRedEyeAtPointX_Y_circle(3, 4, &c), 1u);
        EXPECT_EQ(c.x, 0);
        EXPECT_EQ(c.y, 0);
        EXPECT_EQ(c.radius, 0);
        // The result file must be gone after a failed operation as well.
        EXPECT_TRUE(filesIn(w.klrClient()->workingDirectory()).empty());
    } else if (scenario == "silent") {
        // The helper never answers: the call fails once its time is up.
        ZRIRISSWrapper w;
        ASSERT_TRUE(w.klrClient());
        // Set after the launch, so it limits the call alone and spares the test the usual 60
        // seconds.
        w.setCallTimeLimitForTesting(1.0);
        ZRIRISSCircle c{7, 7, 7};
        EXPECT_EQ(w.detectRedEyeAtPointX_Y_circle(3, 4, &c), 1u);
    } else if (scenario == "nohelper") {
        EXPECT_FALSE(TevKlrManager::sharedManager()->klrBundle());
        EXPECT_FALSE(TevKlrManager::sharedManager()->launchClient());
        // Without a bundle there is no program path to search for, so this returns before looking
        // at any process.
        TevKlrManager::sharedManager()->terminateAllClients(); // nothing to do
    } else {
        // A misspelt scenario name fails instead of passing without having tested anything.
        FAIL() << scenario;
    }
}

// A helper that writes a circle file of 8 bytes: started by a fake bundle's
// script as this test program, under the name the script is given.
TEST(RedEyeFakeHelperChild, Serve)
{
    // The name comes from the fake bundle's script, which takes it from the launcher's arguments.
    // It must be registered unchanged, since the launcher looks for exactly this one.
    const char* name = std::getenv("LUMIO_FAKE_KLR_NAME");
    if (!name)
        GTEST_SKIP() << "runs only as the helper of a test below";
    pf::RunLoop::ensureApplication();
    auto root = std::make_shared<pf::RemoteObject>();
    root->addMethod("detectRedEyeAtPointX_Y_resultFile",
                    [](const pf::RemoteArguments& a) -> pf::Result<pf::RemoteValue> {
                        // The arguments are x, y and the path of the result file, as the wrapper
                        // sends them.
                        if (a.size() < 3 || !a[2].toString())
                            return pf::Error::withMessage("unexpected arguments");
                        // pause returns after a handled signal, hence the loop around it; the call
                        // is not answered at all, which is different from an error answer.
                        if (std::getenv("LUMIO_FAKE_KLR_SILENT")) {
                            // Stops answering, as a hung helper does.
                            for (;;)
                                ::pause();
                        }
                        // The length is given because the text contains zero bytes. The 8 bytes
                        // are x = 1 and y = 2 with no radius, 4 short of a circle.
                        std::ofstream(*a[2].toString(), std::ios::binary).write("\x01\0\0\0\x02\0\0\0", 8);
                        // Reports success, so the failure the test expects can come only from the
                        // wrapper's check of the file size.
                        return pf::RemoteValue(std::uint32_t(0));
                    });
    pf::Connection connection;
    // The object is in place before the name is public, so a caller that finds the name at once
    // finds the method too.
    connection.setRootObject(root);
    ASSERT_TRUE(connection.registerName(name));
    // Keeps serving calls; nothing in this test leaves the loop, so the process runs until it is
    // ended from outside.
    pf::RunLoop::runMain();
}

TEST(ZRIRISSWrapper, AShortCircleFromTheHelperIsAFailureAndLeavesTheCircleZero)
{
    REQUIRE_BUS();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // readlink writes no closing zero, and the buffer was read one byte short to leave room for
    // it.
    self[n] = 0;
    // The helper is started as "Klr --client <name> --working-folder <folder>".
    EXPECT_EQ(runChild("shortcircle", fakeBundle("LUMIO_FAKE_KLR_NAME=\"$2\" exec \"" + std::string(self) +
                                                 "\" --gtest_filter=RedEyeFakeHelperChild.Serve")),
              0);
}

TEST(ZRIRISSWrapper, AHelperThatStopsAnsweringFailsTheCallInTime)
{
    REQUIRE_BUS();
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    // The path of this test program goes into the script, which starts it again as the helper.
    // exec keeps the pid the launcher knows, as the check of the name's owner requires.
    self[n] = 0;
    EXPECT_EQ(runChild("silent", fakeBundle("LUMIO_FAKE_KLR_SILENT=1 LUMIO_FAKE_KLR_NAME=\"$2\" exec \"" +
                                            std::string(self) + "\" --gtest_filter=RedEyeFakeHelperChild.Serve")),
              0);
}

// Runs in a child, since it needs a counter at 0 and a manager that stays released.
TEST(TevKlrManager, NamesCountFromOneAndAReleasedManagerIsNotMadeAgain)
{
    REQUIRE_BUS();
    EXPECT_EQ(runChild("names"), 0);
}

TEST(TevKlrManager, ALateHelperIsFoundALookAlikeRefusedAndNoHelperStartsNothing)
{
    REQUIRE_BUS();
    // The late case sleeps 1 s, inside the 1.85 s of look-ups, and leaves roughly 0.85 s for the
    // helper to start. In the look-alike case the shell stays as the started process and the
    // helper is its child with another pid; the trap ends that child when the shell is told to
    // stop.
    const std::string klr = realBundle() + "/Helpers/Klr.app/Klr";
    // Registers its name after a second, in the process that was started.
    EXPECT_EQ(runChild("late", fakeBundle("sleep 1\nexec \"" + klr + "\" \"$@\"")), 0);
    // Another process takes the name: the started one never answers, so no client.
    EXPECT_EQ(runChild("lookalike", fakeBundle("\"" + klr + "\" \"$@\" &\nchild=$!\ntrap 'kill $child' TERM\nwait")), 0);
    // A folder without Helpers/Klr.app, so the bundle look-up itself fails and no process is
    // started.
    const std::string empty = testing::TempDir() + "/empty-bundle-" + std::to_string(getpid());
    fs::create_directories(empty);
    EXPECT_EQ(runChild("nohelper", empty), 0);
}

TEST(TevKlrManager, TerminateAllClientsEndsRunningHelpersOfThisUser)
{
    REQUIRE_BUS();
    // A bundle with a copy of the helper, so that only the helpers of this test end.
    const std::string root = testing::TempDir() + "/copy-bundle-" + std::to_string(getpid());
    // Helpers are matched by program path, so a copy at a path of its own keeps those of other
    // tests out of reach.
    fs::create_directories(root + "/Helpers/Klr.app");
    fs::copy_file(realBundle() + "/Helpers/Klr.app/Info.plist", root + "/Helpers/Klr.app/Info.plist",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(realBundle() + "/Helpers/Klr.app/Klr", root + "/Helpers/Klr.app/Klr",
                  fs::copy_options::overwrite_existing);
    // The copied helper sees the real Frameworks folder at the same relative place. The check is
    // needed because creating a link that already exists throws.
    if (!fs::exists(root + "/Frameworks"))
        fs::create_directory_symlink(realBundle() + "/Frameworks", root + "/Frameworks");
    EXPECT_EQ(runChild("terminate", root), 0);
    std::error_code ec;
    // Removes the link itself and not the folder it points to. Errors go to ec, so a failed
    // clean-up does not fail the test.
    fs::remove_all(root, ec);
}

TEST(TevKlrClient, ReleasingAClientEndsItsHelperAndRemovesItsFolder)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    // First with a helper that is still running, which the client must end; then with one already
    // dead, where the folder must be removed all the same.
    for (bool exitedFirst : {false, true}) {
        SCOPED_TRACE(exitedFirst);
        auto c = TevKlrManager::sharedManager()->launchClient();
        ASSERT_TRUE(c);
        // A copy of the string, because the client that owns the original is gone when the folder
        // is checked.
        const std::string dir = c->workingDirectory();
        ASSERT_TRUE(fs::is_directory(dir));
        // Exactly 0700: read, write and search for the owner and nothing for anyone else.
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
        // A file the client knows nothing of, so removal has to work on a folder that is not
        // empty.
        std::ofstream(dir + "/leftover") << "x";
        const pid_t pid = c->task()->processIdentifier();
        if (exitedFirst) {
            ::kill(pid, SIGKILL);
            // Waits until the killed helper is really gone, or the second round could be the same
            // as the first.
            c->task()->waitUntilExit();
        }
        c.reset();
        EXPECT_FALSE(fs::exists(dir));
        // Signal 0 sends nothing and only asks whether the pid exists. It also succeeds for a dead
        // child not yet waited for, so a failure shows that the helper was ended and reaped.
        EXPECT_NE(::kill(pid, 0), 0);
    }
}

TEST(ZRIRISSWrapper, WritesBitsFilesInBlocksWithThreeBytesPerPixel)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    ZRIRISSWrapper w;
    ASSERT_TRUE(w.klrClient());
    std::string bits, meta;
    ASSERT_TRUE(w.createEmptyBitsFile_metaFile(&bits, &meta));
    // The files must lie directly in the client's folder, the only place from which the helper
    // accepts them.
    EXPECT_EQ(fs::path(bits).parent_path(), fs::path(w.klrClient()->workingDirectory()));

    // 4 x 2500: 30000 bytes, three blocks of rows.
    cv::Mat tall(2500, 4, CV_8UC3);
    // Random pixels make a shifted row, a repeated block or a swapped channel show up as a wrong
    // value.
    cv::randu(tall, 0, 255);
    // All four types write to the same two files, so the exact size below also shows that older
    // content is dropped each time.
    for (int type : {2, 3, 4, 5}) {
        SCOPED_TRACE(type);
        ImageRef img(imageOf(tall, type));
        ASSERT_TRUE(w.writeIRISSImage_withMetaFile_bitsFile(TevImage::initWithTevImage(img.p), meta, bits));
        std::ifstream f(bits, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), 30000u);
        // Row 2400, column 3: blue, green, red whatever the source order.
        const cv::Vec3b p = tall.at<cv::Vec3b>(2400, 3);
        // (2400 x 4 + 3) x 3 = 28809, in the third block, so a wrong buffer slot after the first
        // 1000 rows would be caught.
        const std::size_t at = (2400 * 4 + 3) * 3;
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[at]), p[0]);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[at + 1]), p[1]);
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[at + 2]), p[2]);
        auto plist = pf::PropertyList::readFromFile(meta);
        ASSERT_TRUE(plist);
        EXPECT_EQ((*plist)["imageWidth"].integerValue(), 4);
        EXPECT_EQ((*plist)["imageHeight"].integerValue(), 2500);
        // The source's row length: 4 pixels take 16 bytes in the four-byte types 3 and 5, and 12
        // in types 2 and 4. The file has 12 per row in each case.
        EXPECT_EQ((*plist)["imageBytesPerRow"].integerValue(), (type == 3 || type == 5) ? 16 : 12);
        EXPECT_TRUE((*plist)["imageTopDown"].boolValue());
    }

    // Stored bytes 10, 20, 30: type 4 is written 30, 20, 10 and type 2 as it is.
    for (auto [type, expected] : {std::pair{4, std::vector<std::uint8_t>{30, 20, 10}},
                                  std::pair{2, std::vector<std::uint8_t>{10, 20, 30}}}) {
        ITevImage* raw = nullptr;
        ASSERT_EQ(TevIP2_CreateImage(1, 1, type, 8, &raw), kTevOK);
        ImageRef img(raw);
        void* px = nullptr;
        raw->LockPixels(&px);
        // Sets the three bytes directly in memory, so the expectation does not depend on the
        // conversions of the picture helpers.
        std::memcpy(px, "\x0a\x14\x1e", 3);
        raw->UnlockPixels();
        ASSERT_TRUE(w.writeIRISSImage_withMetaFile_bitsFile(TevImage::initWithTevImage(raw), meta, bits));
        std::ifstream f(bits, std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected) << type;
    }

    // A bits file that cannot be opened: NO and no meta file written.
    fs::remove(meta);
    ImageRef small(imageOf(picture(2, 2, {}), 2));
    // The meta file was removed just before, so finding none afterwards proves that it was not
    // written.
    EXPECT_FALSE(w.writeIRISSImage_withMetaFile_bitsFile(TevImage::initWithTevImage(small.p), meta,
                                                          w.klrClient()->workingDirectory() + "/no/such/bits"));
    EXPECT_FALSE(fs::exists(meta));
    // A bits file whose writes fail (a full disk): NO and no meta file either.
    if (fs::exists("/dev/full")) {
        // /dev/full can be opened but refuses each write for lack of space, which reaches the
        // failure inside the block loop and not the one at open.
        EXPECT_FALSE(w.writeIRISSImage_withMetaFile_bitsFile(TevImage::initWithTevImage(small.p), meta, "/dev/full"));
        EXPECT_FALSE(fs::exists(meta));
    }
    // 16-bit and grey images are refused rather than misread.
    ITevImage* grey = nullptr;
    // Type 1 has 8 bits per sample and passes that check, so it is the test of the colour type
    // that refuses it.
    ASSERT_EQ(TevIP2_CreateImage(2, 2, 1, 8, &grey), kTevOK);
    ImageRef greyRef(grey);
    EXPECT_FALSE(w.writeIRISSImage_withMetaFile_bitsFile(TevImage::initWithTevImage(grey), meta, bits));
}

TEST(ZRIRISSWrapper, AShortBitsFileLeavesTheRestAndFails)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    ZRIRISSWrapper w;
    std::string result;
    ASSERT_TRUE(w.createEmptyResultFile(&result));
    {
        std::ofstream f(result, std::ios::binary);
        // At three bytes each this fills the first row of the 2 x 2 image and nothing of the
        // second.
        f.write("\x01\x02\x03\x04\x05\x06", 6); // two of four pixels
    }
    ImageRef img(imageOf(cv::Mat(2, 2, CV_8UC3, cv::Scalar(9, 9, 9)), 2));
    EXPECT_FALSE(w.copyIRISSImageToITevImage_fromBitsFile(img.p, result));
    cv::Mat m = matOf(img.p);
    // The pixels that were in the file are copied even though the answer is false; type 2 keeps
    // their order.
    EXPECT_EQ(m.at<cv::Vec3b>(0, 1), cv::Vec3b(4, 5, 6));
    EXPECT_EQ(m.at<cv::Vec3b>(1, 0), cv::Vec3b(9, 9, 9));

    auto bmp = ZRBitmap::create(2, 2, 4, 8);
    // Fills the bitmap with a value the file does not contain, so each byte that is written can be
    // told from one left alone.
    std::memset(bmp->bitmapData(), 0xEE, bmp->byteCount());
    EXPECT_FALSE(w.copyIRISSImageToNSBitmapImageRep_fromBitsFile(bmp, result));
    // The file's first pixel is blue 1, green 2, red 3. The bitmap stores red first, so byte 0 is
    // 3 and byte 2 is 1, while the fourth byte keeps its filling.
    EXPECT_EQ(bmp->row(0)[0], 3); // RGB order in the bitmap
    EXPECT_EQ(bmp->row(0)[2], 1);
    EXPECT_EQ(bmp->row(0)[3], 0xEE);
    EXPECT_EQ(bmp->row(1)[0], 0xEE);
    // 2 x 2 x 3 = 12 bytes is exactly enough. The temporary stream closes at the end of the
    // statement, so the data is in the file before it is read.
    std::ofstream(result, std::ios::binary).write("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c", 12);
    EXPECT_TRUE(w.copyIRISSImageToNSBitmapImageRep_fromBitsFile(bmp, result));
}

TEST(ZRIRISSWrapper, CorrectsThroughItsHelperAndLeavesNoExchangeFiles)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    ZRIRISSWrapper w;
    ASSERT_TRUE(w.klrClient());
    // The calls from here to getITevImage build on each other inside the helper: it keeps the
    // image, then the eye it detected, then the corrected pixels.
    ASSERT_EQ(w.setupBundle(), 0u);
    const RedDisc disc{40, 30, 6};
    ImageRef img(imageOf(picture(90, 60, {disc}), 4));
    ASSERT_EQ(w.setITevImage(img.p), 0u);
    ZRIRISSCircle c{7, 7, 7};
    // (5, 5) is far from the disc, so nothing is found. The 3 passes through unchanged, and since
    // it is not 0 the circle keeps its 7.
    EXPECT_EQ(w.detectRedEyeAtPointX_Y_circle(5, 5, &c), 3u); // the helper's own code
    EXPECT_EQ(c.x, 7);
    // One pixel off the centre in both directions, so the answer must come from the eye's shape
    // and not from the point that was given.
    ASSERT_EQ(w.detectRedEyeAtPointX_Y_circle(41, 29, &c), 0u);
    EXPECT_NEAR(c.x, 40, 1);
    EXPECT_NEAR(c.y, 30, 1);
    EXPECT_NEAR(c.radius, 6, 1);
    ASSERT_EQ(w.correctDetectedRedEye(), 0u);
    ASSERT_EQ(w.getITevImage(img.p), 0u);
    EXPECT_LT(redShare(matOf(img.p), disc), 0.02);
    // Checked after four file-based operations, one of which failed: each must have removed its
    // own files.
    EXPECT_TRUE(filesIn(w.klrClient()->workingDirectory()).empty());

    // A specified circle on a bitmap.
    auto bmp = ZRBitmap::create(50, 40, 3, 8);
    // A view of the bitmap's own memory, not a copy, so drawing here changes bmp and getBitmap
    // later changes rgb. The row length is passed because rows may be padded.
    cv::Mat rgb(40, 50, CV_8UC3, bmp->bitmapData(), bmp->bytesPerRow());
    rgb.setTo(cv::Scalar(110, 90, 70));
    cv::circle(rgb, {25, 20}, 5, cv::Scalar(215, 30, 35), cv::FILLED);
    ASSERT_EQ(w.setBitmap(bmp), 0u);
    // A radius of 6 covers the painted disc of 5 with a pixel to spare. No detection comes before
    // it, as the circle is given directly.
    ASSERT_EQ(w.correctSpecifiedRedEye_override({25, 20, 6}, false), 0u);
    ASSERT_EQ(w.getBitmap(bmp), 0u);
    cv::Mat bgr;
    // The bitmap is red first, while the pictures measured elsewhere are blue first; unconverted,
    // the red disc would count as blue.
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    EXPECT_LT(redShare(bgr, {25, 20, 5}), 0.02);
    EXPECT_TRUE(filesIn(w.klrClient()->workingDirectory()).empty());
}

TEST(ZRIRISSWrapper, AutomaticCorrectionOfAPhotograph)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    cv::Mat photo = cv::imread(std::string(LUMIO_SOURCE_DIR) + "/sdk/helperipc/testing/testdata/faces3.jpg");
    ASSERT_FALSE(photo.empty());
    const RedDisc pupils[] = {{102, 288, 7}, {257, 289, 7}, {878, 291, 7}, {1037, 294, 7}};
    // Blue 40, green 35 and red 210 make a clear red eye at each of the four places, which have to
    // be found without any hint.
    for (const RedDisc& d : pupils)
        cv::circle(photo, {d.x, d.y}, d.radius, cv::Scalar(40, 35, 210), cv::FILLED);
    ZRIRISSWrapper w;
    ASSERT_EQ(w.setupBundle(), 0u);
    // Type 3 has four bytes per pixel, so this run also covers dropping the fourth byte on the way
    // out and stepping over it on the way back.
    ImageRef img(imageOf(photo, 3));
    ASSERT_EQ(w.autoCorrectITevImage_function_callbackRef(img.p, nullptr, nullptr), 0u);
    cv::Mat out = matOf(img.p);
    for (const RedDisc& d : pupils)
        EXPECT_LT(redShare(out, d), 0.1);
    EXPECT_TRUE(filesIn(w.klrClient()->workingDirectory()).empty());
}

// Calls the helper directly, without the wrapper, to send it paths and sizes that the wrapper does
// not produce. A refused request must answer 1, leave files outside the folder alone and keep the
// image set before.
TEST(KlrHelper, UsesOnlyWholeFilesInsideItsWorkingFolder)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    auto c = TevKlrManager::sharedManager()->launchClient();
    ASSERT_TRUE(c);
    auto call = [&](const std::string& m, const pf::RemoteArguments& a) {
        auto r = c->klr()->call(m, a);
        // 998 means no answer at all and 999 an answer that is no number, so neither can be
        // mistaken for the helper's own 0 or 1.
        return r ? r->toUnsigned().value_or(999) : 998;
    };
    ASSERT_EQ(call("setupBundle", {}), 0u);
    const std::string dir = c->workingDirectory();
    const std::string outside = testing::TempDir() + "/klr-outside-" + std::to_string(getpid());
    fs::remove(outside);

    // A 2 x 2 image whose bits file is one byte short.
    pf::Dictionary meta{{"imageWidth", pf::Value(2)}, {"imageHeight", pf::Value(2)},
                        {"imageBytesPerRow", pf::Value(6)}, {"imageTopDown", pf::Value(true)}};
    ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(meta), dir + "/m.plist"));
    // Two by two pixels need 12 bytes. The same request with the twelfth byte added is accepted
    // below, so the missing byte is the only reason for this refusal.
    std::ofstream(dir + "/b.bin", std::ios::binary).write("01234567890", 11);
    EXPECT_EQ(call("setIRISSImageWithMetaFile_bitsFile", {dir + "/m.plist", dir + "/b.bin"}), 1u);
    std::ofstream(dir + "/b.bin", std::ios::binary).write("012345678901", 12);
    EXPECT_EQ(call("setIRISSImageWithMetaFile_bitsFile", {dir + "/m.plist", dir + "/b.bin"}), 0u);

    EXPECT_EQ(call("writeIRISSImageToBitsFile", {outside}), 1u);
    // The text begins with the working folder but leads out of it through "..", so comparing the
    // start of the path would not be enough.
    EXPECT_EQ(call("writeIRISSImageToBitsFile", {dir + "/../" + fs::path(outside).filename().string()}), 1u);
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(call("writeIRISSImageToBitsFile", {dir + "/out.bin"}), 0u);
    // The 2 x 2 image comes back as 2 x 3 x 2 = 12 bytes.
    EXPECT_EQ(fs::file_size(dir + "/out.bin"), 12u);
    // Both input files are good here, so only the place of the result can cause the refusal.
    EXPECT_EQ(call("autoCorrectIRISSImageWithMetaFile_bitsFile_resultBitsFile",
                   {dir + "/m.plist", dir + "/b.bin", outside}),
              1u);
    EXPECT_FALSE(fs::exists(outside));

    // Links out of the folder: a linked result file and a linked subfolder.
    std::ofstream(outside) << "keep";
    const std::string outsideDir = outside + "-dir";
    fs::create_directories(outsideDir);
    // Both links have names inside the folder and targets outside, so the helper must look at what
    // a path leads to and not only at its text.
    fs::create_symlink(outside, dir + "/link.bin");
    fs::create_directory_symlink(outsideDir, dir + "/sub");
    EXPECT_EQ(call("writeIRISSImageToBitsFile", {dir + "/link.bin"}), 1u);
    EXPECT_EQ(call("writeIRISSImageToBitsFile", {dir + "/sub/out.bin"}), 1u);
    EXPECT_EQ(call("detectRedEyeAtPointX_Y_resultFile", {1, 1, dir + "/link.bin"}), 1u);
    EXPECT_TRUE(fs::is_empty(outsideDir));
    std::string content;
    std::ifstream(outside) >> content;
    // The content is still there, so the target was neither overwritten nor emptied by opening it.
    EXPECT_EQ(content, "keep");
    fs::remove(outside);
    fs::remove_all(outsideDir);

    // Meta files whose sizes are not those of an image the bits could hold.
    struct Meta {
        const char* name;
        // Values rather than plain integers, so a case can also hold text in place of a number, or
        // nothing at all for a missing key.
        pf::Value width, height;
    } metas[] = {
        {"zero width", pf::Value(0), pf::Value(2)},
        {"negative height", pf::Value(2), pf::Value(-2)},
        {"width times 3 over 32 bits", pf::Value(std::int64_t(1) << 31), pf::Value(1)},
        {"more than 2^30 pixels", pf::Value(std::int64_t(1) << 16), pf::Value((std::int64_t(1) << 14) + 1)},
        {"width not a number", pf::Value("2"), pf::Value(2)},
        {"height missing", pf::Value(2), pf::Value()},
    };
    // The large cases lie just past a limit: 2^31 x 3 = 6442450944 does not fit 32 bits, and 2^16
    // x (2^14 + 1) is 65536 pixels over 2^30. The bits file itself is valid, so the meta file
    // alone is at fault.
    for (const Meta& m : metas) {
        SCOPED_TRACE(m.name);
        pf::Dictionary d{{"imageWidth", m.width}, {"imageBytesPerRow", pf::Value(6)}, {"imageTopDown", pf::Value(true)}};
        // A nil height is left out of the dictionary, which makes the key truly absent.
        if (!m.height.isNil())
            d["imageHeight"] = m.height;
        ASSERT_TRUE(pf::PropertyList::writeToFile(pf::Value(d), dir + "/bad.plist"));
        EXPECT_EQ(call("setIRISSImageWithMetaFile_bitsFile", {dir + "/bad.plist", dir + "/b.bin"}), 1u);
        EXPECT_EQ(call("autoCorrectIRISSImageWithMetaFile_bitsFile_resultBitsFile",
                       {dir + "/bad.plist", dir + "/b.bin", dir + "/r.bin"}),
                  1u);
        // The sizes are refused before any result is written, so not even an empty file appears.
        EXPECT_FALSE(fs::exists(dir + "/r.bin"));
    }
    // A meta file that is no property list, and a bits file that is a folder.
    std::ofstream(dir + "/junk.plist") << "<plist><dict><key>imageWidth";
    EXPECT_EQ(call("setIRISSImageWithMetaFile_bitsFile", {dir + "/junk.plist", dir + "/b.bin"}), 1u);
    fs::create_directory(dir + "/folder.bin");
    EXPECT_EQ(call("setIRISSImageWithMetaFile_bitsFile", {dir + "/m.plist", dir + "/folder.bin"}), 1u);
    // The session's image is still the last good one.
    EXPECT_EQ(call("writeIRISSImageToBitsFile", {dir + "/again.bin"}), 0u);
    // Still 12 bytes, the size of the 2 x 2 image, after all the refused requests.
    EXPECT_EQ(fs::file_size(dir + "/again.bin"), 12u);
}

TEST(KlrHelper, ExitsWithAnErrorWithoutANameOrWhenItsNameIsTaken)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    // Stays alive during the whole test, because the last argument list needs a name that is
    // really in use.
    auto c = TevKlrManager::sharedManager()->launchClient();
    ASSERT_TRUE(c);
    const std::string klr = c->task()->launchPath();
    // No arguments, the option without a value, an empty name, and the name already registered by
    // the first helper.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"--client"}, {"--client", ""}, {"--client", c->clientName()}}) {
        SCOPED_TRACE(args.empty() ? std::string("no arguments") : args.back());
        // Started as a bare task, since the manager always passes a complete and fresh name.
        pf::Task t;
        t.setLaunchPath(klr);
        t.setArguments(args);
        t.setStandardError(pf::Task::Stream::Null);
        ASSERT_TRUE(t.launch());
        // Bounded, so a helper that wrongly keeps running fails the test instead of blocking it.
        ASSERT_TRUE(t.waitUntilExitWithTimeout(20));
        EXPECT_NE(t.terminationStatus(), 0);
    }
    // The first helper still answers under its name.
    auto r = c->klr()->call("setupBundle", {});
    ASSERT_TRUE(r);
    // The refused process must not have taken the name over or disturbed the helper that owns it.
    EXPECT_EQ(r->toUnsigned(), 0u);
}

TEST(TevKlrManager, OneManagerAndDistinctNamesAcrossThreads)
{
    REQUIRE_BUS();
    pf::RunLoop::ensureApplication();
    // Sized before the threads start, so each thread writes only its own slot and no vector grows;
    // that is why no lock is needed.
    std::vector<TevKlrManager*> seen(8, nullptr);
    std::vector<std::unique_ptr<TevKlrClient>> clients(3);
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            // The raw pointer outlives the temporary shared_ptr because the global keeps its own
            // reference, and this process does not release the manager.
            seen[i] = TevKlrManager::sharedManager().get();
            // Three launches at once are enough to compare names in pairs while keeping the number
            // of processes small.
            if (i < 3)
                clients[i] = seen[i]->launchClient();
        });
    // All threads must be done before the results are read, since the slots are not protected
    // otherwise.
    for (auto& t : threads)
        t.join();
    // The first calls race to create the manager, and the same address everywhere shows that only
    // one was made.
    for (TevKlrManager* m : seen)
        EXPECT_EQ(m, seen[0]);
    ASSERT_TRUE(clients[0] && clients[1] && clients[2]);
    EXPECT_NE(clients[0]->clientName(), clients[1]->clientName());
    EXPECT_NE(clients[1]->clientName(), clients[2]->clientName());
    EXPECT_NE(clients[0]->clientName(), clients[2]->clientName());
}
