// TevBrowseExtensionPeoples: the people row of the source list. Four screens, told
// by the data source of the browse window's active thumbnail view: the persons of
// the catalogue (0), the files of one person (1), the unnamed face groups to name
// (2, the add-individuals screen) and the groups resembling one person (3, the
// suggestions).
//
// On the add-individuals screen a name typed under a group makes a temporary
// person at once (its faces, its image, no feature data, the group kept); the
// register action makes every pending choice final, the cancel action deletes the
// temporary persons. A person's suggestion threshold is stored in the low 16 bits
// of its option word in thousandths (0 = none stored, read as 0.62).
#pragma once

#include "app/navigation/TevBrowseExtension.h"
#include "app/properties/people/TevRecommendIndividualWindowController.h"

#include "sdk/catalogue/ITevDB4FaceDBMgr.h"
#include "sdk/ui/TevSelectIndividualWindowController.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Menu.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>

namespace pf {
// Declarations are enough because this header only holds shared pointers to these types; a source
// that calls into one of them needs its real header.
class Button;
class Timer;
class Slider;
class TextField;
class View;
} // namespace pf

// The first is used here only as the element of a list of shared pointers and the second only as a
// returned pointer, so neither has to be complete.
class TevKV3FaceFeaturePointGroupThumbnail;
class TevKV3ThumbnailDataSourceFaceFeaturePointGroup;

