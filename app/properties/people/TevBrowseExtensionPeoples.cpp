#include "app/properties/people/TevBrowseExtensionPeoples.h"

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
#include "sdk/ui/ZRAlertDialogController.h"
#include "sdk/ui/ZRSkin.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <cmath>

namespace {

std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}

bool ask(const char* id)
{
    ZRAlertDialogController alert;
    return alert.doAlertWithYESorNO(id);
}

template <class T>
std::shared_ptr<T> sourceAs(const std::shared_ptr<TevKV3ThumbnailView>& view)
{
    return view ? std::dynamic_pointer_cast<T>(view->dataSource()) : nullptr;
}

std::shared_ptr<pf::Button> makeButton(const pf::Rect& frame, const char* id, std::function<void(pf::Control&)> action)
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setFont(ZRSkin::controlFont());
    b->setTitle(text(id));
    b->setHandler(std::move(action));
    return b;
}

} // namespace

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

TevBrowseExtensionPeoples::TevBrowseExtensionPeoples()
{
    TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, faceDBMgr_.put());
}

TevBrowseExtensionPeoples::~TevBrowseExtensionPeoples()
{
    for (auto t : tokens_)
        pf::NotificationCenter::defaultCenter().removeObserver(t);
}

void TevBrowseExtensionPeoples::BrowseExtPeople()
{
    if (addIndividualsControlAreaView_)
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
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
    slider_ = std::make_shared<pf::Slider>(pf::Rect(100, 6, 150, 22));
    slider_->setMinValue(0);
    slider_->setMaxValue(kSliderMaximum);
    slider_->setNumberOfTickMarks(kSliderMaximum + 1);
    slider_->setAllowsTickMarkValuesOnly(true);
    slider_->setHandler(act(&TevBrowseExtensionPeoples::changeSimilarBaseValue));
    slider_->setToolTip(text("IDGZ_KL3_SIMILARITY"));
    registerAsButton_ = makeButton(pf::Rect(260, 4, 140, 26), "IDGZ_KL3_REGISTER_CHECKED_PEOPLE", act(&TevBrowseExtensionPeoples::registerAs));
    registerAsButton_->setAutoresizingMask(pf::ViewMinXMargin);
    registerAllAsButton_ = makeButton(pf::Rect(410, 4, 180, 26), "IDGZ_KL3_APPLY_ALL_SAME_PEOPLE", act(&TevBrowseExtensionPeoples::registerAllAsAndGoBack));
    registerAllAsButton_->setAutoresizingMask(pf::ViewMinXMargin);
    for (const auto& v : std::vector<std::shared_ptr<pf::View>>{goBackButton_, slider_, registerAsButton_, registerAllAsButton_})
        suggestionControlAreaView_->addSubview(v);

    // The add-people tile above the persons.
    addIndividualThumbView_ = std::make_shared<pf::View>(pf::Rect(0, 0, 200, 40));
    addPeopleButton_ = makeButton(pf::Rect(10, 6, 180, 28), "IDGZ_KL3_ADD_PEOPLE", act(&TevBrowseExtensionPeoples::showAddingIndividuals));
    addIndividualThumbView_->addSubview(addPeopleButton_);

    loadMoreButtonsView_ = std::make_shared<pf::View>(pf::Rect(0, 0, 200, 40));
    loadMoreButton_ = makeButton(pf::Rect(10, 6, 180, 28), "IDGZ_KL3_LOAD_MORE_FACES", act(&TevBrowseExtensionPeoples::loadMore));
    loadMoreButtonsView_->addSubview(loadMoreButton_);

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
    const auto& stack = w->thumbsDataSourceArray();
    return stack.empty() ? nullptr : stack.back().get();
}

TevKV3ThumbnailDataSourceFaceFeaturePointGroup* TevBrowseExtensionPeoples::groupSource() const
{
    return dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(topDataSource());
}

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

int TevBrowseExtensionPeoples::currentThumbnailType() const
{
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    return currentThumbnailTypeWithDataSource(active ? active->dataSource().get() : nullptr);
}

