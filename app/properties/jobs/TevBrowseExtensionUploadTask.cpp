/*
 * Shows the shared queue's upload operations as a stack of rows in the browser window. show()
 * swaps in its own colours, rebuilds the rows and clears the finished mark; hide() puts the saved
 * colours back and tries to clear the mark again. The toolbar and the context menu are built once,
 * before the first reload, because the spacer under the rows takes the menu. Cancelling everything
 * goes through the row controllers, not the queue.
 */
#include "app/properties/jobs/TevBrowseExtensionUploadTask.h"

#include "app/browse/ZRBrowsWindowController.h"
#include "app/navigation/TevSourceList.h"
#include "app/properties/jobs/TevBrowseExtensionExportJob.h"
#include "app/properties/jobs/TevUploadTaskViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "sdk/catalogue/TevAccessLogDB.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/thumbnails/TevKV3DocumentView.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRSkin.h"

namespace {
std::string text(const char* id)
{
    auto* loc = ZRLocalize::getLocalizeObject();
    return loc ? loc->getLocalizedString(id) : std::string(id);
}
} // namespace

void TevBrowseExtensionUploadTask::registerMaker()
{
    TevSourceList::registerBrowseExtensionMaker("TevBrowseExtensionUploadTask",
                                                [] { return std::make_shared<TevBrowseExtensionUploadTask>(); });
}

// toolbar_ serves as the "already built" mark for the menu as well. The handlers hold weak
// pointers because this object owns the button and the menu, and strong ones would keep all of
// them alive for good.
void TevBrowseExtensionUploadTask::BrowseExtUploadTask()
{
    if (toolbar_)
        return;
    std::weak_ptr<pf::Object> weak = weak_from_this();
    auto self = [weak] { return std::static_pointer_cast<TevBrowseExtensionUploadTask>(weak.lock()); };
    toolbar_ = std::make_shared<pf::View>(pf::Rect(0, 0, 600, 40));
    toolbar_->setAutoresizingMask(pf::ViewWidthSizable);
    backButton_ = std::make_shared<pf::Button>(pf::Rect(10, 6, 100, 28));
    backButton_->setFont(ZRSkin::controlFont());
    backButton_->setTitle(text("IDGZ_KL3_BACK"));
    backButton_->setHandler([self](pf::Control& sender) {
        if (auto s = self())
            s->goBack(&sender);
    });
    toolbar_->addSubview(backButton_);
    contextMenu_ = pf::Menu::menuWithTitle("uploadTaskListMenu");
    // The action string is what validateMenuItem() recognises; the handler below does the work.
    // Change the string in both places.
    auto all = pf::MenuItem::itemWithTitle(text("IDGZ_KL3_CANCEL_ALL_UPLOADS"), "cancelAll:");
    all->setHandler([self](pf::MenuItem& item) {
        if (auto s = self())
            s->cancelAll(&item);
    });
    contextMenu_->addItem(all);
    contextMenu_->setDelegate(this);
}

// The menu is shared with the spacer view and can outlive this object, so its pointer back here is
// cleared.
TevBrowseExtensionUploadTask::~TevBrowseExtensionUploadTask()
{
    if (contextMenu_)
        contextMenu_->setDelegate(nullptr);
}

void TevBrowseExtensionUploadTask::menuNeedsUpdate(pf::Menu& menu)
{
    for (const auto& item : menu.itemArray())
        item->setEnabled(validateMenuItem(*item));
}

std::optional<std::shared_ptr<pf::View>> TevBrowseExtensionUploadTask::browseExtensionToolbarView()
{
    BrowseExtUploadTask();
    return toolbar_;
}

// Acts only when a queue exists and nothing remains to upload. While uploads are left, the failed
// flag and the row's mark stay, and the next show or hide tries again.
void TevBrowseExtensionUploadTask::clearFinishedMark()
{
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue || queue->remainUploadOperationsCount() != 0)
        return;
    queue->setHasFailedUploadTask(false);
    if (TevSourceList* list = browse() ? browse()->sourceListController() : nullptr)
        list->clearActionCellWithItemTag(kTevSourceListTagUploadTask);
}

