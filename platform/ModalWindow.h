// ModalWindow: what a window is to the modal machinery of the run loop.
//
// Windows of the GUI layer implement it. windowIdentifier() names the window
// (its interface-file name or title) so that a test script can tell which
// window it answers.
#pragma once

#include <string>

namespace pf {

class ModalWindow {
public:
    virtual ~ModalWindow() = default;

    virtual std::string windowIdentifier() const = 0;
    virtual void makeKeyAndShow() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
};

} // namespace pf
