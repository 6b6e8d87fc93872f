// The folder tree's check boxes: what a tick takes in, clicks on the box and on
// the name, and the boxes as drawn.
#include "sdk/folderview/FolderView.h"

#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/ViewPrivate.h"
#include "platform/ui/Window.h"

#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Sets up a small folder tree on disk with a view over it. The view's checked-paths handler
// appends each report to calls, so a test can count the reports as well as read the latest one.
struct CheckBoxTree : ::testing::Test {
    void SetUp() override {
        pf::Application::sharedApplication();
        std::string tmpl = (fs::temp_directory_path() / "lumio-folderchecks-XXXXXX").string();
        // mkdtemp writes the final name into tmpl itself, hence the writable buffer. canonical
        // resolves links in the temporary folder's path, so the strings built by p() contain none
        // when they are compared with the view's paths.
        root = fs::canonical(::mkdtemp(tmpl.data())).string();
        for (const char* d : {"Photos/2023/May", "Photos/2024", "Music", "Work"}) fs::create_directories(root + "/" + d);
        view = std::make_shared<FolderView>(pf::Rect{0, 0, 240, 300});
        rootNode = std::make_shared<FolderNode>(root, "root", nullptr);
        view->setRootNodes({rootNode});
        // The tests ask for the rows of Photos/2023 and Photos/2024, which lie two levels below
        // the root, so the tree is opened down to there first.
        view->expandNodeRecursive(root + "/Photos/2023", true);
        view->setCheckedPathsHandler([this](const std::vector<std::string>& p) { calls.push_back(p); });
    }
    void TearDown() override {
        // The fixture lets go of its view before the folders are deleted, so the deletion does not
        // play out under a live tree.
        view.reset();
        fs::remove_all(root);
    }
    // An empty rel means the root itself, without a trailing slash; the state table uses it that
    // way.
    std::string p(const std::string& rel) const { return rel.empty() ? root : root + "/" + rel; }
    std::vector<std::string> ps(std::initializer_list<const char*> rels) const {
        std::vector<std::string> out;
        for (auto* r : rels) out.push_back(p(r));
        return out;
    }
    std::string root;
    std::shared_ptr<FolderView> view;
    FolderNodeRef rootNode;
    std::vector<std::vector<std::string>> calls;
};

} // namespace

TEST_F(CheckBoxTree, ATickTakesInWhatLiesBelow) {
    EXPECT_FALSE(view->setChecked(p("Music"), true)) << "no boxes outside check-box mode";
    EXPECT_TRUE(view->checkBoxRectOfRow(0).isEmpty());
    view->setCheckBoxMode(true);
    struct Step {
        const char* path;
        bool on;
        bool accepted;
        std::vector<const char*> checked;
    };
    // The steps build on one another, and the lists are compared in order. May before Music shows
    // the order of ticking, not of the alphabet. Ticking Photos drops May from the list and adds
    // Photos at its end.
    const Step steps[] = {
        {"Photos/2023/May", true, true, {"Photos/2023/May"}},
        {"Music", true, true, {"Photos/2023/May", "Music"}},
        {"Photos", true, true, {"Music", "Photos"}},          // takes the tick below it in
        {"Photos/2024", false, false, {"Music", "Photos"}},   // below a ticked folder: fixed
        {"Photos/2023/May", true, false, {"Music", "Photos"}}, // ticked through Photos already
        {"Photos", false, true, {"Music"}},
        {"Music", false, true, {}},
    };
    std::size_t expectedCalls = 0;
    std::vector<std::string> before;
    for (const auto& s : steps) {
        std::vector<std::string> want;
        for (auto* c : s.checked) want.push_back(p(c));
        EXPECT_EQ(view->setChecked(p(s.path), s.on), s.accepted) << s.path;
        EXPECT_EQ(view->checkedPaths(), want) << s.path;
        // The handler is expected once per changed list and not at all for a refused step. Of the
        // seven steps, the two refused ones leave the list alone, so the count ends at 5.
        if (want != before) ++expectedCalls;
        before = want;
        EXPECT_EQ(calls.size(), expectedCalls) << s.path;
        if (!calls.empty()) { EXPECT_EQ(calls.back(), view->checkedPaths()); }
    }
    // The list was emptied by the last step, so the states below come from this one tick.
    view->setChecked(p("Photos/2023"), true);
    // A tick counts downwards as checked (May) and upwards as partly checked (Photos and the
    // root). The sibling Photos/2024 gets neither.
    const struct {
        const char* path;
        bool checked, partly;
    } states[] = {{"Photos/2023", true, false}, {"Photos/2023/May", true, false}, {"Photos", false, true},
                  {"", false, true}, {"Photos/2024", false, false}, {"Music", false, false}};
    for (const auto& s : states) {
        EXPECT_EQ(view->isChecked(p(s.path)), s.checked) << s.path;
        EXPECT_EQ(view->isPartlyChecked(p(s.path)), s.partly) << s.path;
    }
    // Leaving the mode forgets the ticks.
    const auto callsBefore = calls.size();
    view->setCheckBoxMode(false);
    EXPECT_TRUE(view->checkedPaths().empty());
    // The ticks are dropped without a call of the handler, so a copy kept from its reports is not
    // told of this.
    EXPECT_EQ(calls.size(), callsBefore);
    // Switching back on shows that the ticks were really discarded and not just hidden.
    view->setCheckBoxMode(true);
    EXPECT_TRUE(view->checkedPaths().empty());
}

