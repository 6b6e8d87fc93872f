// The Klf helper as a real process on the session bus.
#include "sdk/helperipc/testing/FaceTestImages.h"
#include "platform/testing/TestChild.h"

#include "helpers/face/KlfInterfaceImp.h"

#include "platform/DistributedObjects.h"
#include "platform/KeyedArchive.h"
#include "platform/RunLoop.h"
#include "platform/Task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// The tests start the built program from the bundle directory fixed at compile time, so the helper
// must be built before they run.
std::string klfPath()
{
    return std::string(LUMIO_BUILD_BUNDLE_DIR) + "/Helpers/Klf";
}

// The process id keeps test runs that share a session bus apart, and the tag separates tests
// within one run. The p is there because an element of a D-Bus name may not begin with a digit:
// tag a in process 1234 ends in a.p1234.
std::string uniqueName(const std::string& tag)
{
    return "com.tevarne.test.klf." + tag + ".p" + std::to_string(getpid());
}

// A helper process together with the proxy to its root object. Its destructor ends the process, so
// a test that stops halfway leaves none running.
struct Helper {
    pf::Task task;
    std::shared_ptr<pf::DistantObject> proxy;

    // lookUpName is separate from args because the name the helper registers need not appear among
    // its arguments, as when it falls back to the default. On false, proxy stays null.
    bool start(const std::vector<std::string>& args, const std::string& lookUpName)
    {
        pf::RunLoop::ensureApplication();
        task.setLaunchPath(klfPath());
        // Named as this process's helper, as the client names its own: a program started by
        // another test meanwhile ends only helpers left without their client.
        std::vector<std::string> all = {"--client-pid", std::to_string(::getpid())};
        all.insert(all.end(), args.begin(), args.end());
        task.setArguments(all);
        task.setStandardOutput(pf::Task::Stream::Null);
        if (!task.launch())
            return false;
        // The look-up is tied to the id of the process just launched, so a service of the same
        // name owned by another process is not taken for this one.
        auto p = pf::Connection::lookUpRootProxy(lookUpName, {40, 0.05, 0.1, task.processIdentifier()});
        if (!p)
            return false;
        proxy = *p;
        return true;
    }
    ~Helper()
    {
        // Nothing is left to end when the launch failed or the helper has already exited.
        if (task.processIdentifier() > 0 && task.isRunning())
            task.terminate(1.0);
    }
};

// Gives each test its own temporary working folder, service name and helper process, so no files
// or state carry over between tests.
class KlfHelper : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here also keeps the test body from running, so the tests may use helper.proxy
        // without checking it.
        if (!haveBus())
            GTEST_SKIP() << "no session bus: run the tests under dbus-run-session";
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char tmpl[] = "/tmp/klf-test-XXXXXX";
        ASSERT_TRUE(::mkdtemp(tmpl));
        dir = tmpl;
        // The helper registers these classes in its own process; the tests need them here as well
        // to write and read the same archives.
        TevFaceRecognizerImage::registerClass();
        TevFaceDetectionResult::registerClass();
        name = uniqueName(testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(helper.start({"--client", name, "--working-folder", dir}, name));
    }
    void TearDown() override
    {
        // TearDown runs even after a skip, when dir is still empty because no folder was made.
        if (!dir.empty())
            fs::remove_all(dir);
    }
    std::string file(const std::string& n) const { return dir + "/" + n; }
    // A call that fails to get through is recorded as a test failure, while a refusal by the
    // helper is just false. EXPECT_FALSE(call(...)) therefore can't pass quietly on a broken
    // connection.
    bool call(const std::string& method, const std::vector<std::string>& paths)
    {
        pf::RemoteArguments args(paths.begin(), paths.end());
        auto r = helper.proxy->call(method, args);
        EXPECT_TRUE(r) << r.errorMessage();
        return r && r->toBool().value_or(false);
    }
    // -1 stands for no usable answer, which keeps it apart from the 0 of an empty comparison.
    double score(const std::string& a, const std::string& b)
    {
        auto r = helper.proxy->call("pairFacesWithRefDataFile_proveDataFile", {a, b});
        EXPECT_TRUE(r) << r.errorMessage();
        return r ? r->toDouble().value_or(-1) : -1;
    }
    // ASSERT_TRUE leaves only this function: the calling test goes on, with the failure recorded.
    void archive(const pf::Value& v, const std::string& path)
    {
        ASSERT_TRUE(pf::KeyedArchiver::archiveRootObject_toFile(v, path));
    }

    std::string dir, name;
    Helper helper;
};

