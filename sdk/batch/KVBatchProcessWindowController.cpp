/*
 * Builds the batch window and runs one job at a time from it. start() reads the inputs and
 * settings out of the controls, queues a job and starts a repeating timer; each tick polls the job
 * and shows its progress, and the tick that sees it finished collects the results and posts a
 * notification. The job knows nothing of the window, so the controls are updated only from the
 * window's own calls. Both tables use the controller as their data source and are told apart by
 * tag.
 */
#include "sdk/batch/KVBatchProcessWindowController.h"

#include "platform/FileManager.h"
#include "platform/Folders.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/Timer.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/KVSelectFolderDialog.h"

namespace {

// Falls back to the ID itself when there is no localizer, so a control still gets some text.
std::string text(const std::string& id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : id;
}

std::shared_ptr<pf::Button> makeButton(const pf::Rect& frame, const std::string& title,
                                       std::function<void(pf::Control&)> handler,
                                       pf::ButtonType type = pf::ButtonType::MomentaryPushIn)
{
    auto b = std::make_shared<pf::Button>(frame, type);
    b->setTitle(title);
    if (handler)
        b->setHandler(std::move(handler));
    return b;
}

std::shared_ptr<pf::TextField> makeField(const pf::Rect& frame, bool editable)
{
    auto f = std::make_shared<pf::TextField>(frame);
    f->setEditable(editable);
    if (!editable)
        f->setBezeled(false);
    return f;
}

std::shared_ptr<pf::TableView> makeTable(const pf::Rect& frame, pf::View& parent,
                                         const std::vector<std::pair<std::string, double>>& columns,
                                         pf::TableViewDataSource* ds, long tag)
{
    auto scroll = std::make_shared<pf::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    auto table = std::make_shared<pf::TableView>(pf::Rect(0, 0, frame.size.width, frame.size.height));
    // The tag is set before the data source, so the table can already be identified if it asks for
    // rows at once. The column IDs are what the data source later compares.
    table->setTag(tag);
    for (const auto& [id, width] : columns) {
        auto c = std::make_shared<pf::TableColumn>(id);
        c->setWidth(width);
        table->addTableColumn(c);
    }
    scroll->setDocumentView(table);
    parent.addSubview(scroll);
    table->setDataSource(ds);
    return table;
}

constexpr long kSelectionTableTag = 1;
constexpr long kFailureTableTag = 2;

} // namespace

// Long sides in pixels, 0 for the original size. The pop-up is filled from this list in order, so
// a row number is also an index here; longSide() and setLongSide() depend on that.
const std::vector<int>& KVBatchProcessWindowController::sizeChoices()
{
    static const std::vector<int> sizes = {0, 640, 1024, 1600, 2048, 3000};
    return sizes;
}

std::shared_ptr<KVBatchProcessWindowController> KVBatchProcessWindowController::sharedController()
{
    // Created on first use and kept until the process ends.
    static std::shared_ptr<KVBatchProcessWindowController> shared = std::make_shared<KVBatchProcessWindowController>();
    return shared;
}

KVBatchProcessWindowController::KVBatchProcessWindowController()
{
    // Building the window also fills the control members, which the other methods use without a
    // null check.
    setWindow(KVBatchProcessWindow());
}

// The timer's handler and both tables point back to this object, so they are detached before it
// goes. The job is only asked to stop, and it does not refer to the controller.
KVBatchProcessWindowController::~KVBatchProcessWindowController()
{
    if (pollTimer_)
        pollTimer_->invalidate();
    if (job_)
        job_->cancel();
    if (selectionTable_)
        selectionTable_->setDataSource(nullptr);
    if (failureTable_)
        failureTable_->setDataSource(nullptr);
}

