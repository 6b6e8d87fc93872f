/*
 * Runs the people pages of the browse window: the persons, the files of one person, the unnamed
 * face groups to be given names, and the groups that resemble one person. Which page is up is not
 * stored but derived from the class of the data source on show, so pushing or popping a source
 * changes the page, and the window's hook then sets sizes, tile, strip and menus to match. Names
 * typed under groups become temporary persons at once; they are made permanent on commit and
 * deleted on cancel. The menus, the chooser and the notices all end in the same few registration
 * methods.
 */
#include "app/properties/people/TevBrowseExtensionPeoples.h"

#include "app/browse/ZRBrowsCommand.h"
#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "sdk/batch/TevImportFaceOperation.h"
#include "sdk/batch/TevSearchSimilarFeaturePointGroupOperation.h"
#include "sdk/catalogue/ITevDB4FileDBMgr.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/catalogue/TevDatabase.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceFaceFeaturePointGroup.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceIndividual.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/thumbnails/TevKV3ThumbnailViewOption.h"
#include "sdk/ui/TevIndividualNameWindowController.h"
#include "sdk/ui/TevNavigationBarView.h"
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"

#include "platform/MainQueue.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

// Falls back to the identifier itself when no localizer exists, so a control still gets a title.
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

// Blocks in a modal alert and is true for the yes button.
bool ask(const char* id)
{
    ZRAlertDialogController alert;
    return alert.doAlertWithYESorNO(id);
}

// The view's source as the wanted kind; null for a missing view, a view without a source or
// another kind of source.
template <class T>
std::shared_ptr<T> sourceAs(const std::shared_ptr<TevKV3ThumbnailView>& view)
{
    return view ? std::dynamic_pointer_cast<T>(view->dataSource()) : nullptr;
}

// A null id leaves the title empty for the caller to set, as the "-" and "+" buttons of the slider
// do.
std::shared_ptr<pf::Button> makeButton(const pf::Rect& frame, const char* id, std::function<void(pf::Control&)> action)
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setFont(ZRSkin::controlFont());
    if (id)
        b->setTitle(text(id));
    b->setHandler(std::move(action));
    return b;
}

// The face a thumbnail hands out, 0 when none.
std::uint64_t faceIDOfThumbnail(const TevKV3Thumbnail& t)
{
    // The record comes with a reference that belongs to the caller, so it is released once the id
    // has been read.
    ITevDB4FaceDBRecord* face = nullptr;
    if (!t.faceDBRecord(&face) || !face)
        return 0;
    std::uint64_t faceID = 0;
    face->GetFaceID(&faceID);
    face->Release();
    return faceID;
}

} // namespace

// Teaches the source list to make this page. The three observers are added to the finished object
// and their tokens kept in it, because they carry a raw pointer that the destructor has to take
// back from the centre.
void TevBrowseExtensionPeoples::registerMaker()
{
    TevSourceList::registerBrowseExtensionMaker("TevBrowseExtensionPeoples", [] {
        auto view = std::make_shared<TevBrowseExtensionPeoples>();
        auto& center = pf::NotificationCenter::defaultCenter();
        TevBrowseExtensionPeoples* raw = view.get();
        // Every notice is handled on the main thread, whichever thread posts it.
        view->tokens_.push_back(center.addObserverForName_object_usingBlock(
            TevSearchSimilarFeaturePointGroupOperation::kFoundGroupNotification, nullptr,
            pf::onMainThread(raw, &TevBrowseExtensionPeoples::similarGroupIsFound)));
        view->tokens_.push_back(center.addObserverForName_object_usingBlock(
            "zrOptionDlgPushedOkButtonNotification", nullptr,
            pf::onMainThread(raw, &TevBrowseExtensionPeoples::changedApplicationOptions)));
        view->tokens_.push_back(center.addObserverForName_object_usingBlock(
            TevImportFaceOperation::kNewFaceAvailableNotification, nullptr,
            pf::onMainThread(raw, &TevBrowseExtensionPeoples::newFacesDetected)));
        return view;
    });
}

// If the database manager cannot be made the member stays empty, which is why the code below tests
// faces() before it runs a query.
TevBrowseExtensionPeoples::TevBrowseExtensionPeoples()
{
    TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faceDBMgr_.put());
}

// Undoes whatever still points here: the observers and the timer, then the two windows that hold
// this object as their delegate. The chooser is closed with a null sender, so no focus is moved
// during destruction.
TevBrowseExtensionPeoples::~TevBrowseExtensionPeoples()
{
    for (auto t : tokens_)
        pf::NotificationCenter::defaultCenter().removeObserver(t);
    if (faceButtonTimer_)
        faceButtonTimer_->invalidate();
    closeRecommendWindow();
    closeSelectIndividualWindow(nullptr);
}

// Builds all controls once; the first control area doubles as the mark that this has been done. It
// cannot run in the constructor, since weak_from_this() is still empty there, so the screens call
// it before they use a control.
void TevBrowseExtensionPeoples::BrowseExtPeople()
{
    if (addIndividualsControlAreaView_)
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    // Turns a member function into a button handler. The handler holds a weak pointer: the buttons
    // belong to this object, so a strong one would form a cycle, and a click after its end does
    // nothing.
    auto act = [weak](void (TevBrowseExtensionPeoples::*action)(pf::Object*)) {
        return [weak, action](pf::Control& sender) {
            if (auto self = std::static_pointer_cast<TevBrowseExtensionPeoples>(weak.lock()))
                ((*self).*action)(&sender);
        };
    };
    addIndividualsControlAreaView_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 34));
    addIndividualsControlAreaView_->setAutoresizingMask(pf::ViewWidthSizable);
    messageField_ = pf::TextField::labelWithString("");
    messageField_->setFrame(pf::Rect(10, 8, 330, 18));
    messageField_->setAutoresizingMask(pf::ViewWidthSizable);
    addIndividualsControlAreaView_->addSubview(messageField_);
    cancelButton_ = makeButton(pf::Rect(350, 4, 110, 26), "IDGZ_CANCEL", act(&TevBrowseExtensionPeoples::cancelAddingIndividuals));
    cancelButton_->setAutoresizingMask(pf::ViewMinXMargin);
    registerButton_ = makeButton(pf::Rect(470, 4, 120, 26), "IDGZ_KL3_REGISTER_PEOPLE", act(&TevBrowseExtensionPeoples::addIndividuals));
    registerButton_->setAutoresizingMask(pf::ViewMinXMargin);
    addIndividualsControlAreaView_->addSubview(cancelButton_);
    addIndividualsControlAreaView_->addSubview(registerButton_);

    suggestionControlAreaView_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 34));
    suggestionControlAreaView_->setAutoresizingMask(pf::ViewWidthSizable);
    goBackButton_ = makeButton(pf::Rect(10, 4, 80, 26), "IDGZ_KL3_BACK", act(&TevBrowseExtensionPeoples::goBackFromSuggestion));
    // One position of the slider each way, beside its ends: stricter at the left, more faces at the right.
    decrementSliderButton_ = makeButton(pf::Rect(94, 4, 22, 26), nullptr, act(&TevBrowseExtensionPeoples::decrementSliderValue));
    decrementSliderButton_->setTitle("-");
    slider_ = std::make_shared<pf::Slider>(pf::Rect(118, 6, 118, 22));
    slider_->setMinValue(0);
    // One tick for each whole position, both ends included, and only ticks can be chosen, so the
    // handler can count on whole numbers.
    slider_->setMaxValue(kSliderMaximum);
    slider_->setNumberOfTickMarks(kSliderMaximum + 1);
    slider_->setAllowsTickMarkValuesOnly(true);
    slider_->setHandler(act(&TevBrowseExtensionPeoples::changeSimilarBaseValue));
    slider_->setToolTip(text("IDGZ_KL3_SIMILARITY"));
    incrementSliderButton_ = makeButton(pf::Rect(238, 4, 22, 26), nullptr, act(&TevBrowseExtensionPeoples::incrementSliderValue));
    incrementSliderButton_->setTitle("+");
    for (const auto& b : {decrementSliderButton_, incrementSliderButton_})
        b->setToolTip(slider_->toolTip());
    registerAsButton_ = makeButton(pf::Rect(264, 4, 138, 26), "IDGZ_KL3_REGISTER_CHECKED_PEOPLE", act(&TevBrowseExtensionPeoples::registerAs));
    registerAsButton_->setAutoresizingMask(pf::ViewMinXMargin);
    registerAllAsButton_ = makeButton(pf::Rect(410, 4, 180, 26), "IDGZ_KL3_APPLY_ALL_SAME_PEOPLE", act(&TevBrowseExtensionPeoples::registerAllAsAndGoBack));
    registerAllAsButton_->setAutoresizingMask(pf::ViewMinXMargin);
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>{goBackButton_, decrementSliderButton_, slider_, incrementSliderButton_,
                                                             registerAsButton_, registerAllAsButton_})
        suggestionControlAreaView_->addSubview(v);

    // The add-people tile above the persons.
    addIndividualThumbView_ = std::make_shared<pf::View>(pf::Rect(0, 0, 200, 40));
    addPeopleButton_ = makeButton(pf::Rect(10, 6, 180, 28), "IDGZ_KL3_ADD_PEOPLE", act(&TevBrowseExtensionPeoples::showAddingIndividuals));
    addIndividualThumbView_->addSubview(addPeopleButton_);

    // A click on the strip around the button closes the chooser.
    class Strip : public pf::View {
    public:
        // The strip gets a callback instead of a pointer to the page, so the weak pointer inside
        // that callback decides whether there is still something to close.
        Strip(const pf::Rect& r, std::function<void()> clicked) : pf::View(r), clicked_(std::move(clicked)) {}
        void mouseDown(pf::Event& e) override
        {
            clicked_();
            pf::View::mouseDown(e);
        }

    private:
        std::function<void()> clicked_;
    };
    loadMoreButtonsView_ = std::make_shared<Strip>(pf::Rect(0, 0, 200, 40), [weak] {
        // The page passes itself as sender, which makes the closing method hand the keyboard back
        // to the faces.
        if (auto self = std::static_pointer_cast<TevBrowseExtensionPeoples>(weak.lock()))
            self->closeSelectIndividualWindow(self.get());
    });
    loadMoreButton_ = makeButton(pf::Rect(10, 6, 180, 28), "IDGZ_KL3_LOAD_MORE_FACES", act(&TevBrowseExtensionPeoples::loadMore));
    loadMoreButtonsView_->addSubview(loadMoreButton_);

    // The menus must exist before the tile and the strip are given theirs.
    buildContextMenus();
    addIndividualThumbView_->setMenu(menus_[kIndividualNoSel]);
    loadMoreButtonsView_->setMenu(menus_[kAddIndividualNoSel]);

    // The bar with the page's title, used by both the naming and the suggestion screens. Whether
    // it has a superview tells later if it has to be taken down.
    suggestionToolbar_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 40));
    suggestionToolbar_->setAutoresizingMask(pf::ViewWidthSizable);
    auto title = pf::TextField::labelWithString(text("IDGZ_KL3_SOUCE_AREA_PEOPLE"));
    title->setFrame(pf::Rect(10, 11, 300, 18));
    suggestionToolbar_->addSubview(title);
}

