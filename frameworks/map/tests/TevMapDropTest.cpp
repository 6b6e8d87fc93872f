// Photos dragged from a real thumbnail view onto the map: images and movies are
// taken, a mix or a drag from elsewhere refused, and nothing while drops are off.
#include "MapTestSupport.h"

#include "frameworks/map/TevMapViewController.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include "platform/ui/Pasteboard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace maptest;
namespace fs = std::filesystem;

namespace {

// What the map function does with a drop: the dragged photos become pins at the point.
struct DropTaker : TevMapViewControllerDelegate {
    std::vector<std::string> placed;
    // Says yes if at least one pin was made. The list keeps what the controller returned, not what
    // was dragged, so photos it turned down would be missing from it. The point is fixed and does
    // not come from the drag.
    std::optional<bool> mapViewController_performDragOperation(TevMapViewController* c, pf::DraggingInfo& info) override
    {
        auto thumbs = TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info);
        for (const auto& t : c->addThumbnailsFromArray_withPoint(thumbs, pf::Point(120, 80)))
            placed.push_back(t->fullPath());
        return !placed.empty();
    }
};

// A directory on disk shown in a real thumbnail view, so that drags carry the payload the view
// itself writes. The files hold plain text instead of pictures, which means the map's decision
// cannot depend on decoding them.
struct Folder {
    std::string dir = temporaryFolder() + "/drop";
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<TevKV3ThumbnailView> view;
    Folder()
    {
        fs::create_directories(dir + "/sub");
        for (const char* n : {"a.jpg", "b.jpg", "clip.mov"})
            std::ofstream(dir + "/" + n) << "not decoded here";
        auto ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        ds->setWatchDirectory(false);
        window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 600, 400), 0);
        view = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 600, 400));
        window->contentView()->addSubview(view);
        view->setDataSource(ds);
        // The last argument asks for a synchronous load: the thumbnails must be there when the
        // constructor returns, because named searches them right away.
        view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    }
    // Searches all thumbnails, including those a filter would hide, and gives null for an unknown
    // name.
    TevKV3ThumbnailRef named(const std::string& name) const
    {
        for (std::size_t i = 0; i < view->numberOfThumbnailsIgnoreFilter(true); ++i)
            if (view->thumbnailAtIndex(i)->fileName() == name)
                return view->thumbnailAtIndex(i);
        return nullptr;
    }
    // Builds a drag as if it started in the view, unless another source is given. The payload is
    // the same in both cases, so a different answer can come from the source alone.
    pf::DraggingInfo drag(const std::vector<std::string>& names, pf::Object* source = nullptr)
    {
        std::vector<TevKV3ThumbnailRef> thumbs;
        for (const auto& n : names)
            thumbs.push_back(named(n));
        pf::DraggingInfo info;
        // A pasteboard of its own for each drag keeps one case from seeing the content of another.
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        EXPECT_TRUE(view->writeThumbnails_toPasteboard(thumbs, info.pasteboard));
        info.draggingSource = source ? source : view.get();
        return info;
    }
};

} // namespace

// Each drag is judged as a whole: one folder beside an image makes the map refuse both.
TEST(MapDrops, WhatTheMapTakes)
{
    Folder folder;
    // Checked first, because named gives null for a missing file and the drags below would then
    // carry null entries.
    ASSERT_TRUE(folder.named("a.jpg") && folder.named("clip.mov") && folder.named("sub"));
    MapHarness h;
    auto taker = std::make_shared<DropTaker>();
    h.map->setDelegate(taker);
    TevMapView* mv = h.map->webView();
    pf::View stranger;
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool fromElsewhere;
        unsigned operation;
    };
    const std::vector<Case> cases{{"images", {"a.jpg", "b.jpg"}, false, pf::DragOperationCopy},
                                  {"a movie", {"clip.mov"}, false, pf::DragOperationCopy},
                                  {"image and folder", {"a.jpg", "sub"}, false, pf::DragOperationNone},
                                  {"the same payload from elsewhere", {"a.jpg"}, true, pf::DragOperationNone}};
    // Drops are off until the map function switches them on.
    auto off = folder.drag({"a.jpg"});
    // The same kind of drag is accepted in the table below, so the refusal here comes from the
    // switch alone.
    EXPECT_EQ(mv->draggingUpdated(off), pf::DragOperationNone);
    h.map->setEnableDropThumb(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto info = folder.drag(c.files, c.fromElsewhere ? &stranger : nullptr);
        // Entering and moving must give the same answer, or the cursor would promise something
        // else on the way.
        EXPECT_EQ(mv->draggingUpdated(info), c.operation);
        EXPECT_EQ(mv->draggingEntered(info), c.operation);
    }
    // A drop reaches the delegate, which places the photos at the point.
    auto info = folder.drag({"a.jpg", "clip.mov"});
    EXPECT_TRUE(mv->performDragOperation(info));
    EXPECT_EQ(taker->placed, (std::vector<std::string>{folder.dir + "/a.jpg", folder.dir + "/clip.mov"}));
    // Pins are kept under the full path of their photo.
    const auto pin = h.map->pinInfoDict().at(folder.dir + "/a.jpg");
    EXPECT_EQ(pin->viewPoint(), pf::Point(120, 80));
    auto json = pin->jsonDictionary();
    ASSERT_TRUE(json);
    EXPECT_EQ((*json)["point_x"].integerValue(), 120);
    // The pin knows its place in the view but has no coordinates yet, so the dictionary leaves the
    // key out instead of sending a zero that would read as a real latitude.
    EXPECT_FALSE(json->count("latitude"));
    // A delegate that does not take drops, and no delegate, refuse them.
    auto silent = std::make_shared<TevMapViewControllerDelegate>();
    h.map->setDelegate(silent);
    auto again = folder.drag({"b.jpg"});
    EXPECT_FALSE(mv->performDragOperation(again));
    // Dropping the test's reference is what creates the case without a delegate, so this step
    // relies on the map not owning its delegate.
    silent.reset();
    EXPECT_FALSE(mv->performDragOperation(again));
}
