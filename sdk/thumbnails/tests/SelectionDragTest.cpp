// Selection, permanent links over reloads and renames, notifications, and the drag
// payload: round trip in this process, refusal of another process's payload.
#include "ThumbTestSupport.h"

#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDirectory.h"
#include "sdk/thumbnails/TevThumbPermanentLink.h"

#include "platform/KeyedArchive.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Event.h"

#include <sys/wait.h>
#include <unistd.h>

using namespace thumbtest;

namespace {

// A folder of small files listed in a view, ready for clicks and drags once built. The temporary
// folder is declared first, so it is made before the view and the source that use it and destroyed
// after them.
struct FolderView {
    TempFolder tmp;
    std::string dir;
    ViewHost host;
    RecordingDelegate delegate;
    std::shared_ptr<TevKV3ThumbnailDataSourceDirectory> ds;
    // With fewer than ten files the names sort in the order of their numbers, so index i is the
    // file "f" + i. The tests below count on that when they mix indexes and names.
    explicit FolderView(int files = 6)
    {
        dir = tmp / "pics";
        fs::create_directory(dir);
        for (int i = 0; i < files; ++i)
            writeBytes(dir + "/f" + std::to_string(i) + ".jpg", "not decoded in these tests");
        ds = std::make_shared<TevKV3ThumbnailDataSourceDirectory>(dir);
        // The tests write into this folder themselves. With watching off, the listing changes only
        // when a test asks for a reload.
        ds->setWatchDirectory(false);
        host.view->setDelegate(&delegate);
        host.view->setDataSource(ds);
        // The last argument asks for a synchronous reload, so the items are there when the
        // constructor returns and the tests need no waiting.
        host.view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
        // Frames must be laid out before clickAt or a drop can aim at a cell.
        host.relayout();
    }
    TevKV3ThumbnailRef at(std::size_t i) { return host.view->thumbnailAtIndex(i); }
};

// Returns file names, not full paths, so expected values don't depend on where the temporary
// folder lies.
std::vector<std::string> paths(const std::vector<TevKV3ThumbnailRef>& v)
{
    std::vector<std::string> out;
    for (const auto& t : v)
        out.push_back(t->fileName());
    return out;
}

// Builds a press on the middle of the picture itself, not of its cell, because the cell also holds
// other parts that can be hit. The event carries window coordinates, hence the conversion with a
// null target view. The index must name an item that is already laid out.
pf::Event clickAt(TevKV3ThumbnailView& v, std::size_t index, std::uint64_t flags = 0, int clicks = 1)
{
    const pf::Rect f = v.imageFrameInCellFrame(v.thumbFrameWithThumbnailIndex(index));
    const pf::Point centre{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2};
    const pf::Point inWindow = v.convertPoint_toView(centre, nullptr);
    return pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, inWindow, flags, v.window(), clicks);
}

} // namespace

