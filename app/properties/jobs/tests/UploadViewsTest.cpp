// The upload task list with the tests' own upload operation sending real files to an
// HTTP server on 127.0.0.1, and the service selection dialog through ModalScript.
#include "app/browse/tests/BrowseTestSupport.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"
#include "app/navigation/TevSelectSNSWindowController.h"
#include "app/properties/jobs/TevUploadTaskViewController.h"
#include "platform/Workspace.h"
#include "platform/testing/ModalScript.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevSkinProgressIndicator.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

using browsetest::spinUntil;
namespace fs = std::filesystem;

namespace {

// A one-thread HTTP server on 127.0.0.1: it keeps the bodies it receives and answers
// each POST with the status set for it.
class UploadServer {
public:
    // Binds to a port the system picks, so that test runs side by side do not collide, and reads
    // the number back for port(). The thread starts last, when the socket listens and all members
    // are built.
    UploadServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // The port stays 0 from the initialisation, which asks the system for a free one.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        ::listen(fd_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    // The flag is set before the socket is shut down, and the shutdown makes a blocked accept
    // return with an error, which ends serve(). The join must come before the members go, because
    // the thread uses them and a joinable std::thread may not be destroyed.
    ~UploadServer()
    {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    int port() const { return port_; }
    // Takes effect for answers not yet written: the status is read after a request's body has
    // arrived, so a test sets it before it lets the file go.
    void setStatus(int s) { status_ = s; }
    // Answers a copy made under the lock, as the server thread may append at any moment.
    std::vector<std::string> bodies() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return bodies_;
    }

private:
    // Serves one connection at a time, and further ones wait in the listen backlog. The bodies are
    // therefore stored in the order in which the connections were accepted.
    void serve()
    {
        while (!stop_) {
            const int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            std::string in;
            char buf[4096];
            // The full size of the request in bytes, unknown (npos) until the blank line that ends
            // the headers has arrived.
            std::size_t want = std::string::npos;
            while (true) {
                const ssize_t n = ::read(c, buf, sizeof buf);
                if (n <= 0)
                    break;
                in.append(buf, std::size_t(n));
                const auto head = in.find("\r\n\r\n");
                if (head != std::string::npos && want == std::string::npos) {
                    const auto at = in.find("Content-Length: ");
                    // The name with its colon and space is 16 characters long, so the digits start
                    // at at + 16, and stoul stops at the line end. With the blank line at 80 and a
                    // length of 9 the request is complete at 80 + 4 + 9 = 93 bytes. Without the
                    // header the body counts as empty.
                    want = head + 4 + (at == std::string::npos ? 0 : std::stoul(in.substr(at + 16)));
                }
                if (want != std::string::npos && in.size() >= want)
                    break;
            }
            const auto head = in.find("\r\n\r\n");
            {
                std::lock_guard<std::mutex> g(lock_);
                // A connection that ended before its headers were complete still adds an entry, an
                // empty one.
                bodies_.push_back(head == std::string::npos ? std::string() : in.substr(head + 4));
            }
            // Announcing and doing the close matters: post() reads until the connection ends.
            const std::string answer =
                "HTTP/1.1 " + std::to_string(status_.load()) + " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            (void)!::write(c, answer.data(), answer.size());
            ::close(c);
        }
    }
    int fd_ = -1, port_ = 0;
    std::atomic<int> status_{200};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex lock_;
    std::vector<std::string> bodies_;
};

// Posts one HTTP request; answers the status (0 when the connection failed).
int post(int port, const std::string& body)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return 0;
    }
    // The length header tells the server where the body stops, since the client keeps the
    // connection open while it waits for the answer.
    const std::string req = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body;
    (void)!::write(s, req.data(), req.size());
    std::string in;
    char buf[512];
    ssize_t n;
    while ((n = ::read(s, buf, sizeof buf)) > 0)
        in.append(buf, std::size_t(n));
    ::close(s);
    // "HTTP/1.1 " has 9 characters, so the status starts at offset 9: "HTTP/1.1 500 X" gives 500.
    // An answer too short to hold a status gives 0, like a failed connection.
    return in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
}

