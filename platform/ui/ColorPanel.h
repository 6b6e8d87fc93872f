// ColorPanel: the application's one colour chooser, a non-modal panel.
//
// sharedColorPanel() makes it on first use; sharedColorPanelExists() tells
// whether it was made without making it. A colour picked in the panel is
// handed to the action of the target set last (if any).
#pragma once

#include "platform/ui/Color.h"

#include <functional>
#include <memory>

namespace pf {

class ColorPanel {
public:
    static ColorPanel& sharedColorPanel();
    static bool sharedColorPanelExists();

    void orderFront();
    void close();
    bool isVisible() const;
    Color color() const;
    void setColor(const Color& c);
    void setAction(std::function<void(const Color&)> action);

    ~ColorPanel();
    struct Impl;

private:
    ColorPanel();
    std::unique_ptr<Impl> d_;
};

} // namespace pf
