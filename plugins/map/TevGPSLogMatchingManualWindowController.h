// TevGPSLogMatchingManualWindowController: the manual matching dialog. The user chooses how
// the photos' shooting times relate to the log (automatic, or a manual offset from UTC from
// -12:00 to +14:00 in quarter hours), whether photos with a position are matched again, and
// sees how many photos the choice would place (asked of the delegate by a trial run). OK is
// enabled only when at least one would be placed. Run modally by its owner; 1 OK, 0 Cancel.
#pragma once

#include "platform/Object.h"
#include "sdk/thumbnails/TevKV3Thumbnail.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class Matrix;
class PopUpButton;
class TextField;
class TextView;
class Window;
} // namespace pf

class TevGPSLogMatchingManualWindowController : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "GPSLogMatchingManualWindow";
    static constexpr std::int64_t kMinimumOffset = -12 * 3600;
    static constexpr std::int64_t kMaximumOffset = 14 * 3600;
    static constexpr std::int64_t kOffsetStep = 900;

    TevGPSLogMatchingManualWindowController();
    ~TevGPSLogMatchingManualWindowController() override;
    std::string className() const override { return "TevGPSLogMatchingManualWindowController"; }

    // The trial run: the thumbnails the current choices would place.
    void setFindTargetThumbnails(std::function<std::vector<TevKV3ThumbnailRef>()> find) { find_ = std::move(find); }
    void setThumbArray(std::vector<TevKV3ThumbnailRef> thumbs) { thumbs_ = std::move(thumbs); }
    const std::vector<TevKV3ThumbnailRef>& thumbArray() const { return thumbs_; }

    std::int64_t matchingType() const;
    void setMatchingType(std::int64_t type);
    // The chosen offset from UTC in seconds (the manual type's).
    std::int64_t gmtOffsetSecond() const;
    void setGmtOffsetSecond(std::int64_t seconds);
    bool enableRematching() const;
    void setEnableRematching(bool on);
    const std::vector<TevKV3ThumbnailRef>& selectedThumbnails() const { return targets_; }

    // The default: automatic; the offset this computer's zone has now, to the quarter hour.
    void resetToDefaultValue();
    void reloadThumbnails();
    // Shows the window and runs it modally; 1 OK, 0 Cancel.
    std::int64_t runModal();

    pf::Window* window() const { return window_.get(); }
    const std::shared_ptr<pf::Button>& okButton() const { return ok_; }
    const std::shared_ptr<pf::PopUpButton>& offsetPopup() const { return offset_; }
    const std::shared_ptr<pf::TextField>& countField() const { return count_; }
    // The text of an offset ("+05:30").
    static std::string offsetText(std::int64_t seconds);

private:
    void build();
    void changeMatchingType();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::Button> ok_, cancel_, rematch_;
    std::shared_ptr<pf::Matrix> type_;
    std::shared_ptr<pf::PopUpButton> offset_;
    std::shared_ptr<pf::TextView> message_;
    std::shared_ptr<pf::TextField> count_;
    std::vector<TevKV3ThumbnailRef> thumbs_, targets_;
    std::function<std::vector<TevKV3ThumbnailRef>()> find_;
};