void TevBrowseExtensionPeoples::rememberThumbSize()
{
    const int type = currentThumbnailType();
    auto active = window() ? window()->activeThumbnailView() : nullptr;
    if (active && (type == kIndividuals || type == kFiles))
        savedThumbSize_ = active->thumbnailSize();
}

bool TevBrowseExtensionPeoples::show()
{
    auto* w = window();
    if (!w)
        return true;
    setBrowseReadyOnShow(w->isReady());
    if (browseReadyOnShow()) {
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
    std::uint32_t count = 0;
    if (faces() && faces()->GetIndividualCount(1, &count) == kTevDB4_OK && count)
        showIndividuals(nullptr);
    else
        showRegisterIndividuals(nullptr);
    return true;
}

bool TevBrowseExtensionPeoples::hide()
{
    auto* w = window();
    if (!w)
        return true;
    if (browseReadyOnShow())
        w->saveRootDataSourceSelectedThumbsWithKey(kLastSelectedIndividualsKey);
    const int type = currentThumbnailType();
    if (type == kSuggestions)
        if (auto* g = groupSource())
            saveRecommendSimilarBaseValue_withIndividualID(g->similarBaseValue(), suggestionBaseIndividualID_);
    if (type == kAddIndividuals && hasPendingGroups() && ask("IDGM_KL3_CONFIRM_REGISTER_PEOPLE"))
        addIndividualsEntered();
    cancelTemporaryRegisteredIndividuals();
    if (savedThumbSize_.width > 0)
        for (const auto& v : w->thumbsViewArray())
            if (v)
                v->setThumbnailSize(savedThumbSize_);
    w->setThumbnailToolViewType_withParentView_andSubview(0, nullptr, nullptr);
    removeTileAndStrip();
    if (suggestionToolbar_ && suggestionToolbar_->superview())
        w->hideBrowseExtensionToolView(suggestionToolbar_);
    return true;
}

void TevBrowseExtensionPeoples::removeTileAndStrip()
{
    if (addIndividualThumbView_)
        addIndividualThumbView_->removeFromSuperview();
    if (loadMoreButtonsView_)
        loadMoreButtonsView_->removeFromSuperview();
}

void TevBrowseExtensionPeoples::showIndividuals(pf::Object*)
{
    auto* w = window();
    if (!w)
        return;
    rememberThumbSize();
    w->setNavigationAreaView(nullptr);
    w->popAllThumbnailDataSource();
    auto source = std::make_shared<TevKV3ThumbnailDataSourceIndividual>();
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
    if (auto first = w->firstThumbnailView(); first && !first->window())
        w->showThumbnailView();
    w->pushThumbnailDataSource(source);
    w->setControlAreaToStadard();
}

void TevBrowseExtensionPeoples::showRegisterIndividuals(pf::Object* sender)
{
    auto* w = window();
    if (!w)
        return;
    BrowseExtPeople();
    if (w->isPropertyVisible())
        w->hidePropertyWithChangeFlag(false);
    rememberThumbSize();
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
        source->setLoadPartial(true);
        // Names are typed under the faces.
        auto option = std::make_shared<TevKV3ThumbnailViewOption>();
        option->setValidInfo(TevKV3ThumbnailViewOption::kValidFileName);
        option->setNeedDisplayFileName(true);
        source->setThumbViewOption(option);
        auto first = w->firstThumbnailView();
        if (first) {
            first->setThumbnailSize(pf::Size(kGroupThumbSize, kGroupThumbSize));
            source->setLoadCount(std::max<std::size_t>(2 * std::max<std::size_t>(first->numberOfColumns(), 1), 2));
        }
        if (first && !first->window())
            w->showThumbnailView();
        w->pushThumbnailDataSource(source);
    }
    const bool working = TevOperationQueue::sharedQueue()->isFaceRecognitionWorking();
    messageField_->setStringValue(working ? text("IDGM_KL3_GUIDE_PEOPLE_2")
                                  : (source && source->groupCount()) ? text("IDGM_KL3_PERSON_NAME")
                                                                     : std::string());
    w->showBrowseExtensionToolView(suggestionToolbar_);

    auto* control = dynamic_cast<pf::Control*>(sender);
    pf::UserDefaults& d = w->userDefaults();
    if (!d.boolForKey(kUseFaceDetectionKey) && w->isReady() && ((control && control->tag() == 2238) || fromGuide_) &&
        ask("IDGM_KL3_URGE_PEOPLE_ON"))
        d.setBool_forKey(true, kUseFaceDetectionKey);
    if ((!source || !source->groupCount()) && w->isReady()) {
        fromGuide_ = false;
        cancelAddingIndividuals(nullptr);
        ZRAlertDialogController alert;
        alert.doAlert("IDGM_KL3_NOT_FOUND_PERSON");
    }
    TevDB4ClearRecordArray(&groups);
}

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