pf::WindowRef KVBatchProcessWindowController::KVBatchProcessWindow()
{
    auto window = pf::Window::windowWithContentRect(pf::Rect(0, 0, 600, 500), pf::TitledWindowMask | pf::ClosableWindowMask);
    window->setIdentifier("KVBatchProcessWindow");
    window->setTitle(text("IDGZ_BATCH_TITLE"));
    auto& content = *window->contentView();

    tabs_ = std::make_shared<pf::TabView>(pf::Rect(10, 290, 580, 200));
    const pf::Rect pane(0, 0, 560, 166);
    // The identifiers "selection", "folder" and "album" are what selectTabViewItemWithIdentifier
    // expects and what inputPaths compares, so they must change together.
    auto selection = std::make_shared<pf::TabViewItem>(pf::Value("selection"));
    selection->setLabel(text("IDGZ_BATCH_TAB_SELECTION"));
    selection->setView(std::make_shared<pf::View>(pane));
    selectionTable_ = makeTable(pf::Rect(6, 6, 548, 154), *selection->view(), {{"file", 520}}, this, kSelectionTableTag);

    auto folder = std::make_shared<pf::TabViewItem>(pf::Value("folder"));
    folder->setLabel(text("IDGZ_BATCH_TAB_FOLDER"));
    folder->setView(std::make_shared<pf::View>(pane));
    folderField_ = makeField(pf::Rect(10, 120, 430, 24), false);
    folder->view()->addSubview(folderField_);
    folder->view()->addSubview(makeButton(pf::Rect(450, 118, 100, 28), text("IDGZ_BATCH_CHOOSE"),
                                          [this](pf::Control&) { chooseFolder(false); }));
    subfolderCheck_ = makeButton(pf::Rect(10, 84, 400, 24), text("IDGZ_BATCH_INCLUDE_SUBFOLDERS"), {},
                                 pf::ButtonType::Switch);
    folder->view()->addSubview(subfolderCheck_);

    auto album = std::make_shared<pf::TabViewItem>(pf::Value("album"));
    album->setLabel(text("IDGZ_BATCH_TAB_ALBUM"));
    album->setView(std::make_shared<pf::View>(pane));
    albumField_ = makeField(pf::Rect(10, 120, 540, 24), false);
    album->view()->addSubview(albumField_);

    tabs_->addTabViewItem(selection);
    tabs_->addTabViewItem(folder);
    tabs_->addTabViewItem(album);
    content.addSubview(tabs_);

    auto label = [&](const pf::Rect& r, const std::string& id) {
        auto f = makeField(r, false);
        f->setStringValue(text(id));
        content.addSubview(f);
    };
    label(pf::Rect(10, 250, 120, 22), "IDGZ_BATCH_FORMAT");
    formatPopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(130, 248, 140, 26));
    // format() and setFormat() rely on this order: row 0 is JPEG, row 1 is TIFF.
    formatPopUp_->addItemsWithTitles({"JPEG", "TIFF"});
    content.addSubview(formatPopUp_);
    label(pf::Rect(290, 250, 110, 22), "IDGZ_BATCH_SIZE");
    sizePopUp_ = std::make_shared<pf::PopUpButton>(pf::Rect(400, 248, 190, 26));
    for (int s : sizeChoices())
        sizePopUp_->addItemWithTitle(s == 0 ? text("IDGZ_BATCH_SIZE_ORIGINAL")
                                            : ZRFormatString(text("IDGZ_BATCH_SIZE_PIXELS"), {s}));
    content.addSubview(sizePopUp_);
    label(pf::Rect(10, 214, 120, 22), "IDGZ_BATCH_OUTPUT");
    outputField_ = makeField(pf::Rect(130, 212, 350, 24), true);
    content.addSubview(outputField_);
    content.addSubview(makeButton(pf::Rect(490, 210, 100, 28), text("IDGZ_BATCH_CHOOSE"),
                                  [this](pf::Control&) { chooseFolder(true); }));

    progress_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(10, 180, 580, 18));
    // The bar shows a fraction from 0 to 1, as computed in showProgress.
    progress_->setMinValue(0);
    progress_->setMaxValue(1);
    content.addSubview(progress_);
    statusField_ = makeField(pf::Rect(10, 152, 580, 22), false);
    content.addSubview(statusField_);
    failureTable_ = makeTable(pf::Rect(10, 50, 580, 98), content, {{"file", 380}, {"reason", 180}}, this,
                              kFailureTableTag);

    // Closing only hides the window; a running job and its timer carry on.
    closeButton_ = makeButton(pf::Rect(290, 12, 96, 28), text("IDGZ_BATCH_CLOSE"), [this](pf::Control&) {
        if (auto* w = this->window())
            w->orderOut();
    });
    cancelButton_ = makeButton(pf::Rect(392, 12, 96, 28), text("IDGZ_BATCH_STOP"), [this](pf::Control&) { cancel(); });
    startButton_ = makeButton(pf::Rect(494, 12, 96, 28), text("IDGZ_BATCH_START"), [this](pf::Control&) { start(); });
    // Start and Stop are enabled in turn: start() swaps them and finish() swaps them back.
    cancelButton_->setEnabled(false);
    content.addSubview(closeButton_);
    content.addSubview(cancelButton_);
    content.addSubview(startButton_);
    return window;
}

