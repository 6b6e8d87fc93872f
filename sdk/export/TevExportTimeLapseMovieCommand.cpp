/*
 * Runs two modal sessions over one picture list: a settings window that can write the movie, and a
 * looping full-screen preview. The window and its controls are built on the first run and kept, so
 * the frame rate picked there also times the preview. Button handlers and the preview end a
 * session through stopModalWithCode, and runExportWindow turns the code into its answer. Writing
 * happens on a worker thread while the handler that started it keeps turning the run loop;
 * writing_ and cancelWrite_ link the Cancel button to that worker. The pictures and the working
 * folder must be set before the export window runs.
 */
#include "sdk/export/TevExportTimeLapseMovieCommand.h"

#include "platform/FileManager.h"
#include "platform/ModalSession.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/imaging/ZRMakeThumbnail.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"
#include "sdk/thumbnails/ZRThumbImageBridge.h"

#include <thread>

namespace {

// Codes passed to stopModalWithCode and read back in runExportWindow. The preview also ends with
// kCancelled, but its code is not looked at.
constexpr pf::ModalResponse kExported = 1;
constexpr pf::ModalResponse kPreview = 2;
constexpr pf::ModalResponse kCancelled = 0;

// A function-local static is built on first use, so the slot doesn't depend on the initialisation
// order of other globals.
std::shared_ptr<TevExportTimeLapseMovieCommand>& sharedSlot()
{
    static std::shared_ptr<TevExportTimeLapseMovieCommand> shared;
    return shared;
}

// Falls back to the id itself when there is no localize object, so labels still show something.
std::string text(const std::string& id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

std::shared_ptr<pf::TextField> label(const pf::Rect& frame, const std::string& title)
{
    auto f = std::make_shared<pf::TextField>(frame);
    f->setEditable(false);
    f->setBezeled(false);
    f->setStringValue(title);
    return f;
}

// The full-screen picture that ends the preview on Escape or a click.
class PreviewView : public pf::ImageView {
public:
    using pf::ImageView::ImageView;
    // Set by showFullScreenPreview; while it is empty, key presses and clicks do nothing.
    std::function<void()> onEnd;
    void keyDown(pf::Event& e) override
    {
        if (e.keyCode == pf::KeyCode::Escape && onEnd)
            onEnd();
    }
    void mouseDown(pf::Event&) override
    {
        if (onEnd)
            onEnd();
    }
};

} // namespace

// The order matters: settings() uses the pop-up's selected index as an index into this list, and
// loadExportWindow preselects by position. The same holds for sizeChoices.
const std::vector<int>& TevExportTimeLapseMovieCommand::frameRateChoices()
{
    static const std::vector<int> rates = {1, 2, 5, 10, 15, 24, 30};
    return rates;
}

const std::vector<std::pair<int, int>>& TevExportTimeLapseMovieCommand::sizeChoices()
{
    static const std::vector<std::pair<int, int>> sizes = {{640, 360}, {1280, 720}, {1920, 1080}, {3840, 2160}};
    return sizes;
}

std::shared_ptr<TevExportTimeLapseMovieCommand> TevExportTimeLapseMovieCommand::sharedCommand()
{
    if (!sharedSlot())
        sharedSlot() = std::make_shared<TevExportTimeLapseMovieCommand>();
    return sharedSlot();
}

// Drops only the slot's reference: a caller still holding the command keeps it alive, and the next
// sharedCommand makes a new one with fresh state.
void TevExportTimeLapseMovieCommand::releaseSharedCommand()
{
    sharedSlot().reset();
}

TevExportTimeLapseMovieCommand::TevExportTimeLapseMovieCommand() = default;

TevExportTimeLapseMovieCommand::~TevExportTimeLapseMovieCommand()
{
    if (window_)
        window_->close();
}

// Builds the window once; later calls return at once, so the controls keep their values. It calls
// shared_from_this, so it can't run from the constructor and the command must be owned by a
// shared_ptr.
void TevExportTimeLapseMovieCommand::loadExportWindow()
{
    if (window_)
        return;
    window_ = std::make_shared<pf::Window>(pf::Rect(0, 0, 460, 230), pf::TitledWindowMask);
    window_->setIdentifier(kExportWindowIdentifier);
    window_->setTitle(text("IDS_KL3_TIMELAPSE_WINDOW_TITLE"));
    window_->center();
    auto& content = *window_->contentView();
    const double labelWidth = 130, x = 150, w = 290;
    content.addSubview(label(pf::Rect(20, 180, labelWidth, 22), text("IDS_KL3_TIMELAPSE_FILE_NAME")));
    nameField_ = std::make_shared<pf::TextField>(pf::Rect(x, 180, w, 24));
    content.addSubview(nameField_);
    content.addSubview(label(pf::Rect(20, 145, labelWidth, 22), text("IDS_KL3_TIMELAPSE_FRAME_RATE")));
    ratePopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, 143, 150, 26));
    for (int r : frameRateChoices())
        ratePopUp_->addItemWithTitle(std::to_string(r) + " fps");
    // Index 3 is 10 fps; index 2 of the sizes below is 1920 x 1080. Changing either list moves
    // these defaults.
    ratePopUp_->selectItemAtIndex(3);
    content.addSubview(ratePopUp_);
    content.addSubview(label(pf::Rect(20, 110, labelWidth, 22), text("IDS_KL3_TIMELAPSE_MOVIE_SIZE")));
    sizePopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(x, 108, 150, 26));
    for (const auto& [sw, sh] : sizeChoices())
        sizePopUp_->addItemWithTitle(std::to_string(sw) + " x " + std::to_string(sh));
    sizePopUp_->selectItemAtIndex(2);
    content.addSubview(sizePopUp_);
    progress_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(20, 78, 420, 16));
    progress_->setHidden(true);
    content.addSubview(progress_);
    message_ = label(pf::Rect(20, 52, 420, 22), "");
    content.addSubview(message_);

    // The handlers hold the command weakly: it owns the buttons, which own the handlers, so a
    // strong pointer would form a cycle and the command would never be destroyed.
    auto weak = std::weak_ptr<TevExportTimeLapseMovieCommand>(
        std::static_pointer_cast<TevExportTimeLapseMovieCommand>(shared_from_this()));
    previewButton_ = std::make_shared<pf::Button>(pf::Rect(20, 12, 110, 30), pf::ButtonType::MomentaryPushIn);
    previewButton_->setTitle(text("IDS_KL3_TIMELAPSE_PREVIEW"));
    previewButton_->setHandler([](pf::Control&) { pf::stopModalWithCode(kPreview); });
    cancelButton_ = std::make_shared<pf::Button>(pf::Rect(220, 12, 105, 30), pf::ButtonType::MomentaryPushIn);
    cancelButton_->setTitle(text("IDS_KL3_TIMELAPSE_CANCEL"));
    // Cancel has two meanings. During a write it only raises the flag and the window stays open
    // until exportMovie sees the writer stop; otherwise it ends the modal session.
    cancelButton_->setHandler([weak](pf::Control&) {
        auto self = weak.lock();
        if (self && self->writing_)
            self->cancelWrite_ = true;
        else
            pf::stopModalWithCode(kCancelled);
    });
    exportButton_ = std::make_shared<pf::Button>(pf::Rect(335, 12, 105, 30), pf::ButtonType::MomentaryPushIn);
    exportButton_->setTitle(text("IDS_KL3_TIMELAPSE_EXPORT"));
    exportButton_->setHandler([weak](pf::Control&) {
        if (auto self = weak.lock())
            self->exportMovie();
    });
    for (const auto& b : {previewButton_, cancelButton_, exportButton_})
        content.addSubview(b);
}

