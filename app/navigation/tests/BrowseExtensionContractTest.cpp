// The browse-view contract as the browse window reads it: a view that answers
// every optional hook, and one that answers none.
#include "app/navigation/TevBrowseExtension.h"

#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>

namespace {

// Overrides show and hide alone, so each optional hook keeps its base-class result and the values
// expected from this view are the fallbacks chosen by the free functions.
class SilentView : public TevBrowseExtension {
public:
    bool show() override { return true; }
    bool hide() override { return true; }
};

// Answers every capability with `answer`, a size of 1280 and a menu decision.
class AnsweringView : public TevBrowseExtension {
public:
    explicit AnsweringView(bool answer) : answer_(answer) {}
    bool show() override { return true; }
    bool hide() override { return true; }
    std::optional<bool> browseExtensionWillRefresh() override { return answer_; }
    std::optional<bool> isAllowOpenEdit() override { return answer_; }
    // Tag 355 gets the opposite answer, so a wrapper that lost or replaced the tag would be
    // noticed: with answer true, 355 gives false and 356 gives true.
    std::optional<bool> isAllowOpenPlugin(long tag) override { return tag == 355 ? !answer_ : answer_; }
    std::optional<bool> browseExtensionCanChangeThumbSize() override { return answer_; }
    std::optional<bool> browseExtensionSupportProperty() override { return answer_; }
    std::optional<bool> browseExtensionSelectionBox() override { return answer_; }
    std::optional<bool> browseExtensionSupportRotateThumbnail() override { return answer_; }
    std::optional<bool> browseExtensionWillChangeManagementType(std::int64_t) override { return answer_; }
    std::optional<bool> browseExtensionSupportLibraryGroup() override { return answer_; }
    std::optional<bool> browseExtensionSupportRawJpegGroup() override { return answer_; }
    std::optional<std::int64_t> maxThumbnailSize() override { return 1280; }
    std::optional<bool> doFileDelete(pf::Object*) override { return answer_; }
    // Answers through two channels: the return value follows answer_, while enabled is written as
    // false whatever answer_ is.
    std::optional<bool> browseExtensionValidateMenuItem_enabled(pf::MenuItem&, bool& enabled) override {
        enabled = false;
        return answer_;
    }
    // Returns an engaged optional even while tool_ is null, which is an answer of "no toolbar" and
    // differs from the empty optional of a view that does not answer.
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override { return tool_; }