// A file that can't be read or isn't an array gives an empty list, so callers check the size
// before indexing.
std::vector<pf::Data> readBlobs(const std::string& path)
{
    auto v = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromFile({}, path);
    std::vector<pf::Data> out;
    if (v && v->isArray())
        for (const pf::Value& e : v->arrayValue())
            out.push_back(e.dataValue());
    return out;
}

// Writes the bare bytes with no archive around them, which is the form the comparison reads. The
// temporary stream closes at the end of the statement, so the file is complete before the helper
// is asked for it.
void writeBytes(const std::string& path, const pf::Data& d)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), d.size());
}

} // namespace

TEST_F(KlfHelper, DetectsExtractsAndComparesThroughFiles)
{
    // Follows the whole chain of a client: image archive, face archive, feature archive, then
    // single features saved as raw files and compared.
    auto photo = faceTestPhoto(2);
    ASSERT_TRUE(photo);
    archive(pf::Value(photo), file("image.archive"));
    ASSERT_TRUE(call("detectFacesInImageWithArchiveFile_resultFile", {file("image.archive"), file("faces.archive")}));
    auto faces = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromFile<TevFaceDetectionResult>(
        TevFaceDetectionResult::kClassName, file("faces.archive"));
    ASSERT_TRUE(faces) << faces.errorMessage();
    EXPECT_EQ((*faces)->faceCount(), 3);
    EXPECT_EQ((*faces)->imageSubSample(), 2);

    // Both extraction methods work on the same inputs and write to the same files. Each call is
    // asserted first, so the second pass can't go on with the blobs of the first after a failure.
    for (const char* method : {"extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile",
                               "extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile"}) {
        SCOPED_TRACE(method);
        ASSERT_TRUE(call(method, {file("image.archive"), file("faces.archive"), file("features.archive")}));
        auto blobs = readBlobs(file("features.archive"));
        ASSERT_EQ(blobs.size(), 3u);
        for (const auto& b : blobs)
            EXPECT_FALSE(b.empty());
        writeBytes(file("a.feature"), blobs[0]);
        writeBytes(file("b.feature"), blobs[1]);
        EXPECT_NEAR(score(file("a.feature"), file("a.feature")), 1.0, 1e-6);
        const double s = score(file("a.feature"), file("b.feature"));
        EXPECT_GT(s, 0.0);
        EXPECT_LT(s, 1.0);
    }
    // Missing feature files compare as empty features: 0.
    EXPECT_EQ(score(file("none1"), file("none2")), 0.0);
}