std::vector<std::string> TevExportTimeLapseMovieCommand::sourcePaths() const
{
    std::vector<std::string> paths;
    for (const auto& t : sources_)
        if (t)
            paths.push_back(t->fullPath());
    return paths;
}

// Proposes the first name not taken in the working folder: with "Timelapse.mp4" and "Timelapse
// 2.mp4" present it gives "Timelapse 3.mp4". Nothing is reserved, so exportMovie checks again.
std::string TevExportTimeLapseMovieCommand::uniqueMovieName() const
{
    auto& fm = pf::FileManager::defaultManager();
    std::string name = "Timelapse.mp4";
    for (int i = 2; fm.fileExistsAtPath(workingDirectory_ + "/" + name); ++i)
        name = "Timelapse " + std::to_string(i) + ".mp4";
    return name;
}

// A missing pop-up or an index out of range leaves the default of TevTimeLapseMovieSettings in
// place.
TevTimeLapseMovieSettings TevExportTimeLapseMovieCommand::settings() const
{
    TevTimeLapseMovieSettings s;
    if (ratePopUp_) {
        const long r = ratePopUp_->indexOfSelectedItem();
        if (r >= 0 && r < long(frameRateChoices().size()))
            s.framesPerSecond = frameRateChoices()[std::size_t(r)];
    }
    if (sizePopUp_) {
        const long i = sizePopUp_->indexOfSelectedItem();
        if (i >= 0 && i < long(sizeChoices().size()))
            std::tie(s.width, s.height) = sizeChoices()[std::size_t(i)];
    }
    return s;
}

