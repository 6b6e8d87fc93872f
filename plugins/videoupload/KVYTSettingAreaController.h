// KVYTSettingAreaController: the settings pane of the video upload function. It shows
// the title, description, tags, category and privacy of the selected movie, applies an
// edit to every selected movie at once (the values live in a KVYTPramStore), keeps the
// texts within their byte limits (title 60, tags 120, description 5000, never cutting a
// character), checks the values before an upload, signs in and queues the upload task.
#pragma once

#include "plugins/videoupload/KVYTPramStore.h"
#include "plugins/videoupload/TevYTCategoryInfo.h"

#include "platform/Object.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"

#include <chrono>
#include <cstdint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Box;
class Button;
class Matrix;
class PopUpButton;
class View;
class Window;
} // namespace pf

class KVYTSettingAreaController;
class KVYTUploadController;

// What the pane asks of the function that holds it (each optional).
class KVYTSettingAreaControllerDelegate {
public:
    virtual ~KVYTSettingAreaControllerDelegate() = default;
    virtual std::optional<std::vector<std::string>> checkedPathArray() { return std::nullopt; }
    virtual std::optional<std::vector<std::string>> getSelectedThumbnailFullPathArray() { return std::nullopt; }
    virtual void settingAreaControllerAddedUploadTask(KVYTSettingAreaController&) {}
    virtual pf::Window* settingAreaWindow() { return nullptr; }
};

class KVYTSettingAreaController : public pf::Object, public pf::TextFieldDelegate, public pf::TextViewDelegate {
public:
    static constexpr std::size_t kTitleBytes = 60, kTagsBytes = 120, kDescriptionBytes = 5000;
    enum Item { None = -1, Title = 0, Description = 1, Tags = 2, Category = 3, Privacy = 4 };

    KVYTSettingAreaController();
    ~KVYTSettingAreaController() override;
    KVYTSettingAreaController(const KVYTSettingAreaController&) = delete;
    KVYTSettingAreaController& operator=(const KVYTSettingAreaController&) = delete;
    std::string className() const override { return "KVYTSettingAreaController"; }

    const std::shared_ptr<pf::View>& view() const { return view_; }
    void setDelegate(KVYTSettingAreaControllerDelegate* d) { delegate_ = d; }
    void setUploadButton(pf::Button* b) { uploadButton_ = b; }
    pf::Button* uploadButton() const { return uploadButton_; }

    void setFilePathArray(const std::vector<std::string>& paths);
    void setSelectedPathArray(std::vector<std::string> paths) { selectedPathArray_ = std::move(paths); }
    const std::vector<std::string>& selectedPathArray() const { return selectedPathArray_; }
    const std::string& filePathString() const { return filePathString_; }
    void checkCurrentPathIsSelected();
    void controlStateOfButtons();
    void addedFilesWithPathArray(const std::vector<std::string>& paths);
    void makeDefaultParamStoreForPath(const std::string& path);
    void setEditedStateToUserDefaults();
    void setParamsForSelectedPathArray();

    const std::shared_ptr<TevYTCategoryInfo>& categoryInfo() const { return categoryInfo_; }
    const std::string& defaultCategoryID() const { return defaultCategoryID_; }
    void setDefaultCategoryID(const std::optional<std::string>& id);
    void setupCategoryPopupFromParamStore();
    int defaultPrivacyTag() const;

    // The checks of an upload: "" when the upload may go on, else the ID of the refusal.
    std::string prepareUploadOfPaths(const std::vector<std::string>& paths);
    // The upload command: checks, signs in, queues one upload task for the listed
    // movies; answers YES when it queued one.
    bool doUpload();

    // Sign-in with a channel (the function's sign-in command too).
    bool doLoginInfoSetting();
    bool doAuthDialog();
    bool getAccessTokenFromServer();
    bool refreshTokenWithServer();
    bool channelsFromServer();
    static bool checkUserHasChannelWithChannelsStatus(const pf::Dictionary& answer);
    bool checkUserHasChannelWithReason(std::string* reason) const;
    void showNoChannelError();
    const std::string& accessToken() const { return accessToken_; }
    const std::string& refreshToken() const { return refreshToken_; }
    void clearTokens();
    std::uint32_t lastFailedStatusCode() const { return lastFailedStatusCode_; }
    const pf::Dictionary& channelsDictionary() const { return channelsDictionary_; }
    const std::shared_ptr<KVYTUploadController>& uploadController() const { return uploadController_; }

    const std::shared_ptr<KVYTPramStore>& paramStore() const { return paramStore_; }
    int lastChangedItem() const { return lastChangedItem_; }

    // Parts, for the function and its tests.
    const std::shared_ptr<pf::TextField>& titleTextField() const { return titleField_; }
    const std::shared_ptr<pf::TextField>& tagsTextField() const { return tagsField_; }
    const std::shared_ptr<pf::TextView>& descriptionTextView() const { return descriptionView_; }
    const std::shared_ptr<pf::PopUpButton>& categoryPopup() const { return categoryPopup_; }
    const std::shared_ptr<pf::Matrix>& accessMatrix() const { return accessMatrix_; }
    const std::shared_ptr<pf::Box>& panePlaceholder() const { return box_; }
    const std::shared_ptr<pf::TextField>& paneTitleField() const { return boxTitle_; }

    // pf::TextFieldDelegate, pf::TextViewDelegate
    void controlTextDidBeginEditing(pf::TextField& field) override;
    void controlTextDidChange(pf::TextField& field) override;
    void controlTextDidEndEditing(pf::TextField& field, int movement) override;
    void textDidChange(pf::TextView& view) override;

    // Test accessors: called only by tests.
    void setTokens(std::string access, std::string refresh);

private:
    void loadInterface();
    void enableControls(bool on);
    void limitField(pf::TextField& field);
    void alert(const std::string& id);
    void alertMessage(const std::string& message);
    bool tokenExpired() const;
    pf::Window* window() const;

    std::shared_ptr<pf::View> view_;
    std::shared_ptr<pf::Box> box_;
    std::shared_ptr<pf::TextField> boxTitle_;
    std::shared_ptr<pf::TextField> titleField_, tagsField_;
    std::shared_ptr<pf::TextView> descriptionView_;
    std::shared_ptr<pf::PopUpButton> categoryPopup_;
    std::shared_ptr<pf::Matrix> accessMatrix_;
    pf::Button* uploadButton_ = nullptr;
    KVYTSettingAreaControllerDelegate* delegate_ = nullptr;
    std::vector<std::string> selectedPathArray_;
    std::string filePathString_;
    int lastChangedItem_ = None;
    std::shared_ptr<TevYTCategoryInfo> categoryInfo_;
    std::string defaultCategoryID_;
    std::shared_ptr<KVYTPramStore> paramStore_;
    std::string acceptedDescription_;
    std::shared_ptr<KVYTUploadController> uploadController_;
    class SignInConnection;
    std::shared_ptr<SignInConnection> signIn_; // shared: the type is complete only where it is used
    std::string accessToken_, refreshToken_, authorizationCode_, redirectURI_, codeVerifier_;
    std::optional<std::chrono::steady_clock::time_point> tokenExpiry_;
    std::uint32_t lastFailedStatusCode_ = 0;
    pf::Dictionary channelsDictionary_;
    bool settingDescription_ = false;
};
