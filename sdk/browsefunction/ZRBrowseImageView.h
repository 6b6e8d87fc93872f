// ZRBrowseImageView: the browse function's view of one picture.
//
// The picture is decoded at the size of the screen on a worker thread (RAW files
// through their preview, movies by their first frame, turned upright by their
// orientation). Fit shows it whole in the view; actual size shows its pixels one to
// one (as far as the screen-size decoding keeps them), moved by scrolling and
// dragging and kept inside the view. Previous and next walk the list the view was
// given; arrow keys do the same.
#pragma once

#include "platform/ui/Image.h"
#include "platform/ui/View.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class ZRScreenImageLoader;

class ZRBrowseImageView : public pf::View {
public:
    enum class Zoom { Fit, ActualSize };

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

    // The decoded picture (nil while it loads or when the file gives none).
    pf::ImageRef image() const { return image_; }
    bool isLoading() const { return loading_; }
    // How many pictures have arrived since the view was made.
    std::size_t loadedCount() const { return loadedCount_; }
    // The size pictures are decoded at (the screen's, by default).
    void setDecodeSize(const pf::Size& s) { decodeSize_ = s; }

    Zoom zoom() const { return zoom_; }
    void setZoom(Zoom z);
    // The scale the picture is drawn at and the rectangle it takes in the view.
    double drawScale() const;
    pf::Rect imageRect() const;
    // Moves the picture by a delta in actual size (kept inside the view).
    void scrollBy(double dx, double dy);
    pf::Point scrollOffset() const { return offset_; }

    // Called when the shown entry changes (index) or its picture arrives.
    void setChangeHandler(std::function<void()> h) { changed_ = std::move(h); }

    void draw(const pf::Rect& dirty) override;
    void keyDown(pf::Event& e) override;
    void scrollWheel(pf::Event& e) override;
    void mouseDown(pf::Event& e) override;
    void mouseDragged(pf::Event& e) override;
    void frameSizeDidChange(const pf::Size& old) override;

private:
    void load();
    void clampOffset();
    std::vector<std::string> paths_;
    std::size_t index_ = 0;
    pf::ImageRef image_;
    bool loading_ = false;
    std::size_t loadedCount_ = 0;
    pf::Size decodeSize_;
    Zoom zoom_ = Zoom::Fit;
    pf::Point offset_;
    pf::Point dragFrom_;
    std::shared_ptr<ZRScreenImageLoader> loader_;
    std::shared_ptr<bool> alive_;
    std::function<void()> changed_;
};
