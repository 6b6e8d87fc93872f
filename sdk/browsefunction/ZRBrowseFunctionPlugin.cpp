/*
 * Keeps two parallel lists, working paths and original paths, and shows the picture at one index
 * in a large view with a thumbnail strip below it. The lists come in through
 * setObjectPaths_originalPaths_sender, which may widen a single file to its whole folder;
 * setObjectPath_sender then picks the index, so the lists must be set first. A click in the strip
 * runs through stripSelectionChanged to showIndex, and the image view's change handler moves the
 * strip's highlight back, with followingStrip_ stopping the loop. On the way back to the
 * thumbnails, prepareChangeBrowsMode(2) notes a thumbnail that changeBrowsMode(1) scrolls to.
 */
#include "sdk/browsefunction/ZRBrowseFunctionPlugin.h"

#include "platform/FileManager.h"
#include "platform/MainQueue.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "platform/ui/View.h"
#include "sdk/browsefunction/ZRBrowseImageView.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/plugin/ZRPluginSender.h"
#include "sdk/plugin/ZRToolbarPlaceholderView.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSource.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

#include <algorithm>
#include <unordered_map>

// The files handed to the image view, as the strip's thumbnails.
class ZRBrowseStripDataSource : public TevKV3ThumbnailDataSource {
public:
    std::string className() const override { return "ZRBrowseStripDataSource"; }
    void setPaths(const std::vector<std::string>& paths) { paths_ = paths; }
    std::vector<TevKV3ThumbnailRef> loadThumbnails() override
    {
        // Empty paths are left out, so a thumbnail's position in the strip can differ from its
        // index in paths_. Code that needs the index looks the path up instead of counting
        // thumbnails.
        std::vector<TevKV3ThumbnailRef> out;
        for (const auto& p : paths_)
            if (!p.empty())
                out.push_back(TevKV3Thumbnail::thumbnailWithPath(p));
        return out;
    }
    bool isDataSourceForFiles() const override { return true; }

protected:
    // The strip shows the pictures in the order the image view walks them.
    void sortThumbnails(std::vector<TevKV3ThumbnailRef>& thumbs) const override
    {
        // Ranks are looked up by full path. emplace keeps the first entry for a repeated path: for
        // b, a, b the ranks are b = 0 and a = 1, and the last b changes nothing.
        std::unordered_map<std::string, std::size_t> rank;
        for (std::size_t i = 0; i < paths_.size(); ++i)
            rank.emplace(paths_[i], i);
        // A thumbnail whose path is not in the list gets the rank paths_.size(), one past the last
        // valid rank, and so sorts behind the listed ones.
        auto at = [&](const TevKV3ThumbnailRef& t) {
            auto it = rank.find(t->fullPath());
            return it == rank.end() ? paths_.size() : it->second;
        };
        // The sort is stable, so thumbnails of equal rank (repeated paths, unknown paths) keep the
        // order they came in.
        std::stable_sort(thumbs.begin(), thumbs.end(), [&](const auto& a, const auto& b) { return at(a) < at(b); });
    }

private:
    std::vector<std::string> paths_;
};