// Adds ".mp4" only when no extension was typed: "trip" becomes "trip.mp4". An empty field stays
// empty, which exportMovie reports as a bad name.
std::string TevExportTimeLapseMovieCommand::fileName() const
{
    std::string name = nameField_ ? nameField_->stringValue() : std::string();
    if (name.empty())
        return {};
    if (pf::FileManager::pathExtension(name).empty())
        name += ".mp4";
    return name;
}

// Runs inside the Export button's handler, within the modal session of runExportWindow. Each
// failure puts a message in the window and returns without ending the session, so the user can
// correct the input and try again.
void TevExportTimeLapseMovieCommand::exportMovie()
{
    if (writing_)
        return;
    const std::string name = fileName();
    // A slash or a dot name would lead out of the working folder or name a folder instead of a
    // file.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        message_->setStringValue(text("IDS_KL3_TIMELAPSE_BAD_NAME"));
        return;
    }
    auto& fm = pf::FileManager::defaultManager();
    if (!fm.isDirectoryAtPath(workingDirectory_) &&
        !fm.createDirectoryAtPath_withIntermediateDirectories(workingDirectory_, true)) {
        message_->setStringValue(text("IDS_KL3_TIMELAPSE_NO_FOLDER"));
        return;
    }
    const std::string destination = workingDirectory_ + "/" + name;
    if (fm.fileExistsAtPath(destination)) {
        message_->setStringValue(text("IDS_KL3_TIMELAPSE_FILE_EXISTS"));
        return;
    }
    // Paths and settings are copied before the thread starts, so the worker doesn't touch the
    // controls or sources_.
    const auto paths = sourcePaths();
    const auto movieSettings = settings();
    std::atomic<std::size_t> done{0};
    std::atomic<bool> finished{false};
    pf::Status result;
    // Set before the run loop turns again: it makes Cancel raise the flag and blocks a second
    // export. The flag is cleared here so that an earlier cancel doesn't stop this write.
    writing_ = true;
    cancelWrite_ = false;
    exportButton_->setEnabled(false);
    previewButton_->setEnabled(false);
    progress_->setHidden(false);
    progress_->setMaxValue(double(paths.size()));
    progress_->setDoubleValue(0);
    message_->setStringValue(text("IDS_KL3_TIMELAPSE_WRITING"));
    // The lambda captures this function's locals by reference, so the function must not return
    // before the join. The worker only stores the frame count; the progress bar is moved by the
    // loop below.
    std::thread worker([&] {
        result = TevTimeLapseMovieWriter::writeMovie(
            paths, destination, movieSettings, [&](std::size_t n, std::size_t) { done = n; }, &cancelWrite_);
        finished = true;
    });
    // The window stays live (its Cancel stops the writer) while the frames are written.
    while (!finished) {
        // Waits at most 0.05 s for events, so progress is refreshed about 20 times a second. The
        // modal panel mode is used because the window is still in its modal session.
        pf::RunLoop::currentRunLoop().runMode_beforeDate(pf::kModalPanelRunLoopMode,
                                                         pf::dateWithTimeIntervalSinceNow(0.05));
        progress_->setDoubleValue(double(done.load()));
    }
    // After the join, result can be read without a lock.
    worker.join();
    writing_ = false;
    progress_->setHidden(true);
    exportButton_->setEnabled(true);
    previewButton_->setEnabled(true);
    if (!result) {
        message_->setStringValue(result.error().code == ECANCELED ? text("IDS_KL3_TIMELAPSE_CANCELLED")
                                                                  : text("IDS_KL3_TIMELAPSE_FAILED") + " " +
                                                                        result.errorMessage());
        return;
    }
    // Stored only on success, since runExportWindow takes a non-empty destination_ as part of its
    // proof that a movie was written.
    destination_ = destination;
    pf::stopModalWithCode(kExported);
}

