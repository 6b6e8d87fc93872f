// ZRSelectFileTypeDialogController: a modal list of the file types the application
// handles (pictures, movies, sounds), one check box each, for choosing the types a
// search looks for. A type record is a dictionary with its name ("string") and its
// extensions ("extensions").
#pragma once

#include "platform/Value.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <vector>

namespace pf {
class Button;
}

class ZRSelectFileTypeDialogController : public pf::WindowController {
public:
    static constexpr const char* kWindowIdentifier = "ZRSelectFileTypeDialog";
    static constexpr long kOKButton = 1, kCancelButton = 2, kFirstTypeTag = 100;

    std::string className() const override { return "ZRSelectFileTypeDialogController"; }

    // Every handled picture, movie and sound type, in that order.
    static pf::Array handledFileTypes();
    // The extensions of the records, in record order.
    static pf::Array extensionsOfRecords(const pf::Array& records);

    // Runs the dialog with the records of `checked` (matched by name) checked. YES on OK;
    // checkedRecords then holds the types checked.
    bool runModalWithCheckedRecords(const pf::Array& checked);
    const pf::Array& checkedRecords() const { return checked_; }

    void ok(pf::Object* sender);
    void cancel(pf::Object* sender);
    // The type check boxes in the order of handledFileTypes (made with the window).
    const std::vector<std::shared_ptr<pf::Button>>& typeButtons();

protected:
    pf::WindowRef loadWindow() override;

private:
    pf::Array types_;
    pf::Array checked_;
    std::vector<std::shared_ptr<pf::Button>> buttons_;
    std::shared_ptr<pf::Button> okButton_;
};