TEST_F(KlfHelper, AnswersNoAndRemovesTheResultFileOnBadInput)
{
    // A flat grey picture makes detection succeed with zero faces. The resulting none.archive also
    // serves the cases below.
    cv::Mat blank(120, 160, CV_8UC3, cv::Scalar(128, 128, 128));
    archive(pf::Value(recordOfMat(blank, 1)), file("blank.archive"));
    ASSERT_TRUE(call("detectFacesInImageWithArchiveFile_resultFile", {file("blank.archive"), file("none.archive")}));
    auto none = pf::KeyedUnarchiver::unarchivedObjectOfClass_fromFile<TevFaceDetectionResult>(
        TevFaceDetectionResult::kClassName, file("none.archive"));
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)->faceCount(), 0);
    // Zero faces: both extractions answer NO.
    std::ofstream(file("out")) << "old";
    EXPECT_FALSE(call("extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile",
                      {file("blank.archive"), file("none.archive"), file("out")}));
    EXPECT_FALSE(fs::exists(file("out")));

    // Each case fails on a different input: face records that don't exist, for both methods, a
    // face record given where an image is expected, and an archive that breaks off in the middle.
    struct Case {
        const char* name;
        std::string method;
        std::vector<std::string> args;
    } cases[] = {
        {"missing face file", "extractFeaturePointDatasInImageWithArchiveFile_faceDetectFile_resultFile",
         {file("blank.archive"), file("missing"), file("out")}},
        {"missing face file, per face", "extractFeaturePointDatasInImageEachWithArchiveFile_faceDetectFile_resultFile",
         {file("blank.archive"), file("missing"), file("out")}},
        {"root of another class", "detectFacesInImageWithArchiveFile_resultFile", {file("none.archive"), file("out")}},
        {"damaged archive", "detectFacesInImageWithArchiveFile_resultFile", {file("junk"), file("out")}},
    };
    // The table above holds only paths, so this file merely has to exist before the loop starts.
    std::ofstream(file("junk")) << "<plist><dict><key>$root";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written again for each case, since the case before should have removed it.
        std::ofstream(file("out")) << "old";
        EXPECT_FALSE(call(c.method, c.args));
        EXPECT_FALSE(fs::exists(file("out")));
    }

    // An odd-sized record is refused, not analysed.
    auto bad = TevFaceRecognizerImage::initWithArchiveKeys(
        {{"imageData", pf::Value(pf::Data(10, 1))}, {"width", pf::Value(5)}, {"height", pf::Value(2)}});
    // A width of 5 does not halve evenly for the chroma planes of I420, and 10 bytes are no more
    // than its 5 x 2 luma samples.
    archive(pf::Value(bad), file("odd.archive"));
    EXPECT_FALSE(call("detectFacesInImageWithArchiveFile_resultFile", {file("odd.archive"), file("out")}));
}

TEST_F(KlfHelper, RefusesPathsOutsideItsWorkingFolder)
{
    // A second folder under /tmp, next to the working folder, so that one step up with .. from
    // there can reach it.
    char tmpl[] = "/tmp/klf-outside-XXXXXX";
    ASSERT_TRUE(::mkdtemp(tmpl));
    const std::string outside = tmpl;
    cv::Mat blank(64, 64, CV_8UC3, cv::Scalar(10, 10, 10));
    // The same picture is stored inside and outside, so the requests below differ in their paths
    // and not in their content.
    archive(pf::Value(recordOfMat(blank, 1)), file("in.archive"));
    archive(pf::Value(recordOfMat(blank, 1)), outside + "/in.archive");
    std::ofstream(outside + "/victim") << "keep";
    // The link itself lies inside the folder, so its path looks acceptable and only following it
    // leads out.
    fs::create_symlink(outside + "/victim", file("link"));

    // The first three requests aim the result at the outside file: by its plain path, by way of
    // .., and through the link.
    EXPECT_FALSE(call("detectFacesInImageWithArchiveFile_resultFile", {file("in.archive"), outside + "/victim"}));
    EXPECT_FALSE(call("detectFacesInImageWithArchiveFile_resultFile",
                      {file("in.archive"), dir + "/../" + fs::path(outside).filename().string() + "/victim"}));
    EXPECT_FALSE(call("detectFacesInImageWithArchiveFile_resultFile", {file("in.archive"), file("link")}));
    // Here the input is outside and the result inside. It must fail like an unreadable image,
    // leaving no result file.
    EXPECT_FALSE(call("detectFacesInImageWithArchiveFile_resultFile", {outside + "/in.archive", file("r")}));
    EXPECT_FALSE(fs::exists(file("r")));
    // The text must have survived both ways of losing it: being overwritten by a result, and being
    // removed as the result file of a failed request.
    std::ifstream in(outside + "/victim");
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    // Inside the folder the same request works.
    EXPECT_TRUE(call("detectFacesInImageWithArchiveFile_resultFile", {file("in.archive"), file("r")}));
    // TearDown removes only the working folder, so this one is cleaned up here.
    fs::remove_all(outside);
}