// ---- screens

TevKV3ThumbnailDataSource* TevBrowseExtensionPeoples::topDataSource() const
{
    auto* w = window();
    if (!w)
        return nullptr;
    // The window keeps its sources as a stack: the last one is on screen and the first is the
    // root, normally the persons.
    const auto& stack = w->thumbsDataSourceArray();
    return stack.empty() ? nullptr : stack.back().get();
}

// Both screens that show face groups use this class, so a result alone does not tell naming from
// suggestions.
TevKV3ThumbnailDataSourceFaceFeaturePointGroup* TevBrowseExtensionPeoples::groupSource() const
{
    return dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(topDataSource());
}

// Persons and files are told by the class of their source. Both group screens share one class and
// differ in the partial-load flag, which the naming screen sets. Without a known source the naming
// screen is recognised by its control area being in a window, as when the group list could not be
// read; anything else counts as the persons.
int TevBrowseExtensionPeoples::currentThumbnailTypeWithDataSource(const TevKV3ThumbnailDataSource* source) const
{
    if (dynamic_cast<const TevKV3ThumbnailDataSourceIndividual*>(source))
        return kIndividuals;
    if (dynamic_cast<const TevKV3ThumbnailDataSourceDBFileRecord*>(source))
        return kFiles;
    if (auto* g = dynamic_cast<const TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(source))
        return g->isLoadPartial() ? kAddIndividuals : kSuggestions;
    return addIndividualsControlAreaView_ && addIndividualsControlAreaView_->window() ? kAddIndividuals : kIndividuals;
}

// Judges the active view's source, so the answer changes as soon as another source is on show.
// Read it before popping if the old screen matters.
int TevBrowseExtensionPeoples::currentThumbnailType() const
{
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    return currentThumbnailTypeWithDataSource(active ? active->dataSource().get() : nullptr);
}

// Keeps the size the user chose on the persons or file screen. The group screens run at a fixed
// size that must not overwrite it.
void TevBrowseExtensionPeoples::rememberThumbSize()
{
    const int type = currentThumbnailType();
    auto active = window() ? window()->activeThumbnailView() : nullptr;
    if (active && (type == kIndividuals || type == kFiles))
        savedThumbSize_ = active->thumbnailSize();
}

// Opens the persons, or the naming screen when the catalogue has none yet or cannot be asked. The
// window's readiness is remembered here because hide() saves the selection under the same
// condition under which it was restored.
bool TevBrowseExtensionPeoples::show()
{
    auto* w = window();
    if (!w)
        return true;
    setBrowseReadyOnShow(w->isReady());
    if (browseReadyOnShow()) {
        // The log is made with the user's stored agreement.
        TevAccessLogDB log(w->userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
        log.addLogDataFlagWithLogType_flag(1, 4);
        log.addHistoryData(3);
        log.commit();
    }
    if (auto active = w->activeThumbnailView())
        savedThumbSize_ = active->thumbnailSize();
    BrowseExtPeople();
    if (browseReadyOnShow())
        w->loadRootDataSourceSelectedThumbsWithKey(kLastSelectedIndividualsKey);
    // The count must be read successfully and be above 0 for the persons to come up; otherwise an
    // empty page would be shown.
    std::uint32_t count = 0;
    if (faces() && faces()->GetIndividualCount(1, &count) == kTevDB4_OK && count)
        showIndividuals(nullptr);
    else
        showRegisterIndividuals(nullptr);
    return true;
}

// Leaves the page in an order that matters: the type is read while the sources are still in place,
// then the suggestion threshold is saved or the typed names are offered for registration, and
// after that the temporary persons are dropped. Thumbnail size, bars, tile and timer are put back
// for the page that follows.
bool TevBrowseExtensionPeoples::hide()
{
    auto* w = window();
    if (!w)
        return true;
    if (browseReadyOnShow())
        w->saveRootDataSourceSelectedThumbsWithKey(kLastSelectedIndividualsKey);
    closeSelectIndividualWindow(nullptr);
    const int type = currentThumbnailType();
    if (type == kSuggestions)
        if (auto* g = groupSource())
            saveRecommendSimilarBaseValue_withIndividualID(g->similarBaseValue(), suggestionBaseIndividualID_);
    if (type == kAddIndividuals && hasPendingGroups() && ask("IDGM_KL3_CONFIRM_REGISTER_PEOPLE"))
        addIndividualsEntered();
    // After a yes above there is nothing left to undo, as the commit has emptied the list. After a
    // no this deletes the persons made while typing.
    cancelTemporaryRegisteredIndividuals();
    // A width of 0 means that no size was ever remembered, so the views keep theirs.
    if (savedThumbSize_.width > 0)
        for (const auto& v : w->thumbsViewArray())
            if (v)
                v->setThumbnailSize(savedThumbSize_);
    w->setThumbnailToolViewType_withParentView_andSubview(0, nullptr, nullptr);
    removeTileAndStrip();
    if (suggestionToolbar_ && suggestionToolbar_->superview())
        w->hideBrowseExtensionToolView(suggestionToolbar_);
    if (faceButtonTimer_)
        faceButtonTimer_->invalidate();
    if (auto active = w->activeThumbnailView())
        active->setNeedDisplayFaceButton(false);
    closeRecommendWindow();
    return true;
}

// Takes both helper views out of the document. They may not be built yet when a page is hidden
// early, hence the tests.
void TevBrowseExtensionPeoples::removeTileAndStrip()
{
    if (addIndividualThumbView_)
        addIndividualThumbView_->removeFromSuperview();
    if (loadMoreButtonsView_)
        loadMoreButtonsView_->removeFromSuperview();
}

// Rebuilds the persons screen from the database as the only source on the stack, whatever was
// shown before.
void TevBrowseExtensionPeoples::showIndividuals(pf::Object*)
{
    auto* w = window();
    if (!w)
        return;
    // Comes before the sources are popped, because the size is kept according to the screen that
    // is still up.
    rememberThumbSize();
    closeSelectIndividualWindow(nullptr);
    w->setNavigationAreaView(nullptr);
    w->popAllThumbnailDataSource();
    auto source = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
    // Made on the heap and handed to the source, unlike the local arrays elsewhere in this file,
    // which are cleared once a source has read them.
    auto* list = new TevDB4RecordArray<ITevDB4IndividualDBRecord>;
    if (faces())
        faces()->GetIndividualList(1, list, 4);
    auto option = std::make_shared<TevKV3ThumbnailViewOption>();
    // A person is told by the name under the face.
    option->setValidInfo(option->validInfo() | TevKV3ThumbnailViewOption::kValidSortType |
                         TevKV3ThumbnailViewOption::kValidFileName);
    option->setNeedDisplayFileName(true);
    option->setFixedSortType(1008);
    source->setThumbViewOption(option);
    source->setIndividuals(list);
    // An edit or plug-in may have taken the thumbnail view out of the window, and it is brought
    // back before the source is pushed.
    if (auto first = w->firstThumbnailView(); first && !first->window())
        w->showThumbnailView();
    w->pushThumbnailDataSource(source);
    w->setControlAreaToStadard();
}

// Shows the unnamed face groups with name fields under them. The control area is set before the
// groups are read, so the screen is recognised as the naming one even when the reading fails. With
// no groups at all the user is told and lands on the persons again.
void TevBrowseExtensionPeoples::showRegisterIndividuals(pf::Object* sender)
{
    auto* w = window();
    if (!w)
        return;
    BrowseExtPeople();
    if (w->isPropertyVisible())
        w->hidePropertyWithChangeFlag(false);
    rememberThumbSize();
    closeSelectIndividualWindow(nullptr);
    w->setNavigationAreaView(nullptr);
    w->popAllThumbnailDataSource();
    removeTileAndStrip();
    w->setControlAreaWithView(addIndividualsControlAreaView_);

    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    std::shared_ptr<TevKV3ThumbnailDataSourceFaceFeaturePointGroup> source;
    const bool listed = faces() && faces()->GetUnregisteredFaceFeatureGroupList(1, &groups, 0) == kTevDB4_OK;
    if (listed) {
        source = std::make_shared<TevKV3ThumbnailDataSourceFaceFeaturePointGroup>();
        source->setPointGroupArrayWithDBArray(&groups);
        // This flag is what marks the source as the naming screen; a group source without it
        // counts as suggestions.
        source->setLoadPartial(true);
        // Names are typed under the faces.
        auto option = std::make_shared<TevKV3ThumbnailViewOption>();
        option->setValidInfo(TevKV3ThumbnailViewOption::kValidFileName);
        option->setNeedDisplayFileName(true);
        source->setThumbViewOption(option);
        auto first = w->firstThumbnailView();
        if (first) {
            first->setThumbnailSize(pf::Size(kGroupThumbSize, kGroupThumbSize));
            // Two rows of faces to begin with: 5 columns give 10. A view without columns counts as
            // one column and gives 2.
            source->setLoadCount(std::max<std::size_t>(2 * std::max<std::size_t>(first->numberOfColumns(), 1), 2));
        }
        if (first && !first->window())
            w->showThumbnailView();
        w->pushThumbnailDataSource(source);
    }
    // While recognition is still running the guide text is shown, even if groups are there
    // already. Otherwise the prompt for names appears when there are groups, and nothing when
    // there are none.
    const bool working = TevOperationQueue::sharedQueue()->isFaceRecognitionWorking();
    messageField_->setStringValue(working ? text("IDGM_KL3_GUIDE_PEOPLE_2")
                                  : (source && source->groupCount()) ? text("IDGM_KL3_PERSON_NAME")
                                                                     : std::string());
    w->showBrowseExtensionToolView(suggestionToolbar_);

    // The offer to switch face detection on needs a ready window, detection being off, and a
    // sender tagged 2238 or the guide as the starting point.
    auto* control = dynamic_cast<pf::Control*>(sender);
    pf::UserDefaults& d = w->userDefaults();
    if (!d.boolForKey(kUseFaceDetectionKey) && w->isReady() && ((control && control->tag() == 2238) || fromGuide_) &&
        ask("IDGM_KL3_URGE_PEOPLE_ON"))
        d.setBool_forKey(true, kUseFaceDetectionKey);
    // The screen is left before the alert comes up, so the message appears over the persons and
    // not over an empty page. Leaving runs through showIndividuals, which does not open this
    // screen again, so there is no loop.
    if ((!source || !source->groupCount()) && w->isReady()) {
        fromGuide_ = false;
        cancelAddingIndividuals(nullptr);
        ZRAlertDialogController alert;
        alert.doAlert("IDGM_KL3_NOT_FOUND_PERSON");
    }
    // The source has read the array by now, so the records held by the local array are given back
    // on every path that reaches this point.
    TevDB4ClearRecordArray(&groups);
}

// Common way out of the naming screen. The names live in the thumbnails, so the commit has to run
// before showIndividuals pops their source.
void TevBrowseExtensionPeoples::leaveAddingScreen(bool commit)
{
    auto* w = window();
    if (!w)
        return;
    if (commit)
        addIndividualsEntered();
    if (suggestionToolbar_ && suggestionToolbar_->superview())
        w->hideBrowseExtensionToolView(suggestionToolbar_);
    showIndividuals(nullptr);
    if (w->isPropertyVisible())
        w->showProperty();
}

void TevBrowseExtensionPeoples::addIndividuals(pf::Object*) { leaveAddingScreen(true); }

// Deletes the temporary persons first and only then leaves, so the persons screen is read without
// them.
void TevBrowseExtensionPeoples::cancelAddingIndividuals(pf::Object*)
{
    cancelTemporaryRegisteredIndividuals();
    leaveAddingScreen(false);
}

// Adds further groups below those on show without rebuilding the screen, so names already typed
// stay where they are.
void TevBrowseExtensionPeoples::loadMore(pf::Object*)
{
    auto* w = window();
    auto first = w ? w->firstThumbnailView() : nullptr;
    auto source = sourceAs<TevKV3ThumbnailDataSourceFaceFeaturePointGroup>(first);
    if (!source)
        return;
    const std::size_t c = std::max<std::size_t>(first->numberOfColumns(), 1);
    const std::size_t n = first->numberOfThumbnails();
    // Fills the last row and adds more whole rows: with 5 columns and 12 faces it loads 10 - 2 =
    // 8, which makes 20; with 10 faces it loads 10. The rows end flush unless fewer groups are
    // left.
    source->setLoadCount(2 * c - n % c);
    source->loadPartial(source->loadCount());
    first->dataSourceDidPrepare(source);
}

// Reads the persons again into the source that is already on the stack, so the screen and its
// place in the stack stay. Does nothing when another kind of source is on top.
void TevBrowseExtensionPeoples::refreshIndividuals()
{
    auto* w = window();
    auto first = w ? w->firstThumbnailView() : nullptr;
    auto source = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceIndividual>(
        w && !w->thumbsDataSourceArray().empty() ? w->thumbsDataSourceArray().back() : nullptr);
    if (!source)
        return;
    auto* list = new TevDB4RecordArray<ITevDB4IndividualDBRecord>;
    if (faces())
        faces()->GetIndividualList(1, list, 2);
    source->setIndividuals(list);
    if (first)
        first->reloadData();
}

// Reads the files and faces of the shown person again. A list without a person, or a person who
// has since been deleted, is left as it is.
void TevBrowseExtensionPeoples::refreshFileList()
{
    auto* w = window();
    auto first = w ? w->firstThumbnailView() : nullptr;
    auto source = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(
        w && !w->thumbsDataSourceArray().empty() ? w->thumbsDataSourceArray().back() : nullptr);
    if (!source || !source->individualID() || !faces())
        return;
    const std::uint64_t id = source->individualID();
    TevDB4Ref<ITevDB4IndividualDBRecord> person;
    if (faces()->GetIndividual(id, 1, person.put()) != kTevDB4_OK)
        return;
    // The name is read again as well, since the person may have been renamed and it is the title
    // of this list.
    std::string name;
    person->GetName(&name);
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK)
        return;
    TevDB4RecordArray<ITevDB4FileDBRecord> fileArray;
    TevDB4RecordArray<ITevDB4FaceDBRecord> faceArray;
    // Both arrays are filled by one call and go to the source together, so that files and faces
    // belong to the same state of the database.
    files->GetFileAndFaceRecordsOfIndividual(id, &fileArray, 0, &faceArray);
    source->setTitle(name);
    source->setFileRecordList(&fileArray);
    source->setFaceRecordList(&faceArray);
    source->setIndividualID(id);
    TevDB4ClearRecordArray(&fileArray);
    TevDB4ClearRecordArray(&faceArray);
    if (first)
        first->reloadData();
}

