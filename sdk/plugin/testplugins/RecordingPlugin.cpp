// A function that records every call the host makes, for the tests of the
// plug-in contract. Built several times with another type or name. The test
// reads and steers it through the exported functions at the end.
#include "sdk/plugin/ZRPlugin.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewDelegate.h"

#include "platform/FileManager.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/View.h"

#include <map>
#include <string>
#include <vector>

#ifndef ZR_TEST_PLUGIN_NEEDS_INTERNET
#define ZR_TEST_PLUGIN_NEEDS_INTERNET 0
#endif

namespace {
// The list is a function-local static, so it is built on first use and outlives each plug-in
// object. That is why the destructor can still write to it and the test can read the entry
// afterwards.
std::vector<std::string>& log()
{
    static std::vector<std::string> entries;
    return entries;
}
std::map<std::string, int>& settings()
{
    static std::map<std::string, int> s;
    return s;
}
// The fallback applies only to a key that was not set. A stored 0 is a value of its own: after
// "usable" is set to 0, setting("usable", 1) gives 0.
int setting(const std::string& key, int fallback)
{
    auto it = settings().find(key);
    return it == settings().end() ? fallback : it->second;
}
int& liveCount()
{
    static int n = 0;
    return n;
}
void note(const std::string& entry)
{
    log().push_back(entry);
}
// Joins the last path components with commas and writes "-" for an empty path, so that its place
// in the list stays visible: {"/in/a.jpg", ""} gives "a.jpg,-".
std::string names(const ZRPathArray& paths)
{
    std::string s;
    for (const auto& p : paths) {
        if (!s.empty())
            s += ",";
        s += p.empty() ? std::string("-") : pf::FileManager::lastPathComponent(p);
    }
    return s;
}
} // namespace

class ZRTestRecordingPlugin : public ZRPlugin {
public:
    ZRTestRecordingPlugin() { ++liveCount(); }
    ~ZRTestRecordingPlugin() override
    {
        // Both the count and the log live outside the object, so the test can tell a destroyed
        // plug-in from one that is merely retired.
        --liveCount();
        note("dealloc");
    }
    std::string className() const override { return "ZRTestRecordingPlugin"; }

    static ZRPluginInfo getPluginInfo()
    {
        // The last eight bytes are garbage on purpose: the host fills its own.
        return {ZR_TEST_PLUGIN_TYPE, 3, 0x5A5A5A5A, 0xA5A5A5A5u};
    }
    static bool pluginCheckUsableThumbnailsAvailable(const ZRThumbnailViewArray& views)
    {
        // The prefix "class:" sets questions put to the class apart from calls on an instance,
        // which are logged without it.
        note("class:pluginCheckUsableThumbnailsAvailable:" + std::to_string(views.size()));
        return setting("usable", 1) != 0;
    }
#ifdef ZR_TEST_PLUGIN_PACKAGE
    static std::optional<pf::Value> pluginPropertyForKey(const std::string& key)
    {
        if (key == "zrPackageNameKey")
            return pf::Value(ZR_TEST_PLUGIN_PACKAGE);
        if (key == "zrPackageVersionKey")
            return pf::Value("1.0");
        return std::nullopt;
    }
#endif
    static bool checkPluginNeedsInternet()
    {
        note("class:checkPluginNeedsInternet");
        return ZR_TEST_PLUGIN_NEEDS_INTERNET != 0;
    }