// The tests' upload: sends each file as one POST, waiting at a gate before each.
class PostingUpload : public TevUploadOperation {
public:
    // The total is set at once, so a row can say "file 1 of 4" before the first file has gone.
    PostingUpload(std::string service, std::vector<std::string> files, int port)
        : files_(std::move(files))
        , port_(port)
    {
        setServiceName(std::move(service));
        setTotalCount(std::int64_t(files_.size()));
    }
    // Lets n more files pass the gate. Permits add up, so it may be called before main() has
    // reached the gate.
    void open(int n = 1)
    {
        std::lock_guard<std::mutex> g(m_);
        permits_ += n;
        cv_.notify_all();
    }
    // Sends the files in order and raises the count after each. Each way out leaves its own mark:
    // a cancel returns as it is, a status other than 200 sets the failed flag, and the page
    // address is set when the last file has been accepted.
    void main() override
    {
        for (std::size_t i = 0; i < files_.size(); ++i) {
            // Past the first file the next one shows half sent while it waits.
            if (i > 0)
                setProgressValue(50);
            {
                std::unique_lock<std::mutex> g(m_);
                // The wait wakes every 10 ms because a cancel does not signal the condition
                // variable. The cancel is tested again after the loop, so it wins even when a
                // permit is there.
                while (permits_ == 0 && !isCancelled())
                    cv_.wait_for(g, std::chrono::milliseconds(10));
                if (isCancelled())
                    return;
                --permits_;
            }
            std::ifstream f(files_[i], std::ios::binary);
            const std::string body((std::istreambuf_iterator<char>(f)), {});
            if (post(port_, body) != 200) {
                setFailed(true);
                return;
            }
            // Progress goes back to 0 before the count rises. After the first of 4 files a reader
            // sees 25 for a moment at worst; the other order could show file 2's count with the
            // old 50, which is 62 percent.
            setProgressValue(0);
            setCurrentCount(std::int64_t(i + 1));
        }
        setCompletePageURL("http://127.0.0.1:" + std::to_string(port_) + "/album/1");
    }

private:
    std::vector<std::string> files_;
    int port_;
    std::mutex m_;
    std::condition_variable cv_;
    // Guarded by m_; each permit is used up by one file.
    int permits_ = 0;
};

// Fixture with a window, a server and four small files that every upload of a test shares. Uploads
// stand still until the test opens their gate, so each state of a row can be looked at without a
// race.
class UploadViewsFixture : public browsetest::BrowseFixture {
protected:
    void SetUp() override
    {
        BrowseFixture::SetUp();
        if (HasFatalFailure())
            return;
        TevBrowseExtensionUploadTask::registerMaker();
        window_ = makeWindow();
        window_->showWindow(nullptr);
        // The content names the file's index, so a body received by the server can be matched to
        // its file.
        for (int i = 0; i < 4; ++i) {
            files_.push_back(tempDir() + "/f" + std::to_string(i) + ".jpg");
            std::ofstream(files_.back()) << "picture " << i;
        }
    }
    // Uploads still at the gate would wait there without end, so they are cancelled before the
    // queue is waited for. The short spin lets the main loop deliver what the ending tasks posted
    // while the window still exists.
    void TearDown() override
    {
        for (auto& op : ops_)
            op->cancel();
        TevOperationQueue::sharedQueue()->cancelUploadingWaitUntilDone(true);
        spinUntil([] { return false; }, 0.05);
        window_.reset();
        BrowseFixture::TearDown();
    }
    std::shared_ptr<PostingUpload> upload(const std::string& service)
    {
        auto op = std::make_shared<PostingUpload>(service, files_, server_.port());
        ops_.push_back(op);
        EXPECT_TRUE(TevOperationQueue::sharedQueue()->addUploadOperation(op));
        return op;
    }
    TevBrowseExtensionUploadTask* showUploads()
    {
        window_->sourceListController()->setSelectedItemTag(kTevSourceListTagUploadTask);
        // The page comes once the window has let the last one go, which may take a turn of the run loop.
        TevBrowseExtensionUploadTask* page = nullptr;
        // The assignment inside the condition is meant: the loop ends with the first turn in which
        // the page is there, and page stays null after 10 seconds without it.
        spinUntil([&] { return (page = dynamic_cast<TevBrowseExtensionUploadTask*>(window_->browseExtension().get())); }, 10);
        return page;
    }
    // Declared first and so destroyed last, after the operations that post to it.
    UploadServer server_;
    std::shared_ptr<ZRBrowsWindowController> window_;
    std::vector<std::string> files_;
    std::vector<std::shared_ptr<PostingUpload>> ops_;
};

