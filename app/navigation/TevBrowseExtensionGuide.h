// TevBrowseExtensionGuide: the page shown in place of a library view until the user
// has seen the guide ("TevUDGuideDisplayed", the people guide
// "TevUDPeopleGuideDisplayed"), and after the favourites or upload-flag view found
// nothing. A picture, a text and up to two buttons (import, look now) that suit the
// selected source-list row; while it is shown the property panel, the selection
// boxes, rotation, size changes, the image view and every function but the import
// from a folder are unavailable.
#pragma once

#include "app/navigation/TevLibraryBrowseView.h"

#include <memory>

#include "platform/ui/View.h"

namespace pf {
class Button;
class ImageView;
} // namespace pf
class TevKV3View;
class ZRToolbarPlaceholderView;

// The guide's text: centred, wrapped onto as many lines as the width needs, in the
// skin's guide-text colour of the moment.
class TevGuideTextView : public pf::View {
public:
    using pf::View::View;
    std::string className() const override { return "TevGuideTextView"; }
    const std::string& stringValue() const { return text_; }
    void setStringValue(const std::string& s);
    // The rectangle the lines take, centred at the top of the bounds.
    pf::Rect textRect() const;
    void draw(const pf::Rect& dirtyRect) override;

private:
    std::string text_;
};

class TevBrowseExtensionGuide : public TevLibraryBrowseView {
public:
    static constexpr long kImportFromFolderTag = 2237;

    using TevLibraryBrowseView::TevLibraryBrowseView;
    ~TevBrowseExtensionGuide() override;
    std::string className() const override { return "TevBrowseExtensionGuide"; }

    bool show() override;
    bool hide() override;
    std::optional<std::shared_ptr<pf::View>> browseExtensionToolbarView() override;
    std::optional<bool> isAllowOpenEdit() override { return false; }
    std::optional<bool> isAllowOpenPlugin(long commandTag) override { return commandTag == kImportFromFolderTag; }
    std::optional<bool> browseExtensionSupportProperty() override { return false; }
    std::optional<bool> browseExtensionSelectionBox() override { return false; }
    std::optional<bool> browseExtensionSupportRotateThumbnail() override { return false; }
    std::optional<bool> browseExtensionCanChangeThumbSize() override { return false; }
    void browseExtensionBackToBrowse() override;

    void import(pf::Object* sender);
    void lookNow(pf::Object* sender);
    void importFromFolder(pf::Object* sender);

    // The page (made by loadView, "BrowseExtGuide").
    void loadView();
    TevKV3View* view() const { return view_.get(); }
    pf::ImageView* imageView() const { return imageView_.get(); }
    TevGuideTextView* textView() const { return textView_.get(); }
    pf::Button* lookNowButton() const { return lookNowButton_.get(); }
    pf::Button* importButton() const { return importButton_.get(); }
    // The picture's resource name shown now.
    const std::string& imageName() const { return imageName_; }

private:
    void setUpForSelectedRow();
    void layOutButtons();

    std::shared_ptr<TevKV3View> view_, column_, buttons_;
    std::shared_ptr<pf::ImageView> imageView_;
    std::shared_ptr<TevGuideTextView> textView_;
    std::shared_ptr<pf::Button> lookNowButton_, importButton_;
    std::shared_ptr<ZRToolbarPlaceholderView> toolbar_;
    std::string imageName_;
};