    bool init() override
    {
        note("init");
        return setting("initFails", 0) == 0;
    }
    std::shared_ptr<pf::View> initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                    const std::optional<ZRPathArray>& paths,
                                                                    ZRPluginHost* parent) override
    {
        // The base goes first because it keeps the host; pluginThumbnailView later needs that host
        // and this class does not store it itself.
        ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
        // Without a parent the entry shows the trigger tag and option of a default record, so the
        // log line keeps its form.
        const ZRPluginInfo info = parent ? parent->currentPluginInfo() : ZRPluginInfo{};
        note("initPluginWithFrame:" + std::string(paths ? "paths" : "nil") + ":" + std::to_string(info.triggerTag) +
             ":" + std::to_string(info.option));
        view_ = std::make_shared<pf::View>(frame);
        return view_;
    }
    std::optional<std::shared_ptr<pf::Menu>> getPluginMenu() override
    {
        note("getPluginMenu");
        // The menu is built on the first call and handed out again later, so repeated calls return
        // the same object. Its one item has tag 9000, the only tag validatePluginMenuItem accepts.
        if (!menu_) {
            menu_ = pf::Menu::menuWithTitle(ZR_TEST_PLUGIN_NAME);
            auto item = pf::MenuItem::itemWithTitle("Recorded command");
            item->setTag(9000);
            menu_->addItem(item);
        }
        return menu_;
    }
    std::optional<std::shared_ptr<pf::View>> initPluginToolWithFrame_parentObj(const pf::Rect& frame,
                                                                               ZRPluginHost*) override
    {
        note("initPluginToolWithFrame");
        // The returned optional holds a value even here: a null view means "answered, but no tool
        // view", which differs from the empty optional of a plug-in that does not answer.
        if (!setting("toolView", 0))
            return std::shared_ptr<pf::View>(); // answers nil
        auto tool = std::make_shared<ZRToolbarPlaceholderView>(frame);
        // Only the full list is filled in; laying the items out is left to the caller's
        // setupToolbar.
        tool->setAllToolbarItemInfo({ZRToolbarPlaceholderView::itemRecord(310, "Back")});
        return std::shared_ptr<pf::View>(tool);
    }
    void pluginMenuDidInstall() override { note("pluginMenuDidInstall"); }
    void pluginViewDidAdd() override
    {
        ZRPlugin::pluginViewDidAdd();
        note("pluginViewDidAdd");
        // The settings are read at this moment, so the test has to set "delayed" and "observe"
        // before it calls pluginViewDidAdd.
        if (setting("delayed", 0))
            performAfterDelay(0.0, [] { note("delayedCall"); });
        if (setting("observe", 0))
            observeNotification("ZRTestPluginPing", nullptr, [](const pf::Notification&) { note("ping"); });
    }
    void setupThumbnailView() override { note("setupThumbnailView"); }
    // With "ownView": a thumbnail view of its own showing the browse listing; with
    // "selectOnLoad" as well, the first browse file is kept to be selected once it loads.
    std::shared_ptr<TevKV3ThumbnailView> pluginThumbnailView() override
    {
        if (!setting("ownView", 0) || !_browsWindowControler)
            return nullptr;
        // The view is created once. The delegate and the kept selection are put in place before
        // reloadData, so a reload reported during that call already finds both.
        if (!_browseThumbnailView) {
            _browseThumbnailView = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, 400, 200));
            _browseThumbnailView->setDelegate(&reloads_);
            reloads_.plugin = this;
            if (auto first = _browsWindowControler->firstThumbnailView()) {
                // The count is checked first because index 0 exists only in a listing that is not
                // empty.
                if (setting("selectOnLoad", 0) && first->numberOfThumbnails() > 0)
                    setSelThumbPathArray({first->thumbnailAtIndex(0)->fullPath()});
                _browseThumbnailView->setDataSource(first->dataSource());
                _browseThumbnailView->reloadData();
            }
        }
        return _browseThumbnailView;
    }
    void addObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override
    {
        // With paths {"/in/a.jpg"}, originals {"/in/b.jpg"} and no sender the entry reads
        // "addObjectPaths:a.jpg:b.jpg:nil". The three methods below follow the same pattern, those
        // without originals leaving that part out.
        note("addObjectPaths:" + names(paths) + ":" + names(originals) + (sender ? ":sender" : ":nil"));
    }
    void addObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override
    {
        note("addObjectPath:" + names(paths) + (sender ? ":sender" : ":nil"));
    }
    void setObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                             pf::Object* sender) override
    {
        note("setObjectPaths:" + names(paths) + ":" + names(originals) + (sender ? ":sender" : ":nil"));
    }
    void setObjectPath_sender(const ZRPathArray& paths, pf::Object* sender) override
    {
        note("setObjectPath:" + names(paths) + (sender ? ":sender" : ":nil"));
    }
    void doPluginMenuSelect(pf::Object*) override { note("doPluginMenuSelect"); }
    std::optional<bool> validatePluginMenuItem(pf::MenuItem& item) override
    {
        note("validatePluginMenuItem:" + std::to_string(item.tag()));
        // Another tag yields false, which is still an answer and not an empty optional.
        return item.tag() == 9000;
    }
    std::optional<std::vector<std::string>> pluginStatusBarStrings() override
    {
        return std::vector<std::string>{ZR_TEST_PLUGIN_NAME};
    }
    std::optional<bool> pluginWillFinish() override
    {
        note("pluginWillFinish");
        // Agrees to finish unless the test sets "willFinish" to 0.
        return setting("willFinish", 1) != 0;
    }
    void removeThumbnailView() override { note("removeThumbnailView"); }

private:
    // The own view's reloads reach the base, which selects what was kept.
    struct Reloads : TevKV3ThumbnailViewDelegate {
        // Stays null until pluginThumbnailView builds the view; reloads before that are ignored.
        ZRPlugin* plugin = nullptr;
        void thumbnailViewReloaded(TevKV3ThumbnailView* v) override
        {
            // The qualified name calls the base's version directly, without virtual dispatch.
            if (plugin)
                plugin->ZRPlugin::thumbnailViewReloaded(v);
        }
    } reloads_;
    std::shared_ptr<pf::View> view_;
    std::shared_ptr<pf::Menu> menu_;
};

ZR_PLUGIN_PRINCIPAL_CLASS(ZRTestRecordingPlugin)

extern "C" __attribute__((visibility("default"))) std::vector<std::string>* zr_test_plugin_log()
{
    // Hands out the live list and not a copy: entries added later show through the same pointer,
    // and zr_test_plugin_reset empties the list in place, so the pointer stays valid.
    return &log();
}
extern "C" __attribute__((visibility("default"))) void zr_test_plugin_set(const char* key, int value)
{
    settings()[key] = value;
}
extern "C" __attribute__((visibility("default"))) void zr_test_plugin_reset()
{
    // Clearing the settings brings every fallback back into force. The count of live objects is
    // left alone, since objects may still exist.
    settings().clear();
    log().clear();
}
extern "C" __attribute__((visibility("default"))) int zr_test_plugin_live_count()
{
    return liveCount();
}
extern "C" __attribute__((visibility("default"))) const char* zr_test_plugin_name()
{
    return ZR_TEST_PLUGIN_NAME;
}