TEST(UploadRow, Percentages)
{
    // Columns are files done, total, percent of the current file and expected result. 1 of 4 at 50
    // is 25 + 12.5, shown as 37. 2 of 3 at 10 expects 69, which fits cutting each share to a whole
    // number, 66 + 3. A total of 0 gives 0.
    struct Case {
        std::int64_t c, t, p, shown;
    } cases[] = {{0, 0, 50, 0}, {1, 4, 50, 37}, {0, 4, 0, 0}, {3, 4, 99, 99}, {4, 4, 0, 100}, {2, 3, 10, 69}};
    for (const auto& k : cases)
        EXPECT_EQ(TevUploadTaskViewController::percentage(k.c, k.t, k.p), k.shown) << k.c << "/" << k.t << " " << k.p;
}

// Three uploads posting real files: rows newest first, the bar and count while
// sending, completion with the page opened, a 500 answer failing its row, cancel.
TEST_F(UploadViewsFixture, RowsFollowRealUploads)
{
    auto a = upload("Service A");
    auto b = upload("Service B");
    auto c = upload("Service C");
    // The first two are awaited as running; the third may still be queued, and the checks on it
    // below hold either way.
    ASSERT_TRUE(spinUntil([&] { return a->isExecuting() && b->isExecuting(); }, 10));
    auto* list = showUploads();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->taskViewControllers().size(), 3u);
    // The list puts the newest upload on top, so A, added first, is the third row.
    EXPECT_EQ(list->taskViewControllers()[0]->uploadOperation(), c);
    EXPECT_EQ(list->taskViewControllers()[2]->uploadOperation(), a);
    auto rowA = list->taskViewControllers()[2];
    EXPECT_EQ(rowA->serviceNameField()->stringValue(), "Service A");
    EXPECT_NE(list->spacer(), nullptr);
    EXPECT_EQ(list->spacer()->frame().height(), TevBrowseExtensionUploadTask::kSpacerHeight);
    EXPECT_EQ(list->spacer()->menu(), list->contextMenu());
    EXPECT_TRUE(list->validateMenuItem(*list->contextMenu()->itemAtIndex(0)));

    // Executing with nothing sent: 0 and "file 1 of 4".
    ASSERT_TRUE(spinUntil([&] { return rowA->progressValueField()->stringValue() == "Uploading file 1 of 4"; }, 5));
    EXPECT_EQ(rowA->progressIndicator()->doubleValue(), 0);
    // One permit sends the first file, and A then stops before the second with its progress at 50:
    // 1 of 4 files and half of the next make 37.
    a->open(1);
    ASSERT_TRUE(spinUntil([&] { return a->currentCount() == 1 && a->progressValue() == 50; }, 10));
    // The task's state and the row are awaited one after the other, because the row catches up
    // later.
    ASSERT_TRUE(spinUntil([&] { return rowA->progressIndicator()->doubleValue() == 37; }, 5));
    EXPECT_EQ(rowA->progressValueField()->stringValue(), "Uploading file 2 of 4");
    a->open(3);
    ASSERT_TRUE(spinUntil([&] { return rowA->cancelButtonAction() == "openWithBrowser:"; }, 10));
    EXPECT_EQ(rowA->progressValueField()->stringValue(), "Upload complete");
    EXPECT_EQ(rowA->progressIndicator()->doubleValue(), 100);
    EXPECT_EQ(rowA->cancelButton()->title(), "View in Browser");
    EXPECT_EQ(rowA->progressTimer(), nullptr);
    // Four bodies in all, since the gates of B and C have not been opened yet.
    EXPECT_EQ(server_.bodies().size(), 4u);
    EXPECT_EQ(server_.bodies()[3], "picture 3");

    // The page goes to the opener; an address that is not a web page is refused.
    const std::string record = tempDir() + "/opened.txt";
    const std::string script = tempDir() + "/opener.sh";
    // The opener is a script that appends the address it gets to a file, so each opening leaves
    // one line.
    std::ofstream(script) << "#!/bin/sh\necho \"$1\" >> '" << record << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    pf::Workspace::sharedWorkspace().setOpenerCommand({script});
    rowA->cancelButton()->performClick();
    ASSERT_TRUE(spinUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }, 5));
    // The same row is now given a file address, and openWithBrowser is called directly.
    a->setCompletePageURL("file:///etc/passwd");
    rowA->openWithBrowser(nullptr);
    // That nothing is opened can only be shown by waiting a while; the record must then still hold
    // the single line of the first click.
    spinUntil([] { return false; }, 0.3);
    std::ifstream in(record);
    std::string lines((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(lines, "http://127.0.0.1:" + std::to_string(server_.port()) + "/album/1\n");
    pf::Workspace::sharedWorkspace().setOpenerCommand({"xdg-open"});

    // A 500 answer fails B's row: its text, its bar kept, its button disabled.
    auto rowB = list->taskViewControllers()[1];
    // The status is switched before B gets its permit, so B's first post meets it.
    server_.setStatus(500);
    b->open(1);
    ASSERT_TRUE(spinUntil([&] { return rowB->progressValueField()->stringValue() == "Could not communicate with the service."; }, 10));
    EXPECT_FALSE(rowB->cancelButton()->isEnabled());
    EXPECT_EQ(rowB->progressTimer(), nullptr);
    server_.setStatus(200);

    // Cancel from C's row menu while it waits in the queue or sends.
    auto rowC = list->taskViewControllers()[0];
    // The first entry of the row's menu is the cancel command.
    auto cancelItem = rowC->contextMenu()->itemAtIndex(0);
    // The menu is not opened on screen, so its items are brought up to date by hand, here and
    // again after the cancel.
    rowC->menuNeedsUpdate(*rowC->contextMenu());
    EXPECT_TRUE(cancelItem->isEnabled());
    rowC->cancel(cancelItem.get());
    EXPECT_TRUE(c->isCancelled());
    ASSERT_TRUE(spinUntil([&] { return rowC->progressValueField()->stringValue() == "Upload cancelled"; }, 10));
    EXPECT_FALSE(rowC->cancelButton()->isEnabled());
    rowC->menuNeedsUpdate(*rowC->contextMenu());
    EXPECT_FALSE(cancelItem->isEnabled());
}

// Showing the list clears the finished mark of row 5 only when no upload remains;
// back follows the source list's history.
TEST_F(UploadViewsFixture, FinishedMarkAndBack)
{
    auto queue = TevOperationQueue::sharedQueue();
    auto a = upload("A");
    server_.setStatus(500);
    a->open(1);
    ASSERT_TRUE(spinUntil([&] { return a->isFinished(); }, 10));
    server_.setStatus(200);
    ASSERT_TRUE(spinUntil([&] { return queue->hasFailedUploadTask(); }, 5));
    // This upload gets no permit and therefore remains in the queue while the list is shown.
    auto waiting = upload("B");
    auto* list = showUploads();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(queue->hasFailedUploadTask()) << "an upload remains: the mark stays";
    waiting->cancel();
    ASSERT_TRUE(spinUntil([&] { return queue->remainUploadOperationsCount() == 0; }, 10));
    // With nothing left to upload, leaving the list clears the mark that showing it had kept.
    list->hide();
    EXPECT_FALSE(queue->hasFailedUploadTask());

    // Back: with one entry nothing happens; the entry before this list decides
    // (12: the folder's thumbnails again; another tag: that row).
    auto* sources = window_->sourceListController();
    // Holding the page itself lets the check after the click compare identity: the same object
    // means that nothing was changed.
    auto shown = window_->browseExtension();
    ASSERT_EQ(sources->selectedItemHistory(), std::vector<long>{kTevSourceListTagUploadTask});
    list->backButton()->performClick();
    EXPECT_EQ(window_->browseExtension(), shown);

    // Puts the folder into the history, so that it becomes the entry before the list when the list
    // is shown again.
    sources->setLastVisibleTag(kTevSourceListTagFolder);
    list = showUploads();
    ASSERT_NE(list, nullptr);
    shown = window_->browseExtension();
    list->backButton()->performClick();
    EXPECT_NE(window_->browseExtension(), shown);
    EXPECT_TRUE(window_->firstThumbnailView() && !window_->firstThumbnailView()->isHidden());

    // The export page needs its own maker and a job, so that going back has a row and a page to
    // land on.
    TevBrowseExtensionExportJob::registerMaker();
    auto job = std::make_shared<TevExportJobInfo>("nothing");
    TevOperationQueue::sharedQueue()->exportJobManager()->addJob(job);
    sources->setLastVisibleTag(kTevSourceListTagExportJob);
    list = showUploads();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(sources->selectedItemHistory().size(), 2u);
    // Entry 0 is the shown row and entry 1 the one before it, which is where the back button goes.
    EXPECT_EQ(sources->selectedItemHistory()[1], kTevSourceListTagExportJob);
    list->backButton()->performClick();
    EXPECT_EQ(sources->selectedItemTag(), kTevSourceListTagExportJob);
    EXPECT_NE(dynamic_cast<TevBrowseExtensionExportJob*>(window_->browseExtension().get()), nullptr);
    // The job manager belongs to the shared queue, so the job is finished and removed here instead
    // of being left for later tests.
    TevOperationQueue::sharedQueue()->exportJobManager()->queue().waitUntilAllOperationsAreFinished();
    TevOperationQueue::sharedQueue()->exportJobManager()->removeFinishedJobs();
}

TEST_F(UploadViewsFixture, ServiceDialogAnswersTypesAndLeavesOutUninstalled)
{
    // Tag 2100 belongs to type 38, and the other four tags share the photo sharing type 41.
    struct Case {
        long tag;
        std::int64_t type;
    } cases[] = {{2100, 38}, {2101, 41}, {2102, 41}, {2103, 41}, {2207, 41}};
    for (const auto& c : cases) {
        auto dialog = std::make_shared<TevSelectSNSWindowController>([](std::int64_t) { return true; });
        pf::testing::ModalScript script;
        // The lambda runs while the dialog is modal: it picks the service, and the script then
        // ends the dialog with 1.
        script.answer(TevSelectSNSWindowController::kWindowIdentifier, 1, [&](pf::ModalWindow&) {
            dialog->servicePopup()->selectItemWithTag(c.tag);
        });
        dialog->showWindow(nullptr);
        const auto code = pf::Application::sharedApplication().runModalForWindow(*dialog->window());
        EXPECT_EQ(code, 1) << c.tag;
        EXPECT_EQ(dialog->selectedPluginType(), c.type) << c.tag;
        EXPECT_EQ(dialog->servicePopup()->selectedItem()->tag(), c.tag);
        dialog->close();
    }
    // A tag without a service answers 0 instead of a type.
    EXPECT_EQ(TevSelectSNSWindowController::pluginTypeForTag(2104), 0);

    // Cancel answers 0; only the installed photo sharing is offered.
    auto dialog = std::make_shared<TevSelectSNSWindowController>([](std::int64_t t) { return t == 41; });
    pf::testing::ModalScript script;
    script.answer(TevSelectSNSWindowController::kWindowIdentifier, 0);
    dialog->showWindow(nullptr);
    EXPECT_EQ(pf::Application::sharedApplication().runModalForWindow(*dialog->window()), 0);
    EXPECT_EQ(dialog->servicePopup()->indexOfItemWithTag(2100), -1);
    EXPECT_GE(dialog->servicePopup()->indexOfItemWithTag(2101), 0);
    // The four entries are the tags of type 41 from the table above; 2100 is left out because its
    // type is reported as not installed.
    EXPECT_EQ(dialog->servicePopup()->numberOfItems(), 4);
    auto none = std::make_shared<TevSelectSNSWindowController>([](std::int64_t) { return false; });
    EXPECT_FALSE(none->hasServices());
    dialog->close();
}

} // namespace