void TevBrowseExtensionPeoples::cancelAddingIndividuals(pf::Object*)
{
    cancelTemporaryRegisteredIndividuals();
    leaveAddingScreen(false);
}

void TevBrowseExtensionPeoples::loadMore(pf::Object*)
{
    auto* w = window();
    auto first = w ? w->firstThumbnailView() : nullptr;
    auto source = sourceAs<TevKV3ThumbnailDataSourceFaceFeaturePointGroup>(first);
    if (!source)
        return;
    const std::size_t c = std::max<std::size_t>(first->numberOfColumns(), 1);
    const std::size_t n = first->numberOfThumbnails();
    source->setLoadCount(2 * c - n % c);
    source->loadPartial(source->loadCount());
    first->dataSourceDidPrepare(source);
}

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
    std::string name;
    person->GetName(&name);
    TevDB4Ref<ITevDB4FileDBMgr> files;
    if (TevDB4_CreateInstance(IID_ITevDB4FileDBMgr, files.put()) != kTevDB4_OK)
        return;
    TevDB4RecordArray<ITevDB4FileDBRecord> fileArray;
    TevDB4RecordArray<ITevDB4FaceDBRecord> faceArray;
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
    if (newIndividualID)
        *newIndividualID = 0;
    ITevDB4FaceDBMgr* mgr = faces();
    TevDB4Ref<ITevDB4FaceFeatureGroupRecord> group;
    if (!mgr || mgr->GetFaceFeatureGroup(groupID, 1, group.put(), 0) != kTevDB4_OK)
        return false;
    std::vector<std::uint64_t> faceIDs;
    group->GetFaceIDs(&faceIDs);
    bool personReady = true;
    if (!faceIDs.empty()) {
        if (!individualID) {
            personReady = false;
            TevDB4Ref<ITevDB4IndividualDBRecord> record;
            std::uint64_t id = 0;
            pf::Data image;
            if (TevDB4_CreateInstance(IID_ITevDB4IndividualDBRecord, record.put()) == kTevDB4_OK &&
                record->SetAttribute(1) == kTevDB4_OK && record->SetName(name) == kTevDB4_OK &&
                mgr->InsertIndividual(record.get(), &id) == kTevDB4_OK) {
                individualID = id;
                if (newIndividualID)
                    *newIndividualID = id;
                personReady = mgr->GetFaceImage(faceIDs.front(), 2, 1, 0, &image) == kTevDB4_OK &&
                              mgr->AddIndividualImage(id, 2, 1, 1, image) == kTevDB4_OK;
            }
        }
        if (personReady) {
            pf::Data feature;
            if (!temporary && group->GetFeaturePointData(&feature) == kTevDB4_OK && !feature.empty())
                TevDatabase::addIndividualFeaturePointData_withIndividualID_faceDBMgr(feature, individualID, mgr);
            for (std::uint64_t faceID : faceIDs) {
                TevDB4Ref<ITevDB4FaceDBRecord> face;
                if (mgr->GetFace(faceID, 1, face.put()) != kTevDB4_OK)
                    continue;
                face->SetIndividualID(individualID);
                mgr->UpdateFace(faceID, 1, face.get());
            }
        }
    }
    // A group whose person could not be made keeps its faces for another try.
    if (!temporary && personReady)
        mgr->DeleteFaceFeatureGroup(groupID, 1);
    mgr->Commit();
    return personReady;
}