// ---- registration

bool TevBrowseExtensionPeoples::addIndividualWithName_featurePointGroupID_individualID_isTemporary_newIndividualID(
    const std::string& name, std::uint64_t groupID, std::uint64_t individualID, bool temporary,
    std::uint64_t* newIndividualID)
{
    // Set first, so that every early exit and every failure reports 0.
    if (newIndividualID)
        *newIndividualID = 0;
    ITevDB4FaceDBMgr* mgr = faces();
    TevDB4Ref<ITevDB4FaceFeatureGroupRecord> group;
    if (!mgr || mgr->GetFaceFeatureGroup(groupID, 1, group.put(), 0) != kTevDB4_OK)
        return false;
    std::vector<std::uint64_t> faceIDs;
    group->GetFaceIDs(&faceIDs);
    // Stays true for a group without faces: there is nothing to assign, and a permanent call then
    // just deletes the empty group.
    bool personReady = true;
    std::uint64_t made = 0;
    if (!faceIDs.empty()) {
        // No person given: a new one is made from the name, and the picture of the group's first
        // face becomes the person's picture. The steps are chained, so the first that fails skips
        // the rest and leaves personReady false.
        if (!individualID) {
            personReady = false;
            TevDB4Ref<ITevDB4IndividualDBRecord> record;
            std::uint64_t id = 0;
            pf::Data image;
            if (TevDB4_CreateInstance(IID_ITevDB4IndividualDBRecord, record.put()) == kTevDB4_OK &&
                record->SetAttribute(1) == kTevDB4_OK && record->SetName(name) == kTevDB4_OK &&
                mgr->InsertIndividual(record.get(), &id) == kTevDB4_OK) {
                // The id of a person made in this call is kept apart, so that the clean-up below
                // cannot delete one the caller passed in.
                individualID = made = id;
                if (newIndividualID)
                    *newIndividualID = id;
                personReady = mgr->GetFaceImage(faceIDs.front(), 2, 1, 0, &image) == kTevDB4_OK &&
                              mgr->AddIndividualImage(id, 2, 1, 1, image) == kTevDB4_OK;
            }
        }
        if (personReady) {
            pf::Data feature;
            // The feature data is stored with the person on a permanent call; a temporary one
            // leaves it, and also the group, for the later commit.
            if (!temporary && group->GetFeaturePointData(&feature) == kTevDB4_OK && !feature.empty())
                TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(feature, individualID, mgr);
            for (std::uint64_t faceID : faceIDs) {
                TevDB4Ref<ITevDB4FaceDBRecord> face;
                // A face that cannot be read is skipped, and the others still go to the person.
                if (mgr->GetFace(faceID, 1, face.put()) != kTevDB4_OK)
                    continue;
                face->SetIndividualID(individualID);
                mgr->UpdateFace(faceID, 1, face.get());
            }
        }
    }
    // A group whose person could not be made keeps its faces for another try, and
    // a person made without its picture goes again.
    if (!temporary && personReady)
        mgr->DeleteFaceFeatureGroup(groupID, 1);
    if (!temporary && !personReady && made) {
        mgr->DeleteIndividual(made, 1);
        if (newIndividualID)
            *newIndividualID = 0;
    }
    // One commit covers the person, the faces and the group, also when the steps above were partly
    // undone.
    mgr->Commit();
    return personReady;
}

// The permanent form. A person id other than 0 adds the group to that person and the name is not
// used; with 0 a new person of that name is made.
void TevBrowseExtensionPeoples::addIndividualWithName_featurePointGroupID_individualID(const std::string& name,
                                                                                      std::uint64_t groupID,
                                                                                      std::uint64_t individualID)
{
    addIndividualWithName_featurePointGroupID_individualID_isTemporary_newIndividualID(name, groupID, individualID,
                                                                                       false, nullptr);
}

// Compares addresses, not names or ids: a thumbnail counts as temporary only if it is the very
// object that was registered.
bool TevBrowseExtensionPeoples::isTemporaryRegisteredIndividualThumb(const TevKV3Thumbnail& thumb) const
{
    return std::any_of(tempRegisteredThumbs_.begin(), tempRegisteredThumbs_.end(),
                       [&](const auto& e) { return e.second.get() == &thumb; });
}

// Gives a typed name a person in the database at once, while the group itself stays unregistered.
// An empty name or a thumbnail of another kind does nothing.
void TevBrowseExtensionPeoples::registerTemporaryIndividualWithThumb_name(TevKV3Thumbnail& thumb,
                                                                          const std::string& name)
{
    auto* group = dynamic_cast<TevKV3FaceFeaturePointGroupThumbnail*>(&thumb);
    if (!group || name.empty())
        return;
    std::uint64_t id = 0;
    addIndividualWithName_featurePointGroupID_individualID_isTemporary_newIndividualID(name, group->groupID(), 0, true,
                                                                                       &id);
    if (!id)
        return;
    // With the id on the thumbnail the later commit adds the group to this person instead of
    // making a second one, and the map entry lets a cancel find and delete the person.
    group->setIndividualID(id);
    tempRegisteredThumbs_[id] = std::static_pointer_cast<TevKV3Thumbnail>(group->shared_from_this());
}

// A second edit of the same face renames the temporary person instead of making another. An empty
// name is ignored, and an unchanged one costs no write.
void TevBrowseExtensionPeoples::changeTemporaryIndividualNameWithThumb_newName(TevKV3Thumbnail& thumb,
                                                                               const std::string& name)
{
    auto* group = dynamic_cast<TevKV3FaceFeaturePointGroupThumbnail*>(&thumb);
    if (!group || name.empty() || !group->individualID() || !faces())
        return;
    TevDB4Ref<ITevDB4IndividualDBRecord> person;
    if (faces()->GetIndividual(group->individualID(), 1, person.put()) != kTevDB4_OK)
        return;
    std::string old;
    person->GetName(&old);
    if (old == name)
        return;
    person->SetName(name);
    faces()->UpdateIndividual(group->individualID(), person.get(), 1);
    faces()->Commit();
}