// One object answers the browse window, the person chooser, the similar-person balloon and the
// context menus, so all their callbacks work on the same fields. The current screen is not one of
// those fields: it is read from the data source through currentThumbnailType(), so there is no
// screen variable to keep in step when sources are pushed or popped.
class TevBrowseExtensionPeoples : public TevBrowseExtension,
                                  public TevSelectIndividualWindowControllerDelegate,
                                  public TevRecommendIndividualWindowControllerDelegate,
                                  public pf::MenuDelegate {
public:
    static constexpr const char* kLastSelectedIndividualsKey = "TevUDBrowseExtensionPeoplesLastSelectedIndividuals";
    static constexpr const char* kUseFaceDetectionKey = "TevUDUseFaceDetection";
    // The tests expect this limit while a person's files are shown as faces: the size slider ends
    // at 320 and a view at 400 comes down to 320. Whole files may go up to 640.
    static constexpr double kMaxThumbSize = 320;
    static constexpr double kGroupThumbSize = 160;
    // In the option word this would be 620. Because a stored 0 reads as this default, a threshold
    // of exactly zero cannot be told from none. The constant is a float: widened to double it does
    // not equal 0.62, so comparing it with a double needs a tolerance.
    static constexpr float kDefaultSimilarBaseValue = 0.62f;
    // Positions 0-6 are thresholds 0.62 down to 0.56; the last shows every group.
    static constexpr int kSliderMaximum = 7;

    // The numbers matter as well as the names, since currentThumbnailType() hands them out as a
    // plain int that callers compare with these enumerators.
    enum ScreenType { kIndividuals = 0, kFiles = 1, kAddIndividuals = 2, kSuggestions = 3 };

    static void registerMaker();
    TevBrowseExtensionPeoples();
    ~TevBrowseExtensionPeoples() override;
    std::string className() const override { return "TevBrowseExtensionPeoples"; }

    // The "BrowseExtPeople" interface: control areas, tile, strip, tool bar.
    void BrowseExtPeople();

    bool show() override;
    bool hide() override;
    void setFromGuide(bool fromGuide) override { fromGuide_ = fromGuide; }
    bool fromGuide() const { return fromGuide_; }

    // The tests read kSuggestions directly after showSuggestion(), with no wait in between, so the
    // answer has to follow the change of data source and not the end of loading.
    int currentThumbnailType() const;
    // The source is an argument here, so one that is not on show can be classified too.
    int currentThumbnailTypeWithDataSource(const TevKV3ThumbnailDataSource* source) const;

    // Screens.
    void showIndividuals(pf::Object* sender);
    void showRegisterIndividuals(pf::Object* sender);
    // Drops its sender and passes null on, so showRegisterIndividuals() cannot learn from its
    // argument which control started it.
    void showAddingIndividuals(pf::Object* sender) { (void)sender; showRegisterIndividuals(nullptr); }
    void addIndividuals(pf::Object* sender);
    void cancelAddingIndividuals(pf::Object* sender);
    void loadMore(pf::Object* sender);
    // The tests call it with a null sender from two places: the persons screen with one person
    // selected, and a person's files, where no file has to be selected first.
    void showSuggestion(pf::Object* sender) override;
    // Undoes showSuggestion(): the tests require the window's stack of data sources and its
    // visible navigation bars to be the same afterwards as before the suggestions were opened.
    void goBackFromSuggestion(pf::Object* sender);
    void registerAllAs(pf::Object* sender);
    void registerAllAsAndGoBack(pf::Object* sender);
    void registerAs(pf::Object* sender);
    // Positions 0 to 6 span 0.62 to 0.56, so with even steps of 0.01 position 3 means 0.59.
    // Position 7 stands outside this scale, so it cannot be turned into a threshold by the same
    // sum.
    void changeSimilarBaseValue(pf::Object* sender);
    // A higher position means a lower threshold: going from 2 to 3 goes from 0.60 to 0.59, so an
    // increment loosens the comparison and a decrement tightens it.
    void incrementSliderValue(pf::Object* sender);
    void decrementSliderValue(pf::Object* sender);
    // Works against the direction of the slider: 0.62 belongs at position 0, 0.59 at position 3.
    void setSimilarBaseValueSliderWithBaseValue(float value);
    // A value of 0.58 is kept as 580. The threshold owns just the low 16 bits of the 32-bit option
    // word, so the upper 16 are not its to change.
    void saveRecommendSimilarBaseValue_withIndividualID(double value, std::uint64_t individualID);
    void refreshIndividuals();
    void refreshFileList();

    // Registration.
    void addIndividualWithName_featurePointGroupID_individualID(const std::string& name, std::uint64_t groupID,
                                                                std::uint64_t individualID);
    // NO when the group could not be got or its person could not be made.
    bool addIndividualWithName_featurePointGroupID_individualID_isTemporary_newIndividualID(
        const std::string& name, std::uint64_t groupID, std::uint64_t individualID, bool temporary,
        std::uint64_t* newIndividualID);
    void addIndividualsEntered();
    void registerTemporaryIndividualWithThumb_name(TevKV3Thumbnail& thumb, const std::string& name);
    void changeTemporaryIndividualNameWithThumb_newName(TevKV3Thumbnail& thumb, const std::string& name);
    bool isTemporaryRegisteredIndividualThumb(const TevKV3Thumbnail& thumb) const;
    void cancelTemporaryRegisteredIndividuals();
    // Empties the list and does nothing to the catalogue, so it undoes no registration. Call it
    // once the temporary persons are final or deleted; before that it would lose the record of
    // which thumbnails have one.
    void clearTemporaryRegisteredIndividuals() { tempRegisteredThumbs_.clear(); }
    // YES when any thumbnail of the active view has a chosen person or a typed name.
    bool hasPendingGroups() const;
    bool doFileDelete_withAlert(pf::Object* sender, bool ask);

    // The person chooser and the similar-person window.
    const std::shared_ptr<TevSelectIndividualWindowController>& selectIndividualWindow() const
    {
        // A reference to the field itself, so it shows the new chooser once
        // makeSelectIndividualWindow() has replaced the old one. Copy the pointer to hold on to
        // one particular chooser.
        return selectIndividualWindow_;
    }
    const std::shared_ptr<TevRecommendIndividualWindowController>& recommendWindowController() const
    {
        return recommendWindowController_;
    }
    void closeSelectIndividualWindow(pf::Object* sender);
    bool isNeedSelectIndividualWindow() const;
    void showSimilarGroupIsFound();
    void setIndividualIDOfFacesInFileThumb_fromIndividualID_toIndividualID_withFaceDBMgr(
        TevKV3Thumbnail& thumb, std::uint64_t fromID, std::uint64_t toID, ITevDB4FaceDBMgr* mgr);
    void selectIndividualWindowControllerSelectedIndividual(TevSelectIndividualWindowController& c) override;
    void selectIndividualWindowControllerSelectedCreateNewIndividual(TevSelectIndividualWindowController& c) override;
    void selectIndividualWindowControllerDelete(TevSelectIndividualWindowController& c) override;
    void selectIndividualWindowControllerUnselectItem(TevSelectIndividualWindowController& c) override;
    void selectIndividualWindowControllerWillClose(TevSelectIndividualWindowController& c) override;
    // The balloon is still up when this arrives. Its controller holds a reference to itself during
    // the call, so the handler may close it and drop recommendWindowController_ at once.
    void recommendWindowControllerClickedConfirm(TevRecommendIndividualWindowController& c) override;
    // Reports a click on the close button, not a finished close: the balloon stays until it is
    // taken down from here.
    void recommendWindowControllerClosed(TevRecommendIndividualWindowController& c) override;

    // Context menus: their items send command tags to the browse window or act here.
    enum MenuKind { kIndividualSel, kIndividualNoSel, kFileSingleSel, kFileMultiSel, kFileNoSel, kAddIndividualNoSel };
    // Indexes the array without a range check, so the argument has to be one of the enumerators.
    const std::shared_ptr<pf::Menu>& contextMenu(MenuKind kind) const { return menus_[kind]; }
    void doPluginToolButton(pf::MenuItem& item);
    bool validateMenuItem(pf::MenuItem& item);
    void menuNeedsUpdate(pf::Menu& menu) override;

    // Hooks.
    void browseWindowControllerAddedThumbnailView() override;
    void refresh(pf::Object* sender) override;
    // The optional gives these hooks a third answer: std::nullopt says nothing, which the caller
    // can tell from an explicit false.
    std::optional<bool> browseExtensionWillRefresh() override;
    std::optional<bool> browseExtensionWillChangeManagementType(std::int64_t newType) override;
    std::optional<bool> isAllowOpenEdit() override;
    std::optional<bool> isAllowOpenPlugin(long commandTag) override;
    std::optional<bool> browseExtensionSupportProperty() override;
    std::optional<bool> browseExtensionSelectionBox() override;
    std::optional<bool> browseExtensionCanChangeThumbSize() override;
    void thumbnailView_thumbSizeChangedWithOldSize(TevKV3ThumbnailView& view, const pf::Size& oldSize) override;
    // Return std::nullopt to give no answer. A bare nullptr would make a filled optional that
    // holds an empty view pointer, which is a different answer.
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override;
    // This way in passes ask as true; a caller that wants no question uses the two-argument form
    // with false.
    std::optional<bool> doFileDelete(pf::Object* sender) override { return doFileDelete_withAlert(sender, true); }
    std::optional<std::shared_ptr<pf::Menu>> thumbnailView_needMenuForEvent(TevKV3ThumbnailView& view,
                                                                           const pf::Event& e) override;
    // The tests expect one visible bar titled with the person's name over that person's files, one
    // over the suggestions and none over the persons.
    std::optional<std::shared_ptr<TevNavigationBarView>>
    createDeepThumbnailDataSourceNavigationBarViewWithDataSource(TevKV3ThumbnailDataSource& source) override;
    void thumbnailView_clickedSelectPersonOfThumbnail(TevKV3ThumbnailView& view, TevKV3Thumbnail& thumb) override;
    void thumbnailViewPushedFaceThumbButton(TevKV3ThumbnailView& view) override;
    void thumbnailView_beginInlineEdit_thumbnail_withEditor(TevKV3ThumbnailView& view, std::int64_t index,
                                                            TevKV3Thumbnail& thumb, TevInlineTextEditor& editor) override;
    void thumbnailView_endInlineEdit_thumbnail_withEditor_accept(TevKV3ThumbnailView& view, std::int64_t index,
                                                                 TevKV3Thumbnail& thumb, TevInlineTextEditor& editor,
                                                                 bool accept) override;

    // Notifications.
    void newFacesDetected(const pf::Notification& n);
    void similarGroupIsFound(const pf::Notification& n);
    void changedApplicationOptions(const pf::Notification& n);

    // Fields.
    std::uint64_t suggestionBaseIndividualID() const { return suggestionBaseIndividualID_; }
    std::uint64_t similarGroupFoundIndividualID() const { return similarGroupFoundIndividualID_; }
    const std::map<std::uint64_t, std::shared_ptr<TevKV3Thumbnail>>& tempRegisteredThumbs() const
    {
        // The live map, not a copy: registering or clearing changes it under the caller, so do not
        // keep iterators across such calls.
        return tempRegisteredThumbs_;
    }
    pf::Size savedThumbSize() const { return savedThumbSize_; }
    const std::shared_ptr<pf::View>& addIndividualsControlAreaView() const { return addIndividualsControlAreaView_; }
    // Some accessors are named differently from their fields: this one returns messageField_, and
    // others return addPeopleButton_, slider_ and goBackButton_. Search for both names before
    // changing one.
    const std::shared_ptr<pf::TextField>& addIndividualsControlAreaMessageField() const { return messageField_; }
    const std::shared_ptr<pf::View>& addIndividualThumbView() const { return addIndividualThumbView_; }
    const std::shared_ptr<pf::Button>& addIndividualThumbButton() const { return addPeopleButton_; }
    const std::shared_ptr<pf::View>& suggestionControlAreaView() const { return suggestionControlAreaView_; }
    const std::shared_ptr<pf::Slider>& similarBaseValueSlider() const { return slider_; }
    const std::shared_ptr<pf::Button>& decrementSliderButton() const { return decrementSliderButton_; }
    const std::shared_ptr<pf::Button>& incrementSliderButton() const { return incrementSliderButton_; }
    const std::shared_ptr<pf::Button>& registerAllAsButton() const { return registerAllAsButton_; }
    const std::shared_ptr<pf::Button>& registerAsButton() const { return registerAsButton_; }
    const std::shared_ptr<pf::Button>& goBackFromSuggestionButton() const { return goBackButton_; }
    const std::shared_ptr<pf::Button>& registerButton() const { return registerButton_; }
    const std::shared_ptr<pf::Button>& cancelButton() const { return cancelButton_; }
    const std::shared_ptr<pf::View>& loadMoreButtonsView() const { return loadMoreButtonsView_; }
    const std::shared_ptr<pf::Button>& loadMoreButton() const { return loadMoreButton_; }
    const std::shared_ptr<pf::View>& suggestionToolbar() const { return suggestionToolbar_; }

private:
    ZRBrowsWindowController* window() const { return browse(); }
    // A borrowed pointer: the reference stays with faceDBMgr_, so callers do not release it. It is
    // not const, which lets const methods such as individualOption() query the catalogue.
    ITevDB4FaceDBMgr* faces() const { return faceDBMgr_.get(); }
    TevKV3ThumbnailDataSource* topDataSource() const;
    TevKV3ThumbnailDataSourceFaceFeaturePointGroup* groupSource() const;
    void rememberThumbSize();
    void leaveAddingScreen(bool commit);
    bool confirmPendingRegistration();
    void removeTileAndStrip();
    // Neither button of the balloon takes it down, so every way off the screen that must not leave
    // it hanging depends on a call from this class.
    void closeRecommendWindow();
    // A new chooser, the previous one closed first.
    TevSelectIndividualWindowController& makeSelectIndividualWindow();
    void buildContextMenus();
    // Makes a person named in the name dialog with the thumbnail's picture; empty when cancelled.
    std::optional<std::string> askNewIndividualName(const TevKV3Thumbnail& thumb);
    void removeThumbnailsAndRedraw(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    // The word may carry more than the threshold, so mask it first: 0x1024E & 0xffff is 590, which
    // means 0.59. Check the result before using either output.
    bool individualOption(std::uint64_t id, std::uint32_t* option, std::string* name) const;
    // The returned list shares ownership of its thumbnails, so a caller can take them out of the
    // view while still walking the list.
    std::vector<std::shared_ptr<TevKV3FaceFeaturePointGroupThumbnail>> activeGroupThumbs(bool onlyChecked) const;

    TevDB4Ref<ITevDB4FaceDBMgr> faceDBMgr_;
    // Shared pointers keep these views alive after they leave their superview, so they can be put
    // back without being built again.
    std::shared_ptr<pf::View> addIndividualsControlAreaView_, addIndividualThumbView_, suggestionControlAreaView_,
        loadMoreButtonsView_, suggestionToolbar_;
    std::shared_ptr<pf::TextField> messageField_;
    std::shared_ptr<pf::Slider> slider_;
    std::shared_ptr<pf::Button> goBackButton_, registerAllAsButton_, registerAsButton_, registerButton_, cancelButton_,
        loadMoreButton_, addPeopleButton_, decrementSliderButton_, incrementSliderButton_;
    // 0 means that no person is set; the tests likewise take 0 as the sign that no person was
    // made.
    std::uint64_t suggestionBaseIndividualID_ = 0;
    std::uint64_t similarGroupFoundIndividualID_ = 0;
    // Owning pointers, unlike lastHitThumb_: an entry keeps its thumbnail alive even after the
    // view has dropped it, until the map is cleared.
    std::map<std::uint64_t, std::shared_ptr<TevKV3Thumbnail>> tempRegisteredThumbs_;
    pf::Size savedThumbSize_;
    bool fromGuide_ = false;
    std::vector<pf::ObserverToken> tokens_;
    // At most one chooser is kept, as making a new one closes the previous one first.
    std::shared_ptr<TevSelectIndividualWindowController> selectIndividualWindow_;
    // The controller points back here through a plain delegate pointer, so it must not report to
    // this object after the object is gone.
    std::shared_ptr<TevRecommendIndividualWindowController> recommendWindowController_;
    // The thumbnail whose person or face button opened the chooser.
    std::weak_ptr<TevKV3Thumbnail> lastHitThumb_;
    // One slot for each MenuKind, from kIndividualSel at 0 to kAddIndividualNoSel at 5. A new kind
    // needs a larger array, or contextMenu() reads past its end.
    std::array<std::shared_ptr<pf::Menu>, 6> menus_;
    // The face button's second pass, cancelled when the view goes.
    std::shared_ptr<pf::Timer> faceButtonTimer_;
};
