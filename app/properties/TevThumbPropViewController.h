// TevThumbPropViewController: the first pane of every composition: one-line rows of
// names, dates and counts (album: name, file count, date range; group: album, type,
// shooting date, member count; file: album, name, shooting date, duration,
// comment; person: name, file count, face picture), with small buttons that run
// the window's commands (rename, shooting dates, reveal, comment). The file name
// and the comment can be edited in place. The pane has no header.
#pragma once

#include "app/properties/TevPropSubViewController.h"
#include "platform/ui/TextField.h"

#include <memory>
#include <string>

class TevKV3View;
class TevPropertyViewController;
class ITevDB4AlbumDBRecord;
namespace pf {
class Button;
class ImageView;
class Image;
} // namespace pf

inline const char* const kZRRequireWriteCommentNotification = "zrRequireWriteCommentNotification";
inline const char* const kZRCommentHadBeenChangedNotification = "zrCommentHadBeenChangedNotification";
inline const char* const kZRImageInfoNameRefreshNotification = "zrImageInfoNameRefreshNotification";
inline const char* const kTevStatusBarNeedUpdateNotification = "kTevStatusBarNeedUpdateNotification";

class TevThumbPropViewController : public TevPropSubViewController, public pf::TextFieldDelegate {
public:
    enum FieldTag { kAlbumNameField = 1, kFileNameField = 2, kCommentField = 3, kIndividualNameField = 4 };

    explicit TevThumbPropViewController(TevPropertyViewController& panel);
    ~TevThumbPropViewController() override;
    std::string className() const override { return "TevThumbPropViewController"; }

    void ThumbPropView();
    std::shared_ptr<pf::View> view() override;
    const std::shared_ptr<TevKV3Thumbnail>& thumbnail() const override { return thumbnail_; }
    void setThumbnail(const std::shared_ptr<TevKV3Thumbnail>& t) override;
    void refresh();

    // Row builders; each answers the row's text field.
    std::shared_ptr<pf::TextField> addStaticTextLine(const std::string& text, const std::shared_ptr<pf::View>& button = nullptr,
                                                     int fieldTag = 0, TevKV3View* intoView = nullptr, bool editable = false);
    std::shared_ptr<TevKV3View> addGroupTypeLine(const std::string& typeText);
    std::shared_ptr<pf::ImageView> addImageViewWithImage(const std::shared_ptr<pf::Image>& image);

    std::shared_ptr<pf::Button> createChangeShootingDateButton();
    std::shared_ptr<pf::Button> createChangeAnyShootingDateButton();
    std::shared_ptr<pf::Button> createRenameButton();
    std::shared_ptr<pf::View> createRevealInFinderButton();
    std::shared_ptr<pf::Button> createEditCommentButton();

    void changeShootingDate(pf::Object* sender);
    void changeShootingDateAny(pf::Object* sender);
    void rename(pf::Object* sender);
    void openOriginalFileLocation(pf::Object* sender);
    void openEditCacheFileLocation(pf::Object* sender);
    void editComment(pf::Object* sender);

    void controlTextDidEndEditing(pf::TextField& field, int movement) override;
    void changeFileName(pf::TextField& field);
    void changeExifComment(pf::TextField& field);
    void changeAlbumName(pf::TextField& field);
    void changeIndividualName(pf::TextField& field);

    // YES when the shown file has a comment row that can be edited.
    bool commentEditable() const { return commentEditable_; }

    // Test accessors: called only by tests.
    // The row field with a tag, or null.
    std::shared_ptr<pf::TextField> fieldWithTag(int tag) const;

private:
    void refreshWithAlbumThumbnail(ITevDB4AlbumDBRecord* album);
    void refreshWithIndividualThumbnail();
    void refreshWithGroupThumbnail();
    void refreshWithFileThumbnail();
    void runCommand(long tag, bool refreshAfter);
    void showAlert(const std::string& messageID);
    // Writes the comment into the file, its partner and its edited copy; answers the file's result.
    bool writeCommentEverywhere(const std::string& comment);
    void refreshPanel();

    TevPropertyViewController& panel_;
    std::shared_ptr<TevKV3View> view_;
    std::shared_ptr<TevKV3Thumbnail> thumbnail_;
    bool refreshed_ = false, commentEditable_ = false;
};