// Takes back the persons made while typing. Running it with none registered only empties the open
// editor, so callers use it without checking first.
void TevBrowseExtensionPeoples::cancelTemporaryRegisteredIndividuals()
{
    auto* w = window();
    // An open editor is emptied first: when its edit ends later, the empty text is turned away by
    // the two methods above and no new temporary person appears.
    if (auto active = w ? w->activeThumbnailView() : nullptr)
        if (auto* editor = active->inlineEditor())
            editor->setStringValue("");
    if (tempRegisteredThumbs_.empty())
        return;
    for (const auto& [id, thumb] : tempRegisteredThumbs_) {
        if (id && faces())
            faces()->DeleteIndividual(id, 1);
        // The thumbnail may still be on screen, and its id would now name a deleted person.
        if (thumb)
            thumb->setIndividualID(0);
    }
    if (faces())
        faces()->Commit();
    tempRegisteredThumbs_.clear();
}

// The face groups on the active view in their order, either all or just the ticked ones.
// Thumbnails of other kinds are left out, and the result holds references, so the caller may
// remove them from the view while it goes through the list.
std::vector<std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail>>
TevBrowseExtensionPeoples::activeGroupThumbs(bool onlyChecked) const
{
    std::vector<std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail>> out;
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    if (!active)
        return out;
    for (const auto& t : active->thumbnailsIgnoreFilter(false))
        if (auto g = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(t))
            if (!onlyChecked || g->isChecked())
                out.push_back(g);
    return out;
}

// True when a face has been given a person from the chooser or a typed name. This decides whether
// leaving the naming screen has to ask.
bool TevBrowseExtensionPeoples::hasPendingGroups() const
{
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    if (!active)
        return false;
    for (const auto& t : active->thumbnailsIgnoreFilter(true))
        if (auto g = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(t))
            if (g->individualID() || !g->name().empty())
                return true;
    return false;
}

// Makes everything entered on the naming screen permanent: each group with a name goes to the
// person it carries, or to a new one when it carries none.
void TevBrowseExtensionPeoples::addIndividualsEntered()
{
    auto* w = window();
    if (!w)
        return;
    // Taking the focus ends an edit still open, so the name being typed reaches its thumbnail
    // before the names are read below.
    if (auto active = w->activeThumbnailView(); active && active->window())
        active->window()->makeFirstResponder(active.get());
    for (const auto& view : w->thumbsViewArray()) {
        if (!view)
            continue;
        for (const auto& t : view->thumbnailsIgnoreFilter(false)) {
            auto g = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(t);
            if (!g || g->name().empty())
                continue;
            addIndividualWithName_featurePointGroupID_individualID(g->name(), g->groupID(), g->individualID());
            // A person who existed before has gained faces, so new suggestions are allowed for
            // them. Persons made on this screen are left out, which is why the temporary map may
            // not be cleared before the loop is done.
            if (g->individualID() && !isTemporaryRegisteredIndividualThumb(*g))
                TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, g->individualID(), false, faces());
        }
    }
    if (faces())
        faces()->Commit();
    // The temporary persons are permanent now, and forgetting them keeps a later cancel from
    // deleting them.
    tempRegisteredThumbs_.clear();
}

// Takes the selected files away from the person; the files themselves stay. False means that the
// file screen is not up. Every other outcome answers true, including an empty selection and a no
// to the question.
bool TevBrowseExtensionPeoples::doFileDelete_withAlert(pf::Object*, bool ask)
{
    if (currentThumbnailType() != kFiles)
        return false;
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    if (!active)
        return true;
    const auto selected = active->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return true;
    // The parameter hides the function of the same name, hence the scope operator.
    if (ask && !::ask("IDGM_KL3_DELETE_FACES"))
        return true;
    if (auto files = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(active->dataSource())) {
        TevDB4Ref<ITevDB4FaceDBMgr> mgr;
        if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, mgr.put()) == kTevDB4_OK) {
            // Moving the faces to person 0 leaves them without a person. The whole selection
            // shares one manager and one commit.
            for (const auto& t : selected)
                setIndividualIDOfFacesInFileThumb_fromIndividualID_toIndividualID_withFaceDBMgr(
                    *t, files->individualID(), 0, mgr.get());
            mgr->Commit();
        }
    }
    active->removeThumbnailsInArray(selected);
    active->setNeedsDisplay(true);
    return true;
}

// ---- suggestions

bool TevBrowseExtensionPeoples::individualOption(std::uint64_t id, std::uint32_t* option, std::string* name) const
{
    // Fills just the outputs that were asked for. With id 0, no manager or an unknown person it
    // answers false and leaves them untouched.
    TevDB4Ref<ITevDB4IndividualDBRecord> person;
    if (!faces() || !id || faces()->GetIndividual(id, 1, person.put()) != kTevDB4_OK)
        return false;
    if (option)
        person->GetOption(option);
    if (name)
        person->GetName(name);
    return true;
}

// Shows the unnamed groups that resemble the selected person, judged against that person's feature
// data and stored threshold. It gives up without pushing a source when there is no selected person
// or no feature data for them.
void TevBrowseExtensionPeoples::showSuggestion(pf::Object*)
{
    auto* w = window();
    if (!w)
        return;
    BrowseExtPeople();
    if (w->isPropertyVisible())
        w->hidePropertyWithChangeFlag(false);
    rememberThumbSize();
    closeSelectIndividualWindow(nullptr);
    // Cleared first, so that giving up early does not leave the person of an earlier visit behind.
    suggestionBaseIndividualID_ = 0;
    const auto& stack = w->thumbsDataSourceArray();
    // The bottom of the stack is asked, not the top: from the file screen the person is still the
    // selected one in the persons list below.
    auto root = stack.empty() ? nullptr : std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceIndividual>(stack.front());
    if (!root)
        return;
    const auto selected = root->selectedThumbnailsSetIgnoreFilter(false);
    if (selected.empty())
        return;
    ITevDB4IndividualDBRecord* record = nullptr;
    if (!selected.front()->individualDBRecord(&record) || !record)
        return;
    std::uint64_t id = 0;
    std::uint32_t option = 0;
    std::string name;
    // All fields are read before the record is released. With several persons selected the first
    // one counts.
    record->GetIndividualID(&id);
    record->GetName(&name);
    record->GetOption(&option);
    record->Release();
    suggestionBaseIndividualID_ = id;
    const float base = float(TevSearchSimilarFeaturePointGroupOperation::thresholdOfOptionWord(option));
    // The user is looking at the suggestions now, so the hint for this person is switched off and
    // committed.
    TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(false, id, true, faces());
    pf::Data target;
    if (!faces() || faces()->GetIndividualFeatureData(id, 1, &target) != kTevDB4_OK)
        return;
    w->setNavigationAreaView(nullptr);
    w->setControlAreaWithView(suggestionControlAreaView_);
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    faces()->GetUnregisteredFaceFeatureGroupList(1, &groups, 0);
    auto source = std::make_shared<TevKV3ThumbnailDataSourceFaceFeaturePointGroup>();
    // The partial-load flag is left alone here, and that is what makes this source the suggestion
    // screen.
    source->setPointGroupArrayWithDBArray(&groups);
    source->setTargetData(target);
    source->setTargetID(id);
    source->setSimilarBaseValue(base);
    // Groups have no names of their own, so each is captioned with a question: for "Anna" it reads
    // "Anna?".
    source->setNoname(name + "?");
    auto viewOption = std::make_shared<TevKV3ThumbnailViewOption>();
    viewOption->setValidInfo(TevKV3ThumbnailViewOption::kValidCheckStyle | TevKV3ThumbnailViewOption::kValidFileName);
    viewOption->setNeedDisplayFileName(true);
    viewOption->setCheckStyle(2);
    source->setThumbViewOption(viewOption);
    source->setCheckOnSelect(true);
    w->pushThumbnailDataSource(source);
    TevDB4ClearRecordArray(&groups);
    // The slider is moved to match the person's threshold; the source has already been given the
    // exact value.
    setSimilarBaseValueSliderWithBaseValue(base);

    // The register-all title, shortened with "..." to fit its button.
    auto* loc = ZRLocalize::getLocalizeObject();
    if (loc && loc->hasLocalizedString("IDGZ_KL3_APPLY_ALL_SAME_PEOPLE")) {
        const std::string full =
            ZRFormatString(loc->getLocalizedStringWithReplaceEscape("IDGZ_KL3_APPLY_ALL_SAME_PEOPLE"), {name});
        registerAllAsButton_->setToolTip(full);
        const double room = registerAllAsButton_->bounds().width() - 8;
        const pf::Font& font = registerAllAsButton_->font();
        std::string title = full;
        if (font.widthOfString(full) >= room) {
            // Cuts byte by byte from the end until the title with its dots fits. The inner loop
            // looks at the first byte dropped: a continuation byte means the cut is inside a
            // character, so a two-byte letter goes as a whole. At least one byte of the title is
            // kept.
            std::size_t keep = full.size();
            do {
                do
                    --keep; // never inside a UTF-8 sequence
                while (keep > 1 && (static_cast<unsigned char>(full[keep]) & 0xC0) == 0x80);
                title = full.substr(0, keep) + "...";
            } while (keep > 1 && font.widthOfString(title) >= room);
        }
        registerAllAsButton_->setTitle(title);
    }
    w->showBrowseExtensionToolView(suggestionToolbar_);
}

void TevBrowseExtensionPeoples::changeSimilarBaseValue(pf::Object*)
{
    auto* w = window();
    auto* source = groupSource();
    if (!source || !slider_)
        return;
    const long p = std::lround(slider_->doubleValue());
    float value = float(62 - p) / 100.0f;
    if (p == long(slider_->maxValue()))
        value = 0.0f;
    source->setSimilarBaseValue(value);
    if (auto first = w ? w->firstThumbnailView() : nullptr)
        first->reloadDataWithPrepareDataSource(false);
}

// Setting the value from code is followed by the handler's work by hand, so that the button has
// the same effect as dragging the slider.
void TevBrowseExtensionPeoples::incrementSliderValue(pf::Object*)
{
    slider_->setDoubleValue(slider_->doubleValue() + 1);
    changeSimilarBaseValue(slider_.get());
}

void TevBrowseExtensionPeoples::decrementSliderValue(pf::Object*)
{
    slider_->setDoubleValue(slider_->doubleValue() - 1);
    changeSimilarBaseValue(slider_.get());
}

// The reverse of the formula in changeSimilarBaseValue: 0.57 becomes 62 - 57 = 5. Values beyond
// the row are held at its ends, so 0.70 lands on 0, and a threshold of 0 gives 62 and lands on 6,
// the side with more faces.
void TevBrowseExtensionPeoples::setSimilarBaseValueSliderWithBaseValue(float value)
{
    const long v = std::lround(double(value) * 100.0);
    slider_->setDoubleValue(double(std::clamp(62L - v, 0L, 6L)));
}

