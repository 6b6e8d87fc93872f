// Group and section-header commands of the browse window on a catalogue on disk: a
// library group opened and closed with its state stored, its members selected, the
// RAW+JPEG grouping switched twice, and the header commands with no headers.
#include "app/browse/tests/LibraryPagesTestSupport.h"

#include "platform/ui/MenuItem.h"
#include "sdk/thumbnails/TevKV3ThumbnailTypes.h"

using namespace librarytest;
using browsetest::spinUntil;

namespace {

// Builds a catalogue with one single file and a group of three, then sends the window its group
// and header commands the way a menu does: validate first, then perform. Results are compared on
// several sides, namely the menu's answer, the thumbnails in the view and what is stored in the
// catalogue or the defaults. The group's thumbnail and its record are looked up again for most
// checks, so these see the state after the command.
class BrowseGroups : public LibraryPages {
protected:
    void SetUp() override {
        LibraryPages::SetUp();
        // A fatal failure in the base SetUp only ends that function, so it has to be checked
        // before the catalogue is used.
        if (HasFatalFailure()) return;
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        auto group = make<ITevDB4FileGroupRecord>(IID_ITevDB4FileGroupRecord);
        group->SetGroupType(0x01000000);
        // The group goes in first because this call yields groupID_, which the three member files
        // are then added with.
        ASSERT_EQ(files->InsertGroupRecord(group.get(), &groupID_), kTevDB4_OK);
        ASSERT_EQ(files->Commit(kTevDB4CommitAll), kTevDB4_OK);
        addFile("single.jpg");
        for (const char* n : {"g1.jpg", "g2.jpg", "g3.jpg"}) addFile(n, {.group = groupID_});
    }
    // Gives the first group thumbnail, or null while none is listed, which lets the test use it as
    // a waiting condition.
    TevKV3ThumbnailRef group() {
        for (const auto& t : view().thumbnailsIgnoreFilter(true))
            if (t->kind() == kTevThumbKindGroup) return t;
        return nullptr;
    }
    // Reads the record afresh by its ID, so the answer does not come from the view's thumbnails. A
    // record that cannot be read counts as closed.
    bool storedOpen() {
        auto files = make<ITevDB4FileDBMgr>(IID_ITevDB4FileDBMgr);
        TevDB4Ref<ITevDB4FileGroupRecord> rec;
        bool open = false;
        if (files->GetGroupRecordByID(groupID_, rec.put()) == kTevDB4_OK && rec) rec->GetOpenState(&open);
        return open;
    }
    // An empty answer equals neither true nor false, so a check against false demands an explicit
    // refusal. Validation may also set the item's tick, which is copied to out when given.
    std::optional<bool> enabled(const char* action, pf::MenuItem* out = nullptr) {
        pf::MenuItem item("x", action);
        auto answer = window_->validateMenuItem(item);
        if (out) out->setState(item.state());
        return answer;
    }
    std::uint64_t groupID_ = 0;
};

} // namespace

TEST_F(BrowseGroups, TheSelectedGroupOpensAndClosesWithItsStateStoredAndItsMembersSelect) {
    auto& w = open(4);
    w.setSourceListSelectedTab(2);
    list().setSelectedItemTag(kTevSourceListTagPhotos);
    ASSERT_TRUE(spinUntil([&] { return !view().isLoading() && group(); }));
    auto g = group();
    ASSERT_EQ(g->memberThumbnails().size(), 3u);
    view().unselectAll();
    EXPECT_EQ(enabled("openThumbnailGroup:"), false);
    EXPECT_EQ(enabled("openAllThumbnailGroups:"), true);
    view().selectThumbnail_expandSelection_postNotification(g, false, false);
    EXPECT_EQ(enabled("closeThumbnailGroup:"), false);
    ASSERT_EQ(enabled("openThumbnailGroup:"), true);
    w.performAction("openThumbnailGroup:", nullptr);
    EXPECT_TRUE(group()->isGroupOpened());
    EXPECT_TRUE(storedOpen());
    // Open, the list holds the single file, the group and its three members, 1 + 1 + 3 = 5.
    // Closed, only the first two remain.
    EXPECT_EQ(view().numberOfThumbnailsIgnoreFilter(true), 5u);
    // The group and each of its members, once.
    view().selectThumbnail_expandSelection_postNotification(group(), false, false);
    // One member is selected along with its group, so a command that added members blindly would
    // give more than the expected 4.
    view().selectThumbnail_expandSelection_postNotification(group()->memberThumbnails()[1], true, false);
    w.performAction("selectGroupMemberThumbs:", nullptr);
    auto selected = view().selectedThumbnailsSetIgnoreFilter(true);
    EXPECT_EQ(selected.size(), 4u);
    for (const auto& m : group()->memberThumbnails())
        EXPECT_NE(std::find(selected.begin(), selected.end(), m), selected.end());
    ASSERT_EQ(enabled("closeAllThumbnailGroups:"), true);
    w.performAction("closeAllThumbnailGroups:", nullptr);
    EXPECT_FALSE(group()->isGroupOpened());
    EXPECT_FALSE(storedOpen());
    EXPECT_EQ(view().numberOfThumbnailsIgnoreFilter(true), 2u);
}

TEST_F(BrowseGroups, RawJpegGroupingSwitchedTwiceIsAsBeforeAndHeaderCommandsNeedHeaders) {
    auto& w = open(4);
    pf::MenuItem state("state", "");
    ASSERT_EQ(enabled("toggleCreateRawJpegGroup:", &state), true);
    // The checks are relative to this starting value, so the test holds whichever way the setting
    // begins.
    const bool before = view().createRawJpegGroup();
    EXPECT_EQ(state.state() == pf::OnState, before);
    w.performAction("toggleCreateRawJpegGroup:", nullptr);
    EXPECT_EQ(view().createRawJpegGroup(), !before);
    EXPECT_EQ(defaults().boolForKey("TevUDCreateRawJpegGroupThumb"), !before);
    // Called for the tick it leaves in state; the answer itself was checked above.
    enabled("toggleCreateRawJpegGroup:", &state);
    EXPECT_EQ(state.state() == pf::OnState, !before);
    w.performAction("toggleCreateRawJpegGroup:", nullptr);
    EXPECT_EQ(view().createRawJpegGroup(), before);
    EXPECT_EQ(defaults().boolForKey("TevUDCreateRawJpegGroupThumb"), before);
    // In the library tab the grouping is not offered.
    w.setSourceListSelectedTab(2);
    EXPECT_EQ(enabled("toggleCreateRawJpegGroup:"), false);
    // No section headers: both header commands are disabled.
    EXPECT_TRUE(w.sectionHeaderViewArray().empty());
    EXPECT_EQ(enabled("openAllSectionHeaders:"), false);
    EXPECT_EQ(enabled("closeAllSectionHeadres:"), false);
}
