/*
 * Checks the view-state stack, and then how the toolbar coordinator builds and updates toolbar
 * lists kept in user defaults. The builder functions make toolbar lists in two forms, plain tags
 * and dictionaries with a tag and a kind. The list helpers are tested directly on them. The
 * fixture tests instead put settings into a store, run the coordinator on it, and read the stored
 * lists back as numbers. Each fixture test gets its own temporary directory, so stored lists and
 * one-time flags do not carry over from one test to another.
 */
#include "app/browse/TevDocumentViewStateStack.h"
#include "app/browse/TevToolbarItemCoordinator.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

TevDocumentViewStateRef state(double y) {
    auto s = std::make_shared<TevDocumentViewState>();
    s->setVisibleRect(pf::Rect(0, y, 100, 100));
    return s;
}

pf::Array tags(std::initializer_list<int> l) {
    pf::Array a;
    for (int t : l) a.push_back(pf::Value(t));
    return a;
}

// Tag -1 stands for a separator and gets kind 2; other tags get kind 1.
pf::Array items(std::initializer_list<int> l) {
    pf::Array a;
    for (int t : l) a.push_back(pf::Value(pf::Dictionary{{"tag", pf::Value(t)}, {"kind", pf::Value(t == -1 ? 2 : 1)}}));
    return a;
}

std::vector<long> asLongs(const pf::Value& v) {
    std::vector<long> out;
    for (const auto& e : v.arrayValue()) out.push_back(long(e.integerValue()));
    return out;
}

class CoordinatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/coordinator-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        defaults_ = std::make_unique<pf::UserDefaults>("coordinator", dir_ + "/d.plist");
    }
    void TearDown() override {
        // The store is destroyed before the directory that holds its file is deleted.
        defaults_.reset();
        std::filesystem::remove_all(dir_);
    }
    std::string dir_;
    std::unique_ptr<pf::UserDefaults> defaults_;
};

} // namespace

TEST(DocumentViewStateStack, PushPopReplaceClearAndTheLock) {
    TevDocumentViewStateStack s;
    EXPECT_EQ(s.popState(), nullptr);
    auto a = state(1), b = state(2), c = state(3);
    s.pushState(a);
    s.pushState(b);
    EXPECT_EQ(s.count(), 2u);
    EXPECT_EQ(s.lastState(), b);
    // A null replacement is ignored, so b stays on top.
    s.replaceLastState(nullptr);
    EXPECT_EQ(s.lastState(), b);
    s.replaceLastState(c);
    EXPECT_EQ(s.lastState(), c);

    s.setLockState(true);
    // While locked, push, replace and clear all do nothing: the stack stays a, c with a count of
    // 2.
    s.pushState(a);
    s.replaceLastState(b);
    s.clear();
    EXPECT_EQ(s.popState(), c); // answered, not removed
    EXPECT_EQ(s.count(), 2u);
    s.setLockState(false);
    EXPECT_EQ(s.popState(), c);
    EXPECT_EQ(s.count(), 1u);
    s.clear();
    EXPECT_EQ(s.count(), 0u);
    TevDocumentViewStateStack empty;
    // Replacing needs an existing top entry; on an empty stack it does not act as a push.
    empty.replaceLastState(a);
    EXPECT_EQ(empty.count(), 0u);

    TevDocumentViewState fresh;
    EXPECT_EQ(fresh.visibleRect(), pf::Rect());
    EXPECT_TRUE(fresh.selectedThumbPermLinks().isNil());
    EXPECT_EQ(fresh.splitType(), -1);
}

TEST(ToolbarItemCoordinator, ListOperations) {
    using C = TevToolbarItemCoordinator;
    // The result keeps the order of the first list, not of the second: 5 comes before 7, and 9 is
    // dropped because no item has that tag.
    EXPECT_EQ(asLongs(pf::Value(C::removeNotExistItem_allItems(tags({5, 9, 7, -1}), items({7, 5, -1})))),
              (std::vector<long>{5, 7, -1}));
    EXPECT_TRUE(C::isExistItem_forItemArray(9, tags({1, 9})));
    EXPECT_FALSE(C::isExistItem_forItemArray(9, tags({1, 90})));
    EXPECT_EQ(asLongs(pf::Value(C::removeAllSeparatorToolbarItem(tags({-1, 1, -1, 2})))), (std::vector<long>{1, 2}));
    // Each run of separators shrinks to one, but single ones at the start and end stay. The false
    // argument says that the entries are plain tags, not dictionaries.
    EXPECT_EQ(asLongs(pf::Value(C::removeNeedlessSeparatorToolbarItem_typeIsDictionary(tags({-1, -1, 1, -1, -1, -1, 2, -1}), false))),
              (std::vector<long>{-1, 1, -1, 2, -1}));
    pf::Array shrunk = C::removeNeedlessSeparatorToolbarItem(items({1, -1, -1, 2}));
    ASSERT_EQ(shrunk.size(), 3u);
    EXPECT_EQ(shrunk[1]["kind"].integerValue(), 2);
    // Subtracts the current tags from the full list: 2 goes, while 1, the separator and 3 stay in
    // their order.
    pf::Array avail = C::getAvailableToolbarItemsFromAllToolbarItems_currentToolbarItems(items({1, -1, 2, 3}), tags({2}));
    ASSERT_EQ(avail.size(), 3u);
    EXPECT_EQ(avail[0]["tag"].integerValue(), 1);
    EXPECT_EQ(avail[1]["kind"].integerValue(), 2);
    EXPECT_EQ(avail[2]["tag"].integerValue(), 3);
}