// Stores the threshold in the person's option word. A value of 0, the right end of the slider, is
// not stored, so the person keeps the previous threshold.
void TevBrowseExtensionPeoples::saveRecommendSimilarBaseValue_withIndividualID(double value, std::uint64_t id)
{
    if (value == 0.0 || !faces())
        return;
    TevDB4Ref<ITevDB4IndividualDBRecord> person;
    if (faces()->GetIndividual(id, 1, person.put()) != kTevDB4_OK)
        return;
    std::uint32_t word = 0;
    person->GetOption(&word);
    // Rounded to thousandths: a float threshold of 0.57 is stored as 570.
    const auto thousandths = static_cast<std::uint32_t>(std::clamp(std::lround(value * 1000.0), 0L, 0xffffL));
    // The threshold takes the lower 16 bits and the upper ones keep their other settings:
    // 0x0001026c with 0.57, which is 570 or 0x23a, becomes 0x0001023a.
    word = (word & 0xffff0000u) | thousandths;
    person->SetOption(word);
    faces()->UpdateIndividual(id, person.get(), 1);
    faces()->Commit();
    // The list on screen holds the new word too.
    auto* w = window();
    const auto& stack = w ? w->thumbsDataSourceArray() : std::vector<std::shared_ptr<TevKV3ThumbnailDataSource>>{};
    // showSuggestion reads the option word from the thumbnail's record and not from the database,
    // so without this a second visit would start with the old threshold.
    if (!stack.empty() && std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceIndividual>(stack.front()))
        for (const auto& t : stack.front()->allItems())
            if (t && t->individualID() == id) {
                ITevDB4IndividualDBRecord* shown = nullptr;
                if (t->individualDBRecord(&shown) && shown) {
                    shown->SetOption(word);
                    shown->Release();
                }
                break;
            }
}

// The back button of both group screens. The threshold is saved while the suggestion source is
// still on the stack; after that the screen is left in the way that suits it.
void TevBrowseExtensionPeoples::goBackFromSuggestion(pf::Object*)
{
    auto* w = window();
    if (!w)
        return;
    if (auto* g = groupSource(); g && !g->isLoadPartial())
        saveRecommendSimilarBaseValue_withIndividualID(g->similarBaseValue(), suggestionBaseIndividualID_);
    if (suggestionToolbar_ && suggestionToolbar_->superview())
        w->hideBrowseExtensionToolView(suggestionToolbar_);
    if (currentThumbnailType() == kAddIndividuals) {
        // After a yes the names are committed and the cancel that follows finds nothing to delete,
        // so it just leaves the screen. After a no it removes the temporary persons.
        if (hasPendingGroups() && ask("IDGM_KL3_CONFIRM_REGISTER_PEOPLE"))
            addIndividualsEntered();
        cancelAddingIndividuals(nullptr);
    } else {
        w->popThumbnailDataSource();
        // Back on the persons, whose screen has no bar.
        if (w->thumbsDataSourceArray().size() <= 1)
            w->setNavigationAreaView(nullptr);
    }
    if (w->isPropertyVisible())
        w->showProperty();
}

// Gives every group on the suggestion screen to the base person, ticked or not. The name can be
// empty because the person exists already.
void TevBrowseExtensionPeoples::registerAllAs(pf::Object*)
{
    auto* source = groupSource();
    if (!source)
        return;
    const std::uint64_t person = suggestionBaseIndividualID_;
    saveRecommendSimilarBaseValue_withIndividualID(source->similarBaseValue(), person);
    auto thumbs = activeGroupThumbs(false);
    // The thumbnails are collected and taken away in one go after the loop, when their groups have
    // been registered.
    std::vector<TevKV3ThumbnailRef> done;
    for (const auto& g : thumbs) {
        addIndividualWithName_featurePointGroupID_individualID(std::string(), g->groupID(), person);
        done.push_back(g);
    }
    if (auto active = window()->activeThumbnailView()) {
        active->removeThumbnailsInArray(done);
        active->setNeedsDisplay(true);
    }
}

// Registers first, since going back pops the source that holds the groups.
void TevBrowseExtensionPeoples::registerAllAsAndGoBack(pf::Object* sender)
{
    registerAllAs(sender);
    goBackFromSuggestion(sender);
}

// The same for the ticked groups alone. The screen stays open, so the user can go on with the
// rest.
void TevBrowseExtensionPeoples::registerAs(pf::Object*)
{
    auto* source = groupSource();
    if (!source)
        return;
    const std::uint64_t person = suggestionBaseIndividualID_;
    saveRecommendSimilarBaseValue_withIndividualID(source->similarBaseValue(), person);
    std::vector<TevKV3ThumbnailRef> done;
    for (const auto& g : activeGroupThumbs(true)) {
        addIndividualWithName_featurePointGroupID_individualID(std::string(), g->groupID(), person);
        done.push_back(g);
    }
    if (auto active = window()->activeThumbnailView()) {
        active->removeThumbnailsInArray(done);
        active->setNeedsDisplay(true);
    }
}

// ---- hooks

void TevBrowseExtensionPeoples::browseWindowControllerAddedThumbnailView()
{
    // Called when the window has put up a thumbnail view; brings everything around it in line with
    // the screen that is now showing. It can run before any of the screen methods, so the controls
    // are built here if need be.
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    if (!active)
        return;
    BrowseExtPeople();
    // A new screen always drops the balloon; the file screen may bring it back.
    closeRecommendWindow();
    auto doc = w->documentView();
    const int type = currentThumbnailType();
    // The button on a face that opens the chooser belongs to the file screen, and the others have
    // it switched off.
    for (const auto& v : w->thumbsViewArray())
        if (v)
            v->setNeedDisplayFaceButton(type == kFiles);
    pf::Slider* sizeSlider = w->thumbnailSizeSlider();
    if (type == kIndividuals) {
        // The tile comes first: the document view stacks its subviews from the top.
        if (doc && addIndividualThumbView_->superview() != doc.get()) {
            // The tile is placed below the first subview in stacking order, which puts it at the
            // head of the column.
            const auto& below = doc->subviews();
            if (below.empty())
                doc->addSubview(addIndividualThumbView_);
            else
                doc->addSubview_positioned_relativeTo(addIndividualThumbView_, pf::WindowOrderingMode::Below,
                                                      below.front().get());
        }
        loadMoreButtonsView_->removeFromSuperview();
        w->setControlAreaToStadard();
        if (sizeSlider)
            sizeSlider->setMaxValue(kMaxThumbSize);
        auto first = w->firstThumbnailView();
        // A size taken over from another page may exceed what this screen allows, so the views are
        // reduced and laid out again at the limit.
        if (first && first->thumbnailSize().width > kMaxThumbSize)
            for (const auto& v : w->thumbsViewArray()) {
                if (!v)
                    continue;
                v->setThumbnailSize(pf::Size(kMaxThumbSize, kMaxThumbSize));
                v->updateLineHeightOfRange(0, v->numberOfRows());
                v->adjustViewFrame(true);
                v->setNeedsDisplay(true);
            }
    } else if (type == kFiles) {
        addIndividualThumbView_->removeFromSuperview();
        w->setControlAreaToStadard();
        // A search may have ended while another screen was up; its remembered result is offered
        // now.
        showSimilarGroupIsFound();
        if (sizeSlider)
            sizeSlider->setMaxValue(kMaxThumbSize);
    } else if (type == kAddIndividuals) {
        addIndividualThumbView_->removeFromSuperview();
        // The strip is added when groups are left to load and some are on show already, and not a
        // second time if it is there.
        if (doc && groupSource() && groupSource()->remainingCount() > 0 &&
            active->numberOfThumbnailsIgnoreFilter(true) > 0 && loadMoreButtonsView_->superview() != doc.get())
            doc->addSubview(loadMoreButtonsView_);
    } else {
        addIndividualThumbView_->removeFromSuperview();
    }
    const double maximum = sizeSlider ? sizeSlider->maxValue() : kMaxThumbSize;
    for (const auto& v : w->thumbsViewArray()) {
        if (!v)
            continue;
        // The group screens run at their fixed size. The others get the remembered one, cut to the
        // slider's maximum: with a limit of 200 a remembered 260 becomes 200 by 200. The
        // remembered value itself is not changed.
        if (type == kAddIndividuals || type == kSuggestions)
            v->setThumbnailSize(pf::Size(kGroupThumbSize, kGroupThumbSize));
        else if (savedThumbSize_.width > 0)
            v->setThumbnailSize(savedThumbSize_.width > maximum ? pf::Size(maximum, maximum) : savedThumbSize_);
        v->updateLineHeightOfRange(0, v->numberOfRows());
        v->adjustViewFrame(true);
    }
    if (doc) {
        // The layout runs twice, because expanding the document view changes the frame in which
        // the subviews were first placed.
        doc->layoutSubviewsWithLayoutManager();
        doc->expandToVisibleAllSubviews();
        doc->layoutSubviewsWithLayoutManager();
    }
}

// Each screen is read again in its own way: persons and files in place, the naming screen through
// its opener, and the suggestions by popping and building them anew.
void TevBrowseExtensionPeoples::refresh(pf::Object*)
{
    switch (currentThumbnailType()) {
    case kIndividuals:
        refreshIndividuals();
        break;
    case kFiles:
        refreshFileList();
        break;
    case kAddIndividuals:
        showAddingIndividuals(nullptr);
        break;
    case kSuggestions: {
        auto* w = window();
        if (!w || !groupSource())
            return;
        // Rebuilding sets the slider back to the stored threshold, so the position the user had
        // chosen is kept and applied again afterwards. The old source is popped first, or a second
        // suggestion screen would lie on top of it.
        const double position = slider_->doubleValue();
        w->popThumbnailDataSource();
        showSuggestion(nullptr);
        slider_->setDoubleValue(position);
        changeSimilarBaseValue(slider_.get());
        break;
    }
    default:
        break;
    }
}

// A refresh of the naming screen would lose what was typed, so the user is asked first. No answers
// false and keeps the screen with its names; yes commits them and lets the refresh go on.
std::optional<bool> TevBrowseExtensionPeoples::browseExtensionWillRefresh()
{
    if (currentThumbnailType() != kAddIndividuals || !hasPendingGroups())
        return true;
    if (!ask("IDGM_KL3_REFRESH_AND_REGISTER_PEOPLE"))
        return false;
    addIndividualsEntered();
    return true;
}

// The change cannot be stopped from here: the question decides whether the typed names are kept or
// dropped, and the answer to the window is true either way.
std::optional<bool> TevBrowseExtensionPeoples::browseExtensionWillChangeManagementType(std::int64_t)
{
    if (currentThumbnailType() == kAddIndividuals && hasPendingGroups() && ask("IDGM_KL3_CONFIRM_REGISTER_PEOPLE"))
        addIndividualsEntered();
    cancelTemporaryRegisteredIndividuals();
    return true;
}

