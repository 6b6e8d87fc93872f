/*
 * Turns the choices made in the export window into a background job that writes one copy per
 * source. mainProcess runs the window modally; its Export button reads the controls through
 * settings() and passes them to exportWithSettings, which builds a TevExportOperation and adds it
 * to the shared export job manager. The operation makes one dictionary per source, and
 * TevExportItemWriter later turns each dictionary back into settings and writes the copy. The
 * operation holds its own copies of the sources and settings, so later changes to the command do
 * not reach a queued job. Sources must be set before mainProcess, and a job end handler after the
 * export.
 */
#include "sdk/export/TevExportCommand.h"

#include "platform/Path.h"
#include "platform/ModalSession.h"
#include "platform/NotificationCenter.h"
#include "platform/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/export/TevExportControls_p.h"
#include "sdk/export/TevSaveFileAsCommand.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/shellparts/TevExportJobProgressWindowController.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/ui/KVSelectFolderDialog.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

using tevexport::label;
using tevexport::text;

namespace {

// These codes only end the modal session: mainProcess ignores the response and answers from
// saved_.
constexpr pf::ModalResponse kExported = 1;
constexpr pf::ModalResponse kCancelled = 0;

// Creating a file in a folder takes both write and search permission, hence W_OK with X_OK. The
// error_code overload makes a missing or unreadable path answer false instead of throwing.
bool isWritableFolder(const std::string& folder)
{
    std::error_code ec;
    return !folder.empty() && std::filesystem::is_directory(folder, ec) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

} // namespace

// The settings are stored flat beside the two paths. settingsOfItem must read the same keys: a key
// renamed on one side only would silently fall back to its default.
pf::Dictionary TevExportItemWriter::itemFor(const std::string& source, const std::string& destination,
                                            const TevImageCopySettings& settings)
{
    return pf::Dictionary{{kTevExportSourceFilePath, source},
                          {kTevExportDestFilePath, destination},
                          {"format", settings.format},
                          {"quality", double(settings.quality)},
                          {"longSide", settings.longSide},
                          {"bitsPerSample", settings.bitsPerSample},
                          {"keepMetadata", settings.keepMetadata},
                          {"removeLocation", settings.removeLocation}};
}

// A missing key keeps the default of TevImageCopySettings. Unknown values are narrowed to
// supported ones: a format other than TIFF becomes JPEG, and a bit depth other than 16, say 12,
// becomes 8.
TevImageCopySettings TevExportItemWriter::settingsOfItem(const pf::Dictionary& item)
{
    TevImageCopySettings s;
    auto get = [&](const char* key) -> const pf::Value* {
        auto it = item.find(key);
        return it == item.end() ? nullptr : &it->second;
    };
    if (auto* v = get("format"))
        s.format = v->integerValue() == TevImageCopySettings::TIFF ? TevImageCopySettings::TIFF : TevImageCopySettings::JPEG;
    if (auto* v = get("quality"))
        s.quality = float(v->realValue());
    if (auto* v = get("longSide"))
        s.longSide = int(v->integerValue());
    if (auto* v = get("bitsPerSample"))
        s.bitsPerSample = v->integerValue() == 16 ? 16 : 8;
    if (auto* v = get("keepMetadata"))
        s.keepMetadata = v->boolValue();
    if (auto* v = get("removeLocation"))
        s.removeLocation = v->boolValue();
    return s;
}

// Splits the wanted destination into folder, stem and extension and lets the image writer find a
// free name. "/out/a.b.jpg" gives "/out", "a.b" and "jpg". The returned path is the one really
// written, which can differ from the item's destination.
pf::Result<std::string> TevExportItemWriter::writeItem(const pf::Dictionary& item)
{
    auto source = item.find(kTevExportSourceFilePath);
    auto dest = item.find(kTevExportDestFilePath);
    if (source == item.end() || dest == item.end() || source->second.stringValue().empty() ||
        dest->second.stringValue().empty())
        return pf::Error::withMessage("an item without source or destination");
    const std::filesystem::path destination(dest->second.stringValue());
    std::string extension = destination.extension().string();
    // extension() includes the dot, and writeUnderFreeName puts one in front again, so it is
    // dropped here.
    if (!extension.empty())
        extension.erase(0, 1);
    auto written = tevexport::writeImageCopyUnderFreeName(source->second.stringValue(), destination.parent_path().string(),
                                                          destination.stem().string(), extension, settingsOfItem(item));
    // Posted only after a successful write, and with the path really written, since the free name
    // may not be the one the item asked for.
    if (auto post = item.find("savePostProcess"); written && post != item.end() && post->second.integerValue() != 0)
        pf::NotificationCenter::defaultCenter().postNotificationName_object_userInfo(
            "zrSavePostProcessNotification", nullptr,
            pf::Dictionary{{"savePostProcess", post->second},
                           {"sourceFilePath", source->second},
                           {"destFilePath", pf::Value(*written)}});
    return written;
}

// itemDictionaries reads sources_ and settings_, so both must be initialised before the body runs.
// The saver's own progress window is off because showJobProgress shows the queued jobs instead.
TevExportOperation::TevExportOperation(std::vector<std::string> sources, TevExportSettings settings)
    : sources_(std::move(sources))
    , settings_(std::move(settings))
{
    auto saver = std::make_shared<KVBatchProcessFileSaver>();
    saver->setItemsArray(itemDictionaries());
    saver->setItemWriter(std::make_shared<TevExportItemWriter>());
    saver->setShowProgressWindow(false);
    setSaver(saver);
}

// The digits are a minimum width, not a limit: with prefix "Photo", first number 1 and 3 digits,
// index 0 gives "Photo001" and index 999 gives "Photo1000". With original names, an index past the
// sources yields the base name of an empty path rather than reading out of bounds.
std::string TevExportOperation::stemForItem(std::size_t index) const
{
    if (settings_.naming != TevExportSettings::PrefixAndNumber)
        return tevexport::baseName(index < sources_.size() ? sources_[index] : std::string());
    std::string number = std::to_string(long(settings_.firstNumber) + long(index));
    if (int(number.size()) < settings_.digits)
        number.insert(0, std::size_t(settings_.digits) - number.size(), '0');
    // A slash in the prefix would become a folder when the path is joined and split again in
    // writeItem, so "a/b" turns into "a_b".
    std::string prefix = settings_.prefix;
    for (char& c : prefix)
        if (c == '/')
            c = '_';
    return prefix + number;
}

// Built afresh from unchanging members, so the list given to the saver and the one given to the
// job info agree. Destinations may repeat: "/a/x.jpg" and "/b/x.jpg" exported to "/out" both ask
// for "/out/x.jpg", and the clash is settled only when the second copy is written.
pf::Array TevExportOperation::itemDictionaries() const
{
    const std::string extension = tevexport::extensionForFormat(settings_.image.format);
    pf::Array items;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        const std::string folder = settings_.location == TevExportSettings::BesideOriginal ? pf::path::parent(sources_[i], ".")
                                                                                           : settings_.destinationFolder;
        pf::Dictionary item = TevExportItemWriter::itemFor(sources_[i], folder + "/" + stemForItem(i) + "." + extension,
                                                           settings_.image);
        if (settings_.postProcess != 0)
            item["savePostProcess"] = pf::Value(std::int64_t(settings_.postProcess));
        items.emplace_back(std::move(item));
    }
    return items;
}

