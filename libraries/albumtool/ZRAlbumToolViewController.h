// ZRAlbumToolViewController: the album tool of the browse window, which files
// pictures into albums of the catalogue.
//
// addImageToAlbum_defaultTargetAlbumID adds the files to the album given, or, when
// none is given (0) or it no longer exists, to the album the user picks in the
// dialog "ZRAlbumSelectDialog": an album of the library or a new one by name. A
// file not yet in the catalogue gets its record first (the shooting date from its
// Exif data, else its modification time); a file belongs to one album, so it
// leaves the album it was in. Folders and files that are not on the disk are left
// out. The album's date range follows its files; an album without a main file
// takes the first file added. Everything is committed at once or not at all.
#pragma once

#include "platform/Object.h"

#include "sdk/ui/TevSelectAlbumWindowController.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class PopUpButton;
class TextField;
class Window;
}

class ZRAlbumToolViewController : public pf::Object {
public:
    ZRAlbumToolViewController();
    ~ZRAlbumToolViewController() override;
    std::string className() const override { return "ZRAlbumToolViewController"; }
    void setFromWindow(pf::Window* w) { from_ = w; }

    // The album the files went into, or 0 (cancelled, nothing to add, or the
    // catalogue refused; then nothing changed).
    std::uint64_t addImageToAlbum_defaultTargetAlbumID(const std::vector<std::string>& paths, std::uint64_t albumID);

    // Adds the files to an existing album without asking; NO when nothing was added.
    static bool addFiles_toAlbum(const std::vector<std::string>& paths, std::uint64_t albumID);
    // Makes an album of the name; its ID, or 0.
    static std::uint64_t createAlbumNamed(const std::string& name);
    // The library's albums, by start date.
    static std::vector<TevSelectAlbumWindowController::Album> libraryAlbums();
    // The album chooser over the library's albums; newAlbums: it offers a new album too.
    static std::shared_ptr<TevSelectAlbumWindowController> makeAlbumChooser(bool newAlbums);

    // The dialog: the album pop-up (the library's albums, then "a new album") and
    // the new album's name.
    pf::Window* selectWindow() const { return chooser_ ? chooser_->window() : nullptr; }
    pf::PopUpButton* albumPopUp() const { return chooser_ ? chooser_->albumPopUp() : nullptr; }
    pf::TextField* newNameField() const { return chooser_ ? chooser_->newNameField() : nullptr; }
    pf::TextField* messageField() const { return chooser_ ? chooser_->messageField() : nullptr; }
    pf::Button* okButton() const { return chooser_ ? chooser_->okButton() : nullptr; }

private:
    // The album the user picked (making a new one when asked); 0 when cancelled.
    std::uint64_t chooseAlbum();
    std::shared_ptr<TevSelectAlbumWindowController> chooser_;
    pf::Window* from_ = nullptr;
};
