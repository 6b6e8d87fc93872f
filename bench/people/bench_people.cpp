// The people view's two heavy screens on a catalogue on disk. Suggestions: a person's
// suggestion screen over 1,000 unregistered face groups, from the reload until the
// grid holds the groups reaching the threshold, against the face helper comparing
// the same 1,000 pairs itself. Persons: 2,000 persons, each with its face, from the
// reload until the first screen shows them (target under 1 s). The faces are the
// helper's own from the test photographs. Run under a session bus (dbus-run-session).
#include "sdk/batch/TevImportFaceOperation.h"
#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/faceclient/TevFeaturePointRun.h"
#include "sdk/faceclient/TevKlfManager.h"
#include "sdk/helperipc/testing/FaceTestPaths.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceFaceFeaturePointGroup.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"
#include "sdk/ui/TevKV3LayoutManager.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Steady clock, so setting the system time during a run cannot bend a figure. The value means
// something only as a difference between two calls.
double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The grid inside a scroll view in a window of its own. Each measured screen gets a fresh Host, so
// the persons run does not start from the suggestions' grid.
struct Host {
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ScrollView> scroll;
    std::shared_ptr<TevKV3DocumentView> doc;
    std::shared_ptr<TevKV3ThumbnailView> view;
    Host()
    {
        window = std::make_shared<pf::Window>(pf::Rect(0, 0, 1200, 800), 0);
        scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, 1200, 800));
        scroll->setHasVerticalScroller(true);
        // The document and the grid are 20 narrower than the scroll view, which shows a vertical
        // scroller.
        doc = std::make_shared<TevKV3DocumentView>(pf::Rect(0, 0, 1180, 800));
        doc->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
        doc->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
        view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 1180, 800));
        view->setThumbnailSize(pf::Size{160, 160});
        view->setNeedDisplayName(true);
        doc->addSubview(view);
        scroll->setDocumentView(doc);
        window->setContentView(scroll);
        window->orderFront();
    }
};

// One turn of the program's work: the run loop for a millisecond, then the waiting UI events. The
// wait loops below must call it on each pass, since nothing else here serves the run loop or the
// events while they wait.
void pump()
{
    pf::RunLoop::currentRunLoop().runForTimeInterval(0.001);
    pf::Application::processEvents();
}