// Sends a chain of presses to one view, where the selection left by one step is the starting point
// of the next. The order of the steps therefore matters: the Shift-click needs the anchor set by
// the first click.
TEST(Selection, ClicksSelectAndPostNotifications)
{
    FolderView fv;
    int selects = 0, unselects = 0, clicks = 0, doubles = 0;
    std::string doublePath;
    auto& nc = pf::NotificationCenter::defaultCenter();
    // The four observers name this view as the object, so notices posted by another view would not
    // be counted.
    auto t1 = nc.addObserverForName_object_usingBlock(kSelectThumbObjectNotification, fv.host.view.get(),
                                                      [&](const pf::Notification&) { ++selects; });
    auto t2 = nc.addObserverForName_object_usingBlock(kUnselectThumbObjectNotification, fv.host.view.get(),
                                                      [&](const pf::Notification&) { ++unselects; });
    auto t3 = nc.addObserverForName_object_usingBlock(kClickedThumbnailNotification, fv.host.view.get(),
                                                      [&](const pf::Notification&) { ++clicks; });
    auto t4 = nc.addObserverForName_object_usingBlock(
        kDoubleclickedThumbnailNotification, fv.host.view.get(), [&](const pf::Notification& n) {
            ++doubles;
            // The lookup throws if the notice carries no path, which fails the test rather than
            // leaving an empty string unnoticed.
            doublePath = n.userInfo().at(kThumbFullpathKey).stringValue();
        });

    auto e = clickAt(*fv.host.view, 1);
    fv.host.view->mouseDown(e);
    EXPECT_EQ(paths(fv.host.view->selectedThumbnailsSetIgnoreFilter(true)), (std::vector<std::string>{"f1.jpg"}));
    EXPECT_EQ(fv.host.view->lastHitThumbnailIndex(), 1u);
    // Shift extends from the anchor; Ctrl (the Option flag) toggles one.
    e = clickAt(*fv.host.view, 3, pf::ShiftKeyMask);
    fv.host.view->mouseDown(e);
    EXPECT_EQ(paths(fv.host.view->selectedThumbnailsSetIgnoreFilter(true)),
              (std::vector<std::string>{"f1.jpg", "f2.jpg", "f3.jpg"}));
    // The range f1 to f3 is selected at this point, so toggling index 2 must leave 1 and 3, a
    // selection with a gap.
    e = clickAt(*fv.host.view, 2, pf::AlternateKeyMask);
    fv.host.view->mouseDown(e);
    EXPECT_EQ(fv.host.view->selectedThumbnailsIndexesIgnoreFilter(true), (std::vector<std::size_t>{1, 3}));
    // The click count of 2 alone marks the double-click; no single press on f4 comes before it.
    e = clickAt(*fv.host.view, 4, 0, 2);
    fv.host.view->mouseDown(e);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(doublePath, fv.dir + "/f4.jpg");
    // These are lower bounds because the test does not fix how many notices one press may cause.
    // The double-click and unselect counts are exact.
    EXPECT_GE(selects, 3);
    EXPECT_GE(clicks, 3);
    EXPECT_GE(fv.delegate.selectionChanges, 4);
    // A click on empty space clears the selection.
    // (Past the last column of the first row.)
    const pf::Point empty = fv.host.view->convertPoint_toView(pf::Point{fv.host.view->frame().size.width - 3, 5}, nullptr);
    // The point lies 3 units from the right edge and 5 below the top, in the strip that the
    // columns leave free.
    auto none = pf::Event::mouseEvent(pf::Event::Type::LeftMouseDown, empty, 0, fv.host.view->window(), 1);
    fv.host.view->mouseDown(none);
    EXPECT_FALSE(fv.host.view->isThumbSelected());
    EXPECT_EQ(unselects, 2); // the Ctrl-click that took f2 away, and this one
    // The blocks hold references to the counters of this function, while the notification centre
    // is shared and outlives it. A block left registered could later write to variables that are
    // gone.
    for (auto t : {t1, t2, t3, t4})
        nc.removeObserver(t);
}

// The same key press is sent twice, with the browse attribute set and then cleared, and the name
// of the notice must change with it.
TEST(Selection, DeleteKeyNotificationDependsOnTheBrowseBit)
{
    FolderView fv;
    struct Case {
        unsigned attribute;
        std::string expected;
    };
    for (const auto& c : {Case{kTevThumbDisplayBrowse, kDeleteKeyDownInThumbnailNotification},
                          Case{0, kDeleteKeyDownInExtThumbnailNotification}}) {
        // Starts empty for each case, so a press that posts nothing fails the comparison instead
        // of passing on the name heard before.
        std::string heard;
        auto& nc = pf::NotificationCenter::defaultCenter();
        auto token = nc.addObserver_selector_name_object(
            nullptr,
            [&](const pf::Notification& n) {
                // The observer is not limited to one notification name. This filter keeps other
                // notices of the view, such as those about the selection, from overwriting the
                // name under test.
                if (n.name().find("KeyDown") != std::string::npos)
                    heard = n.name();
            },
            "", fv.host.view.get());
        fv.host.view->setDisplayAttribute(c.attribute);
        auto key = pf::Event::keyEvent(pf::Event::Type::KeyDown, pf::KeyCode::Delete, "\x7f");
        fv.host.view->keyDown(key);
        EXPECT_EQ(heard, c.expected);
        nc.removeObserver(token);
    }
}