// Face groups are no files, so both group screens refuse. Elsewhere the open editor is emptied and
// the chooser closed, as neither should outlast the thumbnails it belongs to.
std::optional<bool> TevBrowseExtensionPeoples::isAllowOpenEdit()
{
    const int type = currentThumbnailType();
    if (type == kAddIndividuals || type == kSuggestions)
        return false;
    if (auto active = window() ? window()->activeThumbnailView() : nullptr)
        if (auto* editor = active->inlineEditor())
            editor->setStringValue("");
    closeSelectIndividualWindow(nullptr);
    return true;
}

std::optional<bool> TevBrowseExtensionPeoples::isAllowOpenPlugin(long) { return isAllowOpenEdit(); }

// Property, selection box, edit and plug-ins need files or persons, which the two group screens do
// not have.
std::optional<bool> TevBrowseExtensionPeoples::browseExtensionSupportProperty()
{
    const int type = currentThumbnailType();
    return type != kAddIndividuals && type != kSuggestions;
}

std::optional<bool> TevBrowseExtensionPeoples::browseExtensionSelectionBox() { return browseExtensionSupportProperty(); }

// The group screens run at a fixed size, so their slider has no say.
std::optional<bool> TevBrowseExtensionPeoples::browseExtensionCanChangeThumbSize()
{
    const int type = currentThumbnailType();
    return type == kIndividuals || type == kFiles;
}

// Follows the slider on the two screens where the size is the user's choice. The fixed size set
// for face groups must not get in here.
void TevBrowseExtensionPeoples::thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView& view, const pf::Size&)
{
    const int type = currentThumbnailType();
    if (type == kIndividuals || type == kFiles)
        savedThumbSize_ = view.thumbnailSize();
}

// A null view inside the result says that no bar is up, which is different from an empty optional.
std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionPeoples::browseExtensionToolbarView()
{
    if (suggestionToolbar_ && suggestionToolbar_->window())
        return suggestionToolbar_;
    return std::shared_ptr<pf::View>();
}

// A name typed under a face group becomes a temporary person, or renames the one made by an
// earlier edit. A rejected edit changes nothing, and an accepted one without a change just closes
// the chooser.
void TevBrowseExtensionPeoples::thumbnailView_endInlineEdit_thumbnail_withEditor_accept(
    TevKV3ThumbnailView& view, std::int64_t, TevKV3Thumbnail& thumb, TevInlineTextEditor& editor, bool accept)
{
    if (!accept || !dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(view.dataSource().get()))
        return;
    if (editor.isChanged()) {
        const std::string name = editor.stringValue();
        if (isTemporaryRegisteredIndividualThumb(thumb))
            changeTemporaryIndividualNameWithThumb_newName(thumb, name);
        else
            registerTemporaryIndividualWithThumb_name(thumb, name);
    }
    closeSelectIndividualWindow(nullptr);
}

// ---- notifications

void TevBrowseExtensionPeoples::newFacesDetected(const pf::Notification&)
{
    // Both group screens list faces without a person and would miss the new ones. The refresh is
    // requested from the window instead of being done here directly.
    const int type = currentThumbnailType();
    if ((type == kAddIndividuals || type == kSuggestions) && window())
        window()->doRefresh(nullptr);
}

void TevBrowseExtensionPeoples::similarGroupIsFound(const pf::Notification& n)
{
    auto* op = n.objectAs<TevSearchSimilarFeaturePointGroupOperation>();
    if (!op)
        return;
    // A search that ends after face detection was switched off finds nothing to show.
    if (auto* w = window(); w && !w->userDefaults().boolForKey(kUseFaceDetectionKey))
        return;
    // Remembered on every screen, because the hook for a new view looks at it again when the file
    // screen opens later.
    similarGroupFoundIndividualID_ = op->individualID();
    if (currentThumbnailType() == kFiles)
        showSimilarGroupIsFound();
}

void TevBrowseExtensionPeoples::changedApplicationOptions(const pf::Notification&)
{
    // With face detection switched off the hint goes, and so does the remembered person, or the
    // next file screen could bring it back.
    auto* w = window();
    if (w && !w->userDefaults().boolForKey(kUseFaceDetectionKey)) {
        closeRecommendWindow();
        similarGroupFoundIndividualID_ = 0;
    }
}

// ---- the similar-person window

void TevBrowseExtensionPeoples::closeRecommendWindow()
{
    // The member is emptied before the window closes, so a call that comes back here while it
    // closes finds nothing to do. The local reference keeps the controller alive until then, even
    // when it is the caller.
    if (!recommendWindowController_)
        return;
    auto keep = recommendWindowController_;
    recommendWindowController_.reset();
    keep->setDelegate(nullptr);
    keep->detachAndClose();
}

// Puts up the hint that similar faces were found. It needs face detection switched on, a hint not
// yet dismissed for the person, and that same person's files on screen; with another person's
// files an open hint is closed.
void TevBrowseExtensionPeoples::showSimilarGroupIsFound()
{
    auto* w = window();
    if (!w || !w->userDefaults().boolForKey(kUseFaceDetectionKey) ||
        !TevDatabase::isVisibleRecommendWithIndividualID_faceDBMgr(similarGroupFoundIndividualID_, faces()))
        return;
    auto files = dynamic_cast<TevKV3ThumbnailDataSourceDBFileRecord*>(
        w->activeThumbnailView() ? w->activeThumbnailView()->dataSource().get() : nullptr);
    if (files && files->individualID() && files->individualID() == similarGroupFoundIndividualID_) {
        std::string name;
        individualOption(similarGroupFoundIndividualID_, nullptr, &name);
        closeRecommendWindow();
        recommendWindowController_ = std::make_shared<TevRecommendIndividualWindowController>();
        recommendWindowController_->setDelegate(this);
        recommendWindowController_->showRecommendWithName_individualID_browse(name, similarGroupFoundIndividualID_, w);
        return;
    }
    closeRecommendWindow();
}

// The hint has to go first, since the screen it belongs to is about to change.
void TevBrowseExtensionPeoples::recommendWindowControllerClickedConfirm(TevRecommendIndividualWindowController&)
{
    closeRecommendWindow();
    showSuggestion(nullptr);
}

// Closing the hint counts as a no: it is switched off for this person and committed, so the same
// result does not bring it up again.
void TevBrowseExtensionPeoples::recommendWindowControllerClosed(TevRecommendIndividualWindowController&)
{
    closeRecommendWindow();
    TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(false, similarGroupFoundIndividualID_, true,
                                                                    faces());
}

// ---- the person chooser

TevSelectIndividualWindowController& TevBrowseExtensionPeoples::makeSelectIndividualWindow()
{
    // There is one chooser at a time, so an older one is closed first. The caller sets the visible
    // items for its screen and then pops the window up.
    closeSelectIndividualWindow(nullptr);
    selectIndividualWindow_ = std::make_shared<TevSelectIndividualWindowController>();
    selectIndividualWindow_->setDelegate(this);
    selectIndividualWindow_->setEnableDBRegistration(false);
    return *selectIndividualWindow_;
}

// The member is emptied by the move before the window closes, so the report of its closing finds
// no chooser to release. A sender tells that a user's click was the cause, and only then does the
// focus move.
void TevBrowseExtensionPeoples::closeSelectIndividualWindow(pf::Object* sender)
{
    if (auto chooser = std::move(selectIndividualWindow_)) {
        chooser->setDelegate(nullptr);
        chooser->close();
    }
    // A click on the load-more strip gives the keys back to the faces.
    if (sender)
        if (auto active = window() ? window()->activeThumbnailView() : nullptr; active && active->window())
            active->window()->makeFirstResponder(active.get());
}

// On the naming screen the chooser offers existing persons and nothing else, so it stays away
// while there are none. The other screens have further items to show.
bool TevBrowseExtensionPeoples::isNeedSelectIndividualWindow() const
{
    if (currentThumbnailType() != kAddIndividuals)
        return true;
    std::uint32_t count = 0;
    return faces() && faces()->GetIndividualCount(1, &count) == kTevDB4_OK && count;
}

// Opens the chooser beside the name editor, so the user can type a name or pick a person. An
// editor that is not in a window yet has no place on the screen, and the chooser is left out.
void TevBrowseExtensionPeoples::thumbnailView_beginInlineEdit_thumbnail_withEditor(TevKV3ThumbnailView& view,
                                                                                   std::int64_t, TevKV3Thumbnail&,
                                                                                   TevInlineTextEditor& editor)
{
    if (!dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(view.dataSource().get()))
        return;
    closeSelectIndividualWindow(nullptr);
    if (!isNeedSelectIndividualWindow() || !editor.superview() || !editor.window())
        return;
    auto& chooser = makeSelectIndividualWindow();
    // The chooser must stay open when it loses the keys, because they go back to the editor at the
    // end of this method and typing goes on there.
    chooser.setCloseWhenUnkey(false);
    chooser.setVisibleAddIndividualItem(false);
    chooser.setVisibleDeleteFaceItem(false);
    // At the editor's corner, clear of the editor.
    const pf::Rect f = editor.frame();
    const pf::Point corner = editor.superview()->convertPoint_toView(
        pf::Point(f.minX(), editor.superview()->isFlipped() ? f.minY() : f.maxY()), nullptr);
    const pf::Point screen = editor.window()->convertBaseToScreen(corner);
    // The corner is the editor's upper left, and screen coordinates grow upwards. The area to keep
    // clear therefore starts one editor height below it.
    chooser.popupAtPoint_withAvoidArea(screen, pf::Rect(screen.x, screen.y - f.height(), f.width(), f.height()));
    editor.window()->makeKeyAndOrderFront();
}

// Opens the chooser at the person button of a face group. The group is remembered weakly, since it
// may be gone by the time a person is picked.
void TevBrowseExtensionPeoples::thumbnailView_clickedSelectPersonOfThumbnail(TevKV3ThumbnailView& view,
                                                                             TevKV3Thumbnail& thumb)
{
    // A thumbnail no longer in the view has no cell from which the button's place could be worked
    // out.
    if (view.indexOfThumbnail(&thumb) == kTevNotFound || !view.window())
        return;
    lastHitThumb_ = std::static_pointer_cast<TevKV3Thumbnail>(thumb.shared_from_this());
    const pf::Rect cell = view.thumbFrameWithThumbnailIndex(view.indexOfThumbnail(&thumb));
    const pf::Rect button = TevKV3FaceFeaturePointGroupThumbnail::selectPersonButtonRectWithCellFrame_imageDstRect(
        cell, view.imageRectOfThumbnail(&thumb));
    auto& chooser = makeSelectIndividualWindow();
    // Only the items that act on this screen.
    const int type = currentThumbnailType();
    chooser.setVisibleUnselectItem(type == kSuggestions);
    chooser.setVisibleAddIndividualItem(type != kAddIndividuals);
    chooser.setVisibleDeleteFaceItem(type != kAddIndividuals);
    const pf::Point at = view.convertPoint_toView(
        pf::Point(button.maxX(), view.isFlipped() ? button.minY() : button.maxY()), nullptr);
    chooser.popupAtPoint(view.window()->convertBaseToScreen(at));
}

