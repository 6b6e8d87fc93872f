// The map function's navigator (photos page): a floating window of months whose range of
// three months chooses the photos on the map.
#include "plugins/map/TevMapPlugin.h"

#include "frameworks/map/TevMapViewController.h"

#include "platform/UserDefaults.h"
#include "platform/ui/Button.h"
#include "platform/ui/Window.h"
#include "sdk/thumbnails/TevKV3ThumbnailDataSourceDBFileRecord.h"
#include "sdk/thumbnails/TevKV3ThumbnailView.h"

namespace {

pf::UserDefaults& defaults() { return pf::UserDefaults::standardUserDefaults(); }

// 00:00 of the first day of the month in this computer's zone; day 0 of the next month for the end.
std::optional<pf::Date> monthStart(TevKV3DateComponents c)
{
    c.day = 1;
    c.hour = c.minute = c.second = c.nanosecond = 0;
    return TevKV3Date::dateWithDateComponents_timeZone(c, TevKV3TimeZone::localTimeZone());
}

} // namespace

bool TevMapPlugin::openedFromPhotosPage() const
{
    auto* host = browsWindowControler();
    auto page = host ? host->browseExtension() : nullptr;
    return page && page->className() == "TevBrowseExtensionPhotos";
}

void TevMapPlugin::showMapNavigator()
{
    if (!mapNavigator_) {
        mapNavigator_ = std::make_shared<TevMapNavigatorWindowController>();
        mapNavigator_->setDelegate(this);
        pf::Window* w = mapNavigator_->window();
        // Its top-right corner 5 points inside the map's top-right corner.
        if (auto* main = mapViewContainer_->window()) {
            const pf::Rect c = mapViewContainer_->frame();
            pf::Point corner{c.maxX(), c.maxY()};
            if (auto* parent = mapViewContainer_->superview()) corner = parent->convertPoint_toView(corner, nullptr);
            corner = main->convertBaseToScreen(corner);
            const pf::Rect f = w->frame();
            w->setFrameOrigin(pf::Point{corner.x - f.width() - 5, corner.y - f.height() - 5});
        }
        w->setFrameUsingName(kMapNavigatorFrameName);
    }
    mapNavigator_->window()->orderFront();
}

void TevMapPlugin::hideMapNavigator()
{
    if (mapNavigator_ && mapNavigator_->window()->isVisible()) mapNavigator_->window()->close();
}

void TevMapPlugin::toggleVisibleOfMapNavigator(pf::Object*)
{
    if (mapNavigator_ && mapNavigator_->window()->isVisible()) hideMapNavigator();
    else showMapNavigator();
}

// A new range of months: the photos of those months, and the logs unless the manager's list
// does not follow the navigator.
void TevMapPlugin::mapNavigatorWindowController_timeLineViewDidSelectActiveRangeBoth(TevMapNavigatorWindowController*,
                                                                                   TevMapNavigatorView* view)
{
    if (!view || view->leftIndicatorState() == 2 || view->rightIndicatorState() == 2) return;
    const std::int64_t type = manager_ ? manager_->selectedLogType() : 0;
    const std::int64_t term = defaults().integerForKey(kGPSLogTermTypeKey);
    const bool keep = manager_ && (type == 1 || (type == 2 && (term == 1 || term == 2)));
    if (!keep) mapViewController_->clear();
    mapViewController_->removeAllMarkers();
    mapViewController_->pinInfoDict().clear();
    mapViewController_->setShouldAdjustViewAreaWithThumbnail(true);
    auto source = std::dynamic_pointer_cast<TevKV3ThumbnailDataSourceDBFileRecord>(thumbnailView_->dataSource());
    if (!source || !view->activeRangeStart() || !view->activeRangeLast()) return;
    skipInsertGPSLog_ = keep;
    const auto start = monthStart(*view->activeRangeStart());
    const auto next = monthStart(TevMapNavigatorView::monthsAdded(*view->activeRangeLast(), 1));
    if (!start || !next) return;
    if (source->reloadWithStartDateTime_lastDateTime(*start, pf::Date{next->secondsSinceReferenceDate - 0.01}))
        thumbnailView_->reloadData();
}