namespace {

// Height at the bottom of the frame kept for the strip; the picture view starts at this y.
constexpr double kStripHeight = 96;

// Without a localize object the identifier itself is returned, so a label is still shown.
std::string text(const std::string& id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

} // namespace

ZRPluginClass* ZRBrowseFunctionPluginClass()
{
    // The class object is built on the first call and lives until the program ends, so callers may
    // keep the pointer and compare it.
    static ZRPluginClassOf<ZRBrowseFunctionPlugin> cls("ZRBrowseFunctionPlugin");
    return &cls;
}

ZRBrowseFunctionPlugin::ZRBrowseFunctionPlugin() = default;

ZRBrowseFunctionPlugin::~ZRBrowseFunctionPlugin()
{
    // The picture view can outlive the function (a decode under way hands its result
    // back later): it must not call back into it.
    if (imageView_) {
        imageView_->setChangeHandler({});
        imageView_->setBackHandler({});
    }
    // Background work is stopped before the data source is taken away, as the strip may be held by
    // others and live on after this object.
    if (strip_) {
        strip_->stopBackgroundProcessing();
        strip_->setDataSource(nullptr);
    }
}

// Builds the view tree once: root_ holds the picture view and the scrolled strip. The handlers set
// here capture this, which is why the destructor clears those of the image view. No picture is
// loaded yet; that waits for setObjectPath_sender.
std::shared_ptr<pf::View> ZRBrowseFunctionPlugin::initPluginWithFrame_andPath_parentObj(
    const pf::Rect& frame, const std::optional<ZRPathArray>& paths, ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    root_ = std::make_shared<pf::View>(frame);
    root_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    const double w = frame.size.width, h = frame.size.height;
    // The picture takes what the strip leaves: a frame 600 high gives a picture view 504 high at y
    // 96. A frame lower than the strip gives height 0 instead of a negative one.
    imageView_ = std::make_shared<ZRBrowseImageView>(pf::Rect(0, kStripHeight, w, std::max(0.0, h - kStripHeight)));
    // Runs at the start of a load, when a decoded picture is taken over and when the zoom changes.
    // The tool bar and status bar are refreshed from the image view's present state, so the
    // handler needs no arguments.
    imageView_->setChangeHandler([this] {
        followShownPictureInStrip();
        if (auto* host = browsWindowControler()) {
            host->validatePluginToolbarItems();
            host->updateStatusBar();
        }
    });
    // The call names no target mode, so the handler makes sure that the image view is the current
    // mode before it asks the host to change.
    imageView_->setBackHandler([this] {
        if (auto* host = browsWindowControler(); host && mode_ == 2)
            host->doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
    });
    imageView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    root_->addSubview(imageView_);

    auto scroll = std::make_shared<pf::ScrollView>(pf::Rect(0, 0, w, kStripHeight));
    // The strip keeps its height and its place at the bottom while the margin above it stretches,
    // so extra height goes to the picture.
    scroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    strip_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(0, 0, w, kStripHeight));
    strip_->setWidthSpread(true);
    strip_->setThumbnailSize(pf::Size(60, 60));
    stripSource_ = std::make_shared<ZRBrowseStripDataSource>();
    strip_->setDataSource(stripSource_);
    scroll->setDocumentView(strip_);
    root_->addSubview(scroll);
    stripScroll_ = scroll;
    _browseThumbnailView = strip_;
    thumbParentScrollView = scroll;
    // Both notifications end in stripSelectionChanged. Should one click raise both, the second run
    // finds its index already current, and the image view returns without loading again.
    observeNotification("ClickedThumbnailNotification", strip_.get(), [this](const pf::Notification&) {
        stripSelectionChanged();
        // The keys go on walking the pictures after a click in the strip.
        if (auto* w = imageView_->window())
            w->makeFirstResponder(imageView_.get());
    });
    observeNotification("SelectThumbObjectNotification", strip_.get(),
                        [this](const pf::Notification&) { stripSelectionChanged(); });
    return root_;
}

std::optional<std::shared_ptr<pf::View>> ZRBrowseFunctionPlugin::initPluginToolWithFrame_parentObj(
    const pf::Rect& frame, ZRPluginHost*)
{
    // The browse window's own commands: panes, modes, refresh, rotation, deletion and
    // the functions it opens.
    static const std::pair<int, const char*> kBrowseItems[] = {
        {200, "IDGZ_STRIP_NAVIGATION"}, {80, "IDGZ_STRIP_PROPERTY"}, {91, "IDGZ_STRIP_SELECTION_BOXES"},
        {-1, nullptr}, {210, "IDGZ_STRIP_BROWSE"}, {211, "IDGZ_STRIP_VIEWER"}, {297, "IDGZ_STRIP_REFRESH"},
        {-1, nullptr}, {121, "IDGZ_STRIP_ROTATE_LEFT"}, {120, "IDGZ_STRIP_ROTATE_RIGHT"}, {63, "IDGZ_STRIP_DELETE"},
        {-1, nullptr}, {343, "IDGZ_STRIP_SLIDESHOW"}, {370, "IDGZ_STRIP_RAW_DEVELOP"}, {2214, "IDGZ_STRIP_MAP"},
        {840, "IDGZ_STRIP_EMAIL"}, {820, "IDGZ_STRIP_BATCH"},
    };
    // The same records serve as the complete set and as the default set. A negative tag becomes a
    // separator, and its null label is not passed on.
    pf::Array items;
    for (const auto& [tag, label] : kBrowseItems)
        items.push_back(tag < 0 ? ZRToolbarPlaceholderView::separatorRecord()
                                : ZRToolbarPlaceholderView::itemRecord(tag, label));
    tool_ = std::make_shared<ZRToolbarPlaceholderView>(frame);
    tool_->setAllToolbarItemInfo(items);
    tool_->setDefaultToolbarItemInfo(items);
    return std::shared_ptr<pf::View>(tool_);
}

