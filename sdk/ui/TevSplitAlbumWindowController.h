// TevSplitAlbumWindowController: the modal dialog that splits pictures off an album
// into a new one ("TevSplitAlbumWindow"): it says how many pictures go and takes the
// new album's name.
//
// With one selected picture the pictures from it to the end of the album go; with
// several, the selected ones. runModal answers 1 (OK) or 0; OK is disabled while the
// name is empty.
#pragma once

#include "platform/Object.h"
#include "platform/ui/TextField.h"

#include <cstddef>
#include <memory>
#include <string>

namespace pf {
class Button;
class Window;
}

class TevSplitAlbumWindowController : public pf::Object, private pf::TextFieldDelegate {
public:
    TevSplitAlbumWindowController();
    ~TevSplitAlbumWindowController() override;
    std::string className() const override { return "TevSplitAlbumWindowController"; }

    void setSelectedAlbumCount(std::size_t n) { selectedCount_ = n; }
    void setSelectedAlbumIndex(std::size_t i) { selectedIndex_ = i; }
    void setAlbumCount(std::size_t n) { albumCount_ = n; }
    std::size_t selectedAlbumCount() const { return selectedCount_; }
    std::size_t selectedAlbumIndex() const { return selectedIndex_; }
    std::size_t albumCount() const { return albumCount_; }
    // The number of pictures the split moves.
    std::size_t movingCount() const;

    long runModal();
    void close();

    pf::TextField* albumNameField();
    pf::TextField* messageField() const { return message_.get(); }
    pf::Button* okButton() const { return ok_.get(); }

private:
    void build();
    void update();
    void controlTextDidChange(pf::TextField&) override { update(); }
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> name_, message_;
    std::shared_ptr<pf::Button> ok_, cancel_;
    std::size_t selectedCount_ = 0, selectedIndex_ = 0, albumCount_ = 0;

public:
    // Test accessors: called only by tests.
    pf::Window* window();
};