// A set saved_ means the last run ended in Preview, so the typed name and message are kept;
// otherwise a new free name is proposed. Frame rate and size carry over in both cases because the
// controls are reused.
bool TevExportTimeLapseMovieCommand::runExportWindow()
{
    loadExportWindow();
    if (!saved_) {
        nameField_->setStringValue(uniqueMovieName());
        message_->setStringValue("");
    }
    // Both are cleared before the session so that a cancelled run doesn't answer with an earlier
    // run's window or movie path.
    saved_.reset();
    destination_.clear();
    const pf::ModalResponse r = pf::Application::sharedApplication().runModalForWindow(*window_);
    window_->orderOut();
    if (r == kPreview) {
        saved_ = window_;
        return false;
    }
    return r == kExported && !destination_.empty();
}

// Blocks until the user leaves. The modal loop drives the timer, and the locals captured by
// reference stay valid because the timer is invalidated before the function returns.
void TevExportTimeLapseMovieCommand::showFullScreenPreview()
{
    const auto paths = sourcePaths();
    if (paths.empty())
        return;
    const pf::Rect screen = pf::Screen::mainScreen().frame();
    auto window = std::make_shared<pf::Window>(screen, pf::BorderlessWindowMask);
    window->setIdentifier(kPreviewWindowIdentifier);
    auto view = std::make_shared<PreviewView>(pf::Rect(0, 0, screen.size.width, screen.size.height));
    view->setAcceptsFirstResponder(true);
    view->onEnd = [] { pf::stopModalWithCode(kCancelled); };
    window->contentView()->addSubview(view);
    window->makeFirstResponder(view.get());

    previewed_.clear();
    std::size_t index = 0;
    // Shows one picture and steps on. With three pictures the index runs 0, 1, 2, 0..., and
    // previewed_ records every showing, so repeats appear in it.
    auto show = [&, this] {
        if (index >= paths.size())
            index = 0; // plays again until the user leaves
        auto bitmap = ZRMakeThumbnail::makeRotateThumbnailBitmapRepFromImagePath_thumbSize_checkFileContents(
            paths[index], pf::Size{screen.size.width, screen.size.height}, true);
        view->setImage(ZRImageFromBitmap(bitmap));
        previewed_.push_back(paths[index]);
        ++index;
    };
    // Shows the first picture at once instead of after a full timer interval.
    show();
    // The interval is one frame's time: 10 fps gives 0.1 s.
    auto timer = pf::Timer::timerWithTimeInterval_target_repeats(
        1.0 / settings().framesPerSecond, this, [&](pf::Timer&) { show(); }, true);
    // Registered for the common modes so that it also fires during the modal session below.
    pf::RunLoop::currentRunLoop().addTimer_forMode(timer, pf::kRunLoopCommonModes);
    pf::Application::sharedApplication().runModalForWindow(*window);
    timer->invalidate();
    window->close();
    // Back to the export window with the same pictures.
    cancelPreview_ = true;
}