// These buttons carry the same tags as the menu items of getEditPluginMenu, and both end in
// doPluginMenuSelect.
std::optional<std::shared_ptr<pf::View>> ZRBrowseFunctionPlugin::initPluginToolEditWithFrame_parentObj(
    const pf::Rect& frame, ZRPluginHost*)
{
    editTool_ = std::make_shared<ZRToolbarPlaceholderView>(frame);
    editTool_->setAllToolbarItemInfo({
        ZRToolbarPlaceholderView::itemRecord(ZRBrowseFunctionTagChangeMode, "IDGZ_BF_BROWSE_MODE"),
        ZRToolbarPlaceholderView::separatorRecord(),
        ZRToolbarPlaceholderView::itemRecord(ZRBrowseFunctionTagPrevious, "IDGZ_BF_PREVIOUS"),
        ZRToolbarPlaceholderView::itemRecord(ZRBrowseFunctionTagNext, "IDGZ_BF_NEXT"),
        ZRToolbarPlaceholderView::separatorRecord(),
        ZRToolbarPlaceholderView::itemRecord(ZRBrowseFunctionTagFit, "IDGZ_BF_FIT"),
        ZRToolbarPlaceholderView::itemRecord(ZRBrowseFunctionTagActualSize, "IDGZ_BF_ACTUAL_SIZE"),
    });
    editTool_->setItemAction([this](pf::Object* sender) { doPluginMenuSelect(sender); });
    return std::shared_ptr<pf::View>(editTool_);
}

std::optional<std::shared_ptr<pf::View>> ZRBrowseFunctionPlugin::getPluginToolView()
{
    // The optional holds a value even before the tool bar is built; the pointer inside is null
    // then, so a caller has to test both.
    return std::shared_ptr<pf::View>(tool_);
}

std::optional<std::shared_ptr<pf::View>> ZRBrowseFunctionPlugin::getPluginToolEditView()
{
    return std::shared_ptr<pf::View>(editTool_);
}

// The menu is built on the first call and the same one is handed out afterwards, so its titles
// keep the language of that moment. A new command needs an entry here, a case in
// doPluginMenuSelect and one in validatePluginMenuItem, whose default answers false.
std::optional<std::shared_ptr<pf::Menu>> ZRBrowseFunctionPlugin::getEditPluginMenu()
{
    if (!editMenu_) {
        editMenu_ = pf::Menu::menuWithTitle(text("IDGZ_BF_MENU_VIEW"));
        const std::pair<int, const char*> items[] = {{ZRBrowseFunctionTagFit, "IDGZ_BF_FIT"},
                                                     {ZRBrowseFunctionTagActualSize, "IDGZ_BF_ACTUAL_SIZE"},
                                                     {ZRBrowseFunctionTagPrevious, "IDGZ_BF_PREVIOUS"},
                                                     {ZRBrowseFunctionTagNext, "IDGZ_BF_NEXT"},
                                                     {ZRBrowseFunctionTagEdit, "IDGZ_BF_EDIT"}};
        for (const auto& [tag, id] : items) {
            auto item = pf::MenuItem::itemWithTitle(text(id));
            item->setTag(tag);
            setMenuItemHandler(*item, [this](pf::MenuItem& mi) { doPluginMenuSelect(&mi); });
            editMenu_->addItem(item);
        }
    }
    return editMenu_;
}

std::shared_ptr<TevKV3ThumbnailView> ZRBrowseFunctionPlugin::pluginThumbnailView()
{
    return strip_;
}