// Plain and shifted characters are announced as typed, while Command and Control combinations and
// Delete are not. The table pairs a press with the text expected in the notice.
TEST(Selection, TypedKeysAreAnnouncedWithTheirCharacters)
{
    FolderView fv;
    struct Case {
        int keyCode;
        const char* characters;
        std::uint64_t modifiers;
        const char* heard; // nullptr: no announcement
    };
    const Case cases[] = {
        {pf::KeyCode::A, "a", 0, "a"},
        {pf::KeyCode::B, "B", pf::ShiftKeyMask, "B"},
        {pf::KeyCode::A, "a", pf::CommandKeyMask, nullptr}, // select all
        {pf::KeyCode::B, "b", pf::ControlKeyMask, nullptr},
        {pf::KeyCode::Delete, "\x7f", 0, nullptr},         // has its own notice
    };
    for (const auto& c : cases) {
        // A list rather than a single string, so a key announced twice fails as well as one not
        // announced.
        std::vector<std::string> heard;
        auto& nc = pf::NotificationCenter::defaultCenter();
        auto token = nc.addObserver_selector_name_object(
            nullptr,
            [&](const pf::Notification& n) {
                // A notice without the character entry is recorded as "?", which matches no case.
                // The failure then shows a notice with missing content, as distinct from no
                // notice.
                auto it = n.userInfo().find(kThumbnailKeyDownEventKey);
                heard.push_back(it == n.userInfo().end() ? std::string("?") : it->second.stringValue());
            },
            kThumbnailKeyDownNotification, fv.host.view.get());
        auto key = pf::Event::keyEvent(pf::Event::Type::KeyDown, c.keyCode, c.characters);
        // The event is built here without modifiers, so they must be set before keyDown reads
        // them.
        key.modifierFlags = c.modifiers;
        fv.host.view->keyDown(key);
        nc.removeObserver(token);
        if (c.heard)
            EXPECT_EQ(heard, std::vector<std::string>{c.heard}) << c.characters;
        else
            EXPECT_TRUE(heard.empty()) << c.characters;
    }
}

// Follows a selection of f1 and f4 through links, an archive and a fresh listing. The links are
// the only thing carried over: the selection is cleared and the items are listed again before the
// lookup.
TEST(Selection, PermanentLinksFindTheSelectionAfterAReloadAndAnArchive)
{
    FolderView fv;
    fv.host.view->selectThumbnailsInArray_hitThumbnail_expandSelection_postNotification({fv.at(1), fv.at(4)}, fv.at(4),
                                                                                        false, false);
    auto links = fv.host.view->permanentLinksWithThumbnails(fv.host.view->selectedThumbnailsSetIgnoreFilter(true));
    ASSERT_EQ(links.size(), 2u);
    // Saved as a keyed archive and read back, as the window saves selections.
    pf::Array arr;
    for (const auto& l : links)
        arr.push_back(pf::Value(l));
    // The whole array goes into one archive. On reading back only the link class is named as
    // allowed, and the array around the links still has to come through.
    auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(arr));
    ASSERT_TRUE(data.ok());
    auto back = pf::KeyedUnarchiver::unarchivedObjectOfClasses_fromData({"TevThumbPermanentLink"}, data.value());
    ASSERT_TRUE(back.ok());
    std::vector<TevThumbPermanentLinkRef> restored;
    for (const auto& v : back.value().arrayValue())
        restored.push_back(v.objectAs<TevThumbPermanentLink>());
    ASSERT_EQ(restored.size(), 2u);
    // A new listing makes new thumbnail objects; the links find them.
    writeBytes(fv.dir + "/a_new.jpg", "x");
    fv.host.view->unselectAllWithPostNotification(false);
    // The new file sorts ahead of the others, so the old positions no longer fit: f1 moves from
    // index 1 to 2 and f4 from 4 to 5. Links that merely remembered indexes would now give f0 and
    // f3.
    fv.host.view->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    auto found = fv.host.view->thumbnailsWithPermanentLinks_ignoreFilter(restored, true);
    EXPECT_EQ(paths(found), (std::vector<std::string>{"f1.jpg", "f4.jpg"}));
    // The same through the data source, with the filter applied.
    EXPECT_EQ(fv.ds->thumbnailsWithPermanentLinks_ignoreFilter(restored, false).size(), 2u);
}

// Checks which field decides a match. When a file ID is known it outweighs the path: the same ID
// under a new path matches, and the old path under another ID does not.
TEST(Selection, FileIDLinksSurviveARename)
{
    auto t = std::make_shared<TevKV3Thumbnail>();
    t->setFullPath("/a/old.jpg");
    t->setFileID(42);
    // The link is taken while the item still has its old path, so the match after the rename
    // cannot come from comparing paths.
    auto link = t->permanentLink();
    t->setFullPath("/a/new.jpg");
    EXPECT_TRUE(link->matchesThumbnail(*t));
    auto other = std::make_shared<TevKV3Thumbnail>();
    other->setFullPath("/a/old.jpg");
    other->setFileID(43);
    EXPECT_FALSE(link->matchesThumbnail(*other));
    // A person link made by hand (individual ID, valid field 16).
    TevThumbPermanentLink person;
    person.setIndividualID(9);
    person.setValidField(16);
    auto p = std::make_shared<TevKV3Thumbnail>();
    p->setKind(kTevThumbKindPerson);
    p->setIndividualID(9);
    EXPECT_TRUE(person.matchesThumbnail(*p));
    // Only the individual ID changes, from 9 to 8, so the refusal must come from that field and
    // not from the kind.
    p->setIndividualID(8);
    EXPECT_FALSE(person.matchesThumbnail(*p));
}