// The handler is moved out under the lock, so it runs once, and is called after the lock is
// released, so it may itself call setEndHandler without a deadlock. Setting ended_ in the same
// locked step means a handler arriving at that moment is either stored in time to run here or run
// by setEndHandler.
void TevExportOperation::main()
{
    TevBatchProcessSaverOperation::main();
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> g(endLock_);
        ended_ = true;
        done = std::move(endHandler_);
    }
    if (done)
        done();
}

// Before the end, a new handler replaces the waiting one, and an empty one clears it. After the
// end, it runs at once on the caller's thread, outside the lock.
void TevExportOperation::setEndHandler(std::function<void()> handler)
{
    {
        std::lock_guard<std::mutex> g(endLock_);
        if (!ended_) {
            endHandler_ = std::move(handler);
            return;
        }
    }
    if (handler)
        handler();
}

// Does nothing until an export has created an operation, so call it after exportWithSettings or
// mainProcess. It reaches the latest job only.
void TevExportCommand::setJobEndHandler(std::function<void()> handler)
{
    if (operation_)
        operation_->setEndHandler(std::move(handler));
}

TevExportCommand::TevExportCommand() = default;

TevExportCommand::~TevExportCommand()
{
    if (window_)
        window_->close();
}

// Replaces the earlier list. Null thumbnails and those without a path are skipped, so the result
// can be empty, which both mainProcess and exportWithSettings refuse.
void TevExportCommand::setSrcThumbnailsArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbnails)
{
    sources_.clear();
    for (const auto& t : thumbnails)
        if (t && !t->fullPath().empty())
            sources_.push_back(t->fullPath());
}

