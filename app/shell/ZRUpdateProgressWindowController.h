// ZRUpdateProgressWindowController: the small window shown while the program
// looks for a newer version ("ZRUpdateProgressWindow"); its information field
// says what is going on.
#pragma once

#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WindowController.h"

#include <memory>
#include <string>

class ZRUpdateProgressWindowController : public pf::WindowController {
public:
    ZRUpdateProgressWindowController();
    std::string className() const override { return "ZRUpdateProgressWindowController"; }
    void windowDidLoad() override;
    // Shows the text in the information field and redraws the field at once.
    void setInformation(const std::string& text);
    const std::shared_ptr<pf::TextField>& informationField() const { return informationField_; }

protected:
    pf::WindowRef loadWindow() override;

private:
    std::shared_ptr<pf::TextField> informationField_;
    std::shared_ptr<pf::ProgressIndicator> bar_;
};