bool TevBrowseExtensionUploadTask::show()
{
    BrowseExtUploadTask();
    ZRBrowsWindowController* window = browse();
    if (window && window->isReady()) {
        TevAccessLogDB log(window->userDefaults().boolForKey(TevAccessLogDB::kAgreementDefaultsKey));
        log.addLogDataFlagWithLogType_flag(1, 0x2000);
        log.addHistoryData(14);
        log.commit();
    }
    if (window) {
        if (auto dv = window->documentView()) {
            // The former colours are saved before they are replaced, because hide() has nothing
            // else to restore them from.
            savedComposer_ = dv->colorComposer();
            dv->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000070));
        }
        window->setNavigationAreaView(nullptr);
        window->hideThumbnailView();
        if (auto dv = window->documentView())
            dv->removeAllSubviews();
    }
    reloadTaskViewControllers();
    if (window)
        window->setControlAreaWithView(nullptr);
    shown_ = true;
    clearFinishedMark();
    return true;
}

bool TevBrowseExtensionUploadTask::hide()
{
    ZRBrowsWindowController* window = browse();
    if (window) {
        // Without a preceding show() nothing was saved, and restoring would replace the document
        // view's colours with an empty pointer.
        if (auto dv = window->documentView(); dv && shown_)
            dv->setColorComposer(savedComposer_);
        window->setControlAreaToStadard();
    }
    savedComposer_.reset();
    shown_ = false;
    clearFinishedMark();
    return true;
}

// Rebuilds everything: no row controller survives a reload. Each row is placed at the sum of the
// heights above it, so three views 40 high land at y 0, 40 and 80. Without a document view the
// rows are still made, at a width of 600.
void TevBrowseExtensionUploadTask::reloadTaskViewControllers()
{
    BrowseExtUploadTask();
    ZRBrowsWindowController* window = browse();
    auto dv = window ? window->documentView() : nullptr;
    if (dv)
        dv->removeAllSubviews();
    rows_.clear();
    const double width = dv ? dv->bounds().width() : 600;
    double y = 0;
    auto queue = TevOperationQueue::sharedQueue();
    // The loop walks a local copy of the list, and a missing queue counts as an empty one.
    const auto operations = queue ? queue->uploadOperations() : std::vector<std::shared_ptr<TevUploadOperation>>{};
    for (auto it = operations.rbegin(); it != operations.rend(); ++it) {
        auto row = std::make_shared<TevUploadTaskViewController>();
        row->setUploadOperation(*it);
        row->setBrowse(window);
        rows_.push_back(row);
        auto view = row->view();
        view->setFrame(pf::Rect(0, y, width, view->frame().height()));
        if (dv)
            dv->addSubview(view);
        y += view->frame().height();
    }
    // Added after the rows, and also when there are none, so the menu has a place to be opened
    // from.
    spacer_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, width, kSpacerHeight));
    spacer_->setAutoresizingMask(pf::ViewWidthSizable);
    spacer_->setMenu(contextMenu_);
    if (dv) {
        dv->addSubview(spacer_);
        dv->layoutSubviewsWithLayoutManager();
    }
}

void TevBrowseExtensionUploadTask::goBack(pf::Object*) { TevBrowseExtensionGoBack(browse()); }

// Reaches the operations that had a row at the last reload, leaving the actual cancelling to each
// row controller.
void TevBrowseExtensionUploadTask::cancelAll(pf::Object* sender)
{
    for (const auto& row : rows_)
        row->cancel(sender);
}

// Cancel All is enabled only while uploads remain; items with another action stay enabled.
// menuNeedsUpdate() applies the answer to the menu.
bool TevBrowseExtensionUploadTask::validateMenuItem(pf::MenuItem& item)
{
    if (item.action() != "cancelAll:")
        return true;
    auto queue = TevOperationQueue::sharedQueue();
    return queue && queue->remainUploadOperationsCount() != 0;
}
