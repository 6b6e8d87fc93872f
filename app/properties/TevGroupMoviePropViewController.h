// TevGroupMoviePropViewController: the pane under the thumbnail pane of an interval
// or sequential-shooting group: a framed preview of the group's first movie (the
// group's own picture when it has none), a button that plays the group's movies in
// the group-movie preview window (hidden without movies) and a button that exports
// a time-lapse movie of the selection. It has no header and never expands.
#pragma once

#include "app/properties/TevPropSubViewController.h"

#include <memory>

namespace pf {
class Button;
class ImageView;
} // namespace pf
class TevKV3View;
class TevPropPushButton;
class TevPropertyPanelHost;

class TevGroupMoviePropViewController : public TevPropSubViewController {
public:
    static constexpr double kWidth = 280;
    static constexpr double kHeight = 200;
    explicit TevGroupMoviePropViewController(TevPropertyPanelHost* host = nullptr) : host_(host) {}
    std::string className() const override { return "TevGroupMoviePropViewController"; }

    // The "GroupMoviePropView" interface.
    void GroupMoviePropView();
    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& thumbnail) override;
    bool expanded() const override { return false; }
    void setExpanded(bool) override {}
    void refresh();
    // Interval-capture (0x08) and sequential-shooting (0x02) groups with a catalogue record.
    static bool isShownForGroup(const std::shared_ptr<TevKV3Thumbnail>& group);

    void showGroupMovie(pf::Object* sender);
    void exportTimeLapseMovie(pf::Object* sender);

    const std::shared_ptr<pf::ImageView>& groupMovieImageView() const { return groupMovieImageView_; }
    const std::shared_ptr<TevKV3View>& groupMovieFrameView() const { return groupMovieFrameView_; }
    const std::shared_ptr<pf::Button>& showGroupMovieButton() const { return showGroupMovieButton_; }
    const std::shared_ptr<TevPropPushButton>& exportTimeLapseMovieButton() const { return exportTimeLapseMovieButton_; }
    // How often the preview image was loaded.
    int imageLoadCount() const { return loads_; }

private:
    TevPropertyPanelHost* host_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<pf::ImageView> groupMovieImageView_;
    std::shared_ptr<TevKV3View> groupMovieFrameView_;
    std::shared_ptr<pf::Button> showGroupMovieButton_;
    std::shared_ptr<TevPropPushButton> exportTimeLapseMovieButton_;
    int loads_ = 0;
};
