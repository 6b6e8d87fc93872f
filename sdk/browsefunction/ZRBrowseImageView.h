// ZRBrowseImageView: the browse function's view of one picture.
//
// The picture is decoded at the size of the screen on a worker thread first (RAW
// files through their preview, movies by their first frame, turned upright by their
// orientation), then, once shown, whole in the background. Sizes and scales count
// the file's own pixels: Fit shows the picture whole in the view (never enlarged),
// Actual Size shows one file pixel on one screen pixel, moved by scrolling and
// dragging and kept inside the view; the wheel with Ctrl (and the + and - keys)
// zooms. Previous and next walk the list the view was given: the arrow keys, Home
// and End, and the wheel while the picture fits. Escape and a double click ask to
// go back to the thumbnails. A damaged file shows what of it decodes, marked; a
// file that gives no picture shows a message naming it and the reason.
#pragma once

#include "platform/OperationQueue.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZRBrowseImageView : public pf::View {
public:
    enum class Zoom { Fit, ActualSize, Scaled };

    explicit ZRBrowseImageView(const pf::Rect& frame = pf::Rect());
    ~ZRBrowseImageView() override;
    std::string className() const override { return "ZRBrowseImageView"; }

    // The list to walk and the entry to show.
    void setPaths_index(const std::vector<std::string>& paths, std::size_t index);
    const std::vector<std::string>& paths() const { return paths_; }
    std::size_t currentIndex() const { return index_; }
    std::string currentPath() const { return index_ < paths_.size() ? paths_[index_] : std::string(); }
    bool canShowNext() const { return index_ + 1 < paths_.size(); }
    bool canShowPrevious() const { return index_ > 0 && !paths_.empty(); }
    // Decodes the shown entry again from disk (the file may have changed).
    void reload();
    void showNext();
    void showPrevious();
    void showIndex(std::size_t index);

    // The decoded picture shown (nil while it loads or when the file gives none).
    pf::ImageRef image() const { return image_; }
    // The file's picture size in pixels, upright; zero while unknown.
    pf::Size pixelSize() const { return pixelSize_; }
    // YES once the picture shown holds every pixel of the file.
    bool isFullResolution() const { return full_; }
    // YES when the file is damaged and only the part that decodes is shown.
    bool isDamaged() const { return damaged_; }
    // Why the file shows no picture (names the file); empty otherwise.
    const std::string& errorMessage() const { return error_; }
    bool isLoading() const { return loading_; }
    // How many pictures (screen size or whole) have arrived since the view was made.
    std::size_t loadedCount() const { return loadedCount_; }
    // The size the first, quick picture is decoded at (the screen's, by default).
    void setDecodeSize(const pf::Size& s) { decodeSize_ = s; }

    Zoom zoom() const { return zoom_; }
    void setZoom(Zoom z);
    // Multiplies the scale shown (kept between 5 % and 800 %).
    void zoomBy(double factor);
    // Screen pixels per file pixel (1 = 100 %) and the rectangle the picture takes.
    double drawScale() const;
    pf::Rect imageRect() const;
    // Moves the picture by a delta in view points (kept inside the view).
    void scrollBy(double dx, double dy);
    pf::Point scrollOffset() const { return offset_; }

    // Called when the shown entry changes (index), its picture arrives or the zoom changes.
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }
    // Called for Escape and a double click: back to the thumbnails.
    void setBackHandler(std::function<void()> h) { back_ = std::move(h); }

    void draw(const pf::Rect& dirty) override;
    void keyDown(pf::Event& e) override;
    void scrollWheel(pf::Event& e) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void frameSizeDidChange(const pf::Size& old) override;

    struct Decoded;

private:
    void load();
    void loadWhole(std::uint64_t generation, const std::string& path);
    void take(std::uint64_t generation, const Decoded& d);
    void clampOffset();
    void notifyChanged();
    double fitScale() const;
    pf::Size pointSize() const;
    std::vector<std::string> paths_;
    std::size_t index_ = 0;
    pf::ImageRef image_;
    pf::Size pixelSize_;
    bool full_ = false, damaged_ = false, loading_ = false;
    std::string error_;
    std::size_t loadedCount_ = 0;
    std::uint64_t generation_ = 0;
    pf::Size decodeSize_;
    Zoom zoom_ = Zoom::Fit;
    double scale_ = 1;
    double wheelSteps_ = 0;
    pf::Point offset_;
    pf::Point dragFrom_;
    std::shared_ptr<pf::OperationQueue> queue_;
    std::shared_ptr<bool> alive_;
    std::function<void()> changed_, back_;
};