// Takes over the list to walk without changing the picture shown; setObjectPath_sender does that
// next. Several files are taken as they are. A single file either keeps the present list, widens
// to the folder's pictures, or stands alone when the browse thumbnails do not contain it.
void ZRBrowseFunctionPlugin::setObjectPaths_originalPaths_sender(const ZRPathArray& paths, const ZRPathArray& originals,
                                                                 pf::Object*)
{
    ZRPathArray shown = paths, shownOriginals = originals;
    // Both lists must have the same length, because one index serves both. Missing originals
    // become empty strings, and surplus ones are dropped.
    shownOriginals.resize(shown.size());
    bool folder = false;
    if (shown.size() == 1) {
        // The file is identified by its original path where there is one, since the working path
        // can change while the file stays the same.
        const std::string one = shownOriginals[0].empty() ? shown[0] : shownOriginals[0];
        auto known = [&](const ZRPathArray& list) { return std::find(list.begin(), list.end(), one) != list.end(); };
        // While the image view shows, a file of the list walked is shown in it; the
        // list stays (so does the folder just listed for the same file).
        if ((mode_ == 2 && (known(originals_) || known(paths_))) || (walksFolder_ && one == folderFor_)) {
            // The working path handed over (an edited copy, say) is the one shown.
            auto at = std::find(originals_.begin(), originals_.end(), one);
            // With originals a, b, c and b handed over with the working path b2, only the second
            // entry of paths_ changes. The image view's list then differs from paths_, which makes
            // setObjectPath_sender load the picture again. A file known by its working path alone
            // is not found in originals_ and leaves the list untouched.
            if (at != originals_.end() && !shown[0].empty() && paths_[std::size_t(at - originals_.begin())] != shown[0]) {
                paths_[std::size_t(at - originals_.begin())] = shown[0];
                if (stripSource_ && strip_) {
                    stripSource_->setPaths(paths_);
                    strip_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
                }
            }
            return;
        }
        // One picture chosen: the view walks the whole folder as the thumbnails show it.
        ZRPathArray all, allOriginals;
        // When folderPictures answers false the iterator is the end of the same vector, so the
        // test below covers both cases: no folder list, and a file that is not in it.
        auto at = folderPictures(all, allOriginals) ? std::find(allOriginals.begin(), allOriginals.end(), one)
                                                    : allOriginals.end();
        if (at != allOriginals.end()) {
            // The chosen file keeps the working path handed over (an edited copy, say).
            all[std::size_t(at - allOriginals.begin())] = shown[0];
            shown = std::move(all);
            shownOriginals = std::move(allOriginals);
            folder = true;
            // Remembered so that a second call for the same file keeps this list instead of
            // gathering the folder again; prepareChangeBrowsMode clears it.
            folderFor_ = one;
        }
    }
    // folderFor_ can keep an older file when no folder was listed; it counts for nothing while
    // walksFolder_ is false.
    walksFolder_ = folder;
    paths_ = shown;
    originals_ = shownOriginals;
    // The strip is rebuilt from the working paths, the same strings that stripSelectionChanged and
    // followShownPictureInStrip use for their lookups.
    if (stripSource_ && strip_) {
        stripSource_->setPaths(paths_);
        strip_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    }
}

// Appends to both lists in step, so entry i of one belongs to entry i of the other; the caller
// passes them in empty. The answer is false without a host, a thumbnail view or a data source for
// files, and when no picture passes the tests below.
bool ZRBrowseFunctionPlugin::folderPictures(ZRPathArray& paths, ZRPathArray& originals) const
{
    auto* host = browsWindowControler();
    auto view = host ? host->firstThumbnailView() : nullptr;
    if (!view || !view->dataSource() || !view->dataSource()->isDataSourceForFiles())
        return false;
    // Every section's shown thumbnails, in their order: filter and sort as shown.
    for (const auto& t : view->dataSource()->allThumbnailsIgnoreFilter(false)) {
        if (!t || t->fullPath().empty() || t->isDirectory())
            continue;
        // Besides images, movies and groups are walked too; thumbnails of other kinds are passed
        // over.
        if (t->kind() != kTevThumbKindImage && t->kind() != kTevThumbKindMovie && t->kind() != kTevThumbKindGroup)
            continue;
        // The cache path is the one decoded and shown, the full path the one that identifies the
        // file.
        paths.push_back(t->cacheFullPath());
        originals.push_back(t->fullPath());
    }
    return !paths.empty();
}

