// The backup function's view: albums on the left, ticked folders and the report on
// the right, the destination and the start button along the bottom.
#include "plugins/backup/TevBackupPlugin.h"

#include "libraries/albumtable/ZRTableController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "sdk/core/ZRLocalize.h"

namespace {

// Falls back to the ID when there is no localize object. Being in an unnamed namespace, it does
// not clash with the function of the same name in the plugin's other source.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// The caller adds the label to a view; mask says which margins or sizes give way when that view is
// resized.
std::shared_ptr<pf::TextField> label(const std::string& id, const pf::Rect& frame, unsigned mask)
{
    auto f = pf::TextField::labelWithString(text(id));
    f->setFrame(frame);
    f->setAutoresizingMask(mask);
    return f;
}

// Comes without a handler or parent; the caller sets both.
std::shared_ptr<pf::Button> button(const std::string& id, const pf::Rect& frame, unsigned mask)
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setTitle(text(id));
    b->setAutoresizingMask(mask);
    return b;
}

// A one-column table in a scroll view with a vertical scroller, added to parent.
std::shared_ptr<pf::TableView> scrolledTable(pf::View& parent, const pf::Rect& frame, const std::string& column, unsigned mask)
{
    auto scroll = std::make_shared<pf::ScrollView>(frame);
    scroll->setHasVerticalScroller(true);
    scroll->setAutoresizingMask(mask);
    // The table is 16 narrower than its scroll view and the column 2 narrower again, so a frame
    // 400 wide gives 384 and 382.
    auto table = std::make_shared<pf::TableView>(pf::Rect(0, 0, frame.width() - 16, frame.height()));
    auto c = std::make_shared<pf::TableColumn>(column);
    c->setWidth(frame.width() - 18);
    table->addTableColumn(c);
    scroll->setDocumentView(table);
    parent.addSubview(scroll);
    return table;
}

} // namespace

// A row outside the list gives an empty value, which covers a table asking for a row that was
// there before the list shrank.
pf::Value TevBackupPlugin::FolderSource::tableView_objectValueForTableColumn_row(pf::TableView&, pf::TableColumn*, long row)
{
    return row >= 0 && row < long(folders_.size()) ? pf::Value(folders_[std::size_t(row)]) : pf::Value();
}

// The order matters: buildView() creates albums_, and reloadAlbums() returns at once without it.
std::shared_ptr<pf::View> TevBackupPlugin::initPluginWithFrame_andPath_parentObj(const pf::Rect& frame,
                                                                                 const std::optional<ZRPathArray>& paths,
                                                                                 ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    buildView(frame);
    reloadAlbums();
    return view_;
}

