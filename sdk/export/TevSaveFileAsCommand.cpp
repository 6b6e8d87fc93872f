/*
 * Collects source paths, asks for a destination and options in a save panel, and hands each source
 * to the image writer in turn. The accessory's controls are the only store of the options:
 * settings() reads them into a TevImageCopySettings, which saveCopies passes on. Targets must be
 * set before mainProcess, which otherwise returns false without a panel. saved_ and failed_ hold
 * the outcome of the latest run, and saveCopies can also be called without the panel.
 */
#include "sdk/export/TevSaveFileAsCommand.h"

#include "platform/Path.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/export/TevExportControls_p.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/ZRAlertDialogController.h"

#include <filesystem>

using tevexport::label;
using tevexport::text;

// Indexed by the size pop-up's selection, so the order here is the menu order; 0 gets the
// "original" title.
const std::vector<int>& TevSaveFileAsCommand::sizeChoices()
{
    static const std::vector<int> sizes = {0, 640, 1024, 1600, 2048, 3000};
    return sizes;
}

// Must stay in step with the four titles in accessoryView: highest 1.0, high 0.9, normal 0.75, low
// 0.5.
const std::vector<float>& TevSaveFileAsCommand::qualityChoices()
{
    static const std::vector<float> qualities = {1.0f, 0.9f, 0.75f, 0.5f};
    return qualities;
}

TevSaveFileAsCommand::TevSaveFileAsCommand() = default;
TevSaveFileAsCommand::~TevSaveFileAsCommand() = default;

// Replaces the earlier targets. Null thumbnails and those without a path are skipped, so the list
// can end up empty even when thumbnails were given.
void TevSaveFileAsCommand::setTargetThumbnails(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails)
{
    targets_.clear();
    for (const auto& t : thumbnails)
        if (t && !t->fullPath().empty())
            targets_.push_back(t->fullPath());
}

// Built once and then reused, so the user's choices last as long as the command does.
std::shared_ptr<pf::View> TevSaveFileAsCommand::accessoryView()
{
    if (accessory_)
        return accessory_;
    accessory_ = std::make_shared<pf::View>(pf::Rect(0, 0, 460, 130));
    const double x = 140, labelWidth = 115;
    accessory_->addSubview(label(pf::Rect(15, 98, labelWidth, 22), text("IDS_KL3_SAVEAS_FORMAT")));
    formatPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, 96, 150, 26));
    // The title order must match the Format enum (JPEG 0, TIFF 1), because the selected index is
    // compared with it directly.
    formatPopUp_->addItemsWithTitles({"JPEG", "TIFF"});
    accessory_->addSubview(formatPopUp_);
    accessory_->addSubview(label(pf::Rect(15, 68, labelWidth, 22), text("IDS_KL3_SAVEAS_SIZE")));
    sizePopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, 66, 200, 26));
    for (int s : sizeChoices())
        sizePopUp_->addItemWithTitle(s == 0 ? text("IDS_KL3_SAVEAS_SIZE_ORIGINAL")
                                            : std::to_string(s) + " " + text("IDS_KL3_SAVEAS_SIZE_PIXELS"));
    accessory_->addSubview(sizePopUp_);
    accessory_->addSubview(label(pf::Rect(15, 38, labelWidth, 22), text("IDS_KL3_SAVEAS_QUALITY")));
    qualityPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, 36, 200, 26));
    qualityPopUp_->addItemsWithTitles({text("IDS_KL3_SAVEAS_QUALITY_HIGHEST"), text("IDS_KL3_SAVEAS_QUALITY_HIGH"),
                                       text("IDS_KL3_SAVEAS_QUALITY_NORMAL"), text("IDS_KL3_SAVEAS_QUALITY_LOW")});
    // Index 1 is quality 0.9, the same as the default in TevImageCopySettings.
    qualityPopUp_->selectItemAtIndex(1);
    accessory_->addSubview(qualityPopUp_);
    keepMetadata_ = std::make_shared<pf::Button>(pf::Rect(15, 6, 430, 24), pf::ButtonType::Switch);
    keepMetadata_->setTitle(text("IDS_KL3_SAVEAS_KEEP_METADATA"));
    keepMetadata_->setState(pf::OnState);
    accessory_->addSubview(keepMetadata_);
    // The handler captures the quality pop-up, not the command, so it needs no this pointer and
    // makes no ownership cycle. Quality is switched off for TIFF.
    auto quality = qualityPopUp_;
    formatPopUp_->setHandler([quality](pf::Control& c) {
        quality->setEnabled(static_cast<pf::PopUpButton&>(c).indexOfSelectedItem() == TevImageCopySettings::JPEG);
    });
    return accessory_;
}

