// ZRSearchPanelController: the search panel ("ZRSearchPanel") that the browse window
// shows in place of its source-list column: file name, shooting date and time,
// comment, file types, colour marks, upload flag and where to search. It turns its
// controls into the criteria dictionary, keeps it in the user defaults and runs a
// new search engine on the result view for every search.
#pragma once

#include "platform/Geometry.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <optional>
#include <string>

namespace pf {
class Button;
class DatePicker;
class Matrix;
class Stepper;
class UserDefaults;
class View;
} // namespace pf
class TevKV3ThumbnailView;
class TevKV3View;
class ZRSearchDataSource;

class ZRSearchPanelController : public pf::Object, public pf::TextFieldDelegate {
public:
    static constexpr long kEveryVolumeCell = 1000, kFolderCell = 1002;
    static constexpr long kAnyMarkButton = 1610, kMark1Button = 1611, kMark2Button = 1612, kMark3Button = 1613,
                          kNoMarkButton = 1614;
    static constexpr std::size_t kFileNameLimit = 255;

    // A new controller on the result view, or none when the panel cannot be built.
    static std::shared_ptr<ZRSearchPanelController> searchPanelControllerWithThumbView_thumbSize_searchInDirectoryPath(
        const std::shared_ptr<TevKV3ThumbnailView>& view, pf::Size thumbSize, const std::string& folder,
        pf::UserDefaults& defaults);
    ~ZRSearchPanelController() override;
    std::string className() const override { return "ZRSearchPanelController"; }

    void setThumbView(const std::shared_ptr<TevKV3ThumbnailView>& v) { thumbView_ = v; }
    void setThumbSize(pf::Size s) { thumbSize_ = s; }
    void setSearchInPath(const std::string& folder);
    std::shared_ptr<pf::View> getSearchPanel() const;
    void panelDidShow();
    bool isDoneSearch() const { return isDoSearch_; }

    void doOK(pf::Object* sender);
    void doCancel(pf::Object* sender);
    bool getDataFromPanelAndWriteThemToDictionary(bool check);
    void setDataToPanelBySearchDictionary();
    void setSearchDictionary(const pf::Dictionary* d);
    const pf::Dictionary& searchDictionary() const { return searchDictionary_; }
    void writeSearchDictionaryToDefaults();

    // Control actions.
    void doCalendar(pf::Object* sender);
    void doTimeStepper(pf::Object* sender);
    void doCheckShootingDateTime(pf::Object* sender);
    void doCheckShootingDate(pf::Object* sender);
    void doCheckShootingTime(pf::Object* sender);
    void doSelectSearchIn(pf::Object* sender);
    void doCheckFileType(pf::Object* sender);
    void doSelectFileType(pf::Object* sender);
    // The file types chosen in the file-type dialog; empty: every handled type.
    const pf::Array& chosenFileTypes() const { return chosenFileTypes_; }
    void doSelectDir(pf::Object* sender);
    void doColorMarkButton(pf::Object* sender);

    long colorMarkSelectionFlagWithButtons() const;
    void setColorMarkSelectionFlagWithButtons(long flags);

    // The file-name field's editing.
    void controlTextDidBeginEditing(pf::TextField& f) override { controlTextChange(f); }
    void controlTextDidChange(pf::TextField& f) override { controlTextChange(f); }
    void controlTextDidEndEditing(pf::TextField& f, int) override { controlTextChange(f); }
    void controlTextChange(pf::TextField& f);

    // Shared with the older search dialog: a time field stepped at its caret (two digits a
    // part, clamped, no wrap-around); the folder chooser; the extensions the application
    // handles of the kinds asked for (images, movies, sounds, in that order).
    static void stepTimeField(pf::TextField& field, bool up);
    static std::optional<std::string> chooseFolder();
    static pf::Array handledExtensions(bool images = true, bool movies = true, bool sounds = true);

    // The engine of the last search.
    const std::shared_ptr<ZRSearchDataSource>& dataSource() const { return dataSource_; }

    // Outlets.
    std::shared_ptr<pf::TextField> folFilenameText, calCommentText, calDateTimeFrom, calDateTimeTo, folFindFromText;
    std::shared_ptr<pf::Button> calDateTimeCheck, calDateCheck, calTimeCheck, calFileKindCheck,
        folFindFromButton, searchButton, cancelButton, snsUploadFlagButton, fileTypeButton;
    std::shared_ptr<pf::DatePicker> calDateDateFrom, calDateDateTo;
    std::shared_ptr<pf::Stepper> calDateTimeFromButton, calDateTimeToButton;
    std::shared_ptr<pf::Matrix> folFindFromMatrix;
    std::shared_ptr<pf::Button> colorMarkButtons[5]; // tags 1610..1614

private:
    explicit ZRSearchPanelController(pf::UserDefaults& defaults);
    void loadPanel();
    void updateDateTimeEnabling();
    pf::Button* colorMarkButton(long tag) const;
    void doAlert(const char* id);

    pf::UserDefaults& defaults_;
    std::shared_ptr<TevKV3View> searchPanel_;
    pf::Dictionary searchDictionary_;
    pf::Array chosenFileTypes_;
    std::weak_ptr<TevKV3ThumbnailView> thumbView_;
    pf::Size thumbSize_;
    bool isDoSearch_ = false;
    std::shared_ptr<ZRSearchDataSource> dataSource_;
};
