// ZRDeleteDialogController: the dialog that deletes albums (thumbnails of kind 8).
//
// showDialog lists what is to go and, when the user confirms, deletes the albums
// from the catalogue through its album manager. The pictures of an album stay in
// the library (they belong to no album any more) and on the disk; with the check
// box ticked they leave the library too, their files still untouched on the disk.
// deletedFiles lists the pictures that left the library. The window is
// "ZRDeleteDialogController"; showDialog answers YES when it deleted an album.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class TextField;
class Window;
}
class TevKV3Thumbnail;

class ZRDeleteDialogController {
public:
    ZRDeleteDialogController();
    ~ZRDeleteDialogController();
    void setFromWindow(pf::Window* w) { from_ = w; }
    // Thumbnails that are no album are left out.
    void setThumbArray(const std::vector<std::shared_ptr<TevKV3Thumbnail>>& thumbs);
    // The dialog has no help page on this system: the flag is only kept.
    void hideHelpButton(bool hide) { helpHidden_ = hide; }
    bool isHelpButtonHidden() const { return helpHidden_; }
    bool showDialog();
    // A picture to leave the library was not on the disk (it left the library all the same).
    bool hasMissLinkFile() const { return missLink_; }
    const std::vector<std::string>& deletedFiles() const { return deletedFiles_; }
    const std::vector<std::uint64_t>& deletedAlbumIDs() const { return deletedAlbums_; }
    void close();

    pf::Window* window() const { return window_.get(); }
    pf::TextField* messageField() const { return message_.get(); }
    pf::Button* removePicturesCheckBox() const { return picturesBox_.get(); }

private:
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> message_;
    std::shared_ptr<pf::Button> picturesBox_, ok_, cancel_;
    pf::Window* from_ = nullptr;
    struct Album {
        std::uint64_t id = 0;
        std::string name;
    };
    std::vector<Album> albums_;
    std::vector<std::string> deletedFiles_;
    std::vector<std::uint64_t> deletedAlbums_;
    bool helpHidden_ = false, missLink_ = false;
};