// Writes items 0 and 2 to a pasteboard and reads them back as a drop target would. The payload
// counts only if the dragging source is the view that wrote it, which the two refusals at the end
// show.
TEST(DragPayload, RoundTripInThisProcess)
{
    FolderView fv;
    // A pasteboard of its own keeps the test apart from the shared ones and from other tests.
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(fv.host.view->writeThumbnails_toPasteboard({fv.at(0), fv.at(2)}, pb));
    // Other programs get the files.
    EXPECT_EQ(pb->filenames(), (std::vector<std::string>{fv.dir + "/f0.jpg", fv.dir + "/f2.jpg"}));
    pf::DraggingInfo info;
    info.pasteboard = pb;
    info.draggingSource = fv.host.view.get();
    auto set = TevKV3ThumbnailView::draggedIndexSetFromDraggingInfo(info);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->toVector(), (std::vector<std::size_t>{0, 2}));
    // The payload holds indexes, and the items come from looking these up in the source view.
    EXPECT_EQ(paths(TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info)),
              (std::vector<std::string>{"f0.jpg", "f2.jpg"}));
    // The same payload with another source object is refused.
    auto stranger = std::make_shared<pf::View>();
    // This source is a plain view and no thumbnail view at all; the one after it is a thumbnail
    // view, but not the writer. Both must be refused with an unchanged pasteboard.
    info.draggingSource = stranger.get();
    EXPECT_EQ(TevKV3ThumbnailView::draggedIndexSetFromDraggingInfo(info), nullptr);
    // Another thumbnail view of this process is not the one that wrote it.
    ViewHost other;
    info.draggingSource = other.view.get();
    EXPECT_EQ(TevKV3ThumbnailView::draggedIndexSetFromDraggingInfo(info), nullptr);
}

// Builds a payload that is right in its view token and its indexes but was stamped by a forked
// child. The refusal can then rest only on the process id.
TEST(DragPayload, PayloadOfAnotherProcessIsRefused)
{
    FolderView fv;
    // A child process writes the archive a drag of its own would carry, naming the
    // same view token: only its process id differs.
    TempFolder tmp;
    const std::string out = tmp / "payload";
    // Taken before the fork, so the child needs just this number and does not have to touch its
    // copy of the view.
    const std::uint64_t token = fv.host.view->dragToken();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Indexes 0 and 1 exist in the view, so the payload cannot be turned down for being out of
        // range.
        auto set = std::make_shared<TevKV3IndexSet>(std::set<std::size_t>{0, 1});
        // Called in the child, getpid gives the child's id, which differs from that of the process
        // holding the view.
        set->setProcessID(std::int64_t(::getpid()));
        set->setSourceToken(token);
        auto data = pf::KeyedArchiver::archivedDataWithRootObject(pf::Value(set));
        // The child leaves through _exit on every path. A normal return would run the destructors
        // and the rest of the test run a second time, on folders the parent still uses. Status 2
        // means the archive failed, 3 that writing did.
        if (!data.ok())
            ::_exit(2);
        std::ofstream f(out, std::ios::binary);
        f.write(reinterpret_cast<const char*>(data.value().data()), std::streamsize(data.value().size()));
        // _exit does not flush C++ streams, so the file must be closed first or the payload could
        // be cut short.
        f.close();
        ::_exit(f ? 0 : 3);
    }
    int status = 0;
    // Waiting for the child also makes sure that the payload file is complete before it is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(out, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    pb->declareTypes({kTevThumbnailPboardType});
    // The bytes are put under the view's own pasteboard type directly, going around
    // writeThumbnails_toPasteboard, which would stamp this process.
    pb->setPropertyList_forType(pf::Value(pf::Data(bytes.begin(), bytes.end())), kTevThumbnailPboardType);
    pf::DraggingInfo info;
    info.pasteboard = pb;
    info.draggingSource = fv.host.view.get();
    EXPECT_EQ(TevKV3ThumbnailView::draggedIndexSetFromDraggingInfo(info), nullptr);
    EXPECT_TRUE(TevKV3ThumbnailView::draggedThumbnailsFromDraggingInfo(info).empty());
    // The view's own drop handling refuses it too.
    EXPECT_FALSE(fv.host.view->defaultPerformDragOperation(info));
}