// True means queued, not written. Only a chosen folder is checked beforehand; beside the originals
// the folder differs by source, so one that cannot be written to shows up later as that item's
// failure.
bool TevExportCommand::exportWithSettings(const TevExportSettings& settings)
{
    if (sources_.empty())
        return false;
    if (settings.location == TevExportSettings::ChosenFolder && !isWritableFolder(settings.destinationFolder))
        return false;
    operation_ = std::make_shared<TevExportOperation>(sources_, settings);
    const std::string name = sources_.size() == 1 ? std::filesystem::path(sources_.front()).filename().string()
                                                  : std::to_string(sources_.size()) + " " + text("IDS_KL3_EXPORT_JOB_FILES");
    job_ = std::make_shared<TevExportJobInfo>(name, operation_, operation_->itemDictionaries());
    // The failure list is connected before addJob, because the work may start on another thread as
    // soon as the job is queued.
    operation_->saver()->setFailedItems(job_->failedItems());
    TevOperationQueue::sharedQueue()->exportJobManager()->addJob(job_);
    saved_ = true;
    return true;
}

// Builds the window once; later calls return at once, so the user's last choices remain for the
// next run. settings() reads the pop-ups by index, so the order of their items is part of the
// contract.
void TevExportCommand::loadWindow()
{
    if (window_)
        return;
    window_ = std::make_shared<pf::Window>(pf::Rect(0, 0, 520, 330), pf::TitledWindowMask);
    window_->setIdentifier(kWindowIdentifier);
    window_->setTitle(text("IDS_KL3_EXPORT_WINDOW_TITLE"));
    window_->center();
    auto& content = *window_->contentView();
    const double x = 160, labelWidth = 140;
    // Rows run downwards from 284 to 96 (284, 252, 220, 188, 156, 126, 96). The after-saving row
    // at 70, the message at 42 and the buttons at 10 are fixed, so an added row needs a taller
    // window and a higher start.
    double y = 284;
    auto row = [&](const std::string& id) {
        content.addSubview(label(pf::Rect(15, y, labelWidth, 22), text(id)));
    };
    row("IDS_KL3_SAVEAS_FORMAT");
    formatPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, y - 2, 150, 26));
    // The selected index is compared with TevImageCopySettings::JPEG and TIFF, so the titles must
    // keep that enum's order.
    formatPopUp_->addItemsWithTitles({"JPEG", "TIFF"});
    content.addSubview(formatPopUp_);
    y -= 32;
    row("IDS_KL3_SAVEAS_SIZE");
    sizePopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, y - 2, 220, 26));
    // One item per entry of sizeChoices(), in order, because settings() uses the index to look the
    // size up again. An entry of 0 stands for the original size.
    for (int s : TevSaveFileAsCommand::sizeChoices())
        sizePopUp_->addItemWithTitle(s == 0 ? text("IDS_KL3_SAVEAS_SIZE_ORIGINAL")
                                            : std::to_string(s) + " " + text("IDS_KL3_SAVEAS_SIZE_PIXELS"));
    content.addSubview(sizePopUp_);
    y -= 32;
    row("IDS_KL3_SAVEAS_QUALITY");
    qualityPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, y - 2, 220, 26));
    qualityPopUp_->addItemsWithTitles({text("IDS_KL3_SAVEAS_QUALITY_HIGHEST"), text("IDS_KL3_SAVEAS_QUALITY_HIGH"),
                                       text("IDS_KL3_SAVEAS_QUALITY_NORMAL"), text("IDS_KL3_SAVEAS_QUALITY_LOW")});
    qualityPopUp_->selectItemAtIndex(1);
    content.addSubview(qualityPopUp_);
    y -= 32;
    row("IDS_KL3_EXPORT_NAMING");
    namingPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, y - 2, 200, 26));
    namingPopUp_->addItemsWithTitles({text("IDS_KL3_EXPORT_NAMING_ORIGINAL"), text("IDS_KL3_EXPORT_NAMING_NUMBERED")});
    content.addSubview(namingPopUp_);
    prefixField_ = std::make_shared<pf::TextField>(pf::Rect(x + 210, y - 1, 135, 24));
    prefixField_->setStringValue("Photo");
    content.addSubview(prefixField_);
    y -= 32;
    row("IDS_KL3_EXPORT_LOCATION");
    locationPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, y - 2, 220, 26));
    locationPopUp_->addItemsWithTitles({text("IDS_KL3_EXPORT_LOCATION_ORIGINAL"), text("IDS_KL3_EXPORT_LOCATION_FOLDER")});
    locationPopUp_->selectItemAtIndex(TevExportSettings::ChosenFolder);
    content.addSubview(locationPopUp_);
    y -= 30;
    folderField_ = std::make_shared<pf::TextField>(pf::Rect(x, y, 250, 24));
    folderField_->setStringValue(workingDirectory_);
    content.addSubview(folderField_);
    chooseButton_ = std::make_shared<pf::Button>(pf::Rect(x + 258, y - 3, 90, 30), pf::ButtonType::MomentaryPushIn);
    chooseButton_->setTitle(text("IDS_KL3_EXPORT_CHOOSE"));
    // The handler holds the field itself rather than the command, so it needs no live command and
    // makes no ownership cycle with it.
    auto field = folderField_;
    chooseButton_->setHandler([field](pf::Control&) {
        KVSelectFolderDialog chooser;
        chooser.setPath(field->stringValue());
        if (chooser.runModal() == 1)
            field->setStringValue(chooser.path());
    });
    content.addSubview(chooseButton_);
    y -= 30;
    keepMetadata_ = std::make_shared<pf::Button>(pf::Rect(15, y, 490, 24), pf::ButtonType::Switch);
    keepMetadata_->setTitle(text("IDS_KL3_SAVEAS_KEEP_METADATA"));
    keepMetadata_->setState(pf::OnState);
    content.addSubview(keepMetadata_);
    // Read only while the window is built, so setExtraPostProcessItems must be called before the
    // first mainProcess. Each represented object is carried over because settings() takes the
    // choice's number from the selected item.
    if (!extraPostProcess_.empty()) {
        content.addSubview(label(pf::Rect(15, 70, labelWidth, 22), text("IDS_KL3_EXPORT_AFTER_SAVING")));
        postProcessPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, 68, 220, 26));
        postProcessPopUp_->addItemWithTitle(text("IDS_KL3_EXPORT_AFTER_SAVING_NOTHING"));
        for (const auto& item : extraPostProcess_)
            if (item) {
                postProcessPopUp_->addItemWithTitle(item->title());
                if (auto last = postProcessPopUp_->lastItem())
                    last->setRepresentedObject(item->representedObject());
            }
        content.addSubview(postProcessPopUp_);
    }
    message_ = label(pf::Rect(15, 42, 490, 22), "");
    content.addSubview(message_);

    // The command owns the button and the button owns its handler; a strong pointer here would
    // keep the command alive for good. shared_from_this also requires that a shared_ptr already
    // owns the command.
    auto weak = std::weak_ptr<TevExportCommand>(std::static_pointer_cast<TevExportCommand>(shared_from_this()));
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(290, 10, 105, 30), pf::ButtonType::MomentaryPushIn);
    cancelButton_->setTitle(text("IDS_KL3_EXPORT_CANCEL"));
    cancelButton_->setHandler([](pf::Control&) { pf::stopModalWithCode(kCancelled); });
    exportButton_ = std::make_shared<pf::Button>(pf::Rect(400, 10, 105, 30), pf::ButtonType::MomentaryPushIn);
    exportButton_->setTitle(text("IDS_KL3_EXPORT_START"));
    exportButton_->setHandler([weak](pf::Control&) {
        if (auto self = weak.lock())
            self->exportFromWindow();
    });
    content.addSubview(cancelButton_);
    content.addSubview(exportButton_);
    auto quality = qualityPopUp_;
    formatPopUp_->setHandler([quality](pf::Control& c) {
        quality->setEnabled(static_cast<pf::PopUpButton&>(c).indexOfSelectedItem() == TevImageCopySettings::JPEG);
    });
    auto prefix = prefixField_;
    // The prefix matters only for numbered names, so the field starts disabled and follows the
    // naming pop-up from then on.
    prefix->setEnabled(false);
    namingPopUp_->setHandler([prefix](pf::Control& c) {
        prefix->setEnabled(static_cast<pf::PopUpButton&>(c).indexOfSelectedItem() == TevExportSettings::PrefixAndNumber);
    });
    auto choose = chooseButton_;
    locationPopUp_->setHandler([field, choose](pf::Control& c) {
        const bool chosen = static_cast<pf::PopUpButton&>(c).indexOfSelectedItem() == TevExportSettings::ChosenFolder;
        field->setEnabled(chosen);
        choose->setEnabled(chosen);
    });
}

