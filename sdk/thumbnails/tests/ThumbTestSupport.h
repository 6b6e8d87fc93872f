// Shared helpers of the thumbnail framework tests: a private folder, generated
// pictures, a window holding a view, and waiting on the main run loop.
#pragma once

#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevThumbnailCacheService.h"

#include "sdk/imaging/FileSave.h"
#include "sdk/imaging/ZRBitmap.h"

#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace thumbtest {

namespace fs = std::filesystem;

// Owns one directory on disk for the life of the object: the constructor makes it and the
// destructor deletes it with its contents. Declare it ahead of whatever uses its files, because
// locals are destroyed in reverse order and the folder must go last.
class TempFolder {
public:
    TempFolder()
    {
        std::string tmpl = (fs::temp_directory_path() / "thumbview-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place with a unique suffix, so it needs the
        // writable buffer of tmpl. It returns null on failure.
        char* made = ::mkdtemp(tmpl.data());
        path_ = made ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing, since
        // an exception leaving a destructor would end the test process.
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A JPEG of w x h pixels filled with one colour (a light gradient keeps it a photo).
inline bool writeJPEG(const std::string& path, int w, int h, unsigned char r, unsigned char g, unsigned char b)
{
    // Three samples of 8 bits per pixel, so pixel x starts at byte x * 3 of its row: pixel 2 takes
    // bytes 6, 7 and 8.
    auto bmp = ZRBitmap::create(w, h, 3, 8);
    if (!bmp)
        return false;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = bmp->row(y);
        for (int x = 0; x < w; ++x) {
            row[x * 3 + 0] = r;
            row[x * 3 + 1] = g;
            row[x * 3 + 2] = b;
        }
    }
    FileSave saver;
    // The saver answers 0 for success, which becomes true here.
    return saver.saveAsJPEG_atPath_quality_atomically(bmp, path, 0.9f, false) == 0;
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps newline bytes untranslated, and the string's own length decides how much
    // is written, so zero bytes inside it survive. An existing file is replaced.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs the main loop until the condition holds or the time is up.
inline bool spinUntil(const std::function<bool()>& done, double seconds = 60)
{
    // A steady clock keeps the limit unaffected by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with
    // zero seconds. It is called again on every pass and may therefore do work itself, such as
    // asking for a redraw.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Waiting has to keep the loop turning: a plain sleep would hold up the callbacks and
        // events that the condition depends on.
        pf::RunLoop::currentRunLoop().runForTimeInterval(0.01);
        pf::Application::processEvents();
    }
    return true;
}

// A delegate that records what the view tells it.
struct RecordingDelegate : TevKV3ThumbnailViewDelegate {
    int prepared = 0, reloaded = 0, finished = 0, selectionChanges = 0, customOrder = 0;
    // Clicks in order of arrival, each a code with the file name. A colour mark stores its own
    // number, rotation 100 for left and 101 for right, the favourite flag 200, selections A and B
    // 300 and 301.
    std::vector<std::pair<int, std::string>> buttons;
    void thumbnailViewDidPrepareDataSource(TevKV3ThumbnailView*) override { ++prepared; }
    void thumbnailViewReloaded(TevKV3ThumbnailView*) override { ++reloaded; }
    void thumbnailViewDidFinishLoading(TevKV3ThumbnailView*) override { ++finished; }
    void selectedThumbnailsChangedInView(TevKV3ThumbnailView*) override { ++selectionChanges; }
    void thumbnailViewDidChangeCustomSortOrder(TevKV3ThumbnailView*) override { ++customOrder; }
    void thumbnailView_clickedColorMarkOfThumbnail_markNumber(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& t,
                                                              int n) override
    {
        buttons.emplace_back(n, t->fileName());
    }
    void thumbnailView_clickedRotateOfThumbnail_isLeft(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& t,
                                                       bool left) override
    {
        buttons.emplace_back(left ? 100 : 101, t->fileName());
    }
    void thumbnailView_clickedFavoriteFlagOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& t) override
    {
        buttons.emplace_back(200, t->fileName());
    }
    void thumbnailView_clickedSelectionAOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& t) override
    {
        buttons.emplace_back(300, t->fileName());
    }
    void thumbnailView_clickedSelectionBOfThumbnail(TevKV3ThumbnailView*, const TevKV3ThumbnailRef& t) override
    {
        buttons.emplace_back(301, t->fileName());
    }
};

// A window with a scroll view whose document view holds one thumbnail view.
struct ViewHost {
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<pf::ScrollView> scroll;
    std::shared_ptr<TevKV3DocumentView> doc;
    std::shared_ptr<TevKV3ThumbnailView> view;

    explicit ViewHost(double w = 800, double h = 600)
    {
        // Asked for first so that the application object exists before any window or view is
        // built.
        pf::Application::sharedApplication();
        window = std::make_shared<pf::Window>(pf::Rect(100, 100, w, h), 0);
        scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, w, h));
        scroll->setHasVerticalScroller(true);
        scroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
        // Narrower than the window by the scroller's width, leaving room for the vertical scroller
        // beside the document. The thumbnail view below gets the same width.
        doc = std::make_shared<TevKV3DocumentView>(pf::Rect(0, 0, w - pf::ScrollView::scrollerWidth(), h));
        doc->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));
        doc->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
        view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, w - pf::ScrollView::scrollerWidth(), h));
        doc->addSubview(view);
        scroll->setDocumentView(doc);
        window->setContentView(scroll);
        window->orderFront();
    }
    // Lays the document out after the view changed its height.
    void relayout()
    {
        // Layout runs on both sides of the expansion, so the final positions follow the sizes it
        // leaves. Call this once loading has finished and before reading cell frames or scrolling.
        doc->layoutSubviewsWithLayoutManager();
        doc->expandToVisibleAllSubviews();
        doc->layoutSubviewsWithLayoutManager();
    }
};

// Points the views' cache at a private folder for one test.
struct CacheInFolder {
    explicit CacheInFolder(const std::string& folder)
    {
        // The shared service is global to the process, so install it before a view starts loading.
        TevThumbnailCacheService::setSharedService(std::make_shared<TevDefaultThumbnailCacheService>(folder));
    }
    // Resets to null, not to the service set earlier, so the lifetimes of two of these must not
    // overlap.
    ~CacheInFolder() { TevThumbnailCacheService::setSharedService(nullptr); }
};

} // namespace thumbtest
