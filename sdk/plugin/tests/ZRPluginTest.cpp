// The plug-in base over real bundles: answering and silent implementers, the base's
// command forwarding, retirement of delayed calls and observers, and the tool view.
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/UserDefaults.h"
#include "platform/ui/View.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kTestPlugins = fs::path(LUMIO_TEST_BIN_DIR) / "PlugIns";

// What a test needs from one loaded bundle. The class and the function pointers come out of the
// bundle, so it is held beside them. The last three stay null for a plug-in that does not export
// the recorder's functions, such as the silent one.
struct LoadedPlugin {
    std::shared_ptr<pf::Bundle> bundle;
    ZRPluginClass* cls = nullptr;
    std::vector<std::string>* log = nullptr;
    void (*set)(const char*, int) = nullptr;
    void (*reset)() = nullptr;
};

// Gives back a record with a null class when the bundle or its principal class cannot be had, so
// each test asserts on cls before using it.
LoadedPlugin load(const std::string& name)
{
    LoadedPlugin p;
    p.bundle = pf::Bundle::bundleWithPath((kTestPlugins / (name + ".plugin")).string());
    if (!p.bundle)
        return p;
    p.cls = dynamic_cast<ZRPluginClass*>(p.bundle->principalClass());
    // The exported function is called once, here; the list it returns stays the same object for as
    // long as the test reads it.
    if (auto f = reinterpret_cast<std::vector<std::string>* (*)()>(p.bundle->symbolNamed("zr_test_plugin_log")))
        p.log = f();
    p.set = reinterpret_cast<void (*)(const char*, int)>(p.bundle->symbolNamed("zr_test_plugin_set"));
    p.reset = reinterpret_cast<void (*)()>(p.bundle->symbolNamed("zr_test_plugin_reset"));
    // Log and settings are static in the plug-in's library and may still hold what an earlier test
    // left, so each load starts by clearing them.
    if (p.reset)
        p.reset();
    return p;
}

bool contains(const std::vector<std::string>& log, const std::string& entry)
{
    return std::find(log.begin(), log.end(), entry) != log.end();
}

// Runs the main loop until the condition holds or a generous limit passes.
bool runUntil(const std::function<bool()>& done, double limitSeconds = 20)
{
    const pf::Date limit = pf::dateWithTimeIntervalSinceNow(limitSeconds);
    // The condition is tested before the deadline, so one that already holds returns true without
    // turning the loop. Each pass lets the loop wait about 10 ms at most, which bounds the delay
    // before the next test.
    while (!done()) {
        if (pf::Date::now() >= limit)
            return false;
        pf::RunLoop::mainRunLoop().runMode_beforeDate(pf::kDefaultRunLoopMode, pf::dateWithTimeIntervalSinceNow(0.01));
    }
    return true;
}

// Stands in for the browse window and notes the commands that reach it. It keeps only whether a
// sender was given, not the pointer, so an entry stays valid after the sender is gone.
class RecordingHost : public ZRPluginHost {
public:
    std::vector<std::pair<bool, int>> commands; // (sender given, tag)
    void doPluginToolButton_tag(pf::Object* sender, int tag) override { commands.emplace_back(sender != nullptr, tag); }
};