void TevBrowseExtensionPeoples::addIndividualWithName_featurePointGroupID_individualID(const std::string& name,
                                                                                      std::uint64_t groupID,
                                                                                      std::uint64_t individualID)
{
    addIndividualWithName_featurePointGroupID_individualID_isTemporary_newIndividualID(name, groupID, individualID,
                                                                                       false, nullptr);
}

bool TevBrowseExtensionPeoples::isTemporaryRegisteredIndividualThumb(const TevKV3Thumbnail& thumb) const
{
    return std::any_of(tempRegisteredThumbs_.begin(), tempRegisteredThumbs_.end(),
                       [&](const auto& e) { return e.second.get() == &thumb; });
}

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
    group->setIndividualID(id);
    tempRegisteredThumbs_[id] = std::static_pointer_cast<TevKV3Thumbnail>(group->shared_from_this());
}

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

void TevBrowseExtensionPeoples::cancelTemporaryRegisteredIndividuals()
{
    auto* w = window();
    if (auto active = w ? w->activeThumbnailView() : nullptr)
        if (auto* editor = active->inlineEditor())
            editor->setStringValue("");
    if (tempRegisteredThumbs_.empty())
        return;
    for (const auto& [id, thumb] : tempRegisteredThumbs_) {
        if (id && faces())
            faces()->DeleteIndividual(id, 1);
        if (thumb)
            thumb->setIndividualID(0);
    }
    if (faces())
        faces()->Commit();
    tempRegisteredThumbs_.clear();
}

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