void KVBatchProcessWindowController::selectTabViewItemWithIdentifier(const std::string& identifier)
{
    tabs_->selectTabViewItemWithIdentifier(pf::Value(identifier));
}

std::string KVBatchProcessWindowController::selectedTabIdentifier() const
{
    auto item = tabs_->selectedTabViewItem();
    return item && item->identifier().isString() ? item->identifier().stringValue() : std::string();
}

// The folder and album tabs share one folder, so both fields show it. They differ only in whether
// subfolders can be included.
void KVBatchProcessWindowController::setSelectedFolder(const std::string& folder)
{
    folder_ = folder;
    folderField_->setStringValue(folder);
    albumField_->setStringValue(folder);
}

void KVBatchProcessWindowController::setDefaultOutputFolder(const std::string& folder)
{
    outputField_->setStringValue(folder);
}

std::string KVBatchProcessWindowController::outputFolder() const
{
    // The field can be edited by hand, so a typed "~" is expanded here before the path is used.
    return pf::expandTilde(outputField_->stringValue());
}

void KVBatchProcessWindowController::setSelectedPaths(const std::vector<std::string>& paths)
{
    // The rows come from selected_, so it is replaced before the table reloads. A running job has
    // its own list and is not affected.
    selected_ = paths;
    selectionTable_->reloadData();
}

// Despite the name this only shows the window; no job begins until start() is called.
void KVBatchProcessWindowController::runWithOwner(pf::Object* owner)
{
    owner_ = owner;
    if (auto* w = window()) {
        w->center();
        w->makeKeyAndOrderFront();
    }
}

void KVBatchProcessWindowController::setFormat(KVBatchProcessJob::Format f)
{
    formatPopUp_->selectItemAtIndex(f == KVBatchProcessJob::Format::JPEG ? 0 : 1);
}

KVBatchProcessJob::Format KVBatchProcessWindowController::format() const
{
    // Anything but row 1 counts as JPEG, including no selection.
    return formatPopUp_->indexOfSelectedItem() == 1 ? KVBatchProcessJob::Format::TIFF : KVBatchProcessJob::Format::JPEG;
}

void KVBatchProcessWindowController::setLongSide(int pixels)
{
    const auto& s = sizeChoices();
    // A size that is not among the choices leaves the pop-up as it was: 1024 selects row 2, while
    // 800 changes nothing.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == pixels)
            sizePopUp_->selectItemAtIndex(long(i));
}

int KVBatchProcessWindowController::longSide() const
{
    const long i = sizePopUp_->indexOfSelectedItem();
    // With no valid row selected the answer is 0, the original size.
    return i >= 0 && size_t(i) < sizeChoices().size() ? sizeChoices()[size_t(i)] : 0;
}

void KVBatchProcessWindowController::setIncludeSubfolders(bool on)
{
    subfolderCheck_->setState(on ? 1 : 0);
}

std::vector<std::string> KVBatchProcessWindowController::inputPaths() const
{
    const std::string tab = selectedTabIdentifier();
    // The selection is passed on unfiltered; the job itself reports entries that are not pictures
    // as failures.
    if (tab == "selection")
        return selected_;
    if (folder_.empty())
        return {};
    // The folder is scanned anew at each call, on the calling thread. Subfolders are included only
    // on the folder tab with its box ticked, so the album tab stays in the one folder.
    return KVBatchProcessJob::picturesInFolder(pf::expandTilde(folder_), tab == "folder" && subfolderCheck_->state() == 1);
}

bool KVBatchProcessWindowController::isRunning() const
{
    // Until the window has taken the job's result on the main thread.
    return pollTimer_ != nullptr;
}

