// ZRSelectionBoxPlaceHolderView: the titled frame of one selection box: an
// open/close triangle, the box's title, its count-and-size label, and a content
// area below them for the box's thumbnails and buttons.
//
// A click on the triangle posts "zrPlaceholderTriangleButtonNotification" with the
// placeholder as object; the owner decides whether the box opens or closes
// (doOpenClosePane). A closed box shows its header only.
#pragma once

#include "sdk/ui/TevKV3View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace pf {
class TextField;
}

class ZRSelectionBoxPlaceHolderView : public TevKV3View {
public:
    // The height of the title and the count label: all a closed box shows.
    static constexpr double kHeaderHeight = 42;

    ZRSelectionBoxPlaceHolderView(const pf::Rect& frame, const std::string& title);
    std::string className() const override { return "ZRSelectionBoxPlaceHolderView"; }

    bool isOpen() const { return open_; }
    // YES opens (the content shows), NO closes (the header only).
    void doOpenClosePane(bool open);
    void setItemNum_size_string(long count, std::uint64_t bytes, const std::string& label);
    long itemNum() const { return count_; }
    std::uint64_t itemSize() const { return bytes_; }
    pf::TextField* titleLabel() const { return title_.get(); }
    pf::TextField* countLabel() const { return label_.get(); }
    // The area below the header.
    TevKV3View* contentView() const { return content_.get(); }
    // Where the triangle is drawn and clicked, in the placeholder's coordinates.
    pf::Rect triangleRect() const;
    // As a click on the triangle does.
    void clickTriangle();
    // Called after every change of the placeholder's size.
    void setResizeHandler(std::function<void()> h) { onResize_ = std::move(h); }

    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;
    void frameSizeDidChange(const pf::Size& old) override;

private:
    bool open_ = true;
    long count_ = 0;
    std::uint64_t bytes_ = 0;
    std::shared_ptr<pf::TextField> title_, label_;
    std::shared_ptr<TevKV3View> content_;
    std::function<void()> onResize_;
};