void TevBrowseExtensionPeoples::addIndividualsEntered()
{
    auto* w = window();
    if (!w)
        return;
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
            if (g->individualID() && !isTemporaryRegisteredIndividualThumb(*g))
                TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(true, g->individualID(), false, faces());
        }
    }
    if (faces())
        faces()->Commit();
    tempRegisteredThumbs_.clear();
}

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
    if (ask && !::ask("IDGM_KL3_DELETE_FACES"))
        return true;
    if (auto files = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(active->dataSource())) {
        TevDB4Ref<ITevDB4FaceDBMgr> mgr;
        if (TevDB4_CreateInstance(IID_ITevDB4FaceDBMgr, mgr.put()) == kTevDB4_OK) {
            for (const auto& t : selected) {
                ITevDB4FileDBRecord* record = nullptr;
                if (!t->fileDBRecord(&record) || !record)
                    continue;
                std::uint64_t fileID = 0;
                record->GetFileID(&fileID);
                record->Release();
                TevDatabase::setIndividualIDOfFacesInFileWithFileID_fromIndividualID_toIndividualID_withFaceDBMgr(
                    fileID, files->individualID(), 0, mgr.get());
            }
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
    TevDB4Ref<ITevDB4IndividualDBRecord> person;
    if (!faces() || !id || faces()->GetIndividual(id, 1, person.put()) != kTevDB4_OK)
        return false;
    if (option)
        person->GetOption(option);
    if (name)
        person->GetName(name);
    return true;
}

void TevBrowseExtensionPeoples::showSuggestion(pf::Object*)
{
    auto* w = window();
    if (!w)
        return;
    BrowseExtPeople();
    if (w->isPropertyVisible())
        w->hidePropertyWithChangeFlag(false);
    rememberThumbSize();
    suggestionBaseIndividualID_ = 0;
    const auto& stack = w->thumbsDataSourceArray();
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
    record->GetIndividualID(&id);
    record->GetName(&name);
    record->GetOption(&option);
    record->Release();
    suggestionBaseIndividualID_ = id;
    const float base = float(TevSearchSimilarFeaturePointGroupOperation::thresholdOfOptionWord(option));
    TevDatabase::setShowRecommend_withIndividualID_commit_faceDBMgr(false, id, true, faces());
    pf::Data target;
    if (!faces() || faces()->GetIndividualFeatureData(id, 1, &target) != kTevDB4_OK)
        return;
    w->setNavigationAreaView(nullptr);
    w->setControlAreaWithView(suggestionControlAreaView_);
    TevDB4RecordArray<ITevDB4FaceFeatureGroupRecord> groups;
    faces()->GetUnregisteredFaceFeatureGroupList(1, &groups, 0);
    auto source = std::make_shared<TevKV3ThumbnailDataSourceFaceFeaturePointGroup>();
    source->setPointGroupArrayWithDBArray(&groups);
    source->setTargetData(target);
    source->setTargetID(id);
    source->setSimilarBaseValue(base);
    source->setNoname(name + "?");
    auto viewOption = std::make_shared<TevKV3ThumbnailViewOption>();
    viewOption->setValidInfo(TevKV3ThumbnailViewOption::kValidCheckStyle | TevKV3ThumbnailViewOption::kValidFileName);
    viewOption->setNeedDisplayFileName(true);
    viewOption->setCheckStyle(2);
    source->setThumbViewOption(viewOption);
    source->setCheckOnSelect(true);
    w->pushThumbnailDataSource(source);
    TevDB4ClearRecordArray(&groups);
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

void TevBrowseExtensionPeoples::setSimilarBaseValueSliderWithBaseValue(float value)
{
    const long v = std::lround(double(value) * 100.0);
    slider_->setDoubleValue(double(std::clamp(62L - v, 0L, 6L)));
}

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
    word = (word & 0xffff0000u) | thousandths;
    person->SetOption(word);
    faces()->UpdateIndividual(id, person.get(), 1);
    faces()->Commit();
    // The list on screen holds the new word too.
    auto* w = window();
    const auto& stack = w ? w->thumbsDataSourceArray() : std::vector<std::shared_ptr<TevKV3ThumbnailDataSource>>{};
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
        if (hasPendingGroups() && ask("IDGM_KL3_CONFIRM_REGISTER_PEOPLE"))
            addIndividualsEntered();
        cancelAddingIndividuals(nullptr);
    } else {
        w->popThumbnailDataSource();
    }
    if (w->isPropertyVisible())
        w->showProperty();
}