TEST_F(CheckBoxTree, AClickOnTheBoxTicksAndOnTheNameSelects) {
    auto window = std::make_shared<pf::Window>(pf::Rect(0, 0, 240, 300), pf::TitledWindowMask);
    window->contentView()->addSubview(view);
    view->setCheckBoxMode(true);
    const long row = view->rowForItem(view->nodeForPath(p("Music")));
    ASSERT_GE(row, 0);
    // Hands the view a press and a release at the same point directly, without the event queue.
    // Events carry window coordinates, so the point is converted first, which is why the view must
    // already be in a window.
    auto click = [&](const pf::Point& inView) {
        pf::Event e;
        e.type = pf::Event::Type::LeftMouseDown;
        e.clickCount = 1;
        e.locationInWindow = view->convertPoint_toView(inView, nullptr);
        view->mouseDown(e);
        pf::Event up = e;
        up.type = pf::Event::Type::LeftMouseUp;
        view->mouseUp(up);
    };
    const pf::Rect box = view->checkBoxRectOfRow(row);
    ASSERT_FALSE(box.isEmpty());
    click(pf::Point{box.midX(), box.midY()});
    EXPECT_EQ(view->checkedPaths(), ps({"Music"}));
    EXPECT_NE(view->getSelectedPath(), p("Music"));
    // A point 40 units right of the box is still on the same row but past the box: it moves the
    // selection and leaves the tick as it was.
    click(pf::Point{box.maxX() + 40, box.midY()});
    EXPECT_EQ(view->getSelectedPath(), p("Music"));
    EXPECT_EQ(view->checkedPaths(), ps({"Music"}));
    click(pf::Point{box.midX(), box.midY()});
    EXPECT_TRUE(view->checkedPaths().empty());
    // The box sits after the disclosure triangle, one level further in for a sub-folder.
    const long sub = view->rowForItem(view->nodeForPath(p("Photos/2023")));
    // Music lies one level below the root and Photos/2023 two, so their boxes differ by exactly
    // one indentation step.
    EXPECT_NEAR(view->checkBoxRectOfRow(sub).minX() - box.minX(), view->indentationPerLevel(), 0.01);
    view->removeFromSuperview();
}

TEST_F(CheckBoxTree, TheBoxesShowTicksAndDashes) {
    auto window = std::make_shared<pf::Window>(pf::Rect(0, 0, 240, 300), pf::TitledWindowMask);
    window->contentView()->addSubview(view);
    window->makeKeyAndOrderFront();
    view->setCheckBoxMode(true);
    view->setChecked(p("Photos/2023/May"), true);
    view->setChecked(p("Music"), true);
    // The window has to be shown and painted before it is grabbed, so the event loop gets several
    // turns.
    for (int i = 0; i < 5; ++i) pf::Application::processEvents();
    const QImage shot = pf::ui::contentWidgetOf(window.get())->grab().toImage();
    const double H = window->contentView()->bounds().height();
    // Dark pixels inside a box: a tick or a dash draws some, an empty box none.
    auto darkInside = [&](const std::string& rel) {
        const long row = view->rowForItem(view->nodeForPath(p(rel)));
        const pf::Rect r = view->convertRect_toView(view->checkBoxRectOfRow(row), nullptr);
        int n = 0;
        // View coordinates count up from the bottom and image rows down from the top, hence H - y.
        // With H = 300, a box from 250 to 264 covers image rows 36 to 50; the inset of 2, which
        // keeps the box's outline out of the count, leaves rows 38 to 47.
        for (int y = int(H - r.maxY()) + 2; y < int(H - r.minY()) - 2; ++y)
            for (int x = int(r.minX()) + 2; x < int(r.maxX()) - 2; ++x)
                if (qGray(shot.pixel(x, y)) < 100) ++n;
        return n;
    };
    EXPECT_GT(darkInside("Music"), 6);        // ticked
    EXPECT_GT(darkInside("Photos"), 4);       // a dash: a tick below it
    EXPECT_EQ(darkInside("Work"), 0);         // empty
    EXPECT_EQ(darkInside("Photos/2024"), 0);  // empty
    view->removeFromSuperview();
}
