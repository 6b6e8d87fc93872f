/*
 * Builds the page on which a folder import is set up and turns its state into one queued
 * operation. Initialisation reads the stored paths, builds the controls, then passes the paths
 * through the two setters, which update member, text field and import button together. The folder
 * panels feed the same setters, so the paths in the members and those on screen stay in step. The
 * check boxes have no member copy of their state: it is read from the controls when the import
 * starts. The view must be built before clicks can arrive, as the handlers are attached there.
 */
#include "plugins/importfolder/TevImportFromFolderPlugin.h"

#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "sdk/catalogue/TevKV3ScanImportOperation.h"
#include "sdk/core/ZRLocalize.h"
#include "sdk/operations/TevOperationQueue.h"
#include "sdk/ui/TevKV3View.h"
#include "sdk/ui/TevSkinColorComposer.h"
#include "sdk/ui/ZRCheckBox.h"
#include "sdk/ui/ZRSkin.h"

#include <sys/stat.h>

ZR_PLUGIN_PRINCIPAL_CLASS(TevImportFromFolderPlugin)

namespace {

constexpr double kTitleHeight = 28;

// Without a localizer the identifier itself is returned, so a control still gets a non-empty
// caption.
std::string text(const std::string& id)
{
    auto* l = ZRLocalize::getLocalizeObject();
    return l ? l->getLocalizedString(id) : id;
}

// True only for a path that exists now and is a directory. An empty path, a failed stat and a
// plain file all give false; stat follows symbolic links, so a link to a folder counts as one.
bool isFolder(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A label readable on the background behind it.
std::shared_ptr<pf::TextField> label(const std::string& id, const pf::Rect& frame)
{
    auto f = pf::TextField::labelWithString(text(id));
    f->setFrame(frame);
    f->setFont(ZRSkin::controlFont());
    f->setAutoresizingMask(pf::ViewMinYMargin);
    return f;
}

std::shared_ptr<pf::Button> button(const std::string& id, const pf::Rect& frame)
{
    auto b = std::make_shared<pf::Button>(frame);
    b->setFont(ZRSkin::controlFont());
    b->setTitle(text(id));
    b->setAutoresizingMask(pf::ViewMinYMargin);
    return b;
}

} // namespace

pf::UserDefaults& TevImportFromFolderPlugin::defaults() const { return pf::UserDefaults::standardUserDefaults(); }

// The paths argument goes to the base class only; both folders shown here come from the defaults.
// A path set through a setter before this call is therefore replaced.
std::shared_ptr<pf::View> TevImportFromFolderPlugin::initPluginWithFrame_andPath_parentObj(
    const pf::Rect& frame, const std::optional<ZRPathArray>& paths, ZRPluginHost* parent)
{
    ZRPlugin::initPluginWithFrame_andPath_parentObj(frame, paths, parent);
    const std::string last = defaults().optionalStringForKey(kLastSrcDirKey).value_or("");
    // A remembered source that has since vanished, say on an unmounted volume, is dropped and the
    // field starts empty. The destination below is taken as stored, without a look at the disk.
    source_ = isFolder(last) ? last : std::string();
    destination_ = defaults().optionalStringForKey(kDestinationKey).value_or("");
    buildView(frame);
    return view_;
}

void TevImportFromFolderPlugin::buildView(const pf::Rect& frame)
{
    // The minimum size keeps the fixed rows inside the view. Vertical positions count up from the
    // bottom edge: with H = 320 the rows sit at y = 244, 210, 158 and 124, and the import button
    // at 64.
    const double W = std::max(frame.width(), 560.0), H = std::max(frame.height(), 320.0);
    view_ = std::make_shared<TevKV3View>(pf::Rect(frame.minX(), frame.minY(), W, H));
    view_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);