TEST_F(CoordinatorTest, NoStoredListsTakeTheDefaults) {
    defaults_->setBool_forKey(true, "TevUDVisibleColorMarksInControlArea");
    TevToolbarItemCoordinator c(*defaults_);
    TevToolbarItemCoordinator::ToolViewItems browse{items({200, 80, -1, 297, 2269, 343, 91}),
                                                    items({200, 80, -1, 297, 2269})};
    TevToolbarItemCoordinator::ToolViewItems edit{items({210, 120, 121}), items({210})};
    // With nothing stored, the default lists are taken as they are, without the 2100, 390 and 2200
    // that an older stored list gains. The available list is the full list minus the defaults,
    // with the separator kept although the toolbar has one. Tag 91 is not a default, so it is in
    // that list and also at the end of the toolbar.
    c.coordinateItemsWithPluginToolView_editToolView(&browse, &edit);
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedBrowseToolbarItems")),
              (std::vector<long>{200, 80, -1, 297, 2269, 91}));
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedBrowseAvailableToolbarItems")),
              (std::vector<long>{-1, 343, 91}));
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedEditToolbarItems")), (std::vector<long>{210}));
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedEditAvailableToolbarItems")), (std::vector<long>{120, 121}));
    // This flag records that the time-lapse command was added, which keeps later runs from adding
    // it again.
    EXPECT_TRUE(defaults_->boolForKey("TevUDAddedExportTimeLapseMovie"));
}

TEST_F(CoordinatorTest, OlderListsGainTheNewCommandsOnce) {
    defaults_->setObject_forKey(pf::Value(tags({200, 380, -1, -1, 297, 5555})), "zrUDCustomizedBrowseToolbarItems");
    TevToolbarItemCoordinator c(*defaults_);
    TevToolbarItemCoordinator::ToolViewItems browse{items({200, -1, 297, 380, 390, 2100, 2200, 2269}), items({200})};
    // Passing null for the edit view coordinates the browse lists alone.
    c.coordinateItemsWithPluginToolView_editToolView(&browse, nullptr);
    // 5555 is gone, 2100 appended, 380 not twice, 390 and 2200 appended, then 2269 once,
    // and the run of separators shrunk to one.
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedBrowseToolbarItems")),
              (std::vector<long>{200, 380, -1, 297, 2100, 390, 2200, 2269}));
    // The time-lapse command is not added again after the user removed it.
    defaults_->setObject_forKey(pf::Value(tags({200})), "zrUDCustomizedBrowseToolbarItems");
    // Relies on the earlier call having recorded the addition; the list {200} therefore stays
    // without 2269.
    c.coordinateExportTimeLapseMovieButtonWithPluginToolView_editToolView(&browse, nullptr);
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedBrowseToolbarItems")), (std::vector<long>{200}));
}

TEST_F(CoordinatorTest, DamagedStoredListsCountAsMissingOrLoseTheirOddEntries) {
    // The settings file as another program or an old version may have left it.
    {
        // The inner block closes the stream, so the whole text is on disk before the new store
        // opens the file.
        std::ofstream f(dir_ + "/d.plist");
        f << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
             "<plist version=\"1.0\">\n<dict>\n"
             "\t<key>zrUDCustomizedBrowseToolbarItems</key>\n\t<string>200,80</string>\n"
             "\t<key>zrUDCustomizedEditToolbarItems</key>\n\t<array>\n\t\t<integer>120</integer>\n"
             "\t\t<string>121</string>\n\t\t<dict/>\n\t\t<integer>210</integer>\n\t</array>\n"
             "\t<key>zrUDCustomizedEditAvailableToolbarItems</key>\n\t<array>\n\t\t<string>x</string>\n\t</array>\n"
             "</dict>\n</plist>\n";
    }
    defaults_ = std::make_unique<pf::UserDefaults>("coordinator", dir_ + "/d.plist");
    TevToolbarItemCoordinator c(*defaults_);
    TevToolbarItemCoordinator::ToolViewItems browse{items({200, 80, -1, 297}), items({200, 80})};
    TevToolbarItemCoordinator::ToolViewItems edit{items({210, 120, 121}), items({210})};
    c.coordinateItemsWithPluginToolView_editToolView(&browse, &edit);
    // The browse list that is no array is taken as missing: the defaults come (and the
    // time-lapse command, added once).
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedBrowseToolbarItems")), (std::vector<long>{200, 80, 2269}));
    // Computed from the view's full list {200, 80, -1, 297}, so 2269 is absent here although the
    // toolbar gained it.
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedBrowseAvailableToolbarItems")), (std::vector<long>{-1, 297}));
    // The edit list keeps its numbers (and gains 2200 as an older list does); its
    // available list, left empty, is made anew.
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedEditToolbarItems")), (std::vector<long>{120, 210, 2200}));
    // The string "121" is dropped, not converted to a number, so 121 is missing from the toolbar
    // and turns up as available.
    EXPECT_EQ(asLongs(defaults_->objectForKey("zrUDCustomizedEditAvailableToolbarItems")), (std::vector<long>{121}));
}