// Without a window this gives the plain defaults. An index outside the choices, such as none
// selected, also keeps the default, as does an empty prefix. The first number, digit count and bit
// depth have no control and stay at their defaults.
TevExportSettings TevExportCommand::settings() const
{
    TevExportSettings s;
    if (!window_)
        return s;
    if (formatPopUp_->indexOfSelectedItem() == TevImageCopySettings::TIFF)
        s.image.format = TevImageCopySettings::TIFF;
    const long size = sizePopUp_->indexOfSelectedItem();
    if (size >= 0 && size < long(TevSaveFileAsCommand::sizeChoices().size()))
        s.image.longSide = TevSaveFileAsCommand::sizeChoices()[std::size_t(size)];
    const long quality = qualityPopUp_->indexOfSelectedItem();
    if (quality >= 0 && quality < long(TevSaveFileAsCommand::qualityChoices().size()))
        s.image.quality = TevSaveFileAsCommand::qualityChoices()[std::size_t(quality)];
    s.image.keepMetadata = keepMetadata_->state() == pf::OnState;
    if (namingPopUp_->indexOfSelectedItem() == TevExportSettings::PrefixAndNumber) {
        s.naming = TevExportSettings::PrefixAndNumber;
        if (!prefixField_->stringValue().empty())
            s.prefix = prefixField_->stringValue();
    }
    // Anything but the first row counts as a chosen folder, which exportWithSettings then checks.
    s.location = locationPopUp_->indexOfSelectedItem() == TevExportSettings::BesideOriginal
                     ? TevExportSettings::BesideOriginal
                     : TevExportSettings::ChosenFolder;
    s.destinationFolder = folderField_->stringValue();
    if (postProcessPopUp_)
        if (auto item = postProcessPopUp_->selectedItem())
            s.postProcess = long(item->representedObject().integerValue());
    return s;
}