void TevBrowseExtensionPeoples::registerAllAs(pf::Object*)
{
    auto* source = groupSource();
    if (!source)
        return;
    const std::uint64_t person = suggestionBaseIndividualID_;
    saveRecommendSimilarBaseValue_withIndividualID(source->similarBaseValue(), person);
    auto thumbs = activeGroupThumbs(false);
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

void TevBrowseExtensionPeoples::registerAllAsAndGoBack(pf::Object* sender)
{
    registerAllAs(sender);
    goBackFromSuggestion(sender);
}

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
    auto* w = window();
    auto active = w ? w->activeThumbnailView() : nullptr;
    if (!active)
        return;
    BrowseExtPeople();
    auto doc = w->documentView();
    const int type = currentThumbnailType();
    pf::Slider* sizeSlider = w->thumbnailSizeSlider();
    if (type == kIndividuals) {
        // The tile comes first: the document view stacks its subviews from the top.
        if (doc && addIndividualThumbView_->superview() != doc.get()) {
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
        if (sizeSlider)
            sizeSlider->setMaxValue(kMaxThumbSize);
    } else if (type == kAddIndividuals) {
        addIndividualThumbView_->removeFromSuperview();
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
        if (type == kAddIndividuals || type == kSuggestions)
            v->setThumbnailSize(pf::Size(kGroupThumbSize, kGroupThumbSize));
        else if (savedThumbSize_.width > 0)
            v->setThumbnailSize(savedThumbSize_.width > maximum ? pf::Size(maximum, maximum) : savedThumbSize_);
        v->updateLineHeightOfRange(0, v->numberOfRows());
        v->adjustViewFrame(true);
    }
    if (doc) {
        doc->layoutSubviewsWithLayoutManager();
        doc->expandToVisibleAllSubviews();
        doc->layoutSubviewsWithLayoutManager();
    }
}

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

std::optional<bool> TevBrowseExtensionPeoples::browseExtensionWillRefresh()
{
    if (currentThumbnailType() != kAddIndividuals || !hasPendingGroups())
        return true;
    if (!ask("IDGM_KL3_REFRESH_AND_REGISTER_PEOPLE"))
        return false;
    addIndividualsEntered();
    return true;
}

std::optional<bool> TevBrowseExtensionPeoples::browseExtensionWillChangeManagementType(std::int64_t)
{
    if (currentThumbnailType() == kAddIndividuals && hasPendingGroups() && ask("IDGM_KL3_CONFIRM_REGISTER_PEOPLE"))
        addIndividualsEntered();
    cancelTemporaryRegisteredIndividuals();
    return true;
}

std::optional<bool> TevBrowseExtensionPeoples::isAllowOpenEdit()
{
    const int type = currentThumbnailType();
    if (type == kAddIndividuals || type == kSuggestions)
        return false;
    if (auto active = window() ? window()->activeThumbnailView() : nullptr)
        if (auto* editor = active->inlineEditor())
            editor->setStringValue("");
    return true;
}

std::optional<bool> TevBrowseExtensionPeoples::isAllowOpenPlugin(long) { return isAllowOpenEdit(); }

std::optional<bool> TevBrowseExtensionPeoples::browseExtensionSupportProperty()
{
    const int type = currentThumbnailType();
    return type != kAddIndividuals && type != kSuggestions;
}

std::optional<bool> TevBrowseExtensionPeoples::browseExtensionSelectionBox() { return browseExtensionSupportProperty(); }

std::optional<bool> TevBrowseExtensionPeoples::browseExtensionCanChangeThumbSize()
{
    const int type = currentThumbnailType();
    return type == kIndividuals || type == kFiles;
}

void TevBrowseExtensionPeoples::thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView& view, const pf::Size&)
{
    const int type = currentThumbnailType();
    if (type == kIndividuals || type == kFiles)
        savedThumbSize_ = view.thumbnailSize();
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionPeoples::browseExtensionToolbarView()
{
    if (suggestionToolbar_ && suggestionToolbar_->window())
        return suggestionToolbar_;
    return std::shared_ptr<pf::View>();
}

void TevBrowseExtensionPeoples::thumbnailView_endInlineEdit_thumbnail_withEditor_accept(
    TevKV3ThumbnailView& view, std::int64_t, TevKV3Thumbnail& thumb, TevInlineTextEditor& editor, bool accept)
{
    if (!accept || !dynamic_cast<TevKV3ThumbnailDataSourceFaceFeaturePointGroup*>(view.dataSource().get()))
        return;
    const std::string name = editor.stringValue();
    if (isTemporaryRegisteredIndividualThumb(thumb))
        changeTemporaryIndividualNameWithThumb_newName(thumb, name);
    else
        registerTemporaryIndividualWithThumb_name(thumb, name);
}

// ---- notifications

void TevBrowseExtensionPeoples::newFacesDetected(const pf::Notification&)
{
    const int type = currentThumbnailType();
    if ((type == kAddIndividuals || type == kSuggestions) && window())
        window()->doRefresh(nullptr);
}

void TevBrowseExtensionPeoples::similarGroupIsFound(const pf::Notification& n)
{
    if (auto* op = n.objectAs<TevSearchSimilarFeaturePointGroupOperation>())
        similarGroupFoundIndividualID_ = op->individualID();
}

void TevBrowseExtensionPeoples::changedApplicationOptions(const pf::Notification&)
{
    auto* w = window();
    if (w && !w->userDefaults().boolForKey(kUseFaceDetectionKey))
        similarGroupFoundIndividualID_ = 0;
}
