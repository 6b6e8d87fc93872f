// TevIndividualNameWindowController: the modal window that names a person
// ("TevIndividualNameWindow"): the person's face picture and a name field.
// runModal answers 1 (OK) or 0; the caller reads the name from nameTextField.
#pragma once

#include "platform/Object.h"

#include <memory>
#include <string>

namespace pf {
class Button;
class ImageView;
class TextField;
class Window;
}

class TevIndividualNameWindowController : public pf::Object {
public:
    static constexpr double kImageSide = 160;
    TevIndividualNameWindowController();
    ~TevIndividualNameWindowController() override;
    std::string className() const override { return "TevIndividualNameWindowController"; }

    pf::TextField* nameTextField();
    pf::ImageView* imageView();
    pf::Button* okButton();

    long runModal();
    void close();

private:
    void build();
    std::shared_ptr<pf::Window> window_;
    std::shared_ptr<pf::TextField> name_;
    std::shared_ptr<pf::ImageView> image_;
    std::shared_ptr<pf::Button> ok_, cancel_;

public:
    // Test accessors: called only by tests.
    pf::Window* window();
};
