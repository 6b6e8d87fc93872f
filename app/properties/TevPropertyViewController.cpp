/*
 * Chooses, builds and arranges the panes that describe the current thumbnail. setThumbnail leads
 * to refresh(), which drops the old panes, picks a composition by the thumbnail's type and adds
 * the new panes' views to the panel. Panes report back by notification: a header change runs the
 * accordion, and a map request fetches the shared map and hands it to the pane that asked. The
 * layout manager fit_ is told which pane is open, so its setting has to follow each rebuild and
 * each header change before layoutPanes() runs.
 */
#include "app/properties/TevPropertyViewController.h"

#include "app/properties/TevFilePropViewController.h"
#include "app/properties/TevGroupMoviePropViewController.h"
#include "app/properties/TevIndividualAlbumPropViewController.h"
#include "app/properties/TevMapPropViewController.h"
#include "app/properties/TevPeoplePropViewController.h"
#include "app/properties/TevShootingPropViewController.h"
#include "app/properties/TevThumbPropViewController.h"
#include "frameworks/map/TevMapViewController.h"
#include "sdk/catalogue/ITevDB4AlbumDBMgr.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevLayoutManagerFitToRemain.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

namespace {
// Set while the panel itself collapses panes, so their notices are not taken as the user's.
bool gCollapsingPanes = false;
constexpr unsigned kPanelColorID = 0x10000077;
} // namespace

// The pane itself is the sender of the notice. The panel compares that sender with its own panes
// and ignores notices from others.
void TevPropSubViewController::postHeaderStateChanged(bool expanded) {
    pf::Dictionary info;
    info[kTevPropertyViewControllerPropHeaderState] = pf::Value(expanded);
    pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(kTevPropertyViewControllerPropHeaderStateChanged,
                                                                                 this, info);
}

TevPropertyViewController::TevPropertyViewController(pf::UserDefaults& defaults) : defaults_(defaults) {
    auto& nc = pf::NotificationCenter::defaultCenter();
    // The observers name no sender, so notices from panes of other panels arrive too. The two pane
    // handlers sort them out with isOwnPane.
    nc.addObserver_selector_name_object(this, [this](const pf::Notification& n) { handleSkinChanged(n); }, kZRSkinChangeSkin, nullptr);
    nc.addObserver_selector_name_object(
        this, [this](const pf::Notification& n) { sectionHeaderStateOfSubviewsChanged(n); },
        kTevPropertyViewControllerPropHeaderStateChanged, nullptr);
    nc.addObserver_selector_name_object(this, [this](const pf::Notification& n) { requestLoadMapViewController(n); },
                                        kTevPropViewContorllerRequestLoadMap, nullptr);
}

TevPropertyViewController::~TevPropertyViewController() {
    // The registered lambdas hold a bare this and must not be called once the panel is gone.
    pf::NotificationCenter::defaultCenter().removeObserver(this);
    // The map controller is shared and can live on after the panel, so its view is taken out of
    // the panel's view tree here.
    if (mapViewController_) mapViewController_->view()->removeFromSuperview();
}

void TevPropertyViewController::PropertyView() {
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, 300, 600));
    view_->setFlipped(true);
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    initLayoutManager();
    view_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(kPanelColorID));
    view_->setMiniWidth(280);
    view_->setTag(1);
}

const std::shared_ptr<TevKV3View>& TevPropertyViewController::view() {
    if (!view_) PropertyView();
    return view_;
}

void TevPropertyViewController::initLayoutManager() {
    // Kept as a member, unlike the two managers below, because refresh() and the accordion keep
    // changing which view it affects.
    fit_ = std::make_shared<TevLayoutManagerFitToRemain>(true);
    fit_->setMargin(pf::Size{0, 4});
    fit_->setViewSpacing(pf::Size{0, 4});
    view_->addLayoutManager(fit_);
    auto stack = std::make_shared<TevKV3LayoutManager>(1);
    stack->setViewSpacing(pf::Size{0, 4});
    stack->setMargin(pf::Size{0, 4});
    // The panel fills its place in the window whatever its panes need.
    stack->setResizesContainer(false);
    view_->addLayoutManager(stack);
    auto widths = std::make_shared<TevKV3LayoutManager>(3);
    widths->setMargin(pf::Size{4, 0});
    view_->addLayoutManager(widths);
}

void TevPropertyViewController::setThumbnail(std::shared_ptr<pf::Object> t) {
    // The comparison is by pointer. Setting null again still refreshes, while the same object
    // again is ignored.
    if (t == thumbnail_) {
        if (!t) refresh();
        return;
    }
    thumbnail_ = std::move(t);
    refresh();
}

