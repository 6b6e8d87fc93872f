// The window's side of the thumbnail control bar: the controls it hands the bar,
// grouped in their containers, and the buttons that act on the selection.
#include "app/browse/ZRBrowsWindowController.h"

#include "app/browse/ZRBrowsSortFilter.h"
#include "app/browse/ZRBrowsWindowControllerPrivate.h"
#include "app/browse/ZRThumbToolViewFolderView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Slider.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/ZRButton.h"
#include "sdk/ui/ZRSkin.h"

#include <cmath>

namespace {

constexpr double kControlHeight = 24;

// A row of controls in a container of their own, 2 points apart.
std::shared_ptr<TevKV3View> rowOf(const std::vector<std::shared_ptr<pf::View>>& views, double padding) {
    // The tallest view sets the row's height, and the others are centred in it: a 16 point control
    // in a 24 point row sits at y = 4.
    double x = 0, h = 0;
    for (const auto& v : views) h = std::max(h, v->frame().height());
    auto row = std::make_shared<TevKV3View>(pf::Rect(0, 0, 0, h));
    for (const auto& v : views) {
        v->setFrameOrigin(pf::Point(x, (h - v->frame().height()) / 2));
        row->addSubview(v);
        x += v->frame().width() + 2;
    }
    // The loop leaves one gap too many after the last view. Widths of 30 and 40 end at x = 74, so
    // the row is 72 wide. An empty list would give -2, which the maximum turns into 0.
    row->setFrameSize(pf::Size(std::max(0.0, x - 2), h));
    if (padding <= 0) return row;
    // Padding widens the left and right sides only: a 72 point row with padding 4 gets an 80 point
    // parent. The parent's single subview is the row, which installControlBarControls relies on.
    auto parent = std::make_shared<TevKV3View>(pf::Rect(0, 0, row->frame().width() + 2 * padding, h));
    row->setFrameOrigin(pf::Point(padding, 0));
    parent->addSubview(row);
    return parent;
}

} // namespace