TEST(ZRPluginContract, SilentPluginAnswersNoOptionalOperationWhileTheRecorderAnswers)
{
    auto silent = load("ZRTestSilent");
    auto recording = load("ZRTestRecording");
    ASSERT_TRUE(silent.cls && recording.cls);
    EXPECT_EQ(silent.cls->getPluginInfo().pluginType, 10);
    // The silent class defines neither question, so these are the defaults: thumbnails count as
    // usable and no internet is needed.
    EXPECT_TRUE(silent.cls->pluginCheckUsableThumbnailsAvailable({}));
    EXPECT_FALSE(silent.cls->checkPluginNeedsInternet());

    ZRPluginRef s = silent.cls->createPlugin();
    ZRPluginRef r = recording.cls->createPlugin();
    ASSERT_TRUE(s && r);
    pf::MenuItem item;
    item.setTag(9000);
    RecordingHost host;
    // The base makes no view of its own but still remembers the host, as the next check shows.
    EXPECT_EQ(s->initPluginWithFrame_andPath_parentObj(pf::Rect(0, 0, 100, 100), std::nullopt, &host), nullptr);
    EXPECT_EQ(s->browsWindowControler(), &host);

    // One optional operation and a probe that tells whether it was answered. The probes go through
    // the base reference, so the same row serves both plug-ins; they capture locals by reference
    // and must not outlive this test.
    struct Row {
        const char* operation;
        std::function<bool(ZRPlugin&)> answers;
    };
    const pf::Rect area(0, 0, 400, 40);
    const std::vector<Row> rows = {
        {"getPluginMenu", [](ZRPlugin& p) { return p.getPluginMenu().has_value(); }},
        {"initPluginToolWithFrame_parentObj",
         [&](ZRPlugin& p) { return p.initPluginToolWithFrame_parentObj(area, &host).has_value(); }},
        {"pluginWillFinish", [](ZRPlugin& p) { return p.pluginWillFinish().has_value(); }},
        {"validatePluginMenuItem", [&](ZRPlugin& p) { return p.validatePluginMenuItem(item).has_value(); }},
        {"pluginStatusBarStrings", [](ZRPlugin& p) { return p.pluginStatusBarStrings().has_value(); }},
    };
    for (const auto& row : rows) {
        EXPECT_FALSE(row.answers(*s)) << "silent answers " << row.operation;
        EXPECT_TRUE(row.answers(*r)) << "recorder does not answer " << row.operation;
    }
    // Answering nil is not the same as not answering.
    auto tool = r->initPluginToolWithFrame_parentObj(area, &host);
    // load cleared the settings, so "toolView" is 0 and the recorder returns an optional that
    // holds a null view: has_value is true and the pointer inside is null.
    ASSERT_TRUE(tool.has_value());
    EXPECT_EQ(*tool, nullptr);
    EXPECT_EQ(r->validatePluginMenuItem(item), std::optional<bool>(true));
    item.setTag(9001);
    EXPECT_EQ(r->validatePluginMenuItem(item), std::optional<bool>(false));
    // Questions only the recorder is asked about, never the silent one.
    for (const char* op : {"canSelectAnotherThumbnail", "pluginWillFileDelete", "getSavePath", "editView"}) {
        // Each name picks one call on the silent plug-in. The last branch takes whatever is left,
        // so a name added to the list needs a branch of its own or it would test editView again.
        bool answered = std::string(op) == "canSelectAnotherThumbnail" ? s->canSelectAnotherThumbnail().has_value()
                        : std::string(op) == "pluginWillFileDelete"    ? s->pluginWillFileDelete({"/x"}).has_value()
                        : std::string(op) == "getSavePath"             ? s->getSavePath().has_value()
                                                                       : s->editView().has_value();
        EXPECT_FALSE(answered) << op;
    }
    EXPECT_FALSE(s->answersChangeBrowsMode());
}

TEST(ZRPluginContract, BaseForwardsTheGoBackButtonAndSharedCommandsToTheHost)
{
    auto silent = load("ZRTestSilent");
    ASSERT_TRUE(silent.cls);
    ZRPluginRef p = silent.cls->createPlugin();
    RecordingHost host;
    p->initPluginWithFrame_andPath_parentObj(pf::Rect(0, 0, 10, 10), std::nullopt, &host);
    auto back = std::make_shared<pf::Button>();
    back->setTag(310);
    auto mark = pf::MenuItem::itemWithTitle("Mark");
    mark->setTag(701);
    // No item action or tool view is involved: the base reads the tag from the sender itself, once
    // from a button and once from a menu item.
    p->doPluginToolButton(back.get());
    p->doPluginToolButton(mark.get());
    // The first half of each pair is false because the base passes the command on with a null
    // sender, although it was given one.
    EXPECT_EQ(host.commands, (std::vector<std::pair<bool, int>>{{false, 310}, {false, 701}}));
    // A retired plug-in no longer reaches its host.
    p->retirePlugin();
    // The count stays at 2 because retirement dropped the host, so the third command has nowhere
    // to go.
    p->doPluginToolButton(back.get());
    EXPECT_EQ(host.commands.size(), 2u);
    EXPECT_EQ(p->browsWindowControler(), nullptr);
}

