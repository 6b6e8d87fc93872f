// TevSelectAlbumWindowController: the modal chooser of an album ("ZRAlbumSelectDialog"):
// the albums it is given in a pop-up, then "a new album" with a name field.
//
// runModal answers 1 (OK) with selectedAlbumID set, or 0. Choosing a new album hands
// the trimmed name to the album maker, which answers the new album's ID; an empty
// name or a maker that answers 0 keeps the dialog open with a message.
#pragma once

#include "platform/Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pf {
class Button;
class PopUpButton;
class TextField;
class Window;
}

class TevSelectAlbumWindowController : public pf::Object {
public:
    struct Album {
        std::uint64_t albumID = 0;
        std::string name;
    };
    TevSelectAlbumWindowController();
    ~TevSelectAlbumWindowController() override;
    std::string className() const override { return "TevSelectAlbumWindowController"; }

    void setAlbums(std::vector<Album> albums);
    // Without a maker the dialog offers no new album.
    void setAlbumMaker(std::function<std::uint64_t(const std::string& name)> maker);
    void setFromWindow(pf::Window* w) { from_ = w; }

    long runModal();
    std::uint64_t selectedAlbumID() const { return chosen_; }
    void close();

    pf::PopUpButton* albumPopUp() const { return albums_.get(); }
    pf::TextField* newNameField() const { return newName_.get(); }
    pf::TextField* messageField() const { return message_.get(); }
    pf::Button* okButton() const { return ok_.get(); }

private:
    void build();
    void fill();
    void updateNameField();
    void doOK();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::PopUpButton> albums_;
    std::shared_ptr<pf::TextField> newName_, message_, newLabel_;
    std::shared_ptr<pf::Button> ok_, cancel_;
    pf::Window* from_ = nullptr;
    std::vector<Album> list_;
    std::function<std::uint64_t(const std::string&)> maker_;
    std::uint64_t chosen_ = 0;

public:
    // Test accessors: called only by tests.
    pf::Window* window();
};