// Turns the first path into an index and shows it. Further paths are ignored, and an empty list
// means the first picture.
void ZRBrowseFunctionPlugin::setObjectPath_sender(const ZRPathArray& paths, pf::Object*)
{
    if (!imageView_)
        return;
    std::size_t index = 0;
    if (!paths.empty()) {
        // Working paths are searched before originals. With paths a, b2 and originals a, b, the
        // path b is missing from the first list but found in the second, giving index 1. A path in
        // neither list gives index 0.
        auto it = std::find(paths_.begin(), paths_.end(), paths.front());
        if (it == paths_.end()) {
            auto orig = std::find(originals_.begin(), originals_.end(), paths.front());
            index = orig == originals_.end() ? 0 : std::size_t(orig - originals_.begin());
        } else {
            index = std::size_t(it - paths_.begin());
        }
    }
    // Entering the image view reads the picture anew (it may have changed meanwhile).
    if (mode_ != 2 || imageView_->paths() != paths_)
        imageView_->setPaths_index(paths_, index);
    else if (index != imageView_->currentIndex())
        imageView_->showIndex(index);
    else
        followShownPictureInStrip();
}

void ZRBrowseFunctionPlugin::doReload(pf::Object*)
{
    // The strip is rebuilt before the picture is read again, because reload() runs the change
    // handler, and that looks for the shown picture's thumbnail in the strip.
    if (stripSource_ && strip_) {
        stripSource_->setPaths(paths_);
        strip_->reloadDataWithPrepareDataSource_skipEmptyItem_performSync(true, false, true);
    }
    if (imageView_ && !imageView_->paths().empty())
        imageView_->reload();
}

// An index past the end is ignored. When the image view still holds an older list it gets the new
// one together with the index; otherwise the index alone is enough, and asking for the current one
// does nothing.
void ZRBrowseFunctionPlugin::showIndex(std::size_t index)
{
    if (!imageView_ || index >= paths_.size())
        return;
    if (imageView_->paths() != paths_)
        imageView_->setPaths_index(paths_, index);
    else
        imageView_->showIndex(index);
}

// Leads from the strip to the picture. followingStrip_ is set while followShownPictureInStrip
// changes the selection itself, and such changes must not load a picture.
void ZRBrowseFunctionPlugin::stripSelectionChanged()
{
    if (!strip_ || followingStrip_)
        return;
    // A click that took the selection away leaves the thumbnail unselected; the picture then stays
    // as it is.
    auto hit = strip_->lastHitThumbnail();
    if (!hit || !hit->isSelected())
        return;
    // Looked up by path, as the strip leaves out empty entries and its positions may not match
    // paths_. For a repeated path the first entry wins.
    auto it = std::find(paths_.begin(), paths_.end(), hit->fullPath());
    if (it != paths_.end())
        showIndex(std::size_t(it - paths_.begin()));
}

void ZRBrowseFunctionPlugin::followShownPictureInStrip()
{
    if (!strip_ || !imageView_ || imageView_->paths().empty())
        return;
    auto t = strip_->thumbnailWithPath_ignoreFilter(imageView_->currentPath(), false);
    if (!t)
        return;
    // The flag spans the selection and the scrolling, so that a notification raised during either
    // one returns early from stripSelectionChanged.
    followingStrip_ = true;
    // The selection is set again unless this thumbnail is already the single one selected and the
    // last one hit. This runs on each change notice, zooming included, so the usual case is left
    // alone.
    if (!t->isSelected() || strip_->selectedThumbnailsSetIgnoreFilter(false).size() != 1 || strip_->lastHitThumbnail() != t)
        strip_->selectThumbnail_expandSelection_postNotification(t, false, false);
    strip_->scrollToThumbnail(t);
    followingStrip_ = false;
}