    // The title bar with the way back.
    auto header = std::make_shared<TevKV3View>(pf::Rect(0, H - kTitleHeight, W, kTitleHeight));
    header->setColorComposer(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000075));
    header->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    view_->addSubview(header);
    goBackButton_ = std::make_shared<pf::Button>(pf::Rect(6, 3, 98, 22));
    goBackButton_->setTitle(text("IDGZ_KV2_GO_BACK"));
    goBackButton_->setTag(310);
    // The handlers capture a bare pointer to the plugin, so the plugin must outlive any click on
    // these buttons.
    goBackButton_->setHandler([this](pf::Control& c) { doPluginToolButton(&c); });
    header->addSubview(goBackButton_);
    auto title = pf::TextField::labelWithString(text("IDGZ_KL3_IMPORT"));
    title->setFrame(pf::Rect(120, 5, 400, 18));
    // The title colour is fitted to the header's own background, so the header needs its colour
    // composer before this point.
    if (auto c = ZRSkin::currentTextColor())
        title->setTextColor(ZRSkin::readableTextColor(*c, header->colorComposer()->color()));
    header->addSubview(title);

    // The source, the destination and the options, from the top.
    const double left = 24, fieldX = 190, chooseW = 110, fieldW = std::max(200.0, W - fieldX - chooseW - 3 * left);
    double y = H - kTitleHeight - 48;
    view_->addSubview(label("IDGZ_KL3_IMPORT_FROM_FOLDER_SOURCE", pf::Rect(left, y + 2, fieldX - left - 8, 20)));
    sourceField_ = std::make_shared<pf::TextField>(pf::Rect(fieldX, y, fieldW, 24));
    sourceField_->setEditable(false);
    sourceField_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    view_->addSubview(sourceField_);
    chooseSourceButton_ = button("IDGZ_KL3_CHOOSE_FOLDER", pf::Rect(fieldX + fieldW + left, y - 3, chooseW, 30));
    // The flexible left margin lets the button follow the right edge while the field beside it
    // widens.
    chooseSourceButton_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMinYMargin);
    chooseSourceButton_->setHandler([this](pf::Control&) { chooseSource(); });
    view_->addSubview(chooseSourceButton_);
    y -= 34;
    includeSubDirCheck_ = std::make_shared<ZRCheckBox>(pf::Rect(fieldX, y, 400, 20));
    includeSubDirCheck_->setTitle(text("IDGZ_KL3_IMPORT_INCLUDE_SUBFOLDERS"));
    includeSubDirCheck_->setAutoresizingMask(pf::ViewMinYMargin);
    includeSubDirCheck_->setState(defaults().boolForKey(kIncludeSubDirKey) ? pf::OnState : pf::OffState);
    view_->addSubview(includeSubDirCheck_);
    y -= 52;
    view_->addSubview(label("IDGZ_KL3_IMPORT_DESTINATION", pf::Rect(left, y + 2, fieldX - left - 8, 20)));
    destinationField_ = std::make_shared<pf::TextField>(pf::Rect(fieldX, y, fieldW, 24));
    destinationField_->setEditable(false);
    destinationField_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewMinYMargin);
    view_->addSubview(destinationField_);
    chooseDestinationButton_ = button("IDGZ_KL3_CHOOSE_FOLDER", pf::Rect(fieldX + fieldW + left, y - 3, chooseW, 30));
    chooseDestinationButton_->setAutoresizingMask(pf::ViewMinXMargin | pf::ViewMinYMargin);
    chooseDestinationButton_->setHandler([this](pf::Control&) { chooseDestination(); });
    view_->addSubview(chooseDestinationButton_);
    y -= 34;
    dateFolderCheck_ = std::make_shared<ZRCheckBox>(pf::Rect(fieldX, y, 400, 20));
    dateFolderCheck_->setTitle(text("IDGZ_KL3_IMPORT_DATE_FOLDERS"));
    dateFolderCheck_->setAutoresizingMask(pf::ViewMinYMargin);
    dateFolderCheck_->setState(defaults().boolForKey(kDateSubFolderKey) ? pf::OnState : pf::OffState);
    view_->addSubview(dateFolderCheck_);
    y -= 60;
    importButton_ = button("IDGZ_KL3_IMPORT", pf::Rect(fieldX, y, 160, 32));
    importButton_->setHandler([this](pf::Control&) { startImport(); });
    view_->addSubview(importButton_);
    if (auto* loc = ZRLocalize::getLocalizeObject())
        loc->localizeObjectsRelativeTo(view_.get());
    // The paths go in after the localizing pass over the view. These calls also give the import
    // button its first enabled state, so they must follow its creation.
    setSourceDirectory(source_);
    setDestinationDirectory(destination_);
}

