// ZRExtendedOutlineView: a column of expandable sections, each a header with a title
// over a content view shown while the header is open. The view is flipped, stacks
// its headers and open contents from the top and fits its height to them. Opening
// or closing a header (by a click or by expand/close) posts
// "zrExtendedOutlineViewDidExpandNotification" or
// "zrExtendedOutlineViewDidCloseNotification" (object: the outline view, user info
// {"index": the section}).
#pragma once

#include "sdk/ui/TevKV3View.h"

#include <memory>
#include <string>
#include <vector>

inline const char* const kZRExtendedOutlineViewDidExpandNotification = "zrExtendedOutlineViewDidExpandNotification";
inline const char* const kZRExtendedOutlineViewDidCloseNotification = "zrExtendedOutlineViewDidCloseNotification";

class ZRExtendedOutlineView;

class ZRExtendedColumnHeader : public TevKV3View {
public:
    static constexpr double kHeight = 20;
    ZRExtendedColumnHeader(ZRExtendedOutlineView& owner, int index, const pf::Rect& frame);
    std::string className() const override { return "ZRExtendedColumnHeader"; }
    bool isFlipped() const override { return true; }
    bool isExpand() const { return expanded_; }
    void expand() { setExpanded(true); }
    void close() { setExpanded(false); }
    std::string title() const override { return title_; }
    void setTitle(const std::string& t) override { title_ = t; setNeedsDisplay(); }
    bool hasTitle() const override { return true; }
    int index() const { return index_; }
    void draw(const pf::Rect& dirty) override;
    void mouseDown(pf::Event& e) override;

private:
    void setExpanded(bool on);
    ZRExtendedOutlineView& owner_;
    int index_;
    std::string title_;
    bool expanded_ = false;
};

class ZRExtendedOutlineView : public TevKV3View {
public:
    explicit ZRExtendedOutlineView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRExtendedOutlineView"; }
    bool isFlipped() const override { return true; }

    // An outline of `count` sections over the given content views (at most `count`
    // are used; a missing one gives an empty section).
    static std::shared_ptr<ZRExtendedOutlineView> extOutlineViewWithFrame_expColumnNum_subviews(
        const pf::Rect& frame, int count, const std::vector<std::shared_ptr<pf::View>>& subviews);
    void setExpColumnTitle_which(const std::string& title, int which);
    const std::vector<std::shared_ptr<ZRExtendedColumnHeader>>& expandColumnHeaders() const { return headers_; }
    const std::vector<std::shared_ptr<pf::View>>& sectionViews() const { return sections_; }
    const std::vector<std::shared_ptr<pf::View>>& expandSubviews() const { return sections_; }
    // A view kept below the last section (the same width), or none.
    void setFooterAccessoryView(const std::shared_ptr<pf::View>& footer);
    const std::shared_ptr<pf::View>& footerAccessoryView() const { return footer_; }
    // Stacks the headers and the open sections and fits the height to them.
    void tile();
    void frameSizeDidChange(const pf::Size& old) override;

private:
    friend class ZRExtendedColumnHeader;
    void headerChanged(ZRExtendedColumnHeader& header);
    std::vector<std::shared_ptr<ZRExtendedColumnHeader>> headers_;
    std::vector<std::shared_ptr<pf::View>> sections_;
    std::shared_ptr<pf::View> footer_;
    bool tiling_ = false;
};