namespace {

// The job window shows the queued jobs and follows them until every one has finished.
void showJobProgress()
{
    auto window = TevExportJobProgressWindowController::sharedController();
    // Held to the end of the process: a window destroyed among the static objects,
    // after the GUI library's own teardown, would crash the exit.
    static auto* lastShown = new std::shared_ptr<TevExportJobProgressWindowController>();
    *lastShown = window;
    TevExportJobManager* manager = TevOperationQueue::sharedQueue()->exportJobManager();
    window->setJobManager(manager);
    window->showWindow(nullptr);
    // The run loop keeps the timer; this only tells whether one follows already.
    static std::weak_ptr<pf::Timer> follower;
    // One timer follows all jobs, so a second export during a running one adds none. Once the old
    // timer has been invalidated, a new export starts another.
    if (auto running = follower.lock(); running && running->isValid())
        return;
    follower = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(
        0.25, window.get(),
        [manager](pf::Timer& timer) {
            // Checked before sharedController() is used, so that the timer ends once the shared
            // controller is gone.
            if (!TevExportJobProgressWindowController::hasSharedController()) {
                timer.invalidate();
                return;
            }
            TevExportJobProgressWindowController::sharedController()->reloadJobs();
            if (manager->checkAllJobFinished())
                timer.invalidate();
        },
        true);
}

} // namespace

// On failure the modal session is not stopped, so the window stays open for another folder to be
// picked. mainProcess has already refused an empty source list, which leaves the folder as the
// cause the message names.
void TevExportCommand::exportFromWindow()
{
    if (exportWithSettings(settings())) {
        showJobProgress();
        pf::stopModalWithCode(kExported);
    } else {
        message_->setStringValue(text("IDGM_KL3_EXPORT_NO_FOLDER"));
    }
}

bool TevExportCommand::mainProcess()
{
    // Cleared first, so that a cancelled run does not report the success of an earlier one.
    saved_ = false;
    if (sources_.empty())
        return false;
    loadWindow();
    // Fills only an empty field, so a folder left from an earlier run is kept. Without a working
    // directory the first source's folder is offered.
    if (folderField_->stringValue().empty())
        folderField_->setStringValue(workingDirectory_.empty() ? pf::path::parent(sources_.front(), ".") : workingDirectory_);
    message_->setStringValue("");
    pf::Application::sharedApplication().runModalForWindow(*window_);
    // The window is only hidden; it is kept with its controls for the next run and closed by the
    // destructor.
    window_->orderOut();
    return saved_;
}