TEST(ZRPluginContract, ThumbnailViewServicesTakeSizeAndCaptionCommands)
{
    // The application object has to exist before views are created.
    pf::RunLoop::ensureApplication();
    auto silent = load("ZRTestSilent");
    ASSERT_TRUE(silent.cls);
    ZRPluginRef p = silent.cls->createPlugin();
    TevKV3ThumbnailView view(pf::Rect(0, 0, 800, 600));
    // Names start hidden and the key starts unset, so the three calls below must give on, off, on.
    view.setNeedDisplayName(false);

    // File names on and off, the state kept under the plug-in's key.
    const std::string key = "ZRPluginTestFileNames" + std::to_string(getpid());
    auto& defaults = pf::UserDefaults::standardUserDefaults();
    for (bool expected : {true, false, true}) {
        p->showHideFileNameInThumbView_withUserDefaultsKey(&view, key);
        EXPECT_EQ(view.getNeedDisplayName(), expected);
        EXPECT_EQ(defaults.boolForKey(key), expected);
    }
    // The standard defaults can outlast the process, so the key is taken out again.
    defaults.removeObjectForKey(key);

    struct Row {
        long tag;
        double side; // 0: not a size command
    };
    // The first four tags each set a square thumbnail size; 240 is there to show that another tag
    // changes nothing.
    const Row rows[] = {{231, 80}, {232, 160}, {233, 240}, {234, 640}, {240, 0}};
    for (const auto& r : rows) {
        auto sender = pf::MenuItem::itemWithTitle("size");
        sender->setTag(r.tag);
        const pf::Size before = view.getThumbSize();
        // Only 234 asks for hidden names, so the caption check below sees both values of the flag.
        p->changeThumbnailSize_withThumbnailView_displayName(sender.get(), &view, r.tag != 234);
        // For 240 the expected size is the one measured just before the call, which at that point
        // is still the 640 of the row above.
        EXPECT_EQ(view.getThumbSize(), r.side ? pf::Size(r.side, r.side) : before) << r.tag;
        if (r.side) {
            EXPECT_EQ(view.getNeedDisplayName(), r.tag != 234) << r.tag;
        }
        // Validation checks the size the view shows and disables what is not a size.
        for (const auto& other : rows) {
            pf::MenuItem item("size", "doPluginMenuSelect:");
            item.setTag(other.tag);
            EXPECT_EQ(p->validateThumbSizeMenuItem_withThumbnailView(item, &view), other.side != 0) << other.tag;
            if (other.side) {
                EXPECT_EQ(item.state() == pf::OnState, view.getThumbSize().width == other.side) << other.tag;
            }
        }
    }
    pf::MenuItem item("size", "doPluginMenuSelect:");
    item.setTag(231);
    // Tag 231 is a size command, so it is the missing view alone that disables the item here.
    EXPECT_FALSE(p->validateThumbSizeMenuItem_withThumbnailView(item, nullptr));
}