void TevPropertyViewController::setVisibleRectUserDefaultsKey(const std::string& key) {
    // Remembered as well as passed on: the shooting pane is made anew at each file refresh and
    // gets the key from here.
    visibleRectKey_ = key;
    if (auto shooting = paneOfClass<TevShootingPropViewController>()) shooting->setVisibleRectUserDefaultsKey(key);
}

void TevPropertyViewController::setSubViewControllers(std::vector<std::shared_ptr<TevPropSubViewController>> panes) {
    panes_ = std::move(panes);
}

std::shared_ptr<TevPropSubViewController> TevPropertyViewController::makeThumbPane(const std::shared_ptr<TevKV3Thumbnail>& t) {
    auto pane = std::make_shared<TevThumbPropViewController>(*this);
    pane->setThumbnail(t);
    return pane;
}

std::shared_ptr<TevPropSubViewController> TevPropertyViewController::makeMapPane(const std::shared_ptr<TevKV3Thumbnail>& t) {
    if (!defaults_.boolForKey(kTevUDDisplayMapInProperty)) return nullptr;
    auto pane = std::make_shared<TevMapPropViewController>(defaults_);
    pane->setThumbnail(t);
    // This may still be null. The pane then gets the map later, when its request reaches
    // requestLoadMapViewController.
    pane->setMapViewController(mapViewController_);
    return pane;
}

void TevPropertyViewController::refresh() {
    view();
    // The thumbnail stays stored but no pane is built, so refresh() has to be called again once
    // the view is in a window.
    if (!view_->window()) return;
    ++refreshCount_;
    // The old panes are told while their views are still in the panel and they are still in the
    // list; both go away in the next two steps.
    for (const auto& p : panes_) p->willRefresh();
    view_->removeAllSubviews();
    panes_.clear();

    // An object of another type turns into null here and ends in the file composition, just as no
    // thumbnail does.
    auto t = std::dynamic_pointer_cast<TevKV3Thumbnail>(thumbnail_);
    ITevDB4AlbumDBRecord* album = nullptr;
    // The album test comes first and so wins over the format and the kind. The record only proves
    // that there is an album, and its reference is given back at once.
    if (t && t->albumDBRecord(&album) && album) {
        album->Release();
        refreshWithAlbumThumbnail(t);
    } else if (t && t->format() == kTevThumbFormatIndividual) {
        refreshWithIndividualThumbnail(t);
    } else if (t && t->kind() == kTevThumbKindGroup) {
        refreshWithGroupThumbnail(t);
    } else {
        refreshWithFileThumbnail(t);
    }
    for (const auto& p : panes_) view_->addSubview(p->view());

    // New panes restore their open state quietly, without a notice, so the panel has to ask each
    // one. The array is cleared first because it still names a view of the old panes. If two panes
    // are open, the later one in the list is named last.
    fit_->setOnlyAffectViewArray({});
    for (const auto& p : panes_)
        if (p->expanded()) fit_->setOnlyAffectViewArray({p->view().get()});
    layoutPanes();
}

std::shared_ptr<TevPropSubViewController> TevPropertyViewController::makePeoplePane(const std::shared_ptr<TevKV3Thumbnail>& t) {
    // Callers have to test for null: a pane that is switched off is left out of the list
    // altogether.
    if (!visibleIndividualProperty_) return nullptr;
    auto pane = std::make_shared<TevPeoplePropViewController>(defaults_);
    pane->setThumbnail(t);
    return pane;
}

void TevPropertyViewController::refreshWithAlbumThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    std::vector<std::shared_ptr<TevPropSubViewController>> panes{makeThumbPane(t)};
    if (auto people = makePeoplePane(t)) panes.push_back(people);
    if (auto map = makeMapPane(t)) panes.push_back(map);
    setSubViewControllers(std::move(panes));
}

void TevPropertyViewController::refreshWithIndividualThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    auto albums = std::make_shared<TevIndividualAlbumPropViewController>(defaults_);
    albums->setThumbnail(t);
    setSubViewControllers({makeThumbPane(t), albums});
}

void TevPropertyViewController::refreshWithGroupThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    std::vector<std::shared_ptr<TevPropSubViewController>> panes{makeThumbPane(t)};
    // Without this pane a group shows its thumbnail pane alone.
    if (TevGroupMoviePropViewController::isShownForGroup(t)) {
        auto movies = std::make_shared<TevGroupMoviePropViewController>(host_);
        movies->setThumbnail(t);
        panes.push_back(movies);
    }
    setSubViewControllers(std::move(panes));
}