TEST(KlfHelperProcess, ServiceNameFromTheArguments)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    // The default name is the bundle identifier with .client added, the same string that the
    // helper's main passes on.
    const std::string def = std::string(KlfInterfaceImp::kBundleIdentifier) + ".client";
    EXPECT_EQ(def, "com.tevarne.TEVARNELumio3.Klf.client");
    const std::string a = uniqueName("a"), b = uniqueName("b");
    const std::string folder = testing::TempDir();
    // Pairs the service arguments with the name the helper must then register.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {"no service arguments", {}, def},
        {"--client last", {"--client"}, def},
        {"empty value", {"--client", ""}, def},
        {"the last pair wins", {"--client", a, "--client", b}, b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new helper for each pass, ended by its destructor before the next begins. That matters
        // because three of the cases use the same default name.
        Helper h;
        // The case's arguments go last and start puts its own in front, so in the second case
        // --client really ends the command line with no value after it.
        std::vector<std::string> args = {"--working-folder", folder};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_TRUE(h.start(args, c.expected));
        ASSERT_TRUE(h.proxy);
        // Shows that the answer comes from the process launched here and not from another helper
        // under the same name.
        EXPECT_EQ(h.proxy->ownerProcessIdentifier(), h.task.processIdentifier());
    }
}

TEST(KlfHelperProcess, AHelperThatCannotRegisterItsNameExits)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    const std::string name = uniqueName("taken");
    const std::string folder = testing::TempDir();
    Helper first;
    // The first helper is known to be serving before the second starts, so it is clear which of
    // them holds the name.
    ASSERT_TRUE(first.start({"--client", name, "--working-folder", folder}, name));
    // A plain task and not a Helper, because start waits for a service to appear and this process
    // is expected to exit instead.
    pf::Task second;
    second.setLaunchPath(klfPath());
    second.setArguments({"--client", name, "--working-folder", folder});
    second.setStandardOutput(pf::Task::Stream::Null);
    second.setStandardError(pf::Task::Stream::Null);
    ASSERT_TRUE(second.launch());
    const bool ended = second.waitUntilExitWithTimeout(20);
    if (!ended)
        second.terminate(1.0); // a helper left running would keep the test run waiting
    ASSERT_TRUE(ended);
    // Exiting is not enough: the status must also tell whoever started it that it failed.
    EXPECT_NE(second.terminationStatus(), 0);
    // A look-up that expects the second helper's pid refuses the first one's name.
    EXPECT_FALSE(pf::Connection::rootProxyForConnectionWithRegisteredName_host(name, "", second.processIdentifier()));
}

