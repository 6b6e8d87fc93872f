// TevExportTimeLapseMovieCommand: the shared command that makes a time-lapse
// movie of the still pictures the browse window hands it.
//
// runExportWindow shows the export window (file name, frame rate, movie size)
// as a modal window: Export writes the movie into the working folder (with its
// progress in the window; Cancel stops it between frames) and answers YES;
// Preview ends the window keeping it for later (savedWindowController) and
// answers NO; Cancel forgets the window and answers NO. showFullScreenPreview
// plays the pictures full screen at the chosen rate until the user presses
// Escape or clicks, which sets cancelPreview so that the browse window opens
// the export window again with the same pictures. The command lives from the
// first use until releaseSharedCommand.
#pragma once

#include "sdk/export/TevTimeLapseMovieWriter.h"

#include "platform/Object.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class TevKV3Thumbnail;

namespace pf {
class Button;
class PopUpButton;
class ProgressIndicator;
class TextField;
class Window;
} // namespace pf

class TevExportTimeLapseMovieCommand : public pf::Object {
public:
    static constexpr const char* kExportWindowIdentifier = "TevExportTimeLapseMovieWindow";
    static constexpr const char* kPreviewWindowIdentifier = "TevTimeLapsePreviewWindow";
    static const std::vector<int>& frameRateChoices();
    static const std::vector<std::pair<int, int>>& sizeChoices();

    static std::shared_ptr<TevExportTimeLapseMovieCommand> sharedCommand();
    static void releaseSharedCommand();

    TevExportTimeLapseMovieCommand();
    ~TevExportTimeLapseMovieCommand() override;
    std::string className() const override { return "TevExportTimeLapseMovieCommand"; }

    const std::vector<std::shared_ptr<TevKV3Thumbnail>>& sourceThumbnails() const { return sources_; }
    void setSourceThumbnails(std::vector<std::shared_ptr<TevKV3Thumbnail>> thumbnails) { sources_ = std::move(thumbnails); }
    void setSourceListSelectedTab(int tab) { sourceListTab_ = tab; }
    int sourceListSelectedTab() const { return sourceListTab_; }
    void setWorkingDirectory(const std::string& folder) { workingDirectory_ = folder; }
    const std::string& workingDirectory() const { return workingDirectory_; }

    bool cancelPreview() const { return cancelPreview_; }
    void setCancelPreview(bool on) { cancelPreview_ = on; }
    // The export window kept between the window and its preview; null when there is none.
    std::shared_ptr<pf::Window> savedWindowController() const { return saved_; }

    bool runExportWindow();
    const std::string& destinationFile() const { return destination_; }
    void showFullScreenPreview();

    // The window's controls and its export step, for the window's own buttons and for tests.
    TevTimeLapseMovieSettings settings() const;
    std::string fileName() const;
    std::shared_ptr<pf::TextField> fileNameField() const { return nameField_; }
    std::shared_ptr<pf::PopUpButton> frameRatePopUp() const { return ratePopUp_; }
    std::shared_ptr<pf::PopUpButton> sizePopUp() const { return sizePopUp_; }
    std::shared_ptr<pf::Button> exportButton() const { return exportButton_; }
    std::shared_ptr<pf::Button> previewButton() const { return previewButton_; }
    std::shared_ptr<pf::Button> cancelButton() const { return cancelButton_; }
    std::shared_ptr<pf::TextField> messageField() const { return message_; }
    // Frames shown by the last preview, in order.
    const std::vector<std::string>& previewedFrames() const { return previewed_; }

private:
    void loadExportWindow();
    void exportMovie();
    std::vector<std::string> sourcePaths() const;
    std::string uniqueMovieName() const;

    std::vector<std::shared_ptr<TevKV3Thumbnail>> sources_;
    int sourceListTab_ = 0;
    std::string workingDirectory_;
    std::string destination_;
    bool cancelPreview_ = false;
    bool writing_ = false;
    std::atomic<bool> cancelWrite_{false};
    std::shared_ptr<pf::Window> window_, saved_;
    std::shared_ptr<pf::TextField> nameField_, message_;
    std::shared_ptr<pf::PopUpButton> ratePopUp_, sizePopUp_;
    std::shared_ptr<pf::Button> exportButton_, previewButton_, cancelButton_;
    std::shared_ptr<pf::ProgressIndicator> progress_;
    std::vector<std::string> previewed_;
};
