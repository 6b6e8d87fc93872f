// ZRBrowsStatusBar: the status bar at the bottom of the browse window.
//
// It owns the bar view, the text items on its left, the footer fields that functions
// fill (made on first use), the spinner of background work and the gathering of
// refreshes: refreshes come in bursts (every selection step) and are gathered into
// one, 0.2 s after the last, which runs the refresh it was given. The counts and
// sizes go to other status-bar displays as notifications, object the poster given.
#pragma once

#include "platform/Geometry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pf {
class Object;
class ProgressIndicator;
class TextField;
class Timer;
class View;
} // namespace pf
class TevKV3ThumbnailView;
class TevKV3View;

class ZRBrowsStatusBar {
public:
    static constexpr double kHeight = 22;

    struct FooterFields {
        std::shared_ptr<pf::TextField> name, date, format, geometry, size, percent, mColor, mPoint;
        std::shared_ptr<pf::TextField> ytNumOfFiles, ytSize, ytPercent, ext;
        std::shared_ptr<pf::View> extParent, editExt, rawExt;
        std::shared_ptr<pf::ProgressIndicator> progressCircle;
    };

    // A bar of the given width; the count texts are read from the localisation table.
    explicit ZRBrowsStatusBar(double width);
    ~ZRBrowsStatusBar();
    ZRBrowsStatusBar(const ZRBrowsStatusBar&) = delete;
    ZRBrowsStatusBar& operator=(const ZRBrowsStatusBar&) = delete;

    TevKV3View& view() const { return *view_; }
    const std::shared_ptr<TevKV3View>& viewRef() const { return view_; }
    // The layout of the bar's fields: the texts in a row from the left, the job indicator
    // right; where the row would reach the indicator its last items are cut with an
    // ellipsis or give way, and they come back whole when the bar has room again.
    void setUpLayout();

    // Shown along the bottom of the content view, or taken out of it.
    bool isShown() const { return shown_; }
    void showIn(pf::View& content);
    void hide();

    // What runs 0.2 s after the last request.
    void setRefresh(std::function<void()> refresh) { refresh_ = std::move(refresh); }
    void scheduleUpdate();
    void stopUpdates();
    // The text items, left to right (each a ZRSkinStatusBarStaticTextField sized to its text).
    void setItems(const std::vector<std::string>& strings);
    // The items' whole texts joined by two spaces.
    std::string shownText() const;

    // Counts and sizes for the other displays ("zrStatusBarSetSum...Notification").
    void postAllCountAndSize(pf::Object* poster, TevKV3ThumbnailView* view) const;
    // The selection's count and size ("zrStatusBarSetSum...", the transfer's "zrStatusBarSetTransferSum...").
    void postSelectedCountAndSize(pf::Object* poster, TevKV3ThumbnailView* view) const;
    void postSelectedTransferCountAndSize(pf::Object* poster, TevKV3ThumbnailView* view) const;

    FooterFields& footerFields();
    void clearInfo();
    void setExtensionText(const std::string& text);
    void startAnimation();
    void stopAnimation();
    // The number of text items; rewriting one ignores an index past them.
    int itemCount() const { return int(items_.size()); }
    void setItemText(const std::string& text, int index);

    bool isCountLabelShown() const { return countLabelShown_; }
    void setCountLabelShown(bool on) { countLabelShown_ = on; }

private:
    class Item;
    class FitPass;
    class GiveWayPass;
    std::vector<pf::View*> endViews() const;
    void fitBeforeLayout();
    void giveWay(const std::vector<pf::View*>& views, pf::View& bar);
    void detachPasses();

    std::shared_ptr<TevKV3View> view_;
    std::vector<std::shared_ptr<Item>> items_;
    std::shared_ptr<FitPass> fitPass_;
    std::shared_ptr<GiveWayPass> giveWayPass_;
    std::unique_ptr<FooterFields> footer_;
    std::shared_ptr<pf::Timer> updateTimer_;
    std::function<void()> refresh_;
    std::string allCountFormat_, selectedCountFormat_;
    bool shown_ = false;
    bool countLabelShown_ = false;

public:
    // Test accessors: called only by tests.
    bool isUpdatePending() const;
    // The items' whole texts, what each shows (cut with an ellipsis or empty where it gave
    // way), their frames and the widths of their whole texts.
    std::vector<std::string> itemStrings() const;
    std::vector<std::string> drawnItemStrings() const;
    std::vector<pf::Rect> itemFrames() const;
    std::vector<double> itemWholeWidths() const;
    // "<number of images>: all", then "<selected>: n" when some are selected.
    std::string countText(std::size_t all, std::size_t selected) const;
    void setDefaultLayout();
};