// The face button on a file acts in two passes. The first selects the file under the pointer and
// calls this method again through a timer; the second finds it selected and opens the chooser at
// the picture's corner. If the selection did not take, there is no second pass and so no endless
// repeat.
void TevBrowseExtensionPeoples::thumbnailViewPushedFaceThumbButton(TevKV3ThumbnailView& view)
{
    auto files = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(view.dataSource());
    auto hovered = view.hoveredThumbnail();
    if (!files || !hovered || currentThumbnailType() != kFiles)
        return;
    if (!hovered->isSelected()) {
        view.selectThumbnail_expandSelection_postNotification(hovered, false, true);
        if (hovered->isSelected()) {
            // The chooser opens on a second pass, once the selection has settled.
            std::weak_ptr<pf::Object> weakSelf = weak_from_this();
            std::weak_ptr<pf::Object> weakView = view.shared_from_this();
            // A quick second click replaces the pending pass instead of adding one.
            if (faceButtonTimer_)
                faceButtonTimer_->invalidate();
            faceButtonTimer_ = pf::Timer::timerWithTimeInterval_target_repeats(
                0.01, this,
                [weakSelf, weakView](pf::Timer&) {
                    auto self = std::static_pointer_cast<TevBrowseExtensionPeoples>(weakSelf.lock());
                    auto v = std::dynamic_pointer_cast<TevKV3ThumbnailView>(weakView.lock());
                    if (self && v)
                        self->thumbnailViewPushedFaceThumbButton(*v);
                },
                false);
            // The common modes let the timer fire while a mouse or menu loop is running.
            pf::RunLoop::currentRunLoop().addTimer_forMode(faceButtonTimer_, pf::kRunLoopCommonModes);
        }
        return;
    }
    const pf::Rect image = view.imageRectOfThumbnail(hovered.get());
    if (image.isEmpty() || !view.window())
        return;
    lastHitThumb_ = hovered;
    auto& chooser = makeSelectIndividualWindow();
    chooser.setVisibleAddIndividualItem(true);
    chooser.setVisibleDeleteFaceItem(true);
    // The delete item names the person the face would be taken from.
    chooser.setDeleteIndividualName(files->individualName());
    const pf::Point corner =
        view.convertPoint_toView(pf::Point(image.maxX(), view.isFlipped() ? image.minY() : image.maxY()), nullptr);
    chooser.popupAtPoint(view.window()->convertBaseToScreen(corner));
}

// An empty list still redraws, so callers need not check whether anything was moved.
void TevBrowseExtensionPeoples::removeThumbnailsAndRedraw(const std::vector<TevKV3ThumbnailRef>& thumbs)
{
    auto active = window() ? window()->activeThumbnailView() : nullptr;
    if (!active)
        return;
    if (!thumbs.empty())
        active->removeThumbnailsInArray(thumbs);
    active->setNeedsDisplay(true);
}

// Asks for the name of a new person, showing the face. No value means that the dialog was
// cancelled, while an empty string is a confirmed empty name; callers test for the value alone.
std::optional<std::string> TevBrowseExtensionPeoples::askNewIndividualName(const TevKV3Thumbnail& thumb)
{
    // The chooser is taken off the screen but not closed, since it may be in the middle of
    // reporting the choice that led here.
    if (selectIndividualWindow_ && selectIndividualWindow_->window())
        selectIndividualWindow_->window()->orderOut();
    auto dialog = std::make_shared<TevIndividualNameWindowController>();
    if (auto picture = thumb.thumbnailImageForSize(pf::Size(160, 160)))
        dialog->imageView()->setImage(picture);
    const long answer = dialog->runModal();
    // The text is read before the dialog closes and takes its field along.
    const std::string name = dialog->nameTextField()->stringValue();
    dialog->close();
    if (answer != 1)
        return std::nullopt;
    return name;
}

// Carries out a choice in the chooser for the screen that is up: files move to the person, faces
// on the naming screen are marked for the later commit, and a suggestion is ticked or handed to
// someone else.
void TevBrowseExtensionPeoples::selectIndividualWindowControllerSelectedIndividual(
    TevSelectIndividualWindowController& chooser)
{
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    if (!active)
        return;
    // Copied at once, because the steps below can end an edit and so close the chooser.
    const std::uint64_t person = chooser.individualID();
    const std::string name = chooser.individualName();
    auto hit = lastHitThumb_.lock();
    switch (currentThumbnailType()) {
    case kFiles: {
        std::vector<TevKV3ThumbnailRef> thumbs;
        // A face outside the selection is selected and moved alone; a face inside it takes the
        // whole selection along.
        if (hit && !hit->isSelected()) {
            active->selectThumbnail_expandSelection_postNotification(hit, false, true);
            thumbs.push_back(hit);
        } else {
            thumbs = active->selectedThumbnailsSetIgnoreFilter(false);
        }
        std::vector<TevKV3ThumbnailRef> moved;
        for (const auto& t : thumbs) {
            const std::uint64_t faceID = faceIDOfThumbnail(*t);
            if (!faceID)
                continue;
            // Each face is committed by itself. Files without a face id are left out and stay on
            // the screen.
            TevDatabase::changeIndividualIDOfFaceID_toIndividualID_commit_withFaceDBMgr(faceID, person, true, nullptr);
            moved.push_back(t);
        }
        removeThumbnailsAndRedraw(moved);
        break;
    }
    case kAddIndividuals: {
        // The selected groups are collected before the focus moves, so the choice goes to the
        // faces that were selected when it was made.
        auto selected = activeGroupThumbs(false);
        selected.erase(std::remove_if(selected.begin(), selected.end(), [](const auto& g) { return !g->isSelected(); }),
                       selected.end());
        // Names and editor are emptied before the focus ends the edit. Otherwise the half-typed
        // text would be registered as a temporary person next to the one just chosen.
        for (const auto& g : selected)
            g->setName(std::string());
        if (auto* editor = active->inlineEditor())
            editor->setStringValue("");
        if (active->window())
            active->window()->makeFirstResponder(active.get());
        for (const auto& g : selected) {
            // Nothing is written to the database here. The id and name wait on the thumbnail until
            // addIndividualsEntered, and hasPendingGroups reports them until then.
            g->setIndividualID(person);
            g->setName(name);
        }
        active->setNeedsDisplay(true);
        break;
    }
    case kSuggestions: {
        auto group = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(hit);
        auto* source = groupSource();
        if (!group || !source)
            return;
        // Choosing the person the suggestions are for is a yes to this face, so it gets its tick
        // and is registered with the other ticked ones. Another person gets the group at once, and
        // it leaves the screen.
        if (person == source->targetID()) {
            group->setChecked(true);
        } else {
            addIndividualWithName_featurePointGroupID_individualID(std::string(), group->groupID(), person);
            active->removeThumbnailsInArray({group});
            // The other person has gained a group, so suggestions may be offered for them again.
            TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, person, true, faces());
        }
        active->setNeedsDisplay(true);
        break;
    }
    default:
        break;
    }
}

// Makes a new person from the selected files or from one suggested group. Cancelling the name
// dialog leaves the database as it was.
void TevBrowseExtensionPeoples::selectIndividualWindowControllerSelectedCreateNewIndividual(
    TevSelectIndividualWindowController&)
{
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    auto hit = lastHitThumb_.lock();
    if (!active || !hit)
        return;
    const int type = currentThumbnailType();
    if (type == kFiles) {
        if (!hit->isSelected())
            active->selectThumbnail_expandSelection_postNotification(hit, false, true);
        const auto name = askNewIndividualName(*hit);
        if (!name)
            return;
        std::vector<std::uint64_t> ids;
        std::vector<TevKV3ThumbnailRef> thumbs;
        // The ids and their thumbnails are collected side by side, so that exactly the files whose
        // faces went to the new person are taken off the screen.
        for (const auto& t : active->selectedThumbnailsSetIgnoreFilter(false)) {
            if (const std::uint64_t faceID = faceIDOfThumbnail(*t)) {
                ids.push_back(faceID);
                thumbs.push_back(t);
            }
        }
        if (!ids.empty() &&
            TevDatabase::insertIndividualWithFaceIDArray_individualName_commit_faceDBMgr(ids, *name, true, nullptr))
            removeThumbnailsAndRedraw(thumbs);
    } else if (type == kSuggestions) {
        auto group = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(hit);
        if (!group)
            return;
        const auto name = askNewIndividualName(*group);
        if (!name)
            return;
        // Person 0 has a new one made with the typed name.
        addIndividualWithName_featurePointGroupID_individualID(*name, group->groupID(), 0);
        if (faces())
            faces()->Commit();
        removeThumbnailsAndRedraw({group});
    }
}

// On the file screen the faces are taken from the person without a further question, as the item
// was picked on purpose. On the suggestion screen the faces and their group are deleted from the
// catalogue.
void TevBrowseExtensionPeoples::selectIndividualWindowControllerDelete(TevSelectIndividualWindowController&)
{
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    auto hit = lastHitThumb_.lock();
    if (!active || !hit)
        return;
    const int type = currentThumbnailType();
    if (type == kFiles) {
        if (!hit->isSelected())
            active->selectThumbnail_expandSelection_postNotification(hit, false, true);
        doFileDelete_withAlert(nullptr, false);
    } else if (type == kSuggestions) {
        auto group = std::dynamic_pointer_cast<TevKV3FaceFeaturePointGroupThumbnail>(hit);
        if (!group || !faces())
            return;
        // The faces go before the group that lists them, and one commit covers both.
        for (std::uint64_t face : group->faceIDs())
            faces()->DeleteFace(face, 1);
        faces()->DeleteFaceFeatureGroup(group->groupID(), 1);
        faces()->Commit();
        removeThumbnailsAndRedraw({group});
    }
}

// Clears the ticks of the selected suggestions, so the button for ticked faces passes them over.
// The selection itself stays.
void TevBrowseExtensionPeoples::selectIndividualWindowControllerUnselectItem(TevSelectIndividualWindowController&)
{
    auto active = window() ? window()->activeThumbnailView() : nullptr;
    if (!active || currentThumbnailType() != kSuggestions)
        return;
    for (const auto& t : active->selectedThumbnailsSetIgnoreFilter(false))
        t->setChecked(false);
    active->setNeedsDisplay(true);
}

void TevBrowseExtensionPeoples::selectIndividualWindowControllerWillClose(TevSelectIndividualWindowController& c)
{
    // A chooser that has been replaced or closed from here is no longer the member, and its report
    // is ignored.
    if (selectIndividualWindow_.get() != &c)
        return;
    // Kept alive to the end of the current event: the chooser is still reporting.
    auto keep = std::move(selectIndividualWindow_);
    pf::mainQueue().async([keep] {});
}

