/*
 * Builds one section of the property panel: a header with a disclosure mark above a framed strip
 * of thumbnails. The view is built on first demand, and its open state is read at that moment from
 * the defaults under stateKey_. Later changes of the header arrive in
 * sectionHeaderExpandedChanged, which puts the strip in or takes it out, lays the section out
 * again, stores the state and posts it to the panel. A new thumbnail goes through setThumbnail to
 * the subclass's refresh().
 */
#include "app/properties/TevPropThumbStripViewController.h"

#include "platform/UserDefaults.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"
#include "sdk/ui/TevKV3LayoutManager.h"
#include "sdk/ui/TevLCRImageComposer.h"
#include "sdk/ui/TevPropPushButton.h"
#include "sdk/ui/TevSkinColorComposer.h"

TevPropThumbStripViewController::TevPropThumbStripViewController(pf::UserDefaults& defaults, const char* labelID,
                                                                 int tag, const char* stateKey, double thumbSide)
    : defaults_(defaults), labelID_(labelID), tag_(tag), stateKey_(stateKey), thumbSide_(thumbSide)
{
}

TevPropThumbStripViewController::~TevPropThumbStripViewController()
{
    // headerView() hands out shared ownership, so the header can outlive this object. Its delegate
    // was set from a bare this and has to be cleared here.
    if (headerView_)
        headerView_->setDelegate(nullptr);
}

void TevPropThumbStripViewController::buildStripView()
{
    // view() calls this every time, so a second call must leave the built views alone.
    if (view_)
        return;
    view_ = std::make_shared<TevKV3View>(pf::Rect(0, 0, kWidth, kHeaderHeight + kStripHeight));
    view_->setFlipped(true);
    view_->setIgnoreEnclosingScrollView(true);
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(3));
    view_->addLayoutManager(std::make_shared<TevKV3LayoutManager>(1));

    headerView_ = std::make_shared<TevSectionHeaderView>(pf::Rect(0, 0, kWidth, kHeaderHeight));
    headerView_->setAutoresizingMask(pf::ViewWidthSizable);
    view_->addSubview(headerView_);

    thumbContainerView_ = std::make_shared<TevKV3View>(pf::Rect(0, kHeaderHeight, kWidth, kStripHeight));
    thumbContainerView_->setFlipped(true);
    thumbContainerView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbContainerView_->setFrameLine(TevSkinColorComposer::skinColorComposerWithSkinID(0x10000078), 1, 13);
    // Within the 280 by 130 container this leaves one unit free at the left, the right and the
    // bottom, as y runs downwards in a flipped view.
    thumbnailView_ = std::make_shared<TevKV3ThumbnailView>(pf::Rect(1, 0, kWidth - 2, kStripHeight - 1));
    thumbnailView_->setAutoresizingMask(pf::ViewWidthSizable | pf::ViewHeightSizable);
    thumbnailView_->setThumbnailSize(pf::Size(thumbSide_, thumbSide_));
    thumbnailView_->setNeedDisplayName(true);
    thumbContainerView_->addSubview(thumbnailView_);
    view_->addSubview(thumbContainerView_);

    const double w = headerView_->frame().width();
    headerView_->setSkinText(true);
    auto label = headerView_->createTextLabelWithFrame(pf::Rect(25, 0, w - 25, 20));
    label->setStringValue(TevLocalizedText(labelID_));
    headerView_->setTag(tag_);
    // sectionHeaderExpandedChanged gets the strip back from this value as a pf::View, hence the
    // cast before it is stored.
    headerView_->setUserObject(pf::Value(std::static_pointer_cast<pf::View>(thumbContainerView_)));
    headerView_->setImageComposer(TevLCRImageComposer::composerWithSkinKeys(
        "TEV_IDC_PROP_INFO_HEADER_OFF_LEFT", "TEV_IDC_PROP_INFO_HEADER_OFF_CENTER", "TEV_IDC_PROP_INFO_HEADER_OFF_RIGHT"));
    headerView_->setDisclosureSkinKey("TEV_IDC_PROP_HEADER");
    headerView_->notifyControlIsCreated();
    if (headerAccessory_) {
        const pf::Rect f = headerAccessory_->frame();
        headerAccessory_->setAutoresizingMask(pf::ViewMinXMargin);
        // Ten units from the right edge and centred in height: an accessory of 40 by 20 lands at x
        // = 280 - 40 - 10 = 230 and y = floor(11 / 2) = 5.
        headerAccessory_->setFrameOrigin(pf::Point(w - f.width() - 10, std::floor((kHeaderHeight - f.height()) / 2)));
        headerView_->addSubview(headerAccessory_);
    }
    const bool open = defaults_.boolForKey(stateKey_);
    // Quietly: building the pane is no user's change.
    headerView_->setDelegate(nullptr);
    // With no delegate set, sectionHeaderExpandedChanged does not run, so nothing is stored or
    // posted, and a closed strip has to be removed by hand below.
    headerView_->setExpanded(open);
    if (!open)
        thumbContainerView_->removeFromSuperview();
    headerView_->setDelegate(this);
    relayout(false, {});
}

std::shared_ptr<pf::View> TevPropThumbStripViewController::view()
{
    buildStripView();
    return view_;
}

void TevPropThumbStripViewController::relayout(bool keepContentSize, const pf::Size& contentSize)
{
    view_->layoutSubviewsWithLayoutManager();
    view_->expandToVisibleAllSubviews();
    // The first pass may resize the strip. Its noted size is put back and a second pass fits the
    // rest of the section around it.
    if (keepContentSize) {
        thumbContainerView_->setFrameSize(contentSize);
        view_->layoutSubviewsWithLayoutManager();
        view_->expandToVisibleAllSubviews();
    }
}

void TevPropThumbStripViewController::setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t)
{
    // Thumbnails are compared by pointer, so another object for the same item counts as a new one.
    if (refreshedOnce_ && t && t == thumbnail_)
        return;
    if (refreshedOnce_ && !t && !thumbnail_) {
        refresh();
        return;
    }
    // Stored before refresh() runs, because the subclass reads the new value through thumbnail().
    thumbnail_ = t;
    refreshedOnce_ = true;
    refresh();
}

bool TevPropThumbStripViewController::expanded() const { return headerView_ && headerView_->isExpanded(); }

void TevPropThumbStripViewController::setExpanded(bool on)
{
    // The header does not exist until the view has been built.
    view();
    headerView_->setExpanded(on); // runs sectionHeaderExpandedChanged

}

void TevPropThumbStripViewController::sectionHeaderExpandedChanged(TevSectionHeaderView& header)
{
    auto content = header.userObject().objectAs<pf::View>();
    const bool open = header.isExpanded();
    pf::Size noted;
    if (content) {
        if (open) {
            // Taken before the strip goes back in and the layout runs, so it is the size the strip
            // had when it was removed.
            noted = content->frame().size;
            if (!content->superview())
                view_->addSubview_positioned_relativeTo(content, pf::WindowOrderingMode::Above, &header);
        } else {
            content->removeFromSuperview();
        }
    }
    relayout(open && content, noted);
    if (header.tag() == tag_) {
        // Stored before the notice goes out, so an observer that reads the defaults finds the new
        // state.
        defaults_.setBool_forKey(open, stateKey_);
        postHeaderStateChanged(open);
    }
}