// Until the grid holds `count` thumbnails (listing done) and those on its first
// screen have their pictures; the seconds it took, or -1 after a minute.
double untilShown(Host& h, std::size_t count, double t0)
{
    // The minute runs from t0, not from this call, so time the caller has already spent counts
    // towards it.
    while (now() - t0 < 60) {
        pump();
        // The count must match exactly; a grid holding more than `count` keeps waiting just as one
        // holding fewer does.
        if (h.view->isLoading() || h.view->numberOfThumbnails() != count)
            continue;
        // Starts true, so with a count of 0 an empty grid that has finished loading is taken as
        // shown at once.
        bool pictured = true;
        const pf::Rect vis = h.view->visibleRectInView();
        for (std::size_t i = 0; i < count && pictured; ++i) {
            const pf::Rect f = h.view->thumbFrameWithThumbnailIndex(i);
            // Cells are taken to run from top to bottom by index, so the first one starting at or
            // below the visible bottom ends the scan: with 0 to 800 visible, a cell at y = 800 is
            // not asked for its picture.
            if (f.origin.y >= vis.origin.y + vis.size.height)
                break;
            pictured = h.view->thumbnailAtIndex(i)->thumbImage() != nullptr;
        }
        if (pictured)
            return now() - t0;
    }
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    // An argument that is not a number becomes 0 here, not the default.
    const std::size_t groupCount = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const std::size_t personCount = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 2000;
    // Must come before the application object is made, as Qt picks its platform then. A value
    // already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // mkdtemp writes the real name over the X's, so the string has to be modifiable and is copied
    // to `work` only afterwards.
    std::string tmpl = (fs::temp_directory_path() / "bench-people-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string work = tmpl;
    // The work folder goes whichever way the run ends.
    struct Cleanup {
        std::string path;
        ~Cleanup()
        {
            std::error_code ec;
            // The error_code form, so a failed removal does not throw out of the destructor.
            fs::remove_all(path, ec);
        }
    } cleanup{work};
    // Set before the application and the catalogue exist, and overwriting what is there, so that
    // lookups through these variables lead into the work folder and not to the user's own data,
    // settings and cache.
    setenv("XDG_DATA_HOME", (work + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work + "/config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);
    pf::Application::sharedApplication();
    if (!TevDatabase::initializeLibrary(work + "/catalogue").ok()) {
        std::fprintf(stderr, "no catalogue\n");
        return 1;
    }
    // The block that follows holds the managers, records and both hosts, so that they are released
    // before releaseLibrary is called.
    int status = 0;
    {
        // The helper's faces of the two test photographs.
        TevDB4Ref<ITevDB4FileDBMgr> files;
        TevDB4Ref<ITevDB4FaceDBMgr> faces;
        if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK ||
            TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faces.put()) != kTevDB4_OK) {
            std::fprintf(stderr, "no catalogue\n");
            return 1;
        }
        std::uint64_t fileID = 0;
        for (const std::string& from : {faceTestPhotoPath(), secondPersonPhotoPath()}) {
            const std::string to = work + "/" + fs::path(from).filename().string();
            fs::copy_file(from, to);
            TevDB4Ref<ITevDB4FileDBRecord> rec;
            TevDB4_CreateInstance(IID_ITevDB4FileDBRecord, rec.put());
            rec->SetFilePath(to);
            rec->SetFileName(fs::path(to).filename().string());
            // Only the first photograph's ID is kept: once fileID is nonzero the second insert
            // passes null. The generated faces below all belong to that first file.
            files->InsertFileRecord(rec.get(), fileID ? nullptr : &fileID);
        }
        files->Commit(kTevDB4CommitAll);
        auto detect = std::make_shared<TevImportFaceOperation>();
        // The face list is read straight after start() with no wait between, so this relies on the
        // operation having done its work when start() returns.
        detect->start();
        TevDB4RecordArray<ITevDB4FaceDBRecord> found;
        faces->GetFaceList(1, &found);
        std::vector<pf::Data> blobs, images;
        for (std::uint32_t i = 0; i < found.count; ++i) {
            std::uint64_t id = 0;
            found.records[i]->GetFaceID(&id);
            pf::Data blob, image;
            // A face counts only if both its feature data and its picture can be read. That keeps
            // blobs[i] and images[i] the same face, which the filling loop relies on.
            if (faces->GetFaceFeatureData(id, &blob) == kTevDB4_OK && faces->GetFaceImage(id, 2, 1, 0, &image) == kTevDB4_OK) {
                blobs.push_back(blob);
                images.push_back(image);
            }
        }
        TevDB4ClearRecordArray(&found);
        if (blobs.size() < 2) {
            std::fprintf(stderr, "the face helper found %zu faces (is a session bus running?)\n", blobs.size());
            return 1;
        }
        std::printf("faces found by the helper: %zu\n", blobs.size());

        // 1,000 more unregistered groups of one face each, the faces taking turns.
        const double fill0 = now();
        // With 3 faces found and 1,000 groups, face 0 gets groups 0, 3, ... 999, which is 334, and
        // the other two get 333 each.
        for (std::size_t i = 0; i < groupCount; ++i) {
            TevDB4Ref<ITevDB4FaceDBRecord> face;
            TevDB4_CreateInstance(IID_ITevDB4FaceDBRecord, face.put());
            face->SetFileID(fileID);
            std::uint64_t faceID = 0, groupID = 0;
            const pf::Data& blob = blobs[i % blobs.size()];
            pf::Data run;
            TevFeaturePointRunAppend(run, blob);
            faces->InsertFace(face.get(), blob, images[i % images.size()], &faceID);
            faces->InsertFaceFeatureGroup({faceID}, run, &groupID);
        }
        // The person: the first face's data.
        pf::Data personRun;
        // The same run is stored with the person, set as the screen's target and given to the
        // helper, so both contenders compare identical data.
        TevFeaturePointRunAppend(personRun, blobs.front());
        TevDB4Ref<ITevDB4IndividualDBRecord> anna;
        TevDB4_CreateInstance(IID_ITevDB4IndividualDBRecord, anna.put());
        anna->SetAttribute(1);
        anna->SetName("Anna");
        std::uint64_t annaID = 0;
        faces->InsertIndividual(anna.get(), &annaID);
        faces->SetIndividualFeatureData(annaID, personRun);
        faces->Commit();
        std::printf("catalogue filled: %zu groups in %.2f s\n", groupCount, now() - fill0);

        // Suggestions: the screen until complete.
        TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
        faces->GetUnregisteredFaceFeatureGroupList(1, &groups, 0);
        // The runs are copied out now because `groups` is cleared before the helper's turn. Taking
        // them from the same list gives both sides the same pairs.
        std::vector<pf::Data> groupRuns;
        for (std::uint32_t i = 0; i < groups.count; ++i) {
            pf::Data d;
            groups.records[i]->GetFeaturePointData(&d);
            groupRuns.push_back(d);
        }
        Host host;
        // The window is already built, and the groups already read, when the clock starts.
        const double s0 = now();
        auto suggestion = std::make_shared<TevKV3ThumbnailDataSourceFaceFeaturePointGroup>();
        suggestion->setPointGroupArrayWithDBArray(&groups);
        TevDB4ClearRecordArray(&groups);
        suggestion->setTargetData(personRun);
        suggestion->setTargetID(annaID);
        // The same threshold as in the helper's loop below; changing only one can make the two
        // counts differ and the run fail.
        suggestion->setSimilarBaseValue(0.62f);
        suggestion->setNoname("Anna?");
        host.view->setDataSource(suggestion);
        host.view->reloadData();
        // Waits for the listing to end with at least one group, counted before the filter, so that
        // `reaching` is not read from a grid still empty. After 120 s it goes on with what is
        // there.
        while (now() - s0 < 120 && (host.view->isLoading() || host.view->numberOfThumbnailsIgnoreFilter(true) == 0))
            pump();
        const std::size_t reaching = host.view->numberOfThumbnails();
        const double screen = untilShown(host, reaching, s0);
        // The helper's own comparisons of the same pairs, one client as the screen has.
        const double h0 = now();
        auto client = TevKlfManager::sharedManager()->launchClient();
        std::size_t above = 0;
        for (const pf::Data& run : groupRuns)
            above += client && client->bestPairScoreOfRun_withRun(personRun, run) >= 0.62;
        const double helper = now() - h0;
        std::printf("suggestions over %zu groups: %zu reach 0.62 (the helper: %zu)\n", groupRuns.size(), reaching, above);
        std::printf("  screen complete:           %.3f s\n", screen);
        std::printf("  helper comparing the pairs: %.3f s (its start included)\n", helper);
        std::printf("  screen / helper:           %.2fx (target <= 1.50)\n", screen / helper);
        // The run fails on a timeout or when screen and helper disagree on the count; a missed
        // ratio target is only printed.
        if (screen < 0 || reaching != above)
            status = 1;

        // 2,000 persons, each with its face.
        for (std::size_t i = 1; i < personCount; ++i) {
            TevDB4Ref<ITevDB4IndividualDBRecord> p;
            TevDB4_CreateInstance(IID_ITevDB4IndividualDBRecord, p.put());
            p->SetAttribute(1);
            p->SetName("Person " + std::to_string(i));
            std::uint64_t id = 0;
            faces->InsertIndividual(p.get(), &id);
            faces->AddIndividualImage(id, 2, 1, 1, images[i % images.size()]);
        }
        faces->AddIndividualImage(annaID, 2, 1, 1, images.front());
        faces->Commit();
        Host persons;
        // Unlike the suggestions' figure, this one includes reading the list from the catalogue.
        const double p0 = now();
        auto list = new TevDB4RecordArray<ITevDB4IndividualDBRecord>;
        faces->GetIndividualList(1, list, 4);
        auto individuals = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
        individuals->setIndividuals(list);
        persons.view->setDataSource(individuals);
        persons.view->reloadData();
        const double first = untilShown(persons, personCount, p0);
        std::printf("%zu persons to the first screen: %.3f s (target < 1 s)\n", personCount, first);
        if (first < 0)
            status = 1;
    }
    // The work folder is still there at this point; Cleanup removes it when main returns.
    TevDatabase::releaseLibrary();
    return status;
}