void ZRBrowsWindowController::installControlBarControls() {
    auto* bar = thumbnailToolViewFolder_.get();
    // A sort pop-up already in the bar marks the work as done, so a repeated call neither builds
    // the buttons again nor moves the shared controls into new containers.
    if (!bar || bar->controls().sortPop) return;
    auto button = [&](long tag, const char* action, const std::string& titleID, const std::string& tipID) {
        const std::string title = zrbrows::text(titleID);
        // Width follows the translated title, with 14 points to spare and 26 as the least: a 40.2
        // point title gives 41 + 14 = 55, while an 8 point one gives 22 and is raised to 26.
        const double width = std::max(26.0, std::ceil(ZRSkin::controlFont().sizeOfString(title).width) + 14);
        auto b = std::make_shared<ZRButton>(pf::Rect(0, 0, width, kControlHeight));
        b->setTitle(title);
        b->setToolTip(zrbrows::text(tipID));
        b->setTag(tag);
        b->setAction(action);
        b->setTarget(this);
        return b;
    };
    ZRThumbToolViewFolderView::Controls c;
    c.deleteButton = button(tagOf(ZRBrowsCommand::deleteFiles), "doPluginToolButton:", "IDGZ_DELETE_SHORT", "IDGZ_DELETE");
    c.favoriteButton =
        button(tagOf(ZRBrowsCommand::toggleFavoriteFlag), "doPluginToolButton:", "IDGZ_FAVORITE_SHORT", "IDGZ_TOGGLE_FAVORITE");
    // Validated as the favourite toggle; a click only clears.
    c.turnOffFavoriteButton = button(tagOf(ZRBrowsCommand::toggleFavoriteFlag), "toggleFavoriteFlag:",
                                     "IDGZ_TURN_OFF_FAVORITE_SHORT", "IDGZ_KL3_TURN_OFF_FAVORITE");
    c.turnOffFavoriteButton->setHandler([this](pf::Control&) {
        // The target view is looked up at the click, not when the handler is installed, so it
        // follows whichever view commands apply to by then.
        auto view = cmdTargetThumbnailView();
        if (!view) return;
        const auto thumbs = view->selectedThumbnailsSetIgnoreFilter(true);
        // An empty selection or a failed change stops here, leaving the view and the status bar
        // untouched.
        if (thumbs.empty() || !setFavoriteFlag_ofThumbnails(false, thumbs)) return;
        // Thumbnails that have lost the flag no longer belong in the favourites view, so they are
        // taken out at once; elsewhere a redraw is enough.
        if (favoritesViewShown()) view->removeThumbnailsInArray(thumbs);
        view->setNeedsDisplay();
        updateStatusBar();
    });
    c.turnOffSNSUploadFlagButton = button(tagOf(ZRBrowsCommand::turnOffUploadFlag), "doPluginToolButton:",
                                          "IDGZ_TURN_OFF_UPLOAD_FLAG_SHORT", "IDGZ_KL3_RELEASE_UPLOAD_FLAG");
    c.focusFrameButton = button(tagOf(ZRBrowsCommand::command2271), "doPluginToolButton:", "IDGZ_FOCUS_FRAME_SHORT",
                                "IDGZ_KV2_FOCUS_FRAME_TIP");
    // The button keeps its pressed state between clicks; its first state is set from the defaults
    // once the bar has its controls.
    c.focusFrameButton->setButtonType(pf::ButtonType::PushOnPushOff);
    if (auto* z = dynamic_cast<ZRButton*>(c.focusFrameButton.get())) z->setOnOffStates(true);
    // This button belongs to the sort filter, and the rotate buttons, slider and pop-up below also
    // exist already. The bar is handed these same objects, so they must have been created before
    // this method runs.
    c.queryWithSNSUploadFlagButton = sortFilter_->visibleOnlySNSUploadFlaggedFilesButton();
    c.rotateCCWButton = rotateCounterClockwiseButton_;
    c.rotateCWButton = rotateClockwiseButton_;
    c.thumbSizeSliderView = thumbnailSizeSlider_;
    c.thumbSizeSliderParentView = rowOf({thumbnailSizeSlider_}, 6);
    c.sortPop = sortFilter_->sortPopUpButtonRef();
    c.sortPopParentView = rowOf({c.sortPop}, 4);
    std::vector<ViewRef> filters(colorMarkFilterButtons_.begin(), colorMarkFilterButtons_.end());
    c.markButtonsParentView = rowOf(filters, 4);
    // The padding of 4 makes rowOf return a parent around the row, so the first subview is the row
    // of buttons. With padding 0 it would be the first button instead. The same holds for
    // atrelButtons.
    c.markButtons = c.markButtonsParentView->subviews().front();
    c.atrelButtonsParentView =
        rowOf({mark1Button_, mark2Button_, mark3Button_, selectionAButton_, selectionBButton_, addAlbumButton_}, 4);
    c.atrelButtons = c.atrelButtonsParentView->subviews().front();
    // Every control sits in the middle of the bar's height.
    const double h = bar->bounds().height();
    const std::vector<pf::View*> all{c.deleteButton.get(), c.favoriteButton.get(), c.turnOffFavoriteButton.get(),
                                     c.turnOffSNSUploadFlagButton.get(), c.focusFrameButton.get(),
                                     c.queryWithSNSUploadFlagButton.get(), c.rotateCCWButton.get(), c.rotateCWButton.get(),
                                     c.thumbSizeSliderParentView.get(), c.sortPopParentView.get(),
                                     c.markButtonsParentView.get(), c.atrelButtonsParentView.get(),
                                     bar->faceThumbButtonsParentView(), bar->suggestionButton()};
    // Moves the controls vertically and keeps each x. Rounding down puts them on whole points: a
    // 24 point control in a 33 point bar sits at 4, not 4.5. Null entries are skipped.
    for (pf::View* v : all)
        if (v) v->setFrameOrigin(pf::Point(v->frame().origin.x, std::floor((h - v->frame().height()) / 2)));
    for (pf::Button* b : {c.deleteButton.get(), c.favoriteButton.get(), c.turnOffFavoriteButton.get(),
                          c.turnOffSNSUploadFlagButton.get(), c.focusFrameButton.get()})
        if (auto* z = dynamic_cast<ZRButton*>(b)) z->notifyControlIsCreated();
    // The struct is moved into the bar, so c must not be read after this line. The calls below act
    // on the bar's controls and therefore have to follow it.
    bar->setControls(std::move(c), *defaults_);
    bar->setFocusFrameButtonState(defaults_->boolForKey(ZRBrowsDefaultsKey::TevUDFocusFrameBrowse));
    bar->adjustSortPopupMenu();
    bar->selectedThumbnailsChangedInView(nullptr);
}