    std::shared_ptr<pf::View> tool_ = nullptr;

private:
    bool answer_;
};

using namespace TevBrowseExtensionAnswer;

TEST(BrowseExtensionContract, ASilentViewKeepsEveryDefault) {
    SilentView v;
    EXPECT_TRUE(willRefresh(&v));
    EXPECT_TRUE(allowOpenEdit(&v));
    EXPECT_TRUE(allowOpenPlugin(&v, 355));
    EXPECT_TRUE(canChangeThumbSize(&v));
    EXPECT_TRUE(supportProperty(&v));
    EXPECT_TRUE(selectionBox(&v));
    EXPECT_TRUE(supportRotateThumbnail(&v));
    EXPECT_TRUE(willChangeManagementType(&v, 2));
    EXPECT_EQ(maxThumbnailSize(&v), 640);
    // No library groups unless the view asks for them; RAW+JPEG groups follow the user.
    EXPECT_FALSE(createLibraryGroups(&v, true, false));
    // Without an answer from the view both arguments count: true with 1 gives groups, and changing
    // either one gives none.
    EXPECT_TRUE(createRawJpegGroups(&v, true, 1));
    EXPECT_FALSE(createRawJpegGroups(&v, false, 1));
    EXPECT_FALSE(createRawJpegGroups(&v, true, 2));
    EXPECT_FALSE(didFileDelete(&v, nullptr));
    pf::MenuItem item("x", "");
    // Starts as false so that the true expected below must have been written by validateMenuItem,
    // although the call itself returns false.
    bool enabled = false;
    EXPECT_FALSE(validateMenuItem(&v, item, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_EQ(toolbarView(&v), nullptr);
}

TEST(BrowseExtensionContract, AnAnsweringViewDecides) {
    // Both answers are needed: true alone would match most of the defaults, so an ignored hook
    // could pass unnoticed.
    for (bool answer : {true, false}) {
        AnsweringView v(answer);
        EXPECT_EQ(willRefresh(&v), answer);
        EXPECT_EQ(allowOpenEdit(&v), answer);
        EXPECT_EQ(allowOpenPlugin(&v, 355), !answer);
        EXPECT_EQ(allowOpenPlugin(&v, 356), answer);
        EXPECT_EQ(canChangeThumbSize(&v), answer);
        EXPECT_EQ(supportProperty(&v), answer);
        EXPECT_EQ(selectionBox(&v), answer);
        EXPECT_EQ(supportRotateThumbnail(&v), answer);
        EXPECT_EQ(willChangeManagementType(&v, 1), answer);
        EXPECT_EQ(maxThumbnailSize(&v), 1280);
        // The view's answer counts only when the second argument is true and the third is false;
        // the next two lines change one of them each and get false even from a view that says
        // true.
        EXPECT_EQ(createLibraryGroups(&v, true, false), answer);
        EXPECT_FALSE(createLibraryGroups(&v, false, false)) << "only in thumbnail mode";
        EXPECT_FALSE(createLibraryGroups(&v, true, true)) << "the user turned group thumbnails off";
        EXPECT_EQ(createRawJpegGroups(&v, true, 1), answer);
        // A third argument of 2 wins over the view, so this stays false when answer is true.
        EXPECT_FALSE(createRawJpegGroups(&v, true, 2));
        EXPECT_EQ(didFileDelete(&v, nullptr), answer);
        pf::MenuItem item("x", "");
        bool enabled = true;
        EXPECT_EQ(validateMenuItem(&v, item, enabled), answer);
        EXPECT_FALSE(enabled);
    }
    AnsweringView withTool(true);
    withTool.tool_ = std::make_shared<pf::View>();
    EXPECT_EQ(toolbarView(&withTool), withTool.tool_);
    // A null view is a permitted argument and yields a null toolbar.
    EXPECT_EQ(toolbarView(nullptr), nullptr);
}

TEST(BrowseExtensionContract, TheSizeStepsUpToTheViewsLargest) {
    SilentView silent;
    AnsweringView big(true);
    struct Case {
        TevBrowseExtension* view;
        std::int64_t from, to;
    };
    // The step goes to the first size strictly above the given one: 479 gives 480, but 480 gives
    // 640. The silent view ends at its default of 640, while the other adds its own 1280 on top,
    // so 640 moves on to 1280 and 1280 stays. With no view, 700 is already past the last step and
    // is returned unchanged, not pulled back to 640.
    const Case cases[] = {
        {&silent, 40, 60}, {&silent, 60, 80}, {&silent, 100, 160}, {&silent, 479, 480}, {&silent, 480, 640},
        {&silent, 640, 640}, {&big, 480, 640}, {&big, 640, 1280}, {&big, 1280, 1280}, {nullptr, 700, 700},
    };
    for (const auto& c : cases) EXPECT_EQ(nextThumbnailSize(c.view, c.from), c.to) << c.from;
    // Down: the next smaller fixed size; above the fixed sizes the largest of them.
    const std::pair<std::int64_t, std::int64_t> down[] = {{40, 40}, {60, 60}, {61, 60}, {80, 60}, {100, 80},
                                                          {480, 320}, {640, 480}, {700, 640}, {1280, 640}};
    // No view is passed, so 1280 drops straight to 640. At the lower end nothing is raised: 60
    // stays 60, and 40 stays 40 although it lies below the smallest step.
    for (const auto& [from, to] : down) EXPECT_EQ(previousThumbnailSize(from), to) << from;
}

} // namespace