TEST(ZRPluginContract, RetirementCancelsDelayedCallsAndObservers)
{
    auto rec = load("ZRTestRecording");
    ASSERT_TRUE(rec.cls && rec.log && rec.set);
    // The plug-in reads both settings inside pluginViewDidAdd, so they are set before the first
    // object gets that call.
    rec.set("delayed", 1);
    rec.set("observe", 1);

    // Not retired: both reach the plug-in.
    ZRPluginRef live = rec.cls->createPlugin();
    live->pluginViewDidAdd();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("ZRTestPluginPing", nullptr);
    // The observer runs while the notification is being posted, so its entry can be checked at
    // once; the delayed call needs the run loop to turn.
    EXPECT_TRUE(contains(*rec.log, "ping"));
    EXPECT_TRUE(runUntil([&] { return contains(*rec.log, "delayedCall"); }));
    // The object is let go before the log is cleared, so an entry from its destructor is wiped as
    // well and the checks below see only what the second plug-in causes.
    live.reset();
    rec.log->clear();

    // Retired before the run loop turns: nothing arrives, though the object lives on.
    ZRPluginRef retired = rec.cls->createPlugin();
    retired->pluginViewDidAdd();
    // Retiring comes straight after the call that queued the timer and added the observer, with no
    // turn of the run loop between them.
    retired->retirePlugin();
    // A marker call queued after the plug-in's timer tells when its pass has gone by.
    bool marker = false;
    auto t = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0, nullptr, [&](pf::Timer&) { marker = true; }, false);
    ASSERT_TRUE(runUntil([&] { return marker; }));
    // The object still exists at this point, so a missing "ping" shows that retirement itself
    // removed the observer, not the destructor.
    pf::NotificationCenter::defaultCenter().postNotificationName_object("ZRTestPluginPing", nullptr);
    EXPECT_FALSE(contains(*rec.log, "delayedCall"));
    EXPECT_FALSE(contains(*rec.log, "ping"));
    // Nor after the object is gone.
    retired.reset();
    pf::NotificationCenter::defaultCenter().postNotificationName_object("ZRTestPluginPing", nullptr);
    EXPECT_FALSE(contains(*rec.log, "ping"));
    // This calls the function pointer held in the record: it clears the plug-in's log and
    // settings, and it does not release the bundle.
    rec.reset();
}

TEST(ZRPluginContract, RecordKeepsItsSixteenBytesInOrder)
{
    // Four different values, so that two fields exchanged by mistake would show up in the checks.
    const ZRPluginInfo info{41, 3, 2103, 1u};
    const ZRPluginInfoBytes b = ZRPluginInfoToBytes(info);
    std::int32_t fields[3];
    std::uint32_t option;
    // The three signed fields fill bytes 0 to 11 and the option bytes 12 to 15. Copying with
    // memcpy reads them without asking for any alignment of the byte array.
    std::memcpy(fields, b.data(), 12);
    std::memcpy(&option, b.data() + 12, 4);
    EXPECT_EQ(fields[0], 41);
    EXPECT_EQ(fields[1], 3);
    EXPECT_EQ(fields[2], 2103);
    EXPECT_EQ(option, 1u);
    EXPECT_EQ(ZRPluginInfoFromBytes(b), info);
}

// --- Tool view ---

pf::Array records(std::initializer_list<int> tags)
{
    // A negative number stands for a separator, any other becomes a button labelled "T" and its
    // tag: {130, -1} gives a button "T130" followed by a separator.
    pf::Array a;
    for (int t : tags)
        a.push_back(t < 0 ? ZRToolbarPlaceholderView::separatorRecord()
                          : ZRToolbarPlaceholderView::itemRecord(t, "T" + std::to_string(t)));
    return a;
}

// Separators read back as -1, so a list made by records({130, -1, 310}) comes out as the same
// numbers.
std::vector<int> tagsOf(const pf::Array& a)
{
    std::vector<int> t;
    for (const auto& r : a)
        t.push_back(ZRToolbarPlaceholderView::tagOfRecord(r));
    return t;
}