void TevBackupPlugin::buildView(const pf::Rect& frame)
{
    // A smaller frame is enlarged, so 300 by 200 is laid out as 520 by 360. The coordinates below
    // are fixed for this size and the masks take over on later resizing; y grows upwards, so H -
    // 30 is near the top.
    const double W = std::max(frame.width(), 520.0), H = std::max(frame.height(), 360.0);
    // Two columns share what three margins leave: a W of 1036 gives 500 each.
    const double margin = 12, half = (W - 3 * margin) / 2, bottom = 120;
    view_ = std::make_shared<pf::View>(pf::Rect(frame.minX(), frame.minY(), W, H));
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    const unsigned top = pf::ViewMinYMargin;

    // Albums: the album table with its two buttons.
    view_->addSubview(label("IDGZ_BACKUP_ALBUMS", pf::Rect(margin, H - 30, half, 20), top | pf::ViewMaxXMargin));
    const double listTop = H - 36, listBottom = bottom + 40;
    albumTable_ = scrolledTable(*view_, pf::Rect(margin, listBottom, half, listTop - listBottom), "name",
                                pf::ViewHeightSizable | pf::ViewWidthSizable | pf::ViewMaxXMargin);
    albums_ = ZRTableController::init();
    // The controller gets a plain pointer; albumTable_ keeps the table alive for it.
    albums_->initTableView(albumTable_.get());
    // The remove button depends on the selection, so a click in the table must refresh the
    // buttons.
    albumTable_->setAction([this](pf::TableView&) { updateButtons(); });
    removeAlbumButton_ = button("IDGZ_BACKUP_REMOVE_ALBUM", pf::Rect(margin, bottom + 4, 180, 30), pf::ViewMaxYMargin);
    removeAlbumButton_->setHandler([this](pf::Control&) {
        if (albums_ && albums_->isThereSelectedCell())
            albums_->deleteSelectedRow();
        updateButtons();
    });
    view_->addSubview(removeAlbumButton_);
    allAlbumsButton_ = button("IDGZ_BACKUP_ALL_ALBUMS", pf::Rect(margin + 188, bottom + 4, 150, 30), pf::ViewMaxYMargin);
    // Refills from the catalogue, which also undoes removals and reordering.
    allAlbumsButton_->setHandler([this](pf::Control&) { reloadAlbums(); });
    view_->addSubview(allAlbumsButton_);

    // Ticked folders above (they take the height), the report of a fixed height below.
    const double right = 2 * margin + half, reportHeight = 170, reportBottom = listBottom - 36;
    // The right column is stacked from the bottom up. With H at 600 the report runs from 124 to
    // 294, its label sits at 298 and the folder list takes 324 to 564.
    const double labelY = reportBottom + reportHeight + 4, foldersBottom = labelY + 26;
    view_->addSubview(label("IDGZ_BACKUP_FOLDERS", pf::Rect(right, H - 30, half, 20), top | pf::ViewMinXMargin));
    folderTable_ = scrolledTable(*view_, pf::Rect(right, foldersBottom, half, listTop - foldersBottom), "path",
                                 pf::ViewHeightSizable | pf::ViewWidthSizable | pf::ViewMinXMargin);
    // The source refers to folders_ itself rather than a copy, so later changes need only a
    // reloadData(). The table gets a plain pointer, and folderSource_ owns the object.
    folderSource_ = std::make_unique<FolderSource>(folders_);
    folderTable_->setDataSource(folderSource_.get());
    view_->addSubview(label("IDGZ_BACKUP_REPORT", pf::Rect(right, labelY, half, 20), pf::ViewMinXMargin | pf::ViewMaxYMargin));
    auto reportScroll = std::make_shared<pf::ScrollView>(pf::Rect(right, reportBottom, half, reportHeight));
    reportScroll->setHasVerticalScroller(true);
    reportScroll->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinXMargin | pf::ViewMaxYMargin);
    reportView_ = std::make_shared<pf::TextView>(pf::Rect(0, 0, half - 16, reportHeight));
    // The report cannot be edited, but its text can still be selected.
    reportView_->setEditable(false);
    reportView_->setSelectable(true);
    reportScroll->setDocumentView(reportView_);
    view_->addSubview(reportScroll);

    // Destination, progress and the start button.
    view_->addSubview(label("IDGZ_BACKUP_DESTINATION", pf::Rect(margin, 54, 110, 22), pf::ViewMaxYMargin));
    // The 140 taken off leaves room for the button on the right: at W = 520 the field ends at 368
    // and the button starts at 378.
    destinationField_ = std::make_shared<pf::TextField>(pf::Rect(margin + 114, 54, W - 2 * margin - 114 - 140, 22));
    destinationField_->setEditable(false);
    destinationField_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    // Shows a destination that was set before the view was built.
    destinationField_->setStringValue(destination_);
    view_->addSubview(destinationField_);
    chooseButton_ = button("IDGZ_BACKUP_CHOOSE", pf::Rect(W - margin - 130, 50, 130, 30), pf::ViewMinXMargin | pf::ViewMaxYMargin);
    chooseButton_->setHandler([this](pf::Control&) { chooseDestination(); });
    view_->addSubview(chooseButton_);
    progress_ = std::make_shared<pf::ProgressIndicator>(pf::Rect(margin, 16, W - 2 * margin - 140, 16));
    // The copier counts its files before copying, so the bar can show a real share of the work.
    progress_->setIndeterminate(false);
    progress_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMaxYMargin);
    view_->addSubview(progress_);
    backupButton_ = button("IDGZ_BACKUP_START", pf::Rect(W - margin - 130, 10, 130, 30), pf::ViewMinXMargin | pf::ViewMaxYMargin);
    // The result is not needed here, since startBackup() shows its own alerts.
    backupButton_->setHandler([this](pf::Control&) { startBackup(); });
    view_->addSubview(backupButton_);
    updateButtons();
}

// May be called before the view is built, when there is no table to reload yet.
void TevBackupPlugin::reloadFolderList()
{
    if (folderTable_)
        folderTable_->reloadData();
    updateButtons();
}

// The one place that decides which buttons are enabled; call it after any change to running_,
// destination_, folders_, the album rows or the selection. Each button is tested first because
// setDestination() and reloadFolderList() can get here before buildView().
void TevBackupPlugin::updateButtons()
{
    const bool hasAlbums = albums_ && albums_->getRowCount() > 0;
    // Matches the checks in startBackup(): no run going, a destination, and at least one album row
    // or ticked folder.
    if (backupButton_)
        backupButton_->setEnabled(!running_ && !destination_.empty() && (hasAlbums || !folders_.empty()));
    if (chooseButton_)
        chooseButton_->setEnabled(!running_);
    if (removeAlbumButton_)
        removeAlbumButton_->setEnabled(!running_ && albums_ && albums_->isThereSelectedCell());
    if (allAlbumsButton_)
        allAlbumsButton_->setEnabled(!running_);
}