// Takes the path unchecked; updateButtons decides whether it can be imported. The null test allows
// a call before the view is built. Nothing is stored in the defaults here.
void TevImportFromFolderPlugin::setSourceDirectory(const std::string& path)
{
    source_ = path;
    if (sourceField_)
        sourceField_->setStringValue(path);
    updateButtons();
}

void TevImportFromFolderPlugin::setDestinationDirectory(const std::string& path)
{
    destination_ = path;
    if (destinationField_)
        destinationField_->setStringValue(path);
    updateButtons();
}

// Runs only when one of the paths is set, so the button does not notice a folder that disappears
// later. That is why startImport repeats the same test.
void TevImportFromFolderPlugin::updateButtons()
{
    if (importButton_)
        importButton_->setEnabled(isFolder(source_) && !destination_.empty());
}

// Returns an empty string when the panel is cancelled, which both callers take as "keep the
// current folder". A start path that is no longer a folder falls back to Pictures.
std::string TevImportFromFolderPlugin::chooseFolder(const std::string& start, const char* titleID)
{
    auto panel = pf::OpenPanel::openPanel();
    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    panel->setAllowsMultipleSelection(false);
    panel->setCanCreateDirectories(true);
    panel->setTitle(text(titleID));
    panel->setDirectory(isFolder(start) ? start : pf::expandTilde("~/Pictures"));
    if (panel->runModal() != pf::ModalResponseOK)
        return {};
    return panel->path();
}

void TevImportFromFolderPlugin::chooseSource()
{
    const std::string chosen = chooseFolder(source_, "IDGZ_KL3_IMPORT_FROM_FOLDER_SOURCE");
    if (!chosen.empty())
        setSourceDirectory(chosen);
}

void TevImportFromFolderPlugin::chooseDestination()
{
    const std::string chosen = chooseFolder(destination_, "IDGZ_KL3_IMPORT_DESTINATION");
    if (chosen.empty())
        return;
    setDestinationDirectory(chosen);
    // The destination is remembered as soon as it is chosen, while a chosen source is stored only
    // by startImport.
    defaults().setObject_forKey(pf::Value(chosen), kDestinationKey);
}

// Checks the paths, fills the operation, saves the choices, then offers the operation to the
// shared queue. Every false return leaves the page open, since going back happens only after the
// queue has accepted.
bool TevImportFromFolderPlugin::startImport()
{
    if (!isFolder(source_) || destination_.empty())
        return false;
    // A check box that has not been built counts as off.
    const bool subFolders = includeSubDirCheck_ && includeSubDirCheck_->state() == pf::OnState;
    const bool dateFolders = dateFolderCheck_ && dateFolderCheck_->state() == pf::OnState;
    auto op = std::make_shared<TevKV3ScanImportOperation>();
    op->setSrcTopDirectory(source_);
    op->setDstTopDirectory(destination_);
    op->setImportSubDirectories(subFolders);
    op->setCreateDirByDate(dateFolders);
    op->setCopyFiles(true);
    op->beginNewImport();
    // Saved before the queue is asked, so the choices are kept even when the import is refused.
    auto& d = defaults();
    d.setObject_forKey(pf::Value(source_), kLastSrcDirKey);
    d.setBool_forKey(subFolders, kIncludeSubDirKey);
    d.setBool_forKey(dateFolders, kDateSubFolderKey);
    d.setObject_forKey(pf::Value(destination_), kDestinationKey);
    d.setBool_forKey(true, kGuideDisplayedKey);
    d.synchronize();
    auto queue = TevOperationQueue::sharedQueue();
    if (!queue)
        return false;
    op->setOperationQueue(queue);
    if (!queue->setScanImportOperation(op))
        return false;
    // Passes the button itself, so leaving after an import takes the same route as a click on it.
    if (goBackButton_)
        doPluginToolButton(goBackButton_.get());
    return true;
}