// Changes the faces in one file that belong to the first person; faces of others in the same
// picture keep theirs. The commit is left to the caller, who may go through many files.
void TevBrowseExtensionPeoples::setIndividualIDOfFacesInFileThumb_fromIndividualID_toIndividualID_withFaceDBMgr(
    TevKV3Thumbnail& thumb, std::uint64_t fromID, std::uint64_t toID, ITevDB4FaceDBMgr* mgr)
{
    ITevDB4FileDBRecord* record = nullptr;
    if (!thumb.fileDBRecord(&record) || !record)
        return;
    std::uint64_t fileID = 0;
    record->GetFileID(&fileID);
    record->Release();
    TevDatabase::setIndividualIDOfFacesInFileWithFileID_fromIndividualID_toIndividualID_withFaceDBMgr(fileID, fromID,
                                                                                                      toID, mgr);
}

// ---- context menus

void TevBrowseExtensionPeoples::buildContextMenus()
{
    // The first menu doubles as the mark that all of them have been built.
    if (menus_[0])
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    // The items hold a weak pointer as well, because this object owns the menus and they must not
    // keep it alive.
    auto self = [weak] { return std::static_pointer_cast<TevBrowseExtensionPeoples>(weak.lock()); };
    // A command of the browse window by its tag.
    auto command = [&](pf::Menu& m, const char* id, long tag) {
        auto item = pf::MenuItem::itemWithTitle(text(id), "doPluginToolButton:");
        item->setTag(tag);
        item->setHandler([self](pf::MenuItem& i) {
            if (auto me = self())
                me->doPluginToolButton(i);
        });
        m.addItem(item);
    };
    // An action of the view.
    auto own = [&](pf::Menu& m, const char* id, long tag, std::function<void(TevBrowseExtensionPeoples&, pf::MenuItem&)> act) {
        auto item = pf::MenuItem::itemWithTitle(text(id));
        item->setTag(tag);
        item->setHandler([self, act](pf::MenuItem& i) {
            if (auto me = self())
                act(*me, i);
        });
        m.addItem(item);
    };
    // With this object as delegate, each update of a menu comes to menuNeedsUpdate, which enables
    // or disables its items.
    for (auto& m : menus_) {
        m = std::make_shared<pf::Menu>();
        m->setDelegate(this);
    }
    // Tag 2238 asks to switch face detection on when it is off.
    auto addPeople = [](TevBrowseExtensionPeoples& me, pf::MenuItem& i) { me.showRegisterIndividuals(&i); };
    auto suggestions = [](TevBrowseExtensionPeoples& me, pf::MenuItem&) { me.showSuggestion(nullptr); };
    // The menus follow the screen and the size of the selection. Entries made with command go to
    // the browse window by tag, and those made with own are carried out here.
    pf::Menu& individualSel = *menus_[kIndividualSel];
    own(individualSel, "IDGZ_KL3_FACE_SUGGESTION", 0, suggestions);
    command(individualSel, "IDGZ_RENAME", long(ZRBrowsCommand::rename));
    command(individualSel, "IDGZ_KL3_COMBINE_INDIVIDUAL", long(ZRBrowsCommand::combineIndividual));
    individualSel.addItem(pf::MenuItem::separatorItem());
    command(individualSel, "IDGZ_KL3_DELETE_PEOPLE", long(ZRBrowsCommand::deleteFiles));
    pf::Menu& individualNoSel = *menus_[kIndividualNoSel];
    own(individualNoSel, "IDGZ_KL3_ADD_PEOPLE", 2238, addPeople);
    command(individualNoSel, "IDGZ_REFRESH", long(ZRBrowsCommand::refresh));
    pf::Menu& fileSingle = *menus_[kFileSingleSel];
    command(fileSingle, "IDGZ_VIEW_MODE", long(ZRBrowsCommand::viewMode));
    command(fileSingle, "IDGZ_KL3_SET_INDIVIDUAL_IMAGE", long(ZRBrowsCommand::setIndividualImage));
    command(fileSingle, "IDGZ_REVEAL_ORIGINAL", long(ZRBrowsCommand::revealOriginal));
    fileSingle.addItem(pf::MenuItem::separatorItem());
    // Removing the person from files is this view's own deletion (the files stay).
    auto removeFromPerson = [](TevBrowseExtensionPeoples& me, pf::MenuItem& i) { me.doFileDelete_withAlert(&i, true); };
    own(fileSingle, "IDGZ_KL3_REMOVE_FROM_PERSON", long(ZRBrowsCommand::deleteFiles), removeFromPerson);
    pf::Menu& fileMulti = *menus_[kFileMultiSel];
    command(fileMulti, "IDGZ_ROTATE_LEFT", long(ZRBrowsCommand::rotateCounterClockwise));
    command(fileMulti, "IDGZ_ROTATE_RIGHT", long(ZRBrowsCommand::rotateClockwise));
    fileMulti.addItem(pf::MenuItem::separatorItem());
    own(fileMulti, "IDGZ_KL3_REMOVE_FROM_PERSON", long(ZRBrowsCommand::deleteFiles), removeFromPerson);
    pf::Menu& fileNoSel = *menus_[kFileNoSel];
    own(fileNoSel, "IDGZ_KL3_FACE_SUGGESTION", 0, suggestions);
    command(fileNoSel, "IDGZ_REFRESH", long(ZRBrowsCommand::refresh));
    pf::Menu& addNoSel = *menus_[kAddIndividualNoSel];
    own(addNoSel, "IDGZ_KL3_LOAD_MORE_FACES", 0, [](TevBrowseExtensionPeoples& me, pf::MenuItem&) { me.loadMore(nullptr); });
    command(addNoSel, "IDGZ_REFRESH", long(ZRBrowsCommand::refresh));
}

// Hands the item to the window, which tells the command by its tag.
void TevBrowseExtensionPeoples::doPluginToolButton(pf::MenuItem& item)
{
    if (auto* w = window())
        w->doPluginToolButton(&item);
}

// Decides whether an item is enabled. The window's commands are recognised by their action name
// and judged by the window; this page's own items have no such action and are told by their
// titles.
bool TevBrowseExtensionPeoples::validateMenuItem(pf::MenuItem& item)
{
    if (item.tag() == 2226)
        return true;
    if (item.action() != "doPluginToolButton:") {
        // The view's own items: suggestions need a person; more faces need some left.
        if (item.title() == text("IDGZ_KL3_FACE_SUGGESTION")) {
            auto* w = window();
            const auto& stack = w ? w->thumbsDataSourceArray() : std::vector<std::shared_ptr<TevKV3ThumbnailDataSource>>{};
            // The suggestions start from the person selected in the persons list, which also lies
            // below the file screen, so the bottom of the stack is asked here as in
            // showSuggestion.
            return !stack.empty() && std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceIndividual>(stack.front()) &&
                   !stack.front()->selectedThumbnailsSetIgnoreFilter(false).empty();
        }
        if (item.title() == text("IDGZ_KL3_REMOVE_FROM_PERSON")) {
            auto active = window() ? window()->activeThumbnailView() : nullptr;
            return currentThumbnailType() == kFiles && active && !active->selectedThumbnailsSetIgnoreFilter(false).empty();
        }
        // Needs the naming screen with groups that have not been loaded yet.
        if (item.title() == text("IDGZ_KL3_LOAD_MORE_FACES"))
            return groupSource() && groupSource()->isLoadPartial() && groupSource()->remainingCount() > 0;
        return true;
    }
    auto* w = window();
    // When the window has no opinion the item stays enabled; without a window it is disabled.
    return w && w->validateMenuItem(item).value_or(true);
}

void TevBrowseExtensionPeoples::menuNeedsUpdate(pf::Menu& menu)
{
    for (const auto& item : menu.itemArray())
        if (item && !item->isSeparatorItem())
            item->setEnabled(validateMenuItem(*item));
}

// Picks the menu for the clicked view by its own source and by the number of selected thumbnails:
// none, one or several make a difference on the file screen. Selected faces on the naming screen
// and all suggestions have no menu, which is told by a null pointer in the result.
std::optional<std::shared_ptr<pf::Menu>> TevBrowseExtensionPeoples::thumbnailView_needMenuForEvent(
    TevKV3ThumbnailView& view, const pf::Event&)
{
    buildContextMenus();
    const std::size_t selected = view.selectedThumbnailsSetIgnoreFilter(false).size();
    std::shared_ptr<pf::Menu> menu;
    switch (currentThumbnailTypeWithDataSource(view.dataSource().get())) {
    case kIndividuals:
        menu = menus_[selected ? kIndividualSel : kIndividualNoSel];
        break;
    case kFiles:
        menu = menus_[selected == 0 ? kFileNoSel : selected == 1 ? kFileSingleSel : kFileMultiSel];
        break;
    case kAddIndividuals:
        if (!selected)
            menu = menus_[kAddIndividualNoSel];
        break;
    default:
        break;
    }
    // The items are brought up to date here, before the menu is handed out for showing.
    if (menu)
        menu->update();
    return menu;
}

// The suggestion screen gets a bar with just a title, made from the person's name. A source of
// another kind, or the naming screen, is passed on to the window, and without a window there is no
// answer at all.
std::optional<std::shared_ptr<TevNavigationBarView>>
TevBrowseExtensionPeoples::createDeepThumbnailDataSourceNavigationBarViewWithDataSource(TevKV3ThumbnailDataSource& source)
{
    auto* w = window();
    auto* suggestion = dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(&source);
    if (!w || !suggestion || suggestion->isLoadPartial()) {
        if (!w)
            return std::nullopt;
        // Any other source gets the browse window's own bar.
        auto shared = std::static_pointer_cast<TevKV3ThumbnailDataSource>(source.shared_from_this());
        return w->createDeepThumbnailDataSourceNavigationBarViewWithDataSource(shared);
    }
    auto bar = std::make_shared<TevNavigationBarView>();
    bar->setDelegate(w);
    bar->setVisibleItems(TevNavigationBarView::TitleItem);
    // The title is a sentence about the person and not the name itself, so it cannot be edited
    // here.
    bar->setEnableEditTitle(false);
    std::string name;
    // The name is read through the source's target, so the title fits the person whose features
    // the groups are compared with. An unknown person leaves it empty.
    individualOption(suggestion->targetID(), nullptr, &name);
    auto* loc = ZRLocalize::getLocalizeObject();
    bar->titleTextField()->setStringValue(
        loc ? ZRFormatString(loc->getLocalizedStringWithReplaceEscape("IDGZ_KL3_CAND_LIST"), {name}) : name);
    return bar;
}