// Drags the last item onto the cell at index 1 in the same view. The order goes from f0, f1, ...
// to f0, f5, ..., and the drop must also change the sort kind and tell the delegate once.
TEST(DragPayload, ReorderingByDragKeepsACustomOrder)
{
    FolderView fv;
    fv.host.view->setCanExchangeThumbnails(true);
    auto pb = pf::Pasteboard::pasteboardWithUniqueName();
    ASSERT_TRUE(fv.host.view->writeThumbnails_toPasteboard({fv.at(5)}, pb));
    pf::DraggingInfo info;
    info.pasteboard = pb;
    info.draggingSource = fv.host.view.get();
    // Both operations are offered, so choosing Move is the view's decision for a drag within
    // itself.
    info.sourceOperationMask = pf::DragOperationMove | pf::DragOperationCopy;
    const pf::Rect target = fv.host.view->thumbFrameWithThumbnailIndex(1);
    // Ten units in from the cell's corner is near its leading edge, and the dragged item takes the
    // place of that cell.
    info.draggingLocation =
        fv.host.view->convertPoint_toView(pf::Point{target.origin.x + 10, target.origin.y + 10}, nullptr);
    EXPECT_EQ(fv.host.view->draggingUpdated(info), unsigned(pf::DragOperationMove));
    ASSERT_TRUE(fv.host.view->performDragOperation(info));
    // The test never sets a sort kind; the drop alone has to switch it, otherwise sorting by name
    // would put f5 back at the end.
    EXPECT_EQ(fv.host.view->sortKind(), 1008);
    EXPECT_EQ(fv.delegate.customOrder, 1);
    EXPECT_EQ(fv.at(1)->fileName(), "f5.jpg");
    // Without exchange allowed, nothing moves.
    fv.host.view->setCanExchangeThumbnails(false);
    EXPECT_EQ(fv.host.view->draggingUpdated(info), 0u);
}

// Drops the same outside file three times: with no mover, with a mover that takes it, and with one
// that refuses. The mover decides both the operation offered and the result of the drop.
TEST(DragPayload, DroppedFilesMoveOnlyThroughTheMoverOtherwiseTheyAreCopied)
{
    FolderView fv(1);
    TempFolder outside;
    const std::string src = outside / "new.jpg";
    // Writes the file anew for each drop and offers both move and copy. No dragging source is set,
    // as for files from elsewhere.
    auto dropOf = [&](const std::string& file) {
        writeBytes(file, "bytes");
        pf::DraggingInfo info;
        info.pasteboard = pf::Pasteboard::pasteboardWithUniqueName();
        info.pasteboard->setFilenames({file});
        info.sourceOperationMask = pf::DragOperationMove | pf::DragOperationCopy;
        return info;
    };
    // Without a mover: a copy, the file stays where it was.
    auto info = dropOf(src);
    EXPECT_EQ(fv.host.view->defaultDraggingUpdated(info), std::uint64_t(pf::DragOperationCopy));
    ASSERT_TRUE(fv.host.view->defaultPerformDragOperation(info));
    EXPECT_TRUE(fs::exists(src));
    EXPECT_TRUE(fs::exists(fv.dir + "/new.jpg"));
    // Without this the copy from the first drop would still be there, and the later check that the
    // view moved nothing would fail.
    fs::remove(fv.dir + "/new.jpg");

    // With one: the mover is handed the files and the folder, and says which could not go.
    std::vector<std::string> handed;
    std::string folder;
    fv.host.view->setFileMover([&](const std::vector<std::string>& paths, const std::string& into) {
        handed = paths;
        folder = into;
        // An empty list means that no file was left behind, so the drop counts as done even though
        // this mover only notes what it was given.
        return std::vector<std::string>{};
    });
    info = dropOf(src);
    EXPECT_EQ(fv.host.view->defaultDraggingUpdated(info), std::uint64_t(pf::DragOperationMove));
    ASSERT_TRUE(fv.host.view->defaultPerformDragOperation(info));
    EXPECT_EQ(handed, std::vector<std::string>{src});
    EXPECT_EQ(folder, fv.dir);
    EXPECT_FALSE(fs::exists(fv.dir + "/new.jpg")) << "the view itself moved nothing";
    // Returning the whole list says that nothing could be moved, and the drop must then report
    // failure.
    fv.host.view->setFileMover([](const std::vector<std::string>& paths, const std::string&) { return paths; });
    info = dropOf(src);
    EXPECT_FALSE(fv.host.view->defaultPerformDragOperation(info));
}