bool KVBatchProcessWindowController::start()
{
    // One job at a time: a second start is refused until finish() has taken the results of the
    // first.
    if (isRunning())
        return false;
    std::vector<std::string> inputs = inputPaths();
    if (inputs.empty()) {
        statusField_->setStringValue(text("IDGZ_BATCH_NOTHING"));
        return false;
    }
    KVBatchProcessJob::Settings settings;
    settings.format = format();
    settings.longSide = longSide();
    settings.outputFolder = outputFolder();
    auto job = std::make_shared<KVBatchProcessJob>(std::move(inputs), settings);
    auto queue = TevOperationQueue::sharedQueue();
    // job_ and the controls are touched only after the queue has accepted the job, so a refusal
    // leaves the previous results on show.
    if (!queue || !queue->addGeneralOperation(job)) {
        statusField_->setStringValue(text("IDGZ_BATCH_REFUSED"));
        return false;
    }
    job_ = job;
    failures_.clear();
    failureTable_->reloadData();
    progress_->setDoubleValue(0);
    startButton_->setEnabled(false);
    cancelButton_->setEnabled(true);
    // Polling ten times a second keeps the work on the controls out of the job's thread. Having a
    // timer is also what isRunning() reports, so it must be set whenever a job is accepted.
    pollTimer_ = pf::Timer::scheduledTimerWithTimeInterval_target_repeats(0.1, this, [this](pf::Timer&) { poll(); }, true);
    // The result is taken on the timer's turn, never inside start(): a job that ends at once
    // still runs until the window has it.
    showProgress();
    return true;
}

// This only asks the job to stop. The picture in progress is still completed, and the buttons
// change when a later poll finds the job finished.
void KVBatchProcessWindowController::cancel()
{
    if (job_)
        job_->cancel();
}

void KVBatchProcessWindowController::poll()
{
    if (!job_)
        return;
    // Progress is shown before the finished check, so the bar reaches its last value and finish()
    // can then replace the status text.
    showProgress();
    if (job_->isFinished())
        finish();
}

void KVBatchProcessWindowController::showProgress()
{
    // At least 1, so that a job without inputs cannot cause a division by zero. Three of twelve
    // done gives 0.25.
    const double total = double(std::max<std::size_t>(1, job_->totalCount()));
    progress_->setDoubleValue(double(job_->doneCount()) / total);
    statusField_->setStringValue(ZRFormatString(text("IDGZ_BATCH_PROGRESS"),
                                                {int(job_->doneCount()), int(job_->totalCount())}));
}

void KVBatchProcessWindowController::finish()
{
    // The timer goes first, so isRunning() is already false when the notification is sent and an
    // observer may start the next job.
    if (pollTimer_) {
        pollTimer_->invalidate();
        pollTimer_.reset();
    }
    // The table reads failures_, so the job's list is taken over before the reload.
    failures_ = job_->failures();
    failureTable_->reloadData();
    const int written = int(job_->writtenFiles().size());
    // After a cancel these two numbers can add up to less than the job's total, since inputs not
    // reached are in neither.
    statusField_->setStringValue(ZRFormatString(text("IDGZ_BATCH_DONE"), {written, int(failures_.size())}));
    startButton_->setEnabled(true);
    cancelButton_->setEnabled(false);
    // Posted last, when the results, the status text and the buttons are all in their final state.
    pf::NotificationCenter::defaultCenter().postNotificationName_object(kDidFinishNotification, this);
}

std::string KVBatchProcessWindowController::statusText() const
{
    return statusField_->stringValue();
}

void KVBatchProcessWindowController::chooseFolder(bool output)
{
    KVSelectFolderDialog dialog;
    dialog.setPath(output ? outputFolder() : pf::expandTilde(folder_));
    // New folders may be created only when choosing where to write; an input folder has to exist
    // already.
    dialog.setCanCreateDirectories(output);
    // Unless the dialog ends with 1 and a path, the present folder is kept.
    if (dialog.runModal() != 1 || dialog.selectedPath().empty())
        return;
    if (output)
        setDefaultOutputFolder(dialog.selectedPath());
    else
        setSelectedFolder(dialog.selectedPath());
}

long KVBatchProcessWindowController::numberOfRowsInTableView(pf::TableView& table)
{
    // Any table without the selection tag is answered from the failures.
    return table.tag() == kSelectionTableTag ? long(selected_.size()) : long(failures_.size());
}

pf::Value KVBatchProcessWindowController::tableView_objectValueForTableColumn_row(pf::TableView& table,
                                                                                pf::TableColumn* column, long row)
{
    // Rows out of range, here and below, give an empty value, so a table that asks with an
    // outdated row number reads nothing past the end of a list.
    if (row < 0 || !column)
        return {};
    if (table.tag() == kSelectionTableTag)
        return size_t(row) < selected_.size() ? pf::Value(selected_[size_t(row)]) : pf::Value();
    if (size_t(row) >= failures_.size())
        return {};
    const auto& f = failures_[size_t(row)];
    // Every column but "reason" shows the path, which covers the "file" column.
    return column->identifier() == "reason" ? pf::Value(f.reason) : pf::Value(f.path);
}