TEST(ZRToolbarPlaceholderViewTest, ListsSetUpAndLookups)
{
    pf::RunLoop::ensureApplication();
    auto tool = std::make_shared<ZRToolbarPlaceholderView>();
    tool->setAllToolbarItemInfo(records({130, 80, -1, 231, 232, 310}));
    tool->setDefaultToolbarItemInfo(records({130, -1, 310}));
    // Tag 232 is also in the full list, so its absence below can only come from this setting.
    tool->setAlwaysHiddenTags({232});
    tool->initToolbarView();

    struct Case {
        const char* name;
        std::optional<pf::Array> list;
        std::vector<int> shown;
    };
    // In the third case 999 is not in the full list and 232 is always hidden, so {999, 232, 80,
    // -1} shrinks to {80, -1}.
    const Case cases[] = {
        {"nil list: the default list", std::nullopt, {130, -1, 310}},
        {"given list in its order", records({310, 231, 130}), {310, 231, 130}},
        {"unknown and always-hidden tags skipped", records({999, 232, 80, -1}), {80, -1}},
    };
    for (const auto& c : cases) {
        // One view is set up again for each case, so a set-up also has to replace the items of the
        // one before. A width of 1000 leaves room for all of them, hence the empty overflow.
        tool->setupToolbar_infoArray_needLabel_buttonSize(pf::Rect(0, 0, 1000, 80), c.list, true, 32);
        EXPECT_EQ(tagsOf(tool->getCurrentToolbarItemInfo()), c.shown) << c.name;
        // Separators have no button to look up, so the -1 entries are skipped.
        for (int t : c.shown)
            if (t > 0) {
                EXPECT_TRUE(tool->hasItemWithTag(t)) << c.name << " " << t;
                EXPECT_NE(tool->buttonWithTag(t), nullptr) << c.name << " " << t;
            }
        EXPECT_FALSE(tool->hasItemWithTag(232)) << c.name;
        EXPECT_TRUE(tool->overflowTags().empty()) << c.name;
    }
    // The set-ups above changed the current list only; the full list keeps its contents and order,
    // hidden tag included.
    EXPECT_EQ(tagsOf(tool->getAllToolbarItemInfo()), (std::vector<int>{130, 80, -1, 231, 232, 310}));

    // Labels and the large size make the bar taller; it sits at the top of the area.
    tool->setupToolbar_infoArray_needLabel_buttonSize(pf::Rect(0, 0, 1000, 80), std::nullopt, false, 32);
    const double plain = tool->frame().size.height;
    tool->setupToolbar_infoArray_needLabel_buttonSize(pf::Rect(0, 0, 1000, 80), std::nullopt, true, 48);
    EXPECT_GT(tool->frame().size.height, plain);
    // The y axis points up, so origin plus height is the top edge, and it has to meet the area's
    // top at 80.
    EXPECT_DOUBLE_EQ(tool->frame().origin.y + tool->frame().size.height, 80);
}

TEST(ZRToolbarPlaceholderViewTest, ItemsThatDoNotFitGoIntoTheOverflowMenu)
{
    pf::RunLoop::ensureApplication();
    auto tool = std::make_shared<ZRToolbarPlaceholderView>();
    tool->setAllToolbarItemInfo(records({201, 202, 203, 204, 205, 206, 207, 208}));
    std::vector<long> chosen;
    // The sender is a menu item when chosen from the overflow menu and a button when clicked on
    // the bar, so the tag is read from whichever type it turns out to be.
    tool->setItemAction([&](pf::Object* sender) {
        if (auto* mi = dynamic_cast<pf::MenuItem*>(sender))
            chosen.push_back(mi->tag());
        else if (auto* v = dynamic_cast<pf::View*>(sender))
            chosen.push_back(v->tag());
    });
    // Eight buttons of 32 need at least 256 points, which cannot fit into 170, so some must
    // overflow whatever the spacing.
    tool->setupToolbar_infoArray_needLabel_buttonSize(pf::Rect(0, 0, 170, 60), std::nullopt, false, 32);
    const std::vector<int> over = tool->overflowTags();
    ASSERT_FALSE(over.empty());
    // Items are placed from the left, so the last one is the first to lose its place: 208 has no
    // button while 201 keeps one.
    EXPECT_EQ(over.back(), 208);
    EXPECT_NE(tool->buttonWithTag(201), nullptr);
    EXPECT_EQ(tool->buttonWithTag(208), nullptr);
    auto menu = tool->overflowMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<int> menuTags;
    for (const auto& mi : menu->itemArray())
        menuTags.push_back(int(mi->tag()));
    // The menu lists the same tags in the same order as overflowTags.
    EXPECT_EQ(menuTags, over);
    menu->itemArray().back()->performAction();
    tool->buttonWithTag(201)->performClick();
    // Both ways of choosing reach the one item action, in the order used: the last menu item, then
    // the first button.
    EXPECT_EQ(chosen, (std::vector<long>{208, 201}));

    // Widening brings every item back onto the bar.
    tool->setFrameSize(pf::Size(2000, tool->frame().size.height));
    EXPECT_TRUE(tool->overflowTags().empty());
    // With nothing left over there is no menu at all, rather than an empty one.
    EXPECT_EQ(tool->overflowMenu(), nullptr);
}

} // namespace