TEST(KlfHelperProcess, AHelperWithoutAWorkingFolderExitsAtOnce)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    // The process id keeps the folder apart from that of another run sharing the same temporary
    // directory.
    const std::string dir = testing::TempDir() + "/klf-no-folder-" + std::to_string(getpid());
    fs::create_directories(dir);
    // Gives the last case a path that exists but is not a directory.
    std::ofstream(dir + "/plain-file") << "x";
    struct Case {
        const char* name;
        std::vector<std::string> folderArgs;
    } cases[] = {
        {"none given", {}},
        {"empty", {"--working-folder", ""}},
        {"missing", {"--working-folder", dir + "/missing"}},
        {"a file", {"--working-folder", dir + "/plain-file"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // c is a reference into cases, so the pointer difference is its index and the tags run
        // from nofolder0 to nofolder3. Looping over copies would break this.
        const std::string name = uniqueName(std::string("nofolder") + std::to_string(&c - cases));
        std::vector<std::string> args = {"--client", name, "--client-pid", std::to_string(::getpid())};
        args.insert(args.end(), c.folderArgs.begin(), c.folderArgs.end());
        pf::Task helper;
        helper.setLaunchPath(klfPath());
        helper.setArguments(args);
        helper.setStandardError(pf::Task::Stream::Null);
        ASSERT_TRUE(helper.launch());
        const bool ended = helper.waitUntilExitWithTimeout(20);
        if (!ended)
            helper.terminate(1.0);
        ASSERT_TRUE(ended) << "the helper kept running without a working folder";
        // An exact status, so that a helper ending with some other failure doesn't pass for one
        // that refused its folder.
        EXPECT_EQ(helper.terminationStatus(), 2);
        // The name must not be held by this process after it has ended.
        EXPECT_FALSE(pf::Connection::rootProxyForConnectionWithRegisteredName_host(name, "", helper.processIdentifier()));
    }
    fs::remove_all(dir);
}

TEST(KlfHelperProcess, AHelperWhoseClientEndedWithoutEndingItExits)
{
    if (!haveBus())
        GTEST_SKIP() << "no session bus";
    pf::RunLoop::ensureApplication();
    struct Case {
        const char* what;
        bool endsBeforeTheHelperServes; // the client is killed right after it started the helper
    };
    for (const Case c : {Case{"after it served", false}, Case{"before it started serving", true}}) {
        SCOPED_TRACE(c.what);
        // The two cases get different names, so a helper left over from the first can't answer for
        // the second.
        const std::string name = uniqueName(std::string("orphan") + (c.endsBeforeTheHelperServes ? "early" : "late"));
        const std::string folder = testing::TempDir(), program = klfPath();
        // The client: a process that starts the helper as the program does, then ends
        // when told (or at once), leaving it.
        int go[2], told[2];
        // go holds the client back until the test closes the writing end; told brings back the
        // process id of the helper.
        ASSERT_EQ(::pipe(go), 0);
        ASSERT_EQ(::pipe(told), 0);
        const pid_t client = ::fork();
        ASSERT_GE(client, 0);
        // This branch must end in _exit: returning would run the rest of the test program a second
        // time in the child. The client also closes its copy of the writing end of go, or its read
        // below would never see the end of the pipe.
        if (client == 0) {
            ::close(go[1]);
            ::close(told[0]);
            // Taken before the second fork, because getpid in the new process would give the
            // helper's own id and not the client's.
            const std::string self = std::to_string(::getpid());
            const pid_t helper = ::fork();
            // If the program can't be started, the child exits with 127 and does not fall through
            // into the client's code.
            if (helper == 0) {
                ::close(go[0]);
                ::close(told[1]);
                ::execl(program.c_str(), program.c_str(), "--client", name.c_str(), "--working-folder", folder.c_str(),
                        "--client-pid", self.c_str(), static_cast<char*>(nullptr));
                ::_exit(127);
            }
            (void)!::write(told[1], &helper, sizeof helper);
            // No byte is ever sent: the read returns when the test closes the last writing end,
            // and the client then exits without ending its helper.
            if (!c.endsBeforeTheHelperServes) {
                char ch;
                (void)!::read(go[0], &ch, 1);
            }
            ::_exit(0);
        }
        ::close(go[0]);
        ::close(told[1]);
        pid_t helper = 0;
        // Blocks until the client has started the helper. The helper is a grandchild of the test,
        // so waitpid can't watch it and its end is read from /proc below.
        ASSERT_EQ(::read(told[0], &helper, sizeof helper), ssize_t(sizeof helper));
        ::close(told[0]);
        ASSERT_GT(helper, 0);
        // Makes sure the client is gone before the test goes on. The later waitpid then finds no
        // child and returns at once.
        if (c.endsBeforeTheHelperServes)
            ::waitpid(client, nullptr, 0);
        // In the early case the helper may quit before it registers a name, so no look-up is made
        // and served simply counts as true.
        const bool served =
            c.endsBeforeTheHelperServes || bool(pf::Connection::lookUpRootProxy(name, {40, 0.05, 0.1, helper}));
        ::close(go[1]); // the client ends
        ::waitpid(client, nullptr, 0);
        // Gone, or a zombie nobody reaps here.
        auto ended = [helper] {
            // The file begins with process id, program name in parentheses and state, as in 4321
            // (Klf) S. Splitting at spaces works because the program name contains none. A file
            // that can't be opened means the process is gone.
            std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
            std::string pid, comm, state;
            return !(stat >> pid >> comm >> state) || state == "Z";
        };
        bool gone = false;
        // Up to 200 rounds of 50000 microseconds give the helper about 10 seconds to notice, and
        // the loop stops as soon as it has ended.
        for (int i = 0; i < 200 && !gone; ++i) {
            gone = ended();
            if (!gone)
                ::usleep(50000);
        }
        if (!gone)
            ::kill(helper, SIGTERM); // a helper left running would keep the test run waiting
        EXPECT_TRUE(served) << "the helper served while its client ran";
        EXPECT_TRUE(gone) << "the helper outlived its client";
    }
}