// Mode 2 gives the keys to the picture; mode 1 finishes the way back that
// prepareChangeBrowsMode(2) began. The remembered thumbnail is held weakly, so one released in
// between means no scrolling.
void ZRBrowseFunctionPlugin::changeBrowsMode(int mode)
{
    mode_ = mode;
    if (mode_ == 2 && imageView_)
        if (auto* w = imageView_->window())
            w->makeFirstResponder(imageView_.get());
    if (mode_ == 1)
        if (auto t = scrollBackTo_.lock()) {
            // Cleared at once, so a later change to mode 1 does not scroll to an old picture.
            scrollBackTo_.reset();
            // The thumbnails are in the window again: the picture comes into view.
            for (auto* host = browsWindowControler(); host;) {
                if (auto view = host->firstThumbnailView()) {
                    // The block runs later from the main queue. Weak references keep it from
                    // prolonging the life of the view or the thumbnail, and it does nothing if
                    // either is gone.
                    std::weak_ptr<TevKV3ThumbnailView> weak = view;
                    std::weak_ptr<TevKV3Thumbnail> thumb = t;
                    pf::mainQueue().async([weak, thumb] {
                        auto v = weak.lock();
                        auto th = thumb.lock();
                        if (v && th)
                            v->scrollToThumbnail(th);
                    });
                }
                break;
            }
        }
}

// Must run before changeBrowsMode(1), which uses the thumbnail noted here. Directions other than 2
// change nothing.
void ZRBrowseFunctionPlugin::prepareChangeBrowsMode(int direction)
{
    if (!imageView_)
        return;
    if (direction == 2) {
        imageView_->setZoom(ZRBrowseImageView::Zoom::Fit);
        // With this cleared, choosing the same file again lists the folder anew and so picks up a
        // changed filter or sort order.
        folderFor_.clear();
        // Back from walking the folder: the thumbnails show the picture last looked at.
        auto* host = browsWindowControler();
        auto view = host ? host->firstThumbnailView() : nullptr;
        if (walksFolder_ && view && view->dataSource()) {
            // The browse thumbnails are searched by original path, since paths_ may hold a cache
            // file or an edited copy. An index outside originals_ gives an empty path.
            const std::size_t i = imageView_->currentIndex();
            const std::string original = i < originals_.size() ? originals_[i] : std::string();
            for (const auto& t : view->dataSource()->allThumbnailsIgnoreFilter(false))
                if (t && t->fullPath() == original) {
                    // The old selection is cleared first, leaving the picture last looked at as
                    // the selected one. This time the selection is announced, unlike the silent
                    // one in the strip.
                    view->dataSource()->unselectAllInView(nullptr);
                    view->selectThumbnail_expandSelection_postNotification(t, false, true);
                    scrollBackTo_ = t;
                    break;
                }
        }
    }
}

void ZRBrowseFunctionPlugin::setMainSubviewsWidthToMainContainerWidth()
{
    if (!root_ || !root_->superview())
        return;
    root_->setFrame(root_->superview()->bounds());
}

void ZRBrowseFunctionPlugin::backFromOtherPlugin()
{
    // The mode may have changed while another function was in front, so it is read from the host;
    // without a host the last known mode stays.
    mode_ = _browsWindowControler ? _browsWindowControler->getBrowsMode() : mode_;
}

std::optional<bool> ZRBrowseFunctionPlugin::changeToEditMode(pf::Object*)
{
    return false; // editing belongs to RAW development
}

std::optional<std::shared_ptr<pf::View>> ZRBrowseFunctionPlugin::editView()
{
    return std::shared_ptr<pf::View>(imageView_);
}

std::optional<std::string> ZRBrowseFunctionPlugin::imagePath()
{
    if (!imageView_ || imageView_->paths().empty())
        return std::nullopt;
    return imageView_->currentPath();
}

std::optional<std::string> ZRBrowseFunctionPlugin::imageOriginalPath()
{
    if (!imageView_ || imageView_->paths().empty())
        return std::nullopt;
    const std::size_t i = imageView_->currentIndex();
    // An entry without an original path falls back to the path shown, so the caller still gets a
    // name.
    return i < originals_.size() && !originals_[i].empty() ? originals_[i] : imageView_->currentPath();
}

