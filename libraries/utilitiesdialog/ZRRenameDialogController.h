// ZRRenameDialogController: the dialog that renames an album or a person: its
// picture, the old name and a field for the new one. The window
// "ZRRenameDialogController" is run modally by the caller (runModal answers 1 for
// OK, 0 for Cancel); newName is the text of the field, trimmed of spaces and line
// ends at both ends. The dialog renames nothing itself.
#pragma once

#include "platform/ui/Image.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class ImageView;
class TextField;
class Window;
}

class ZRRenameDialogController {
public:
    ZRRenameDialogController();
    ~ZRRenameDialogController();
    void setFromWindow(pf::Window* w) { from_ = w; }
    void setThumbnailImage(const pf::ImageRef& image);
    void setOldName(const std::string& name);
    void setNewName(const std::string& name);
    std::string newName() const;
    // 1 for OK, 0 for Cancel.
    long runModal();
    void close();

    pf::Window* window() const { return window_.get(); }
    pf::TextField* oldNameField() const { return oldName_.get(); }
    pf::TextField* newNameField() const { return newName_.get(); }
    pf::ImageView* imageView() const { return image_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::ImageView> image_;
    std::shared_ptr<pf::TextField> oldName_, newName_;
    std::shared_ptr<pf::Button> ok_, cancel_;
    pf::Window* from_ = nullptr;
};
