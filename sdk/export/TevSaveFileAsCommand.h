// TevSaveFileAsCommand: saves copies of the chosen pictures as JPEG or TIFF.
//
// mainProcess runs the save panel (identifier "savePanel") with an accessory of
// format, size and JPEG quality choices and a box that keeps the shooting
// information. With one target the chosen file name names the copy; with several
// each copy takes its source's name in the chosen folder. A name that exists is
// never replaced: the copy takes the next free name ("name-2.jpg"...). Failures
// are listed in one alert ("alert:<message>") after the others were written.
// mainProcess answers true when at least one copy was written.
#pragma once

#include "sdk/export/TevExportImageWriter.h"

#include "platform/Object.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class TevKV3Thumbnail;

namespace pf {
class Button;
class PopUpButton;
class View;
} // namespace pf

class TevSaveFileAsCommand : public pf::Object {
public:
    // Long side choices of the size pop-up (0: the picture's own size) and the
    // JPEG qualities of the quality pop-up.
    static const std::vector<int>& sizeChoices();
    static const std::vector<float>& qualityChoices();

    TevSaveFileAsCommand();
    ~TevSaveFileAsCommand() override;
    std::string className() const override { return "TevSaveFileAsCommand"; }

    // The browse window the command works for (not retained; may be none).
    void setBrowseWindowController(const std::shared_ptr<pf::Object>& controller) { browser_ = controller; }
    std::shared_ptr<pf::Object> browseWindowController() const { return browser_.lock(); }
    void setTargetThumbnails(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails);
    void setTargetFiles(std::vector<std::string> paths) { targets_ = std::move(paths); }
    const std::vector<std::string>& targetFiles() const { return targets_; }

    bool mainProcess();

    // The panel's accessory and its controls (made by the first mainProcess or accessoryView).
    std::shared_ptr<pf::View> accessoryView();
    std::shared_ptr<pf::PopUpButton> formatPopUp() const { return formatPopUp_; }
    std::shared_ptr<pf::PopUpButton> sizePopUp() const { return sizePopUp_; }
    std::shared_ptr<pf::PopUpButton> qualityPopUp() const { return qualityPopUp_; }
    std::shared_ptr<pf::Button> keepMetadataCheck() const { return keepMetadata_; }
    TevImageCopySettings settings() const;

    // Writes the copies for a chosen path (a file for one target, any name in the
    // chosen folder for several) with the given settings.
    void saveCopies(const std::string& chosenPath, const TevImageCopySettings& settings);
    const std::vector<std::string>& savedFiles() const { return saved_; }
    // Each failed source with the reason.
    const std::vector<std::pair<std::string, std::string>>& failedFiles() const { return failed_; }

private:
    std::weak_ptr<pf::Object> browser_;
    std::vector<std::string> targets_;
    std::vector<std::string> saved_;
    std::vector<std::pair<std::string, std::string>> failed_;
    std::shared_ptr<pf::View> accessory_;
    std::shared_ptr<pf::PopUpButton> formatPopUp_, sizePopUp_, qualityPopUp_;
    std::shared_ptr<pf::Button> keepMetadata_;
};