void TevPropertyViewController::refreshWithFileThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) {
    std::vector<std::shared_ptr<TevPropSubViewController>> panes{makeThumbPane(t)};
    auto file = std::make_shared<TevFilePropViewController>();
    file->setThumbnail(t);
    panes.push_back(file);
    // The shooting pane is also made for no thumbnail and for a folder, where its fields keep
    // their placeholder. Other kinds that are not images go without it.
    if (!t || t->kind() == kTevThumbKindImage || t->isDirectory()) {
        auto shooting = std::make_shared<TevShootingPropViewController>(defaults_);
        // The key goes in before the thumbnail, because setThumbnail builds the pane's view and
        // its detail area takes the key at that point.
        shooting->setVisibleRectUserDefaultsKey(visibleRectKey_);
        shooting->setThumbnail(t);
        panes.push_back(shooting);
    }
    if (auto people = makePeoplePane(t)) panes.push_back(people);
    if (auto map = makeMapPane(t)) panes.push_back(map);
    setSubViewControllers(std::move(panes));
}

void TevPropertyViewController::layoutPanes() {
    if (view_) view_->layoutSubviewsWithLayoutManager();
}

// Only addresses are compared, so a sender of any type, or null, can be passed in. Callers cast
// the sender after this test.
bool TevPropertyViewController::isOwnPane(const pf::Object* o) const {
    for (const auto& p : panes_)
        if (p.get() == o) return true;
    return false;
}

void TevPropertyViewController::sectionHeaderStateOfSubviewsChanged(const pf::Notification& n) {
    if (!isOwnPane(n.object()) || gCollapsingPanes) return;
    auto* pane = dynamic_cast<TevPropSubViewController*>(n.object());
    auto it = n.userInfo().find(kTevPropertyViewControllerPropHeaderState);
    // A notice without the state entry counts as a closing.
    const bool opened = it != n.userInfo().end() && it->second.boolValue();
    pf::View* paneView = pane->view().get();
    if (opened) {
        // Example with panes A open and B just opened: fit_ is set to B, A is collapsed, A's own
        // notice is turned away at the top, and a single layout at the end serves both changes.
        // Without the flag A's notice would run this handler again in the middle of the loop.
        fit_->setOnlyAffectViewArray({paneView});
        gCollapsingPanes = true;
        for (const auto& p : panes_)
            if (p.get() != pane && p->expanded()) p->setExpanded(false);
        gCollapsingPanes = false;
    } else {
        // The setting is cleared only if the closed pane is the one it names; otherwise another
        // open pane would lose the remaining height.
        const auto& list = fit_->onlyAffectViewArray();
        if (std::find(list.begin(), list.end(), paneView) != list.end()) fit_->setOnlyAffectViewArray({});
    }
    layoutPanes();
}

void TevPropertyViewController::requestLoadMapViewController(const pf::Notification& n) {
    if (!isOwnPane(n.object())) return;
    auto* pane = dynamic_cast<TevMapPropViewController*>(n.object());
    if (!pane) return;
    // The map is fetched at the first request and kept. If none is to be had, nothing is stored
    // and the next request tries again.
    if (!mapViewController_) {
        mapViewController_ = TevMapViewController::sharedController();
        if (!mapViewController_) return;
        // The lock gives null when no shared_ptr owns the panel, and then the delegate stays
        // unset.
        if (auto self = std::dynamic_pointer_cast<TevMapViewControllerDelegate>(weak_from_this().lock()))
            mapViewController_->setDelegate(self);
    }
    // The pane gets the map before loading is started, so it already holds it when mapDidLoad
    // comes.
    pane->setMapViewController(mapViewController_);
    mapViewController_->loadPropertyMap(nullptr);
}

void TevPropertyViewController::mapViewControllerInitialized(TevMapViewController*) {
    // A pane may take the map elsewhere; work on a copy of the list.
    const auto panes = panes_;
    for (const auto& p : panes) p->mapDidLoad();
}

void TevPropertyViewController::handleSkinChanged(const pf::Notification& n) {
    // The observer is registered in the constructor, so a skin change can come before the view is
    // built. PropertyView() then fetches the colour itself.
    if (!view_) return;
    view_->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(kPanelColorID));
    (void)n;
    view_->setNeedsDisplay();
}

void TevPropertyViewController::editComment(pf::Object* sender) {
    // Before the first refresh there is no thumbnail pane, and the call does nothing.
    if (auto pane = paneOfClass<TevThumbPropViewController>()) pane->editComment(sender);
}

bool TevPropertyViewController::canEditComment() const {
    auto pane = paneOfClass<TevThumbPropViewController>();
    return pane && pane->commentEditable();
}

// Answered from the stored state and not from a pane, so it also holds while no people pane is
// shown.
bool TevPropertyViewController::isPeopleHeaderExpanded() const { return defaults_.boolForKey(kTevUDPropPeopleState); }

void TevPropertyViewController::setEnabledOfAddIndividualButton(bool on) {
    defaults_.setBool_forKey(on, kTevUDEnabledOfAddPeopleButtonInProp);
}