// Can be called before the accessory exists: a missing control or an index out of range leaves
// that field at its default.
TevImageCopySettings TevSaveFileAsCommand::settings() const
{
    TevImageCopySettings s;
    if (formatPopUp_ && formatPopUp_->indexOfSelectedItem() == TevImageCopySettings::TIFF)
        s.format = TevImageCopySettings::TIFF;
    if (sizePopUp_) {
        const long i = sizePopUp_->indexOfSelectedItem();
        if (i >= 0 && i < long(sizeChoices().size()))
            s.longSide = sizeChoices()[std::size_t(i)];
    }
    if (qualityPopUp_) {
        const long i = qualityPopUp_->indexOfSelectedItem();
        if (i >= 0 && i < long(qualityChoices().size()))
            s.quality = qualityChoices()[std::size_t(i)];
    }
    if (keepMetadata_)
        s.keepMetadata = keepMetadata_->state() == pf::OnState;
    return s;
}

// One source failing doesn't stop the others; its error text is kept with its path. The extension
// follows the format setting, not the typed name: "trip.jpg" saved as TIFF gets the stem "trip"
// and the extension "tif".
void TevSaveFileAsCommand::saveCopies(const std::string& chosenPath, const TevImageCopySettings& settings)
{
    saved_.clear();
    failed_.clear();
    const std::string folder = pf::path::parent(chosenPath, ".");
    const std::string extension = tevexport::extensionForFormat(settings.format);
    for (const auto& source : targets_) {
        // With several targets only the folder of chosenPath counts: a.png and b.png give the
        // stems "a" and "b". Sources sharing a stem are told apart by the writer's numbering.
        const std::string stem = tevexport::baseName(targets_.size() == 1 ? chosenPath : source);
        auto written = tevexport::writeImageCopyUnderFreeName(source, folder, stem, extension, settings);
        if (written)
            saved_.push_back(*written);
        else
            failed_.emplace_back(source, written.errorMessage());
    }
}

bool TevSaveFileAsCommand::mainProcess()
{
    // Cleared before the early returns, so a cancelled panel doesn't leave the previous run's
    // results behind.
    saved_.clear();
    failed_.clear();
    if (targets_.empty())
        return false;
    auto panel = pf::SavePanel::savePanel();
    panel->setTitle(text("IDS_KL3_SAVEAS_TITLE"));
    panel->setDirectory(pf::path::parent(targets_.front(), "."));
    panel->setAllowedFileTypes({"jpg", "jpeg", "tif", "tiff"});
    panel->setNameFieldStringValue(tevexport::baseName(targets_.front()) + ".jpg");
    panel->setCanCreateDirectories(true);
    panel->setAccessoryView(accessoryView());
    const auto response = panel->runModal();
    // Detached whatever the answer was. The command still owns the view and its controls, so
    // settings() can read them afterwards.
    panel->setAccessoryView(nullptr);
    if (response != pf::ModalResponseOK || panel->path().empty())
        return false;
    saveCopies(panel->path(), settings());
    // Shown once after all copies were tried, with a line per failure made of the file name and
    // reason.
    if (!failed_.empty()) {
        std::string list;
        for (const auto& [source, why] : failed_)
            list += std::filesystem::path(source).filename().string() + ": " + why + "\n";
        ZRAlertDialogController alert;
        alert.setInformativeText(list);
        alert.doAlert("IDGM_KL3_SAVEAS_FAILED");
    }
    // Partial success counts as true; failedFiles tells the rest.
    return !saved_.empty();
}