std::optional<std::shared_ptr<TevKV3Thumbnail>> ZRBrowseFunctionPlugin::currentThumbnail()
{
    // The optional holds a null pointer here, which differs from nullopt: the question is
    // answered, with no thumbnail.
    if (!strip_ || !imageView_)
        return std::shared_ptr<TevKV3Thumbnail>();
    return strip_->thumbnailWithPath_ignoreFilter(imageView_->currentPath(), true);
}

// Gives the name, the position and then either the picture's size and scale or the error. While a
// picture is loading there is neither image nor error, and the first two stand alone.
std::optional<std::vector<std::string>> ZRBrowseFunctionPlugin::pluginStatusBarStrings()
{
    if (mode_ != 2 || !imageView_ || imageView_->paths().empty())
        return std::nullopt; // the host's own descriptions
    std::vector<std::string> out;
    out.push_back(pf::FileManager::lastPathComponent(imageOriginalPath().value_or("")));
    // The index counts from 0 and the display from 1: index 2 of 12 pictures reads "3 / 12".
    out.push_back(std::to_string(imageView_->currentIndex() + 1) + " / " + std::to_string(imageView_->paths().size()));
    if (imageView_->image()) {
        const pf::Size s = imageView_->pixelSize();
        out.push_back(std::to_string(int(s.width)) + " x " + std::to_string(int(s.height)));
        // Adding 0.5 before the cut to int rounds to the nearest percent: a scale of 0.667 gives
        // 67.2 and shows 67 %.
        out.push_back(std::to_string(int(imageView_->drawScale() * 100 + 0.5)) + " %");
        if (imageView_->isDamaged())
            out.push_back(text("IDGZ_THUMB_DAMAGED"));
    } else if (!imageView_->errorMessage().empty()) {
        out.push_back(imageView_->errorMessage());
    }
    return out;
}

// The result enables or disables the item, and the state marks the current zoom. Neither zoom item
// is marked at a freely chosen scale, and both stay disabled until a picture is decoded.
std::optional<bool> ZRBrowseFunctionPlugin::validatePluginMenuItem(pf::MenuItem& item)
{
    if (!imageView_)
        return false;
    switch (item.tag()) {
    case ZRBrowseFunctionTagFit:
        item.setState(imageView_->zoom() == ZRBrowseImageView::Zoom::Fit ? 1 : 0);
        return imageView_->image() != nullptr;
    case ZRBrowseFunctionTagActualSize:
        item.setState(imageView_->zoom() == ZRBrowseImageView::Zoom::ActualSize ? 1 : 0);
        return imageView_->image() != nullptr;
    case ZRBrowseFunctionTagPrevious:
        return imageView_->canShowPrevious();
    case ZRBrowseFunctionTagNext:
        return imageView_->canShowNext();
    case ZRBrowseFunctionTagChangeMode:
        return mode_ == 2;
    default:
        return false; // editing and anything else
    }
}

// Does the work for buttons and menu items alike, told apart by the sender's tag. Unknown tags,
// the edit command among them, fall through to the default and do nothing beyond the change of
// focus.
void ZRBrowseFunctionPlugin::doPluginMenuSelect(pf::Object* sender)
{
    if (!imageView_)
        return;
    // After a tool-bar button or a menu item the keys walk the pictures again.
    if (auto* w = imageView_->window(); w && mode_ == 2)
        w->makeFirstResponder(imageView_.get());
    switch (ZRPluginSenderTag(sender)) {
    case ZRBrowseFunctionTagFit:
        imageView_->setZoom(ZRBrowseImageView::Zoom::Fit);
        break;
    case ZRBrowseFunctionTagActualSize:
        imageView_->setZoom(ZRBrowseImageView::Zoom::ActualSize);
        break;
    case ZRBrowseFunctionTagPrevious:
        imageView_->showPrevious();
        break;
    case ZRBrowseFunctionTagNext:
        imageView_->showNext();
        break;
    case ZRBrowseFunctionTagChangeMode:
        // No path is passed along; the picture to return to is found through
        // prepareChangeBrowsMode.
        if (_browsWindowControler)
            _browsWindowControler->doBrowsChangeModeWithSelectedPath_originalPath(nullptr, nullptr);
        break;
    default:
        break;
    }
}
